#pragma once
// A shell under test: a scripted platform installed as Plat(), a fresh
// temporary working directory (so debuglog.txt and quored.ini start absent),
// the shell state, hooks and clock reset.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/shell.h"
#include "app/window.h"
#include "base/clock.h"
#include "base/log.h"
#include "base/settings.h"
#include "platform/scripted_platform.h"
#include "render/overlay.h"

namespace qe {

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousDir_ = std::filesystem::current_path();
    char pattern[] = "/tmp/quored_shell_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::filesystem::current_path(dir_);
    ResetShellState();
    gHooks = ShellHooks();
    gWindow = GLWindowState();
    SetOverlayFontBase(0);
    ReleaseExtensionCache();
    ResetClock();
    SetSettingsPath(dir_ + "/quored.ini");
  }

  void TearDown() override {
    CloseDebugLog();
    gHooks = ShellHooks();
    std::filesystem::current_path(previousDir_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  std::string ReadFile(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }

  // Starts the shell as WinMain does (window, options, key table) without
  // entering the loop.
  void Start() { ASSERT_TRUE(StartShell()); }

  ScriptedPlatform platform_;
  std::string dir_;
  std::filesystem::path previousDir_;
};

}  // namespace qe
