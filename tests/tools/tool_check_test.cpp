// quored-tool check: finding the files, reporting failures, surviving damaged
// files, and the executable's exit status and output.
#include "app/tool_check.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "demo/byte_writer.h"
#include "demo/demo_level.h"
#include "edit/document.h"
#include "scene/instance.h"
#include "support/scratch_dir.h"
#include "tool_runner.h"

namespace qe {
namespace {

namespace fs = std::filesystem;

// A small demo level (few scattered objects) so that many loads stay fast.
DemoManifest SmallLevel(const ScratchDir& dir, const std::string& name = "sample") {
  // The seed is left at its default, so repeated calls with the same name produce the same files.
  DemoOptions options;
  options.name = name;
  options.objects = 30;
  options.models = 4;
  DemoManifest m;
  std::string error;
  EXPECT_TRUE(MakeDemoLevel(dir.Path(), options, m, &error)) << error;
  return m;
}

// Callers rely on the file being replaced as a whole: a cut copy has to end up shorter than the
// file it overwrites. A failed ASSERT returns from this helper only, and the calling test goes on.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  ByteWriter w;
  w.PutBytes(bytes);
  ASSERT_TRUE(w.WriteFile(path)) << path;
}

TEST(LocateLevelFiles, FromTheSwpTheGrfOrTheDirectory) {
  ScratchDir dir;
  const DemoManifest m = SmallLevel(dir);
  // The three ways of naming a level must lead to the same three files.
  for (const std::string& given : {m.swpPath, m.grfPath, dir.Path()}) {
    CheckFiles f;
    std::string error;
    ASSERT_TRUE(LocateLevelFiles(given, f, error)) << given << ": " << error;
    EXPECT_EQ(f.levelName, "sample") << given;
    // Compared as paths and not as strings, so that a doubled separator, as in a//b against a/b,
    // makes no difference.
    EXPECT_EQ(fs::path(f.grfPath), fs::path(m.grfPath)) << given;
    EXPECT_EQ(fs::path(f.pidPath), fs::path(m.pidPath)) << given;
    EXPECT_EQ(fs::path(f.swpPath), fs::path(m.swpPath)) << given;
  }
}

TEST(LocateLevelFiles, MissingFilesAreNamed) {
  struct Case {
    const char* remove;
    const char* kind;
  };
  for (const Case& c : {Case{"sample.grf", "GRF"}, Case{"sample-130.pid", "PID"}}) {
    // Each case gets a fresh level, so exactly one file is missing at a time.
    ScratchDir dir;
    const DemoManifest m = SmallLevel(dir);
    fs::remove(dir.File(c.remove));
    CheckFiles f;
    std::string error;
    EXPECT_FALSE(LocateLevelFiles(m.swpPath, f, error)) << c.remove;
    EXPECT_NE(error.find(c.kind), std::string::npos) << error;
    // The message has to give the full path that was tried as well as the kind of file.
    EXPECT_NE(error.find(dir.File(c.remove)), std::string::npos) << error;
  }
  // Given the .grf, a missing .swp is named.
  ScratchDir dir;
  const DemoManifest m = SmallLevel(dir);
  fs::remove(m.swpPath);
  CheckFiles f;
  std::string error;
  EXPECT_FALSE(LocateLevelFiles(m.grfPath, f, error));
  EXPECT_NE(error.find("SWP"), std::string::npos) << error;
}

TEST(LocateLevelFiles, DirectoriesWithNoneOrTwoLevels) {
  ScratchDir empty, two;
  CheckFiles f;
  std::string error;
  EXPECT_FALSE(LocateLevelFiles(empty.Path(), f, error));
  // The error string is shared by the calls in this test without being cleared, but each search
  // looks for different words, so an old message cannot satisfy a later check.
  EXPECT_NE(error.find("no level"), std::string::npos) << error;
  SmallLevel(two, "one");
  SmallLevel(two, "two");
  EXPECT_FALSE(LocateLevelFiles(two.Path(), f, error));
  EXPECT_NE(error.find("more than one"), std::string::npos) << error;
  // Naming one level's .swp settles the choice that the directory alone leaves open.
  EXPECT_TRUE(LocateLevelFiles(two.File("two-130.swp"), f, error)) << error;
  EXPECT_EQ(f.levelName, "two");
  EXPECT_FALSE(LocateLevelFiles(empty.File("nothing-130.swp"), f, error));
  EXPECT_FALSE(LocateLevelFiles("", f, error));
}

TEST(RunCheck, ReportsTheLoadsOwnFailureMessage) {
  struct Case {
    const char* file;
    const char* message;
  };
  for (const Case& c : {Case{"sample.grf", "Could not load GRF file"},
                        Case{"sample-130.pid", "Could not load PID file"}}) {
    ScratchDir dir;
    const DemoManifest m = SmallLevel(dir);
    // The file still exists, so locating it succeeds, and the failure comes from the load that
    // reads its contents. That is why located is true and loaded is false below.
    WriteBytes(dir.File(c.file), {0x12, 0x34, 0x56, 0x78, 0, 0, 0, 0});
    CheckOptions options;
    options.level = m.swpPath;
    CheckSummary s;
    EXPECT_FALSE(RunCheck(options, s)) << c.file;
    EXPECT_TRUE(s.located);
    EXPECT_FALSE(s.loaded);
    EXPECT_EQ(s.failure, c.message);
  }
}

TEST(RunCheck, LeavesNoLevelAndTheOptionsBehind) {
  ScratchDir dir;
  const DemoManifest m = SmallLevel(dir);
  CheckOptions options;
  options.level = m.swpPath;
  options.loadAll = false;
  CheckSummary first, second;
  ASSERT_TRUE(RunCheck(options, first));
  ASSERT_TRUE(RunCheck(options, second));
  // The second load starts from scratch: same counts, same extent.
  EXPECT_EQ(first.instances, second.instances);
  // Anything left over from the first run would add to the counts of the second.
  EXPECT_EQ(first.meshes, second.meshes);
  EXPECT_FLOAT_EQ(first.terrainMin.z, second.terrainMin.z);
  // With the equality above, this shows that loadAll being off took effect in both runs.
  EXPECT_EQ(first.instances, m.visibleOnly.instances);
}

// A run for a command that ends the process leaves its level in memory
// (unless built for AddressSanitizer), handed back through
// TakeLevelLeftForExit; an ordinary run leaves nothing. A second run left
// so replaces the first (only one is kept), and each still loads afresh.
TEST(RunCheck, LeavesTheLevelForTheExitOnlyWhenAsked) {
  ScratchDir dir;
  const DemoManifest m = SmallLevel(dir);
  CheckOptions options;
  options.level = m.swpPath;
  CheckSummary plain, left, again;
  ASSERT_TRUE(RunCheck(options, plain));
  EXPECT_EQ(TakeLevelLeftForExit(), nullptr);

  options.leaveLevelForExit = true;
  ASSERT_TRUE(RunCheck(options, left));
  // The level left by the previous run is deliberately not taken first, so this run has to replace
  // it.
  ASSERT_TRUE(RunCheck(options, again));
  std::unique_ptr<EditorDocument> kept = TakeLevelLeftForExit();
  // Comparing the two truth values lets the same line hold in builds that leave a level and in
  // those that do not; in the latter kept is null.
  EXPECT_EQ(kept != nullptr, LeaveLevelsForExit());
  if (kept) {
    EXPECT_EQ(kept->level.instances.Size(), again.instances);
  }
  // Taking the level hands over its ownership, so a second call finds nothing.
  EXPECT_EQ(TakeLevelLeftForExit(), nullptr);
  kept.reset();
  EXPECT_EQ(left.instances, plain.instances);
  EXPECT_EQ(again.instances, plain.instances);
  EXPECT_EQ(left.meshes, plain.meshes);
}

// Damaged copies of each file: cut short at many places, or with bytes
// flipped. The check must end (loaded or not) without crashing.
class DamagedLevel : public ::testing::TestWithParam<const char*> {};

// Each pass overwrites one file in place, starting from the bytes read at the beginning, so damage
// does not pile up and the other files stay intact. The loads run inside the test process, so a
// crash would end the whole test program.
TEST_P(DamagedLevel, TruncatedOrFlippedNeverCrashes) {
  ScratchDir dir;
  const DemoManifest m = SmallLevel(dir);
  const std::string path = dir.File(GetParam());
  const std::vector<uint8_t> original = ReadWholeFile(path);
  // Long enough for nearly all of the fixed cuts below to fall inside the file. A file of 70 bytes
  // would pass here, and its cut at 80 would be skipped in the loop.
  ASSERT_GT(original.size(), 64u);
  CheckOptions options;
  options.level = m.swpPath;

  // Cuts: the first bytes one by one, then spread over the whole file.
  std::vector<size_t> cuts = {0, 1, 3, 4, 7, 8, 12, 16, 23, 24, 31, 32, 47, 48, 49, 80};
  // For a file of 1000 bytes this gives 40, 80 and so on up to 960.
  for (int k = 1; k <= 24; ++k) cuts.push_back(original.size() * k / 25);
  cuts.push_back(original.size() - 1);
  const std::string file = GetParam();
  for (size_t cut : cuts) {
    if (cut >= original.size()) continue;
    // Keeps the bytes before the cut. A cut of 0 leaves an empty file that still exists, so the
    // level must still be located.
    WriteBytes(path, std::vector<uint8_t>(original.begin(), original.begin() + long(cut)));
    CheckSummary s;
    // Whether a cut file loads depends on where the cut falls, so the result is compared only for
    // the empty file.
    const bool loaded = RunCheck(options, s);
    EXPECT_TRUE(s.located) << cut;
    if (cut == 0) {
      // An empty scene or texture directory fails its step with the load's
      // own message; an empty texel file only leaves the images blank.
      if (file == "sample.grf") {
        EXPECT_EQ(s.failure, "Could not load GRF file");
      } else if (file == "sample-130.pid") {
        EXPECT_EQ(s.failure, "Could not load PID file");
      }
      EXPECT_EQ(loaded, file == "sample-130.swp");
    }
  }
  // Flips: runs of bytes set to 0xFF, 0x00 or inverted at spread offsets.
  uint32_t x = 12345;
  for (int k = 0; k < 30; ++k) {
    std::vector<uint8_t> damaged = original;
    // A linear congruential step that wraps at 32 bits. The fixed starting value makes each run of
    // the test damage the same places, so a reported offset can be reproduced.
    x = x * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short periods, so the lowest eight are
    // dropped. The size cannot be zero here, thanks to the assertion at the top.
    const size_t at = (x >> 8) % damaged.size();
    // A run is 1 to 7 bytes long and is clipped at the end of the file. For k = 8 it is 1 + 8 % 7
    // = 2 bytes, and 8 % 3 = 2 selects inversion.
    for (size_t i = at; i < std::min(damaged.size(), at + 1 + k % 7); ++i)
      damaged[i] = k % 3 == 0 ? 0xFF : k % 3 == 1 ? 0x00 : static_cast<uint8_t>(~damaged[i]);
    WriteBytes(path, damaged);
    CheckSummary s;
    RunCheck(options, s);
    // Either outcome is accepted, but a load that fails has to say why.
    EXPECT_TRUE(s.loaded || !s.failure.empty()) << at;
  }
  // The intact file loads again afterwards.
  WriteBytes(path, original);
  CheckSummary s;
  // The damaged loads ran in this same process, so this also shows that none of them left state
  // behind that spoils a good one.
  ASSERT_TRUE(RunCheck(options, s)) << s.failure;
  EXPECT_EQ(s.instances, m.loadAll.instances);
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedLevel,
                         ::testing::Values("sample.grf", "sample-130.pid", "sample-130.swp"),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so
                           // sample-130.pid becomes sample_130_pid.
                           std::string n = info.param;
                           for (char& c : n)
                             if (c == '.' || c == '-') c = '_';
                           return n;
                         });

// --- The executable ----------------------------------------------------------

class ToolExecutable : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp keeps the test body from running, so a build without the executable
    // reports skips and not failures.
    if (access(ToolPath().c_str(), X_OK) != 0) GTEST_SKIP() << "quored-tool is not built";
  }
  ScratchDir dir_;
};

TEST_F(ToolExecutable, HelpAndVersion) {
  RunResult help = RunTool({"--help"}, dir_);
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("check LEVEL"), std::string::npos);
  EXPECT_NE(help.out.find("make-demo DIR"), std::string::npos);
  RunResult version = RunTool({"--version"}, dir_);
  EXPECT_EQ(version.status, 0);
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix.
  EXPECT_EQ(version.out.rfind("quored-tool ", 0), 0u) << version.out;
  // Status 2 stands for a command line the tool cannot act on: no command, an unknown one, a
  // missing argument or a value it does not accept.
  EXPECT_EQ(RunTool({}, dir_).status, 2);
  EXPECT_EQ(RunTool({"frobnicate"}, dir_).status, 2);
  EXPECT_EQ(RunTool({"check"}, dir_).status, 2);
  EXPECT_EQ(RunTool({"check", "x", "--detail", "huge"}, dir_).status, 2);
  EXPECT_EQ(RunTool({"make-demo", dir_.File("d"), "--objects", "-3"}, dir_).status, 2);
}

TEST_F(ToolExecutable, MakeDemoThenCheckPrintsTheManifestsCounts) {
  // The test does not create this directory; make-demo has to.
  const std::string level = dir_.File("demo");
  RunResult made = RunTool({"make-demo", level, "--objects", "50", "--seed", "9"}, dir_);
  ASSERT_EQ(made.status, 0) << made.err;
  // The same generator in-process knows what the files hold.
  ScratchDir again;
  DemoOptions options;
  // The object count and the seed must repeat the command line above. The other options are left
  // at their defaults on both sides.
  options.objects = 50;
  options.seed = 9;
  DemoManifest m;
  ASSERT_TRUE(MakeDemoLevel(again.Path(), options, m));
  // Equal bytes are what allow this manifest to be used for the files the executable wrote.
  EXPECT_EQ(ReadWholeFile(level + "/sample.grf"), ReadWholeFile(m.grfPath));

  RunResult check = RunTool({"check", level + "/sample-130.swp"}, dir_);
  ASSERT_EQ(check.status, 0) << check.err;
  // The space after the number ends it; without it an expected 12 would also be found in 123. The
  // line break after the face count does the same.
  EXPECT_NE(check.out.find("Instances: " + std::to_string(m.loadAll.instances) + " "),
            std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("Faces: " + std::to_string(m.loadAll.faces) + "\n"), std::string::npos);
  EXPECT_NE(check.out.find("Sky: textured"), std::string::npos);

  // This run names the directory and leaves hidden objects out, so it is held to the smaller
  // count; the higher detail must not change that.
  RunResult visible = RunTool({"check", level, "--no-hidden", "--detail", "high"}, dir_);
  ASSERT_EQ(visible.status, 0) << visible.err;
  EXPECT_NE(visible.out.find("Instances: " + std::to_string(m.visibleOnly.instances) + " "),
            std::string::npos)
      << visible.out;
}

TEST_F(ToolExecutable, FailuresExitNonZeroWithTheMessage) {
  const std::string level = dir_.File("demo");
  ASSERT_EQ(RunTool({"make-demo", level, "--objects", "0"}, dir_).status, 0);
  RunResult missing = RunTool({"check", dir_.File("nowhere-130.swp")}, dir_);
  // A level that cannot be found exits with 2, while one that is found but fails to load exits
  // with 1, as below.
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("not found"), std::string::npos) << missing.err;

  // Overwrites a good file, so the level is still found and the failure comes from reading it.
  WriteBytes(level + "/sample-130.pid", {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                         13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24});
  RunResult bad = RunTool({"check", level}, dir_);
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("Could not load PID file"), std::string::npos) << bad.err;
}

TEST_F(ToolExecutable, TraceGoesToStderr) {
  const std::string level = dir_.File("demo");
  ASSERT_EQ(RunTool({"make-demo", level, "--objects", "0"}, dir_).status, 0);
  // The run without the option is the control: the load time must be absent here for its presence
  // below to be due to --trace.
  RunResult quiet = RunTool({"check", level}, dir_);
  RunResult traced = RunTool({"check", level, "--trace"}, dir_);
  ASSERT_EQ(traced.status, 0);
  EXPECT_EQ(quiet.err.find("Level load time"), std::string::npos);
  EXPECT_NE(traced.err.find("Level load time"), std::string::npos);
  EXPECT_NE(traced.err.find("Found fog"), std::string::npos);
}

}  // namespace
}  // namespace qe
