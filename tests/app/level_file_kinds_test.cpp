// Level file location with names that are not regular files: a FIFO (or a
// directory) under a level file's name counts as missing, and the check does
// not wait on it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/level_files.h"
#include "base/log.h"
#include "base/settings.h"
#include "platform/files.h"
#include "platform/scripted_platform.h"
#include "resources/resource_ids.h"
#include "support/fifo_guard.h"
#include "support/scratch_dir.h"

namespace qe {
namespace {

namespace fs = std::filesystem;

// A scratch directory "lvl" with be-130.swp, be.grf and be-130.pid, where
// one of the three names may be something other than a regular file, and
// "other/" with a regular copy of each for the manual choice. No registry
// entries (the Wine prefix is a missing directory, the settings file is
// fresh), so the files are looked for beside the .swp.
class LevelFileKindsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.Ok());
    base_ = fs::canonical(dir_.Path()).string();
    cwd_ = GetCurrentDir();
    if (const char* prefix = getenv("WINEPREFIX")) oldPrefix_ = prefix;
    setenv("WINEPREFIX", (base_ + "/no-prefix").c_str(), 1);
    SetSettingsPath(Abs("quored.ini"));
    ASSERT_TRUE(OpenDebugLog(Abs("debuglog.txt")));
    fs::create_directories(Abs("lvl"));
    fs::create_directories(Abs("other"));
    for (const char* name : {"be-130.swp", "be.grf", "be-130.pid"})
      dir_.Write(std::string("other/") + name, "x");
  }
  void TearDown() override {
    CloseDebugLog();
    SetSettingsPath("quored.ini");
    SetCurrentDir(cwd_);
    if (oldPrefix_) {
      setenv("WINEPREFIX", oldPrefix_->c_str(), 1);
    } else {
      unsetenv("WINEPREFIX");
    }
  }
  std::string Abs(const std::string& rel) const { return base_ + "/" + rel; }

  ScratchDir dir_;
  std::string base_;
  std::string cwd_;
  std::optional<std::string> oldPrefix_;
};

TEST_F(LevelFileKindsTest, NonRegularLevelFilesCountAsMissing) {
  const struct {
    const char* name;   // the level file that is not a regular file
    const char* kind;   // as the log names it
    const char* title;  // of the dialog that asks for it
    bool fifo;          // a FIFO; otherwise a directory
  } cases[] = {
      {"be.grf", "GRF", "Load .GRF File", true},
      {"be-130.pid", "PID", "Load .PID File", true},
      {"be.grf", "GRF", "Load .GRF File", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.fifo ? " as a FIFO" : " as a directory"));
    for (const char* name : {"be-130.swp", "be.grf", "be-130.pid"}) {
      const std::string path = Abs(std::string("lvl/") + name);
      fs::remove_all(path);
      if (name == std::string(c.name)) {
        if (c.fifo) {
          ASSERT_TRUE(fixture::MakeFifo(path));
        } else {
          fs::create_directories(path);
        }
      } else {
        dir_.Write(std::string("lvl/") + name, "x");
      }
    }
    ASSERT_TRUE(OpenDebugLog(Abs("debuglog.txt")));
    ScriptedPlatform p;
    const std::string chosen = Abs(std::string("other/") + c.name);
    p.AnswerOpenFile(chosen);
    LevelFileSelection result;
    bool ok = false;
    const std::string odd = Abs(std::string("lvl/") + c.name);
    ASSERT_TRUE(fixture::FinishesWithoutWaitingOn(
        odd, [&] { ok = SelectLevelFiles(result, Abs("lvl/be-130.swp"), [] { return IdOk; }); }));
    ASSERT_TRUE(ok);
    ASSERT_EQ(p.FileDialogs().size(), 1u);
    EXPECT_EQ(p.FileDialogs()[0].spec.title, c.title);
    const std::string log = dir_.Read("debuglog.txt");
    EXPECT_NE(log.find(std::string("\nChecking for ") + c.kind + " file: '" + odd +
                       "'... not found.\n Attempting manual selection"),
              std::string::npos)
        << log;
    const std::string& picked = std::string(c.kind) == "GRF" ? result.grfPath : result.pidPath;
    EXPECT_EQ(picked, chosen);
    EXPECT_EQ(result.swpPath, Abs("lvl/be-130.swp"));
  }
}

}  // namespace
}  // namespace qe
