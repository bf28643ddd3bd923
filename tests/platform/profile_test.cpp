/*
 * Checks how INI-style settings files are read and changed: which text counts as a value, that a
 * change leaves the other lines alone, and what remains on disk when a write fails. The fixture
 * tests put raw text in a new temporary directory, call the Profile functions on its path, and
 * compare the raw file afterwards, so a parsing mistake cannot hide a writing one. Held writes are
 * state kept per path outside the fixture, so a test that takes a hold also releases it.
 * Permission tests do their calls as an unprivileged user, because root is not stopped by mode
 * bits.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/unprivileged.h"

namespace qe {
namespace {

// Each test gets a fresh directory with a profile path in it.
class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "profile_XXXXXX";
    // mkdtemp replaces the six X characters in the string itself, so it needs a writable buffer.
    // If it fails, the test body is skipped but TearDown still runs, with both paths empty.
    ASSERT_NE(mkdtemp(&tmpl[0]), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/quored.ini";
  }
  // Tests may leave the file unreadable or change the directory's mode, so modes are reset first.
  // rmdir removes only an empty directory, so a test that makes other files there has to delete
  // them itself.
  void TearDown() override {
    chmod(path_.c_str(), 0644);
    std::remove(path_.c_str());
    chmod(dir_.c_str(), 0755);
    rmdir(dir_.c_str());
  }
  void WriteFile(const std::string& text) {
    std::ofstream out(path_, std::ios::binary);
    out << text;
  }
  // A missing file reads as an empty string, just like an empty one; FileExists tells the two
  // apart.
  std::string ReadFile() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool FileExists() const {
    struct stat st;
    return stat(path_.c_str(), &st) == 0;
  }

  std::string dir_, path_;
};

TEST(ProfileInt, LeadingDigitParsing) {
  // Blanks are skipped, a sign must be followed directly by a digit, and reading stops at the
  // first character that is no digit. So "0x10" is 0, "1.9" is 1 and "- 4" is no number. Values
  // out of range stop at the limits of int; the lowest is written as a subtraction because
  // 2147483648 does not fit in an int.
  struct Case {
    const char* text;
    bool ok;
    int value;
  } cases[] = {
      {"12", true, 12},
      {"  7", true, 7},
      {"12abc", true, 12},
      {"-5", true, -5},
      {"+3", true, 3},
      {"0", true, 0},
      {"007", true, 7},
      {"abc", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"- 4", false, 0},
      {"1.9", true, 1},
      {"0x10", true, 0},
      {"99999999999", true, 2147483647},
      {"-99999999999", true, -2147483647 - 1},
  };
  for (const Case& c : cases) {
    // v is compared only where a number is expected, so what a failed parse leaves in it is not
    // fixed by this test.
    int v = 4242;
    EXPECT_EQ(ParseProfileInt(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST_F(ProfileTest, MissingFileReadsDefaults) {
  EXPECT_EQ(ProfileGetInt(path_, "Options", "Fog", 1), 1);
  EXPECT_EQ(ProfileGetString(path_, "Paths", "Recent3DS", "\\"), "\\");
  std::vector<uint8_t> out;
  EXPECT_FALSE(ProfileGetStruct(path_, "MainWindow", "WindowPlacement", out, 4));
  // Reading must not create the file as a side effect.
  EXPECT_FALSE(FileExists());
}

TEST_F(ProfileTest, FirstWriteCreatesTheFile) {
  EXPECT_TRUE(ProfileWriteString(path_, "Options", "Fog", "0"));
  EXPECT_EQ(ReadFile(), "[Options]\nFog=0\n");
  EXPECT_EQ(ProfileGetInt(path_, "Options", "Fog", 1), 0);
}

TEST_F(ProfileTest, ReadingTable) {
  // The comment line holds an equals sign but is no key. Blanks around keys, values and section
  // names are dropped, and so is the \r of the one section line that ends in \r\n.
  WriteFile(
      "; a comment=1\n"
      "[Options]\n"
      "DisplayFPS=1\n"
      "  Fog = 0  \n"
      "Quoted=\"  spaced  \"\n"
      "Single='x'\n"
      "Unbalanced=\"abc\n"
      "Empty=\n"
      "Word=abc\n"
      "Dup=1\n"
      "Dup=2\n"
      "[options]\n"
      "Late=5\n"
      "[ LoadLevelDlg ]\r\n"
      "TextureDetail=3rd\n");
  // A matching pair of quotes is removed and the blanks inside are kept, but a lone quote stays
  // part of the value. The first of two equal keys wins. An empty value counts as found and gives
  // "", not the default.
  struct Case {
    const char* section;
    const char* key;
    const char* expected;  // string read with default "DEF"
  } strings[] = {
      {"Options", "DisplayFPS", "1"},
      {"OPTIONS", "displayfps", "1"},
      {"Options", "Fog", "0"},
      {"Options", "Quoted", "  spaced  "},
      {"Options", "Single", "x"},
      {"Options", "Unbalanced", "\"abc"},
      {"Options", "Empty", ""},
      {"Options", "Dup", "1"},
      {"Options", "Late", "DEF"},  // only the first section of a name counts
      {"Options", "Missing", "DEF"},
      {"Nowhere", "Fog", "DEF"},
      {"LoadLevelDlg", "TextureDetail", "3rd"},
      {"Options", "; a comment", "DEF"},
  };
  for (const Case& c : strings) {
    EXPECT_EQ(ProfileGetString(path_, c.section, c.key, "DEF"), c.expected)
        << c.section << "/" << c.key;
  }
  // Unlike a string read, an integer read of an empty value gives the default, since there is no
  // digit to parse. "abc" gives the default for the same reason.
  struct IntCase {
    const char* key;
    int def;
    int expected;
  } ints[] = {
      {"DisplayFPS", 9, 1}, {"Fog", 9, 0}, {"Empty", 9, 9}, {"Word", 9, 9}, {"Missing", 9, 9},
  };
  for (const IntCase& c : ints) {
    EXPECT_EQ(ProfileGetInt(path_, "Options", c.key, c.def), c.expected) << c.key;
  }
  EXPECT_EQ(ProfileGetInt(path_, "loadleveldlg", "TEXTUREDETAIL", 2), 3);
}

TEST_F(ProfileTest, StringsAreCutToTheBuffer) {
  ASSERT_TRUE(ProfileWriteString(path_, "Paths", "Recent3DS", std::string(300, 'a')));
  // The last argument limits the length of the result. The file keeps all 300 characters, as the
  // read without a limit shows.
  EXPECT_EQ(ProfileGetString(path_, "Paths", "Recent3DS", "", 259).size(), 259u);
  EXPECT_EQ(ProfileGetString(path_, "Paths", "Recent3DS", "").size(), 300u);
}

TEST_F(ProfileTest, WritesKeepEveryOtherLine) {
  const std::string original =
      "; settings\n"
      "[Options]\n"
      "DisplayFPS=1\n"
      "  odd line without equals\n"
      "\n"
      "[Paths]\n"
      "RecentSWP=C:\\x.swp\n";
  WriteFile(original);
  // Replace, keeping the key's spelling from the file.
  ASSERT_TRUE(ProfileWriteString(path_, "options", "DISPLAYFPS", "0"));
  // Add to an existing section (before its separating blank line).
  ASSERT_TRUE(ProfileWriteString(path_, "Options", "Fog", "1"));
  // Add a new section.
  ASSERT_TRUE(ProfileWriteString(path_, "LoadLevelDlg", "TextureDetail", "4"));
  // Compares the whole text, so any line that was moved, trimmed or dropped would show. The added
  // section gets a blank line before it although the original did not end with one.
  EXPECT_EQ(ReadFile(),
            "; settings\n"
            "[Options]\n"
            "DisplayFPS=0\n"
            "  odd line without equals\n"
            "Fog=1\n"
            "\n"
            "[Paths]\n"
            "RecentSWP=C:\\x.swp\n"
            "\n"
            "[LoadLevelDlg]\n"
            "TextureDetail=4\n");
}

TEST_F(ProfileTest, CrLfFilesStayCrLf) {
  WriteFile("[Options]\r\nFog=1\r\n");
  ASSERT_TRUE(ProfileWriteString(path_, "Options", "Fog", "0"));
  // An added line takes over the line ending the file already uses.
  ASSERT_TRUE(ProfileWriteString(path_, "Options", "DisplayFPS", "1"));
  EXPECT_EQ(ReadFile(), "[Options]\r\nFog=0\r\nDisplayFPS=1\r\n");
}

TEST_F(ProfileTest, ValuesCannotAddLinesOfTheirOwn) {
  WriteFile("[Paths]\nRecentSWP=a\n");
  // Written as it is, this value would end its line and start an [Options] section of its own. The
  // whole write is refused, and not even the "b" is stored.
  EXPECT_FALSE(ProfileWriteString(path_, "Paths", "RecentSWP", "b\n[Options]\nFog=0"));
  EXPECT_FALSE(ProfileWriteString(path_, "Paths", "Recent\nSWP", "b"));
  // A ']' would close the section header early, and an '=' in the key would let "A=B=b" be read
  // back as key A.
  EXPECT_FALSE(ProfileWriteString(path_, "Pa]ths", "RecentSWP", "b"));
  EXPECT_FALSE(ProfileWriteString(path_, "Paths", "A=B", "b"));
  EXPECT_FALSE(ProfileWriteString(path_, "", "Key", "b"));
  EXPECT_FALSE(ProfileWriteString(path_, "Paths", "", "b"));
  EXPECT_EQ(ReadFile(), "[Paths]\nRecentSWP=a\n");
}

TEST_F(ProfileTest, StructValuesCarryAChecksum) {
  const std::vector<uint8_t> data = {0x2C, 0x00, 0xFF, 0x10};
  // The last two digits are the low byte of the sum of the data bytes, so 0x13B is stored as 3B.
  EXPECT_EQ(EncodeProfileStruct(data), "2C00FF103B");  // 0x2C+0xFF+0x10 = 0x13B
  ASSERT_TRUE(ProfileWriteStruct(path_, "MainWindow", "WindowPlacement", data));
  std::vector<uint8_t> out;
  ASSERT_TRUE(ProfileGetStruct(path_, "MainWindow", "WindowPlacement", out, 4));
  EXPECT_EQ(out, data);

  // The text must have two digits for each byte and two for the checksum: size 4 needs exactly 10
  // characters. Size 0 still needs the checksum, so "00" is accepted and "" is not.
  struct Case {
    const char* text;
    size_t size;
    bool ok;
  } cases[] = {
      {"2C00FF103B", 4, true},  {"2c00ff103b", 4, true},     // either case
      {"2C00FF103C", 4, false},                              // checksum
      {"2C00FF10", 4, false},   {"2C00FF103B00", 4, false},  // length
      {"2C00FG103B", 4, false},                              // not hex
      {"00", 0, true},          {"", 0, false},
  };
  for (const Case& c : cases) {
    // Starts with a value of its own, to show that a failed decode leaves the caller's data alone.
    std::vector<uint8_t> v = {9};
    EXPECT_EQ(DecodeProfileStruct(c.text, v, c.size), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_EQ(v, std::vector<uint8_t>{9}) << "untouched on failure: " << c.text;
    }
  }
}

TEST_F(ProfileTest, UnwritableFileLosesTheChangeSilently) {
  // A read-only file of the user's own, in a directory that would let the
  // file be replaced: the file's own bit decides.
  WriteFile("[Options]\nFog=1\n");
  // mkdtemp makes the directory with mode 0700. Without this change another user could not reach
  // the file at all, and the write would fail for a reason this test is not about.
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(path_.c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(chmod(path_.c_str(), 0444), 0);
  // && runs from left to right, so the read comes after the refused write and must still find the
  // old 1.
  EXPECT_TRUE(AsUnprivileged([&] {
    return !ProfileWriteString(path_, "Options", "Fog", "0") &&
           ProfileGetInt(path_, "Options", "Fog", 7) == 1;
  }));
  EXPECT_EQ(ReadFile(), "[Options]\nFog=1\n");
}

TEST(Profile, AFullDiskLosesTheChangeAndSaysSo) {
  // Every write to /dev/full fails with "no space left", even for root.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  // Reads from /dev/full give zero bytes without end, so the call must also return without trying
  // to read the old text to its end.
  EXPECT_FALSE(ProfileWriteString("/dev/full", "Options", "Fog", "0"));
}

// Names in the profile's directory other than the profile itself (a
// temporary file left behind would show here).
std::vector<std::string> OtherFiles(const std::string& dir) {
  // The directory is listed in no fixed order, so callers compare with one name at most.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().filename() != "quored.ini") names.push_back(entry.path().filename());
  return names;
}

TEST_F(ProfileTest, AWriteThatRunsOutOfSpaceKeepsTheOldFileWhole) {
  // The file-size limit makes every write past 64 bytes fail as a full disk
  // does (for root too); the new text is longer than that.
  const std::string old = "[Options]\nFog=1\nDisplayFPS=0\n";
  // The old text has 29 bytes and fits under the limit of 64. The new value alone has 94
  // characters, so the write must fail part of the way.
  WriteFile(old);
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored, the write call returns an error instead.
  void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered. The hard limit stays as it was, so the old value can be set
  // again without special rights.
  small.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept and checked only after the limit is lifted, because the limit covers every
  // file the process writes, including any the test output goes to.
  const bool written =
      ProfileWriteString(path_, "Paths", "RecentSWP", std::string(80, 'x') + "/level-130.swp");
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(written);
  EXPECT_EQ(ReadFile(), old);
  EXPECT_EQ(OtherFiles(dir_), std::vector<std::string>{});
}

TEST_F(ProfileTest, ReplacingKeepsTheModeAndALinkStaysALink) {
  WriteFile("[Options]\nFog=1\n");
  ASSERT_EQ(chmod(path_.c_str(), 0640), 0);
  ASSERT_TRUE(ProfileWriteString(path_, "Options", "Fog", "0"));
  struct stat st;
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also holds and leaves the permission bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // A profile reached through a link: the file it names changes.
  const std::string target = dir_ + "/real.ini";
  ASSERT_EQ(std::rename(path_.c_str(), target.c_str()), 0);
  // A relative link target is looked up from the link's own directory, so "real.ini" means the
  // file just renamed.
  ASSERT_EQ(symlink("real.ini", path_.c_str()), 0);
  ASSERT_TRUE(ProfileWriteString(path_, "Options", "Fog", "1"));
  // lstat describes the link itself; stat would follow it and could not show that the link was
  // replaced by a plain file.
  ASSERT_EQ(lstat(path_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ProfileGetInt(target, "Options", "Fog", 7), 1);
  EXPECT_EQ(OtherFiles(dir_), std::vector<std::string>{"real.ini"});
  // TearDown deletes only path_, and its rmdir would fail with this file still there.
  std::remove(target.c_str());
}

TEST_F(ProfileTest, HeldWritesAreReadBackAndReachTheFileInOneWrite) {
  WriteFile("[Paths]\nRecentSWP=a\n");
  // The counter is not reset between tests, so only the difference from this value means anything.
  const uint64_t before = ProfileFileWrites();
  ProfileHoldWrites(path_);
  EXPECT_TRUE(ProfileWritesHeld(path_));
  EXPECT_TRUE(ProfileWriteString(path_, "Options", "Fog", "0"));
  EXPECT_TRUE(ProfileWriteString(path_, "Options", "DisplayFPS", "1"));
  EXPECT_TRUE(ProfileWriteStruct(path_, "MainWindow", "WindowPlacement", {1, 2, 3}));
  // The second value for Fog replaces the first in place, which is why Fog still comes before
  // DisplayFPS in the file text checked below.
  EXPECT_TRUE(ProfileWriteString(path_, "Options", "Fog", "1"));
  // Reads see every held write; the file itself is untouched so far.
  EXPECT_EQ(ProfileGetInt(path_, "Options", "Fog", 7), 1);
  EXPECT_EQ(ProfileGetInt(path_, "Options", "DisplayFPS", 7), 1);
  EXPECT_EQ(ProfileGetString(path_, "Paths", "RecentSWP", ""), "a");
  // ReadFile goes around the Profile functions and so shows what is really on disk during the
  // hold.
  EXPECT_EQ(ReadFile(), "[Paths]\nRecentSWP=a\n");
  EXPECT_EQ(ProfileFileWrites(), before);

  EXPECT_TRUE(ProfileReleaseWrites(path_));
  EXPECT_FALSE(ProfileWritesHeld(path_));
  EXPECT_EQ(ProfileFileWrites(), before + 1);
  // The struct's bytes 1, 2 and 3 add up to 6, hence the 06 at the end of its value.
  EXPECT_EQ(ReadFile(),
            "[Paths]\nRecentSWP=a\n\n[Options]\nFog=1\nDisplayFPS=1\n\n[MainWindow]\n"
            "WindowPlacement=01020306\n");

  // A hold with no change in it writes nothing.
  ProfileHoldWrites(path_);
  EXPECT_EQ(ProfileGetInt(path_, "Options", "Fog", 7), 1);
  EXPECT_TRUE(ProfileReleaseWrites(path_));
  EXPECT_EQ(ProfileFileWrites(), before + 1);
}

TEST_F(ProfileTest, AHoldKeepsTheRulesForFilesThatCannotBeReplaced) {
  std::string big = "[Options]\nFog=0\n";
  big += std::string(5 * 1024 * 1024, ';');
  WriteFile(big);
  ProfileHoldWrites(path_);
  // Fog=0 is at the very start of the file, so getting the default 7 shows that a file this large
  // is refused as a whole, not read up to a limit.
  EXPECT_EQ(ProfileGetInt(path_, "Options", "Fog", 7), 7);
  // The refusal comes at the write itself, even during a hold. No change is then waiting, so the
  // release has nothing to store and succeeds.
  EXPECT_FALSE(ProfileWriteString(path_, "Options", "Fog", "1"));
  EXPECT_TRUE(ProfileReleaseWrites(path_));
  EXPECT_EQ(ReadFile().size(), big.size());

  // A hold on a file in a missing directory: the release's write fails and
  // says so.
  const std::string missing = dir_ + "/no/such/dir/quored.ini";
  ProfileHoldWrites(missing);
  // A missing file can still be created as far as the hold knows, so this write is accepted and
  // read back. The failure shows only at the release, which also drops the held value: the last
  // read gives the default again.
  EXPECT_TRUE(ProfileWriteString(missing, "Options", "Fog", "0"));
  EXPECT_EQ(ProfileGetInt(missing, "Options", "Fog", 7), 0);
  EXPECT_FALSE(ProfileReleaseWrites(missing));
  EXPECT_EQ(ProfileGetInt(missing, "Options", "Fog", 7), 7);
}

TEST_F(ProfileTest, UnwritableDirectoryLosesTheChange) {
  // A path whose directory does not exist cannot be created.
  const std::string missing = dir_ + "/no/such/dir/quored.ini";
  // A write creates the file but not the directories above it.
  EXPECT_FALSE(ProfileWriteString(missing, "Options", "Fog", "0"));
  EXPECT_EQ(ProfileGetInt(missing, "Options", "Fog", 7), 7);
}

TEST_F(ProfileTest, UnreadableFileIsNotReplaced) {
  WriteFile("[Options]\nFog=1\n[Paths]\nRecentSWP=x\n");
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(path_.c_str(), 65534, 65534), 0);
  }
  // Mode 0200 lets the owner write but not read. If the write took the unreadable file for an
  // empty one, it would store only the new key and lose [Paths].
  ASSERT_EQ(chmod(path_.c_str(), 0200), 0);
  EXPECT_TRUE(AsUnprivileged([&] {
    return ProfileGetInt(path_, "Options", "Fog", 7) == 7 &&
           !ProfileWriteString(path_, "Options", "Fog", "0");
  }));
  // Makes the file readable again, since the test itself may not be running as root.
  chmod(path_.c_str(), 0644);
  EXPECT_EQ(ReadFile(), "[Options]\nFog=1\n[Paths]\nRecentSWP=x\n");
}

TEST_F(ProfileTest, OversizedFileIsNeitherReadNorReplaced) {
  std::string big = "[Options]\nFog=0\n";
  big += std::string(5 * 1024 * 1024, ';');
  WriteFile(big);
  EXPECT_EQ(ProfileGetInt(path_, "Options", "Fog", 7), 7);
  EXPECT_FALSE(ProfileWriteString(path_, "Options", "Fog", "1"));
  EXPECT_EQ(ReadFile().size(), big.size());
}

TEST_F(ProfileTest, PathThroughAFileCannotBeWritten) {
  WriteFile("x");
  // Looking up such a path fails with ENOTDIR, not with the ENOENT of a missing file, and neither
  // may end with the parent file being changed.
  const std::string through = path_ + "/quored.ini";  // parent is a file
  EXPECT_FALSE(ProfileWriteString(through, "Options", "Fog", "0"));
  EXPECT_EQ(ReadFile(), "x");
}

TEST_F(ProfileTest, ADirectoryIsNotAProfile) {
  const std::string sub = dir_ + "/sub";
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  EXPECT_EQ(ProfileGetInt(sub, "Options", "Fog", 7), 7);
  EXPECT_FALSE(ProfileWriteString(sub, "Options", "Fog", "0"));
  // The subdirectory has to go before TearDown, whose rmdir needs an empty directory.
  rmdir(sub.c_str());
}

}  // namespace
}  // namespace qe
