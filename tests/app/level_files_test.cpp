/*
 * Runs the level file selection against real files in a scratch directory, with scripted dialogs
 * in place of a user. A test lays out files and settings, queues the dialog answers, then makes
 * one blocking call that walks through path lookup, choice, checks and options. Answers therefore
 * have to be queued before that call. Afterwards the returned paths, the recorded dialogs and the
 * debug log are compared with what was expected. The settings path, the log, the current directory
 * and the Wine prefix are process-wide, so the fixture replaces them before a test and restores
 * them after it. Most scenarios are rows of one table; those that need special timing or dialog
 * details have their own tests.
 */
#include "app/level_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/settings.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/scripted_platform.h"
#include "resources/resource_ids.h"
#include "support/scratch_dir.h"

namespace qe {
namespace {

namespace fs = std::filesystem;

// The title of the opening dialog. A .swp that has gone by the time it is checked is asked for
// again under kManualSwpTitle, so the title tells the two requests apart.
constexpr const char* kSwpTitle = "Load Quorvane Level (needs .SWP file created by Quorvane)";
constexpr const char* kGrfTitle = "Load .GRF File";
constexpr const char* kPidTitle = "Load .PID File";
constexpr const char* kManualSwpTitle = "Load .SWP File";
constexpr const char* kMismatchText =
    "WARNING: file level names don't match. If the selected filesdon't represent the same level, "
    "QuorEd may be unstable";

// The directory is dropped first. In these cases the name is then cut at its last "-", or at its
// last "." when it has no "-": "my-level-130.swp" gives "my-level" and "be.tar.grf" gives
// "be.tar". A name that starts at the cut, such as "-130.swp", gives an empty level.
TEST(LevelName, OfPaths) {
  struct Case {
    const char* path;
    const char* level;
  } cases[] = {
      {"/games/be-130.swp", "be"},
      {"/games/my-level-130.swp", "my-level"},
      {"/games/BE-130.SWP", "BE"},
      {"/games/be.grf", "be"},
      {"/games/be.tar.grf", "be.tar"},
      {"/my-games/be.grf", "be"},  // a "-" in the directory does not count
      {"/games/level", "level"},   // neither "-" nor ".": the whole name
      {"level", "level"},
      {"be-130.pid", "be"},
      {"/games/-130.swp", ""},
      {"", ""},
  };
  // The path is streamed because the rows share one test and a failure would not otherwise show
  // the input.
  for (const Case& c : cases) EXPECT_EQ(LevelNameOfPath(c.path), c.level) << c.path;
}

// Selections in a scratch directory: the settings file and the debug log
// live there, the Wine prefix points at a missing directory (so only the
// "Registry" section supplies the game's paths), and the options dialog is
// a counter that answers `optionsAnswer_`.
class LevelFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.Ok());
    // Made canonical so that string comparison with the returned paths still works when the
    // temporary directory is reached through a symbolic link.
    base_ = fs::canonical(dir_.Path()).string();
    cwd_ = GetCurrentDir();
    const char* prefix = getenv("WINEPREFIX");
    // Copied before setenv runs, since the pointer from getenv may not survive a change to the
    // environment. The optional keeps "was not set" apart from "was set to an empty value".
    if (prefix) oldPrefix_ = prefix;
    setenv("WINEPREFIX", (base_ + "/no-prefix").c_str(), 1);
    SetSettingsPath(Abs("quored.ini"));
    ASSERT_TRUE(OpenDebugLog(Abs("debuglog.txt")));
  }
  void TearDown() override {
    CloseDebugLog();
    SetSettingsPath("quored.ini");
    SetCurrentDir(cwd_);
    // A variable that was unset has to be removed again; setting it to an empty string would leave
    // later tests with a different environment.
    if (oldPrefix_) {
      setenv("WINEPREFIX", oldPrefix_->c_str(), 1);
    } else {
      unsetenv("WINEPREFIX");
    }
  }

  // Plain joining, so a trailing "/" in rel is kept and an empty rel yields the scratch directory
  // with a "/", not an empty string. Callers that use "" for "none" or "cancel" have to test for
  // it before calling.
  std::string Abs(const std::string& rel) const { return base_ + "/" + rel; }
  // Creates a file (with its directories) or, for a name ending in "/", a
  // directory.
  std::string Touch(const std::string& rel) {
    const std::string path = Abs(rel);
    // The emptiness test comes first because back() on an empty string is undefined.
    if (!rel.empty() && rel.back() == '/') {
      fs::create_directories(path);
    } else {
      // The parents are made first so that a nested name such as "cd/data/be.grf" can be written
      // without separate setup.
      fs::create_directories(fs::path(path).parent_path());
      dir_.Write(rel, "x");
    }
    return path;
  }
  void SetRegistry(const char* value, const std::string& path) {
    // A fatal assertion in a helper returns from the helper alone. The test is marked failed, but
    // its remaining statements still run.
    ASSERT_TRUE(ProfileWriteString(Abs("quored.ini"), "Registry", value, path));
  }
  std::string Setting(const char* section, const char* key) const {
    // The default is a text no test stores, so a missing key can be told from an empty value.
    return ProfileGetString(Abs("quored.ini"), section, key, "<absent>");
  }
  // Read while the log is still open, as it is closed in TearDown. The assertions rely on written
  // text having reached the file by then.
  std::string Log() const { return dir_.Read("debuglog.txt"); }
  bool Select(const std::string& preset = std::string()) {
    // The lambda stands in for the options dialog: it counts the call and returns the prepared
    // answer. result_ is not cleared here, so whatever a test put in it beforehand shows whether a
    // failed selection wrote to it.
    return SelectLevelFiles(result_, preset, [this] {
      ++optionsCalls_;
      return optionsAnswer_;
    });
  }
  std::vector<std::string> DialogTitles() const {
    std::vector<std::string> titles;
    for (const FileDialogRecord& r : p_.FileDialogs()) titles.push_back(r.spec.title);
    return titles;
  }
  std::vector<std::string> BoxTitles() const {
    std::vector<std::string> titles;
    for (const MessageBoxRecord& r : p_.MessageBoxes()) titles.push_back(r.title);
    return titles;
  }

  ScratchDir dir_;
  std::string base_;
  std::string cwd_;
  std::optional<std::string> oldPrefix_;
  // Not passed to the code under test, which reaches the active platform by itself. Answers queued
  // here are used up in order as dialogs appear.
  ScriptedPlatform p_;
  LevelFileSelection result_;
  int optionsAnswer_ = IdOk;
  int optionsCalls_ = 0;
};

// One selection: the files on disk, the "Registry" entries, the recent
// .swp, the answers of the dialogs, and what must come out.
struct LocationCase {
  // Also becomes the test's name after CaseName has replaced punctuation and spaces, so two rows
  // must still differ after that replacement.
  std::string name;
  std::vector<std::string> files;                        // relative; "dir/" makes a directory
  // An unset value writes no key at all, which is how a row leaves one of the game's paths
  // unknown.
  std::optional<std::string> dataDrive, install, patch;  // relative, "/"-terminated
  std::optional<std::string> recent;                     // relative
  std::string preset;                                    // relative, "" none
  std::vector<std::string> openAnswers;                  // relative; "" cancels
  // Boxes beyond this list get their first button. Rows that expect just a "WARNING" or "ERROR"
  // box therefore leave it empty.
  std::vector<int> boxAnswers;
  int optionsAnswer = IdOk;
  bool ok = true;
  std::string grf, pid, swp, level;       // relative, on success
  std::vector<std::string> dialogTitles;  // file dialogs, in order
  std::vector<std::string> boxTitles;     // message boxes, in order
  // Each part is searched for separately, so the order between parts is not checked. Text that
  // must be adjacent has to be in one part.
  std::vector<std::string> logParts;      // in the log ("@" stands for the scratch dir)
  // Stays true when the options dialog itself is cancelled; it is false for rows where the
  // selection ends before reaching that dialog.
  bool optionsShown = true;
};

std::vector<LocationCase> LocationCases() {
  std::vector<LocationCase> cases;
  {
    LocationCase c;
    c.name = "no registry, three files side by side";
    c.files = {"lvl/be-130.swp", "lvl/be.grf", "lvl/be-130.pid"};
    c.openAnswers = {"lvl/be-130.swp"};
    c.grf = "lvl/be.grf", c.pid = "lvl/be-130.pid", c.swp = "lvl/be-130.swp", c.level = "be";
    c.dialogTitles = {kSwpTitle};
    c.logParts = {"\nChecking for GRF file: '@/lvl/be.grf'... found.",
                  "\nChecking for PID file: '@/lvl/be-130.pid'... found.",
                  "\nChecking for SWP file: '@/lvl/be-130.swp'... found."};
    cases.push_back(c);
  }
  {
    LocationCase c;
    c.name = "patch directory holds the scene file";
    // be.grf is in both the data and the patch directory, and the patch copy wins. The patch
    // directory has no .pid, so that one still comes from the data directory.
    c.files = {"cd/data/be.grf", "cd/data/be-130.pid", "patch/be.grf", "inst/be-130.swp"};
    c.dataDrive = "cd/", c.install = "inst/", c.patch = "patch/";
    c.openAnswers = {"inst/be-130.swp"};
    c.grf = "patch/be.grf", c.pid = "cd/data/be-130.pid", c.swp = "inst/be-130.swp";
    c.level = "be";
    c.dialogTitles = {kSwpTitle};
    c.logParts = {"\n Data path:    \"@/cd/data/\"", "\n Install path: \"@/inst/\"",
                  "\n Patch path:   \"@/patch/\""};
    cases.push_back(c);
  }
  {
    LocationCase c;
    c.name = "data directory without the scene file: both beside the .swp";
    // The data directory does hold a be-130.pid, yet the one in inst/ is expected: without the
    // scene file there, the lookup moves away from the data directory for both files.
    c.files = {"cd/data/be-130.pid", "inst/be-130.swp", "inst/be.grf", "inst/be-130.pid"};
    c.dataDrive = "cd/", c.install = "inst/";
    c.openAnswers = {"inst/be-130.swp"};
    c.grf = "inst/be.grf", c.pid = "inst/be-130.pid", c.swp = "inst/be-130.swp", c.level = "be";
    c.dialogTitles = {kSwpTitle};
    cases.push_back(c);
  }
  {
    LocationCase c;
    c.name = "data directory files in another case";
    // The drive is registered as "cd/" and the files are looked up as "data", "be.grf" and
    // "be-130.pid", but the results and the log must carry the spelling on disk, as the file
    // system is case-sensitive.
    c.files = {"cd/DATA/BE.GRF", "cd/DATA/BE-130.PID", "inst/be-130.swp"};
    c.dataDrive = "cd/", c.install = "inst/";
    c.openAnswers = {"inst/be-130.swp"};
    c.grf = "cd/DATA/BE.GRF", c.pid = "cd/DATA/BE-130.PID", c.swp = "inst/be-130.swp";
    c.level = "be";
    c.dialogTitles = {kSwpTitle};
    c.logParts = {"\n Data path:    \"@/cd/DATA/\""};
    cases.push_back(c);
  }
  {
    LocationCase c;
    c.name = "first dialog cancelled";
    c.files = {"lvl/be-130.swp"};
    c.openAnswers = {""};
    c.ok = false;
    c.dialogTitles = {kSwpTitle};
    c.logParts = {"\n *** Initial SWP selection cancelled ***"};
    c.optionsShown = false;
    cases.push_back(c);
  }
  {
    LocationCase c;
    c.name = "scene file chosen by hand";
    c.files = {"lvl/be-130.swp", "lvl/be-130.pid", "other/be.grf"};
    // Picking be.grf from other/ does not stop the .pid from being found in lvl/, so no third
    // dialog appears.
    c.openAnswers = {"lvl/be-130.swp", "other/be.grf"};
    c.grf = "other/be.grf", c.pid = "lvl/be-130.pid", c.swp = "lvl/be-130.swp", c.level = "be";
    c.dialogTitles = {kSwpTitle, kGrfTitle};
    c.logParts = {
        "\nChecking for GRF file: '@/lvl/be.grf'... not found.\n Attempting manual "
        "selection\n Manually selected file: '@/other/be.grf'"};
    cases.push_back(c);
  }
  {
    LocationCase c;
    c.name = "scene file dialog cancelled";
    c.files = {"lvl/be-130.swp"};
    // The .pid is missing too, but the cancel ends the selection at once, so no dialog asks for
    // it.
    c.openAnswers = {"lvl/be-130.swp", ""};
    c.ok = false;
    c.dialogTitles = {kSwpTitle, kGrfTitle};
    c.logParts = {"\n *** Manual GRF select cancelled ***"};
    c.optionsShown = false;
    cases.push_back(c);
  }
  {
    LocationCase c;
    c.name = "texture file dialog cancelled";
    c.files = {"lvl/be-130.swp", "lvl/be.grf"};
    c.openAnswers = {"lvl/be-130.swp", ""};
    c.ok = false;
    c.dialogTitles = {kSwpTitle, kPidTitle};
    c.logParts = {
        "\nChecking for PID file: '@/lvl/be-130.pid'... not found.\n Attempting "
        "manual selection",
        "\n *** Manual PID select cancelled ***"};
    c.optionsShown = false;
    cases.push_back(c);
  }
  {
    LocationCase c;
    c.name = "texture file of another level: warned, still loads";
    // The .swp and .grf give level "b" and the .pid gives "a". The mismatch raises a box but does
    // not stop the load, and the level stays "b".
    c.files = {"lvl/b-130.swp", "lvl/b.grf", "lvl/a-130.pid"};
    c.openAnswers = {"lvl/b-130.swp", "lvl/a-130.pid"};
    c.grf = "lvl/b.grf", c.pid = "lvl/a-130.pid", c.swp = "lvl/b-130.swp", c.level = "b";
    c.dialogTitles = {kSwpTitle, kPidTitle};
    c.boxTitles = {"WARNING"};
    c.logParts = {"\n *** Level file names don't match ***"};
    cases.push_back(c);
  }
  {
    LocationCase c;
    c.name = "names differing only in case do not warn";
    c.files = {"lvl/be-130.swp", "lvl/be.grf", "lvl/BE-130.PID"};
    c.openAnswers = {"lvl/be-130.swp"};
    c.grf = "lvl/be.grf", c.pid = "lvl/BE-130.PID", c.swp = "lvl/be-130.swp", c.level = "be";
    c.dialogTitles = {kSwpTitle};
    cases.push_back(c);
  }
  {
    LocationCase c;
    c.name = "preset .swp that is missing: reported, then chosen in the first dialog";
    // After the wrong preset "bee", the level name and the places to look come from the file
    // chosen in the dialog, so be.grf is found in lvl/ although inst/ is registered.
    c.files = {"inst/", "lvl/be.grf", "lvl/be-130.pid", "lvl/be-130.swp"};
    c.install = "inst/";
    c.preset = "lvl/bee-130.swp";
    c.openAnswers = {"lvl/be-130.swp"};
    c.grf = "lvl/be.grf", c.pid = "lvl/be-130.pid", c.swp = "lvl/be-130.swp", c.level = "be";
    c.dialogTitles = {kSwpTitle};
    c.boxTitles = {"ERROR"};
    c.logParts = {"\nLevel file not found: '@/lvl/bee-130.swp'",
                  "\nChecking for SWP file: '@/lvl/be-130.swp'... found."};
    cases.push_back(c);
  }
  {
    LocationCase c;
    c.name = "preset .swp that is missing: first dialog cancelled";
    c.files = {"lvl/be.grf", "lvl/be-130.pid"};
    c.preset = "lvl/be-130.swp";
    c.openAnswers = {""};
    c.ok = false;
    c.dialogTitles = {kSwpTitle};
    c.boxTitles = {"ERROR"};
    c.logParts = {"\nLevel file not found: '@/lvl/be-130.swp'",
                  "\n *** Initial SWP selection cancelled ***"};
    c.optionsShown = false;
    cases.push_back(c);
  }
  {
    LocationCase c;
    c.name = "data drive missing: retry, then give up for the install directory";
    // The scene files in the install directory, the .swp elsewhere.
    c.files = {"lvl/be-130.swp", "inst/be.grf", "inst/be-130.pid"};
    c.dataDrive = "cdrom/", c.install = "inst/";
    // Retry checks the path again and, as cdrom/ is still absent, brings a second box, where
    // Cancel gives up. That makes two boxes and two "not found" entries in the log.
    c.boxAnswers = {IdRetry, IdCancel};
    c.openAnswers = {"lvl/be-130.swp"};
    c.grf = "inst/be.grf", c.pid = "inst/be-130.pid", c.swp = "lvl/be-130.swp", c.level = "be";
    c.dialogTitles = {kSwpTitle};
    c.boxTitles = {"Quorvane Data Drive Not Found", "Quorvane Data Drive Not Found"};
    // The first three literals have no commas between them and form one part, so both attempts and
    // the cancellation must follow each other directly in the log.
    c.logParts = {
        "\nData path '@/cdrom/data/' not found.\n Attempting manual selection"
        "\nData path '@/cdrom/data/' not found.\n Attempting manual selection"
        "\n *** Retry insert CD cancelled ***",
        "\nChecking for GRF file: '@/inst/be.grf'... found."};
    cases.push_back(c);
  }
  {
    LocationCase c;
    c.name = "level name without '-' or '.'";
    // The companions are built from the level name: "level" plus ".grf" and "level" plus
    // "-130.pid". The chosen .swp is taken as it is, even without an extension.
    c.files = {"lvl/level", "lvl/level.grf", "lvl/level-130.pid"};
    c.openAnswers = {"lvl/level"};
    c.grf = "lvl/level.grf", c.pid = "lvl/level-130.pid", c.swp = "lvl/level";
    c.level = "level";
    c.dialogTitles = {kSwpTitle};
    cases.push_back(c);
  }
  {
    LocationCase c;
    c.name = "options dialog cancelled";
    c.files = {"lvl/be-130.swp", "lvl/be.grf", "lvl/be-130.pid"};
    c.openAnswers = {"lvl/be-130.swp"};
    // The three files are found and the dialog is shown, yet the selection as a whole fails and
    // hands back nothing.
    c.optionsAnswer = IdCancel;
    c.ok = false;
    c.dialogTitles = {kSwpTitle};
    cases.push_back(c);
  }
  return cases;
}

std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text, so a "to" that contains "from" cannot loop. With
  // "@" replaced by "/tmp/x" in "'@/a'", the match is at 1 and the search goes on at 7. An empty
  // "from" would never end.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
  return s;
}

class LocationTest : public LevelFilesTest, public ::testing::WithParamInterface<LocationCase> {};

TEST_P(LocationTest, Selects) {
  const LocationCase& c = GetParam();
  for (const std::string& f : c.files) Touch(f);
  if (c.dataDrive) SetRegistry("Data Drive", Abs(*c.dataDrive));
  if (c.install) SetRegistry("Installed Directory", Abs(*c.install));
  if (c.patch) SetRegistry("Patch Dir", Abs(*c.patch));
  if (c.recent) WriteSettingString("Paths", "RecentSWP", Abs(*c.recent));
  // An empty answer is passed on unchanged because it means cancel; Abs would turn it into the
  // scratch directory's path.
  for (const std::string& a : c.openAnswers) p_.AnswerOpenFile(a.empty() ? a : Abs(a));
  for (int a : c.boxAnswers) p_.AnswerMessageBox(a);
  optionsAnswer_ = c.optionsAnswer;
  // A marker that a failed selection must leave alone, which proves that the output was not partly
  // filled.
  result_.grfPath = "untouched";

  const bool ok = Select(c.preset.empty() ? std::string() : Abs(c.preset));
  EXPECT_EQ(ok, c.ok);
  if (c.ok) {
    EXPECT_EQ(result_.grfPath, Abs(c.grf));
    EXPECT_EQ(result_.pidPath, Abs(c.pid));
    EXPECT_EQ(result_.swpPath, Abs(c.swp));
    EXPECT_EQ(result_.levelName, c.level);
  } else {
    // A cancelled selection returns nothing.
    EXPECT_EQ(result_.grfPath, "untouched");
    EXPECT_TRUE(result_.levelName.empty());
  }
  // Whole lists are compared, so an extra, missing or reordered dialog fails as well as a wrong
  // title.
  EXPECT_EQ(DialogTitles(), c.dialogTitles);
  EXPECT_EQ(BoxTitles(), c.boxTitles);
  EXPECT_EQ(optionsCalls_, c.optionsShown ? 1 : 0);
  const std::string log = Log();
  for (const std::string& part : c.logParts) {
    const std::string expected = ReplaceAll(part, "@", base_);
    EXPECT_NE(log.find(expected), std::string::npos) << expected << "\nin\n" << log;
  }
  // The warning goes with its box, once.
  const bool warnedBox =
      std::count(c.boxTitles.begin(), c.boxTitles.end(), std::string("WARNING")) == 1;
  // Compared as an equality so that it works both ways: the log line must be there with the box
  // and must be absent without it.
  EXPECT_EQ(log.find("\n *** Level file names don't match ***") != std::string::npos, warnedBox);
  for (const MessageBoxRecord& box : p_.MessageBoxes()) {
    if (box.title == "WARNING") {
      EXPECT_EQ(box.text, kMismatchText);
      // The mask leaves just the button choice, so other style bits such as an icon do not affect
      // the check.
      EXPECT_EQ(box.style & mb::ButtonMask, mb::Ok);
      EXPECT_TRUE(box.owned);
    }
  }
  // A leftover answer means that fewer boxes appeared than the row planned for.
  EXPECT_EQ(p_.UnusedMessageBoxAnswers(), 0u);
}

// GoogleTest accepts letters, digits and underscores in these names, so other characters become
// "_": "options dialog cancelled" turns into "options_dialog_cancelled". The cast is needed
// because isalnum is undefined for negative char values.
std::string CaseName(const ::testing::TestParamInfo<LocationCase>& info) {
  std::string name;
  for (char ch : info.param.name) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
}

// The rows are built before any fixture exists, so they cannot know the scratch directory. That is
// why they hold relative paths and "@", which the test body expands.
INSTANTIATE_TEST_SUITE_P(Cases, LocationTest, ::testing::ValuesIn(LocationCases()), CaseName);

TEST_F(LevelFilesTest, WholeLogOfASimpleSelection) {
  Touch("lvl/be-130.swp");
  Touch("lvl/be.grf");
  Touch("lvl/be-130.pid");
  p_.AnswerOpenFile(Abs("lvl/be-130.swp"));
  ASSERT_TRUE(Select());
  const std::string d = Abs("lvl/");
  // An exact comparison, unlike the partial searches in the table: it fixes the heading, the empty
  // path lines and the order GRF, PID, SWP, and shows that nothing is logged after the last check.
  EXPECT_EQ(Log(),
            "\n\n    File Selection\n    =============="
            "\nRegistry settings:"
            "\n Data path:    \"\""
            "\n Install path: \"\""
            "\n Patch path:   \"\""
            "\n"
            "\nChecking for GRF file: '" +
                d +
                "be.grf'... found."
                "\nChecking for PID file: '" +
                d +
                "be-130.pid'... found."
                "\nChecking for SWP file: '" +
                d + "be-130.swp'... found.");
}

TEST_F(LevelFilesTest, FirstDialogStartsInTheInstallDirectoryWithoutARecentFile) {
  Touch("inst/");
  SetRegistry("Installed Directory", Abs("inst/"));
  p_.AnswerOpenFile("");
  EXPECT_FALSE(Select());
  ASSERT_EQ(p_.FileDialogs().size(), 1u);
  const FileDialogSpec& s = p_.FileDialogs()[0].spec;
  EXPECT_EQ(s.initialDirectory, Abs("inst/"));
  EXPECT_EQ(s.initialFile, "");
  EXPECT_EQ(s.title, kSwpTitle);
  EXPECT_EQ(s.filterName, "SWP files");
  EXPECT_EQ(s.filterPattern, "*.swp");
  EXPECT_FALSE(p_.FileDialogs()[0].save);
  // Nothing chosen, nothing remembered.
  EXPECT_EQ(Setting("Paths", "RecentSWP"), "<absent>");
}

TEST_F(LevelFilesTest, RecentFileGivesTheFirstDialogsDirectoryAndName) {
  // The directory keeps its case: the file system is case-sensitive.
  WriteSettingString("Paths", "RecentSWP", "/Games/Q/BE-130.SWP");
  p_.AnswerOpenFile("");
  EXPECT_FALSE(Select());
  ASSERT_EQ(p_.FileDialogs().size(), 1u);
  EXPECT_EQ(p_.FileDialogs()[0].spec.initialDirectory, "/Games/Q/");
  // The proposal is rebuilt from the level name, "BE" plus "-130.swp", which is why the extension
  // turns lower-case here: no such file exists whose spelling could be used.
  EXPECT_EQ(p_.FileDialogs()[0].spec.initialFile, "BE-130.swp");
  EXPECT_EQ(Setting("Paths", "RecentSWP"), "/Games/Q/BE-130.SWP");
}

// The dialog looks its proposed name up as written, so the proposal is the
// file's own spelling on disk; a file that is gone is proposed as derived.
TEST_F(LevelFilesTest, RecentFileIsProposedAsSpeltOnDisk) {
  struct Case {
    const char* onDisk;  // nullptr: nothing on disk
    const char* recent;
    const char* proposed;
  } cases[] = {
      {"a/SAMPLE-130.SWP", "a/SAMPLE-130.SWP", "SAMPLE-130.SWP"},
      {"b/be-130.swp", "b/be-130.swp", "be-130.swp"},
      // The recent file is another one of the level: its .swp as on disk.
      {"c/Other-130.SwP", "c/Other-7.swp", "Other-130.SwP"},
      {nullptr, "d/Gone-130.SWP", "Gone-130.swp"},
  };
  for (const Case& c : cases) {
    if (c.onDisk) Touch(c.onDisk);
    // The first two characters are the row's directory, such as "d/". It is created even for the
    // row without a file, so there the file is missing but its directory is not.
    Touch(std::string(c.recent).substr(0, 2));
    WriteSettingString("Paths", "RecentSWP", Abs(c.recent));
    p_.AnswerOpenFile("");
    EXPECT_FALSE(Select());
    // The dialogs of earlier rows stay recorded, so the current one is the last.
    const FileDialogSpec& s = p_.FileDialogs().back().spec;
    EXPECT_EQ(s.initialFile, c.proposed) << c.recent;
    EXPECT_EQ(s.initialDirectory, Abs(std::string(c.recent).substr(0, 2))) << c.recent;
  }
}

TEST_F(LevelFilesTest, ManualDialogsStartWhereTheFilesShouldBe) {
  Touch("cd/data/");
  Touch("inst/");
  SetRegistry("Data Drive", Abs("cd/"));
  SetRegistry("Installed Directory", Abs("inst/"));
  Touch("pick/be.grf");
  Touch("pick/be-130.pid");
  Touch("pick/be-130.swp");
  // The chosen .swp disappears before it is checked: all three are asked for.
  const std::string vanished = Touch("gone/be-130.swp");
  // Queued in the order in which the dialogs appear: the first choice, then scene file, texture
  // file and .swp.
  p_.AnswerOpenFile(vanished);
  p_.AnswerOpenFile(Abs("pick/be.grf"));
  p_.AnswerOpenFile(Abs("pick/be-130.pid"));
  p_.AnswerOpenFile(Abs("pick/be-130.swp"));
  // Removed after its path was queued but before the selection runs, so the first dialog returns a
  // file that no longer exists.
  fs::remove(vanished);
  ASSERT_TRUE(Select());
  ASSERT_EQ(p_.FileDialogs().size(), 4u);
  const FileDialogSpec& grf = p_.FileDialogs()[1].spec;
  EXPECT_EQ(grf.initialDirectory, Abs("cd/data/"));
  EXPECT_EQ(grf.initialFile, "be.grf");
  EXPECT_EQ(grf.filterName, "GRF files");
  EXPECT_EQ(grf.filterPattern, "*.grf");
  const FileDialogSpec& pid = p_.FileDialogs()[2].spec;
  EXPECT_EQ(pid.initialDirectory, Abs("pick/"));  // beside the chosen scene file
  EXPECT_EQ(pid.initialFile, "be-130.pid");
  EXPECT_EQ(pid.filterName, "PID files");
  EXPECT_EQ(pid.filterPattern, "*.pid");
  const FileDialogSpec& swp = p_.FileDialogs()[3].spec;
  // The second request for the .swp starts in the install directory, not in gone/ where it was
  // first chosen nor in pick/ where the other two were found.
  EXPECT_EQ(swp.initialDirectory, Abs("inst/"));
  EXPECT_EQ(swp.initialFile, "be-130.swp");
  EXPECT_EQ(swp.title, kManualSwpTitle);
  EXPECT_EQ(swp.filterPattern, "*.swp");
  EXPECT_EQ(result_.swpPath, Abs("pick/be-130.swp"));
  // The first choice is the one remembered.
  EXPECT_EQ(Setting("Paths", "RecentSWP"), vanished);
}

TEST_F(LevelFilesTest, CancelledLaterStepsKeepTheRecentFile) {
  Touch("lvl/be-130.swp");
  p_.AnswerOpenFile(Abs("lvl/be-130.swp"));
  // This cancels the scene file dialog, as lvl/ has no be.grf. The recent file is expected all the
  // same, so it must be stored before the later steps can fail.
  p_.AnswerOpenFile("");
  EXPECT_FALSE(Select());
  EXPECT_EQ(Setting("Paths", "RecentSWP"), Abs("lvl/be-130.swp"));
}

TEST_F(LevelFilesTest, DataDriveBox) {
  Touch("inst/");
  SetRegistry("Data Drive", Abs("cdrom/"));
  SetRegistry("Installed Directory", Abs("inst/"));
  p_.AnswerMessageBox(IdCancel);
  p_.AnswerOpenFile("");
  EXPECT_FALSE(Select());
  ASSERT_EQ(p_.MessageBoxes().size(), 1u);
  const MessageBoxRecord& box = p_.MessageBoxes()[0];
  // The path shown is the registered drive with "data/" added: "cdrom/" becomes "cdrom/data/".
  // Nothing creates that directory here, which is what brings up the box.
  EXPECT_EQ(box.text, "Datapath '" + Abs("cdrom/data/") +
                          "' not found. Please insert the Quorvane CD and press RETRY, or press "
                          "CANCEL to select files manually");
  EXPECT_EQ(box.title, "Quorvane Data Drive Not Found");
  EXPECT_EQ(box.style & mb::ButtonMask, mb::RetryCancel);
  EXPECT_TRUE(box.owned);
}

TEST_F(LevelFilesTest, DataDriveInsertedOnRetry) {
  SetRegistry("Data Drive", Abs("cdrom/"));
  Touch("lvl/be-130.swp");
  Touch("cdrom/data/be-130.pid");
  Touch("cdrom/data/be.grf");
  // Moves the prepared disc out of the way so that the first check fails; the box moves it back.
  fs::rename(Abs("cdrom"), Abs("cdrom.out"));
  // The box "inserts the disc" before the user presses Retry.
  struct Inserting : ScriptedPlatform {
    Inserting(std::string from, std::string to)
        : ScriptedPlatform(true), from_(std::move(from)), to_(std::move(to)) {}
    int MessageBox(const std::string& text, const std::string& title, unsigned style,
                   bool owned) override {
      ++boxes;
      // Works once: a second box would find from_ gone and rename would throw, so a retry that did
      // not check the path again could not pass unnoticed.
      fs::rename(from_, to_);
      (void)text, (void)title, (void)style, (void)owned;
      return IdRetry;
    }
    // The same .swp path answers any file dialog. If a scene or texture file were wrongly asked
    // for, that path would end up in the result and fail the checks below.
    std::string OpenFileDialog(const FileDialogSpec&) override { return answer; }
    std::string from_, to_, answer;
    int boxes = 0;
  } inserting(Abs("cdrom.out"), Abs("cdrom"));
  inserting.answer = Abs("lvl/be-130.swp");
  ASSERT_TRUE(Select());
  EXPECT_EQ(inserting.boxes, 1);
  EXPECT_EQ(result_.grfPath, Abs("cdrom/data/be.grf"));
  EXPECT_EQ(result_.pidPath, Abs("cdrom/data/be-130.pid"));
  // Makes p_ the active platform again while the local one still exists.
  SetPlatform(&p_);
}

TEST_F(LevelFilesTest, EndlessRetryStopsAsCancel) {
  // Nobody answers: the scripted platform presses the first button, Retry.
  Touch("inst/be-130.swp");
  SetRegistry("Data Drive", Abs("cdrom/"));
  SetRegistry("Installed Directory", Abs("inst/"));
  p_.AnswerOpenFile("");
  EXPECT_FALSE(Select());
  // After 100 boxes answered with Retry the loop gives up and goes on as if Cancel had been
  // pressed, so the first file dialog still follows, once.
  EXPECT_EQ(p_.MessageBoxes().size(), 100u);
  EXPECT_NE(Log().find("\n *** Retry insert CD cancelled ***"), std::string::npos);
  ASSERT_EQ(p_.FileDialogs().size(), 1u);
}

TEST_F(LevelFilesTest, PresetStandsForTheFirstChoice) {
  Touch("lvl/be-130.swp");
  Touch("lvl/be.grf");
  Touch("lvl/be-130.pid");
  // The preset below is relative, so the current directory must be the scratch directory for it to
  // resolve; TearDown puts the old one back.
  ASSERT_TRUE(SetCurrentDir(base_));
  ASSERT_TRUE(Select("lvl/be-130.swp"));
  EXPECT_TRUE(p_.FileDialogs().empty());
  // Made absolute: the level load changes the current directory.
  EXPECT_EQ(result_.swpPath, Abs("lvl/be-130.swp"));
  EXPECT_EQ(result_.grfPath, Abs("lvl/be.grf"));
  // A preset is remembered like a file chosen in the dialog, and in its absolute form.
  EXPECT_EQ(Setting("Paths", "RecentSWP"), Abs("lvl/be-130.swp"));
  EXPECT_EQ(optionsCalls_, 1);
}

TEST_F(LevelFilesTest, LevelLoadOptionsDialogByDefault) {
  Touch("lvl/be-130.swp");
  Touch("lvl/be.grf");
  Touch("lvl/be-130.pid");
  for (int answer : {IdCancel, IdOk}) {
    p_.AnswerOpenFile(Abs("lvl/be-130.swp"));
    // Called without a callback below, the selection opens the real options dialog, so the script
    // is tied to that dialog's template. The answer is captured by value, as the handler runs
    // later.
    p_.ScriptDialog(res::LevelLoadDialog, [answer](ScriptedDialog&) { return answer; });
    // New in each pass, so an empty level name after Cancel cannot be left over from another pass.
    LevelFileSelection out;
    EXPECT_EQ(SelectLevelFiles(out), answer == IdOk);
    ASSERT_NE(p_.LastModalDialog(), nullptr);
    EXPECT_EQ(p_.LastModalDialog()->templateId, res::LevelLoadDialog);
    EXPECT_EQ(out.levelName, answer == IdOk ? "be" : "");
  }
  EXPECT_EQ(p_.ModalDialogs().size(), 2u);
}

TEST_F(LevelFilesTest, GamePathsFromAWinePrefix) {
  const std::string prefix = Abs("prefix");
  Touch("prefix/drive_c/Games/Quorvane/Data/");
  Touch("prefix/dosdevices/");
  // Wine maps drive letters through links in dosdevices. The target is relative to that directory,
  // so "../drive_c" leads to prefix/drive_c.
  fs::create_directory_symlink("../drive_c", prefix + "/dosdevices/c:");
  // Backslashes are escaped twice, once for C++ and once for the registry file: four in the source
  // are two in the file and one in the value. The install path is in lower case on purpose, as the
  // result must be spelt as on disk.
  dir_.Write("prefix/system.reg",
             "WINE REGISTRY Version 2\n"
             "[Software\\\\Vantrell Interactive\\\\Quorvane] 1600000000\n"
             "\"Data Drive\"=\"C:\\\\Games\\\\Quorvane\\\\\"\n"
             "\"Installed Directory\"=\"C:\\\\games\\\\quorvane\\\\\"\n");
  // Replaces the missing prefix set in SetUp, and is itself undone by TearDown.
  setenv("WINEPREFIX", prefix.c_str(), 1);
  const std::string root = Abs("prefix/drive_c/Games/Quorvane/");
  GamePaths paths = ReadGamePaths();
  EXPECT_EQ(paths.install, root);
  EXPECT_EQ(paths.data, root + "Data/");
  EXPECT_EQ(paths.patch, "");
  // The settings file's section overrides the prefix value by value.
  SetRegistry("Patch Dir", "/patches");
  SetRegistry("Installed Directory", "/opt/quorvane/");
  paths = ReadGamePaths();
  EXPECT_EQ(paths.install, "/opt/quorvane/");
  // The closing "/" is added when the setting lacks one, since file names are appended directly to
  // these paths.
  EXPECT_EQ(paths.patch, "/patches/");
  // "Data Drive" has no entry in the settings file, so its value still comes from the prefix while
  // the other two are overridden.
  EXPECT_EQ(paths.data, root + "Data/");
}

}  // namespace
}  // namespace qe
