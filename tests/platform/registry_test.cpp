#include "platform/registry.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/level_files.h"
#include "base/log.h"
#include "base/settings.h"
#include "platform/files.h"
#include "platform/scripted_platform.h"
#include "support/scratch_dir.h"

namespace qe {
namespace {

namespace fs = std::filesystem;

// A registry file as Wine writes it: header, the game's key with a time
// stamp, escaped strings, and neighbours that must not be taken for it.
const char* const kSystemReg =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to \\\\Machine\n"
    "\n"
    "#arch=win32\n"
    "\n"
    "[Software\\\\Vantrell Interactive\\\\Quorvane\\\\Demo] 1234567000\n"
    "\"Data Drive\"=\"X:\\\\\"\n"
    "\n"
    "[Software\\\\Vantrell Interactive\\\\Quorvane] 1234567890\n"
    "#time=1d5a0b6c7e8f901\n"
    "\"Data Drive\"=\"D:\\\\\"\n"
    "\"installed directory\"=\"C:\\\\Games\\\\Quorvane\\\\\"\n"
    "\"Patch Dir\"=\"\"\n"
    "\"Quoted\"=\"say \\\"hi\\\"\"\n"
    "\"Accents\"=\"caf\\x00e9 \\xd83d\\xde00\"\n"
    "\"Octal\"=\"a\\011b\"\n"
    "\"Lines\"=\"a\\nb\\r\\tc\"\n"
    "\"Expand\"=str(2):\"%ProgramFiles%\\\\Q\"\n"
    "\"HexExpand\"=hex(2):43,00,3a,00,5c,00,\\\n"
    "  51,00,00,00\n"
    "\"Count\"=dword:00000010\n"
    "\"Blob\"=hex:01,02,03\n"
    "\"Broken\"=\"no end\n"
    "@=\"default value\"\n"
    "\n"
    "[Software\\\\Other] 1234567891\n"
    "\"Data Drive\"=\"Z:\\\\\"\n"
    "\"Elsewhere\"=\"only here\"\n";

TEST(RegistryText, Lookups) {
  struct Case {
    const char* key;
    const char* value;
    std::optional<std::string> expected;
  } cases[] = {
      {kGameRegistryKey, "Data Drive", "D:\\"},
      // Key and value names are compared without regard to case.
      {"software\\VANTRELL INTERACTIVE\\quorvane", "DATA DRIVE", "D:\\"},
      {kGameRegistryKey, "Installed Directory", "C:\\Games\\Quorvane\\"},
      {kGameRegistryKey, "Patch Dir", ""},
      {kGameRegistryKey, "Quoted", "say \"hi\""},
      {kGameRegistryKey, "Accents", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {kGameRegistryKey, "Octal", "a\tb"},
      {kGameRegistryKey, "Lines", "a\nb\r\tc"},
      {kGameRegistryKey, "Expand", "%ProgramFiles%\\Q"},
      {kGameRegistryKey, "HexExpand", "C:\\Q"},
      // Not strings, malformed, the default value, another key's value.
      {kGameRegistryKey, "Count", std::nullopt},
      {kGameRegistryKey, "Blob", std::nullopt},
      {kGameRegistryKey, "Broken", std::nullopt},
      {kGameRegistryKey, "@", std::nullopt},
      {kGameRegistryKey, "Elsewhere", std::nullopt},
      {kGameRegistryKey, "Missing", std::nullopt},
      // A sub-key and a sibling are other keys.
      {"Software\\Vantrell Interactive\\Quorvane\\Demo", "Data Drive", "X:\\"},
      {"Software\\Other", "Data Drive", "Z:\\"},
      {"Software\\Vantrell Interactive", "Data Drive", std::nullopt},
      {"Software\\Nobody", "Data Drive", std::nullopt},
      // Separators around the key name do not matter.
      {"\\SOFTWARE\\Vantrell Interactive\\Quorvane\\", "Data Drive", "D:\\"},
  };
  ScriptedPlatform platform;  // collects the trace lines of bad values
  for (const Case& c : cases) {
    std::string out = "untouched";
    const bool found = FindRegistryValue(kSystemReg, c.key, c.value, out);
    EXPECT_EQ(found, c.expected.has_value()) << c.key << " / " << c.value;
    if (c.expected && found) {
      EXPECT_EQ(out, *c.expected) << c.value;
    }
  }
  EXPECT_NE(platform.TraceText().find("'Count' is not a string"), std::string::npos);
  EXPECT_NE(platform.TraceText().find("'Broken' is malformed"), std::string::npos);
}

TEST(RegistryText, RedirectedKeyIsTheFallback) {
  const std::string wowOnly =
      "[Software\\\\Wow6432Node\\\\Vantrell Interactive\\\\Quorvane] 1\n"
      "\"Data Drive\"=\"E:\\\\\"\n";
  std::string out;
  ASSERT_TRUE(FindRegistryValue(wowOnly, kGameRegistryKey, "Data Drive", out));
  EXPECT_EQ(out, "E:\\");
  // Both present: the key itself wins, wherever it comes in the file.
  const std::string both = wowOnly +
                           "[Software\\\\Vantrell Interactive\\\\Quorvane] 2\n"
                           "\"Data Drive\"=\"F:\\\\\"\n";
  ASSERT_TRUE(FindRegistryValue(both, kGameRegistryKey, "Data Drive", out));
  EXPECT_EQ(out, "F:\\");
}

TEST(RegistryText, CrLfLinesAndJunk) {
  const std::string crlf =
      "WINE REGISTRY Version 2\r\n"
      "[Software\\\\Vantrell Interactive\\\\Quorvane] 1\r\n"
      "\"Patch Dir\"=\"C:\\\\Patch\\\\\"\r\n";
  std::string out;
  ASSERT_TRUE(FindRegistryValue(crlf, kGameRegistryKey, "Patch Dir", out));
  EXPECT_EQ(out, "C:\\Patch\\");

  // Nothing of this may crash or be taken for the value.
  const std::string junk[] = {
      "",
      "[",
      "[Software\\\\Vantrell Interactive\\\\Quorvane",
      "[Software\\\\Vantrell Interactive\\\\Quorvane]\n\"",
      "[Software\\\\Vantrell Interactive\\\\Quorvane]\n\"Patch Dir\"",
      "[Software\\\\Vantrell Interactive\\\\Quorvane]\n\"Patch Dir\"=",
      "[Software\\\\Vantrell Interactive\\\\Quorvane]\n\"Patch Dir\"=\"\\",
      "[Software\\\\Vantrell Interactive\\\\Quorvane]\n\"Patch Dir\"=str(2):",
      "[Software\\\\Vantrell Interactive\\\\Quorvane]\n\"Patch Dir\"=hex(2):4",
      "[Software\\\\Vantrell Interactive\\\\Quorvane]\n\"Patch Dir\"=hex(2):zz,00",
      "[Software\\\\Vantrell Interactive\\\\Quorvane]\n\"Patch Dir\"=hex(2):41,00,\\",
      std::string("[Software\\\\Vantrell Interactive\\\\Quorvane]\n\"Patch Dir\"=\"\0\"", 56),
  };
  ScriptedPlatform platform;
  for (const std::string& text : junk) {
    std::string value = "untouched";
    const bool found = FindRegistryValue(text, kGameRegistryKey, "Patch Dir", value);
    if (found) {
      EXPECT_TRUE(value.empty()) << text;
    }
  }
}

// Bytes from the characters the parser cares about, behind the game's key:
// whatever comes out must come from the text, and nothing may crash.
TEST(RegistryText, ScrambledSectionsAreHarmless) {
  const std::string alphabet = "[]\\\"=:,()\n\r\t @#;x0123456789abcdefhstrwDa ";
  uint32_t state = 0x12345678u;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  int found = 0;
  for (int round = 0; round < 2000; ++round) {
    std::string text = "[Software\\\\Vantrell Interactive\\\\Quorvane] 1\n\"Data Drive\"=";
    const size_t length = next() % 64;
    for (size_t i = 0; i < length; ++i) text += alphabet[next() % alphabet.size()];
    std::string out;
    if (FindRegistryValue(text, kGameRegistryKey, "Data Drive", out)) {
      ++found;
      EXPECT_LE(out.size(), text.size() * 3) << text;  // an escape grows to 3 UTF-8 bytes at most
    }
  }
  // Some scrambles are valid strings ("..."), so the search did run.
  EXPECT_GT(found, 0);
}

// A fake Wine prefix in a scratch directory: system.reg, drive_c and the
// dosdevices links, relative as Wine makes them.
class WinePrefixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.Ok());
    prefix_ = dir_.File("prefix");
    fs::create_directories(prefix_ + "/dosdevices");
    fs::create_directories(prefix_ + "/drive_c/Games/Quorvane/data");
    fs::create_directory_symlink("../drive_c", prefix_ + "/dosdevices/c:");
    cdrom_ = dir_.File("cdrom");
    fs::create_directories(cdrom_);
    fs::create_directory_symlink(cdrom_, prefix_ + "/dosdevices/d:");
    fs::create_directory_symlink("../unmounted", prefix_ + "/dosdevices/e:");
    fs::create_directory_symlink("/", prefix_ + "/dosdevices/z:");
    fs::create_directory_symlink("g:", prefix_ + "/dosdevices/g:");  // points at itself
    driveC_ = fs::canonical(prefix_ + "/drive_c").string();
  }

  void WriteRegistry(const std::string& text) { dir_.Write("prefix/system.reg", text); }

  ScratchDir dir_;
  ScriptedPlatform platform_;
  std::string prefix_, cdrom_, driveC_;
};

TEST_F(WinePrefixTest, DriveMapping) {
  const std::string cd = fs::canonical(cdrom_).string();
  const std::string unmounted = fs::weakly_canonical(prefix_).string() + "/unmounted";
  struct Case {
    std::string windows;
    std::string unix;
  } cases[] = {
      {"C:\\Games\\Quorvane\\", driveC_ + "/Games/Quorvane/"},
      {"C:\\Games\\Quorvane", driveC_ + "/Games/Quorvane"},
      // The spelling on disk wins where Windows would not care.
      {"c:\\GAMES\\quorvane\\DATA\\", driveC_ + "/Games/Quorvane/data/"},
      {"C:/Games//Quorvane/", driveC_ + "/Games/Quorvane/"},
      {"\\\\?\\C:\\Games\\", driveC_ + "/Games/"},
      {"C:\\", driveC_ + "/"},
      {"C:", driveC_ + "/"},
      {"C:\\Not\\There\\", driveC_ + "/Not/There/"},
      {"D:\\", cd + "/"},
      {"d:\\data\\", cd + "/data/"},
      // A drive whose target is missing still maps, so the caller can ask
      // for the disc.
      {"E:\\data\\", unmounted + "/data/"},
      {"Z:\\tmp\\", "/tmp/"},
      // No such drive, no drive at all, network paths.
      {"F:\\x\\", ""},
      {"G:\\x\\", ""},
      {"Games\\Quorvane\\", ""},
      {"\\\\server\\share\\", ""},
      {"1:\\x", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(WindowsPathToUnix(prefix_, c.windows), c.unix) << c.windows;
  EXPECT_EQ(WindowsPathToUnix("", "C:\\"), "");
}

TEST_F(WinePrefixTest, ReadsTheFileAndMapsPaths) {
  WriteRegistry(kSystemReg);
  RegistrySources sources;
  sources.winePrefix = prefix_;
  EXPECT_EQ(ReadRegistryString(sources, kGameRegistryKey, "Installed Directory"),
            "C:\\Games\\Quorvane\\");
  EXPECT_EQ(ReadRegistryPath(sources, kGameRegistryKey, "Installed Directory"),
            driveC_ + "/Games/Quorvane/");
  EXPECT_EQ(ReadRegistryPath(sources, kGameRegistryKey, "Data Drive"),
            fs::canonical(cdrom_).string() + "/");
  EXPECT_EQ(ReadRegistryPath(sources, kGameRegistryKey, "Patch Dir"), "");
  EXPECT_EQ(ReadRegistryPath(sources, kGameRegistryKey, "Missing"), "");
  sources.useWine = false;
  EXPECT_EQ(ReadRegistryString(sources, kGameRegistryKey, "Data Drive"), "");
}

TEST_F(WinePrefixTest, UnmappedDriveIsToldApartFromAMissingValue) {
  WriteRegistry(
      "[Software\\\\Vantrell Interactive\\\\Quorvane] 1\n"
      "\"Data Drive\"=\"F:\\\\\"\n"
      "\"Patch Dir\"=\"\\\\\\\\?\\\\G:\\\\Patch\\\\\"\n"
      "\"Installed Directory\"=\"C:\\\\Games\\\\Quorvane\\\\\"\n"
      "\"Relative\"=\"Games\\\\Quorvane\\\\\"\n");
  RegistrySources sources;
  sources.winePrefix = prefix_;
  struct Case {
    const char* value;
    std::string unix;
    std::string unmapped;
  } cases[] = {
      // No link for F:, and G: links to itself: both drives are unmapped.
      {"Data Drive", "", "F:\\"},
      {"Patch Dir", "", "\\\\?\\G:\\Patch\\"},
      {"Installed Directory", driveC_ + "/Games/Quorvane/", ""},
      // Not a drive path, or no value at all: nothing to map.
      {"Relative", "", ""},
      {"Missing", "", ""},
  };
  for (const Case& c : cases) {
    std::string unmapped = "stale";
    EXPECT_EQ(ReadRegistryPath(sources, kGameRegistryKey, c.value, &unmapped), c.unix) << c.value;
    EXPECT_EQ(unmapped, c.unmapped) << c.value;
  }
  // A value from the settings file is a Unix path and is never unmapped.
  dir_.Write("quored.ini", "[Registry]\nData Drive=F:\\\n");
  sources.settingsPath = dir_.File("quored.ini");
  std::string unmapped = "stale";
  EXPECT_EQ(ReadRegistryPath(sources, kGameRegistryKey, "Data Drive", &unmapped), "F:\\/");
  EXPECT_EQ(unmapped, "");
}

// The level file selection on a prefix whose game key names the data drive
// D: while the prefix has no link for D: (the CD drive was never set up).
class UnmappedDataDriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.Ok());
    base_ = fs::canonical(dir_.Path()).string();
    prefix_ = base_ + "/prefix";
    install_ = prefix_ + "/drive_c/Games/Quorvane/";
    fs::create_directories(prefix_ + "/dosdevices");
    fs::create_directories(install_);
    fs::create_directory_symlink("../drive_c", prefix_ + "/dosdevices/c:");
    dir_.Write("prefix/system.reg",
               "WINE REGISTRY Version 2\n"
               "[Software\\\\Vantrell Interactive\\\\Quorvane] 1600000000\n"
               "\"Data Drive\"=\"D:\\\\\"\n"
               "\"Installed Directory\"=\"C:\\\\Games\\\\Quorvane\\\\\"\n");
    // The level the game wrote into its install directory.
    dir_.Write("prefix/drive_c/Games/Quorvane/be-130.swp", "x");
    swp_ = install_ + "be-130.swp";
    cdrom_ = base_ + "/cdrom";
    fs::create_directories(cdrom_ + "/data");
    dir_.Write("cdrom/data/be.grf", "x");
    dir_.Write("cdrom/data/be-130.pid", "x");

    const char* old = getenv("WINEPREFIX");
    if (old) oldPrefix_ = old;
    setenv("WINEPREFIX", prefix_.c_str(), 1);
    SetSettingsPath(base_ + "/quored.ini");
    ASSERT_TRUE(OpenDebugLog(base_ + "/debuglog.txt"));
  }
  void TearDown() override {
    CloseDebugLog();
    SetSettingsPath("quored.ini");
    if (oldPrefix_) {
      setenv("WINEPREFIX", oldPrefix_->c_str(), 1);
    } else {
      unsetenv("WINEPREFIX");
    }
  }

  // The drive's link, as setting up the CD drive in Wine makes it.
  void LinkDriveD() { fs::create_directory_symlink(cdrom_, prefix_ + "/dosdevices/d:"); }
  bool Select() {
    return SelectLevelFiles(result_, std::string(), [] { return IdOk; });
  }
  std::string Log() const { return dir_.Read("debuglog.txt"); }

  static constexpr const char* kBoxTitle = "Quorvane Data Drive Not Found";
  static std::string BoxText(const std::string& path) {
    return "Datapath '" + path +
           "' not found. Please insert the Quorvane CD and press RETRY, or press CANCEL to "
           "select files manually";
  }

  ScratchDir dir_;
  std::string base_, prefix_, install_, swp_, cdrom_;
  std::optional<std::string> oldPrefix_;
  LevelFileSelection result_;
};

TEST_F(UnmappedDataDriveTest, AsksForTheDriveAndCancelUsesTheInstallDirectory) {
  ScriptedPlatform platform;
  EXPECT_EQ(ReadGamePaths().data, "");
  EXPECT_EQ(ReadGamePaths().unmappedData, "D:\\data\\");
  platform.AnswerMessageBox(IdCancel);
  platform.AnswerOpenFile(swp_);
  // Cancel: the install directory stands in for the data directory, where
  // neither the scene nor the texture file is, so both are asked for.
  platform.AnswerOpenFile("");
  EXPECT_FALSE(Select());

  ASSERT_EQ(platform.MessageBoxes().size(), 1u);
  const MessageBoxRecord& box = platform.MessageBoxes()[0];
  EXPECT_EQ(box.title, kBoxTitle);
  EXPECT_EQ(box.text, BoxText("D:\\data\\"));
  EXPECT_EQ(box.style & mb::ButtonMask, mb::RetryCancel);
  EXPECT_TRUE(box.owned);
  const std::string log = Log();
  EXPECT_NE(log.find("\n Data path:    \"D:\\data\\\""), std::string::npos) << log;
  EXPECT_NE(log.find("\nData path 'D:\\data\\' not found.\n Attempting manual selection"),
            std::string::npos);
  EXPECT_NE(log.find("\n *** Retry insert CD cancelled ***"), std::string::npos);
  ASSERT_EQ(platform.FileDialogs().size(), 2u);
  EXPECT_EQ(platform.FileDialogs()[1].spec.title, "Load .GRF File");
  EXPECT_EQ(platform.FileDialogs()[1].spec.initialDirectory, install_);
}

TEST_F(UnmappedDataDriveTest, RetryAfterTheDriveIsSetUpFindsTheDataDirectory) {
  // The user sets the drive up while the box is open, then presses Retry.
  struct SettingUp : ScriptedPlatform {
    explicit SettingUp(std::function<void()> setUp) : setUp_(std::move(setUp)) {}
    int MessageBox(const std::string& text, const std::string& title, unsigned style,
                   bool owned) override {
      const int answer = ScriptedPlatform::MessageBox(text, title, style, owned);
      if (MessageBoxes().size() == 2) setUp_();
      return answer;
    }
    std::function<void()> setUp_;
  } platform([this] { LinkDriveD(); });
  platform.AnswerMessageBox(IdRetry);  // the drive is still not there
  platform.AnswerMessageBox(IdRetry);
  platform.AnswerOpenFile(swp_);
  ASSERT_TRUE(Select());

  ASSERT_EQ(platform.MessageBoxes().size(), 2u);
  for (const MessageBoxRecord& box : platform.MessageBoxes()) {
    EXPECT_EQ(box.title, kBoxTitle);
    EXPECT_EQ(box.text, BoxText("D:\\data\\"));
  }
  // Only the .swp was asked for: the scene and texture files come from the
  // disc's data directory.
  EXPECT_EQ(platform.FileDialogs().size(), 1u);
  EXPECT_EQ(result_.grfPath, cdrom_ + "/data/be.grf");
  EXPECT_EQ(result_.pidPath, cdrom_ + "/data/be-130.pid");
  EXPECT_EQ(result_.swpPath, swp_);
  EXPECT_EQ(Log().find("Retry insert CD cancelled"), std::string::npos);
}

TEST_F(UnmappedDataDriveTest, LinkWithoutItsFolderNamesTheFolder) {
  // Set up, but the disc is not in: the link's target is missing.
  LinkDriveD();
  fs::rename(cdrom_, base_ + "/cdrom.out");
  ScriptedPlatform platform;
  platform.AnswerMessageBox(IdCancel);
  platform.AnswerOpenFile("");
  EXPECT_FALSE(Select());
  ASSERT_EQ(platform.MessageBoxes().size(), 1u);
  EXPECT_EQ(platform.MessageBoxes()[0].text, BoxText(cdrom_ + "/data/"));
}

TEST_F(WinePrefixTest, SettingsFileComesFirst) {
  WriteRegistry(kSystemReg);
  dir_.Write("quored.ini",
             "[Registry]\n"
             "Data Drive=/media/cdrom\n"
             "Patch Dir=\n"
             "[Options]\n"
             "Installed Directory=/not/this/section/\n");
  RegistrySources sources;
  sources.settingsPath = dir_.File("quored.ini");
  sources.winePrefix = prefix_;
  // The setting as written, with the separator the joins need.
  EXPECT_EQ(ReadRegistryPath(sources, kGameRegistryKey, "Data Drive"), "/media/cdrom/");
  EXPECT_EQ(ReadRegistryString(sources, kGameRegistryKey, "Data Drive"), "/media/cdrom");
  // An empty setting is a setting: it hides the Wine value.
  EXPECT_EQ(ReadRegistryPath(sources, kGameRegistryKey, "Patch Dir"), "");
  // Absent from the section: Wine's.
  EXPECT_EQ(ReadRegistryPath(sources, kGameRegistryKey, "Installed Directory"),
            driveC_ + "/Games/Quorvane/");
  // A missing settings file is no settings.
  sources.settingsPath = dir_.File("none.ini");
  EXPECT_EQ(ReadRegistryString(sources, kGameRegistryKey, "Data Drive"), "D:\\");
}

TEST_F(WinePrefixTest, LongValuesAreCut) {
  const std::string longValue(400, 'a');
  WriteRegistry("[Software\\\\Vantrell Interactive\\\\Quorvane] 1\n\"Patch Dir\"=\"" + longValue +
                "\"\n\"Accents\"=\"" + std::string(258, 'a') + "\\x00e9\"\n");
  RegistrySources sources;
  sources.winePrefix = prefix_;
  EXPECT_EQ(ReadRegistryString(sources, kGameRegistryKey, "Patch Dir"),
            std::string(kRegistryValueChars, 'a'));
  // A character is not split in two.
  EXPECT_EQ(ReadRegistryString(sources, kGameRegistryKey, "Accents"), std::string(258, 'a'));
}

TEST_F(WinePrefixTest, FileProblems) {
  std::string out;
  EXPECT_FALSE(
      FindRegistryValueInFile(prefix_ + "/system.reg", kGameRegistryKey, "Data Drive", out));
  // A directory in place of the file.
  fs::create_directory(prefix_ + "/system.reg");
  EXPECT_FALSE(
      FindRegistryValueInFile(prefix_ + "/system.reg", kGameRegistryKey, "Data Drive", out));
  fs::remove(prefix_ + "/system.reg");
  // An over-long line is skipped, the lines after it still count; a last
  // line without a newline is read.
  WriteRegistry("[Software\\\\Vantrell Interactive\\\\Quorvane] 1\n\"Data Drive\"=\"" +
                std::string(3 << 20, 'x') + "\"\n\"Patch Dir\"=\"C:\\\\P\\\\\"");
  EXPECT_FALSE(
      FindRegistryValueInFile(prefix_ + "/system.reg", kGameRegistryKey, "Data Drive", out));
  ASSERT_TRUE(FindRegistryValueInFile(prefix_ + "/system.reg", kGameRegistryKey, "Patch Dir", out));
  EXPECT_EQ(out, "C:\\P\\");
}

// Restores an environment variable when the test ends.
class EnvVar {
 public:
  explicit EnvVar(const char* name) : name_(name) {
    const char* v = getenv(name);
    if (v) old_ = v;
  }
  ~EnvVar() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(WinePrefix, DefaultFromEnvironment) {
  EnvVar prefix("WINEPREFIX"), home("HOME");
  setenv("WINEPREFIX", "/opt/prefix", 1);
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(DefaultWinePrefix(), "/opt/prefix");
  setenv("WINEPREFIX", "", 1);
  EXPECT_EQ(DefaultWinePrefix(), "/home/someone/.wine");
  unsetenv("WINEPREFIX");
  EXPECT_EQ(DefaultWinePrefix(), "/home/someone/.wine");
  unsetenv("HOME");
  EXPECT_EQ(DefaultWinePrefix(), "");
}

}  // namespace
}  // namespace qe
