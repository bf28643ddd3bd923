#pragma once
// A shell under test: a scripted platform installed as Plat(), a fresh
// temporary working directory (so debuglog.txt and quored.ini start absent),
// the shell state, hooks and clock reset, and a fresh editor document.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/shell.h"
#include "app/window.h"
#include "base/clock.h"
#include "base/log.h"
#include "base/settings.h"
#include "platform/scripted_platform.h"
#include "render/overlay.h"
#include "resources/menu_resource.h"
#include "resources/resource_ids.h"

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
    // What subscribes to the document goes before it.
    gShell.shadowRelease.reset();
    gShell.viewerFollower.reset();
    gShell.ground.reset();
    gShell.terrain.reset();
    gShell.document = std::make_unique<EditorDocument>();
    gShell.hooks = ShellHooks();
    gShell.window = GLWindowState();
    gShell.render.reset();
    ReleaseExtensionCache();
    ResetClock();
    SetSettingsPath(dir_ + "/quored.ini");
  }

  void TearDown() override {
    CloseDebugLog();
    gShell.hooks = ShellHooks();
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

  // Adds a row to every menu command that has none yet; each records its id
  // in `into` (stand-ins for the subsystems a test leaves out).
  static void RecordCommandsWithoutRows(std::vector<int>& into) {
    const MenuResource* menu = FindMenuResource(res::MainMenu);
    ASSERT_NE(menu, nullptr);
    for (const MenuEntry* item : MenuItems(*menu)) {
      const int id = item->id;
      if (!gShell.hooks.commands.Find(id))
        gShell.hooks.commands.Add(Command(id, [&into, id] { into.push_back(id); }));
    }
  }

  // Adds a handler for each of `keys` that records the key in `into`.
  static void RecordKeys(std::initializer_list<int> keys, std::vector<int>& into) {
    for (int key : keys) gShell.hooks.keys.Add(key, [&into, key] { into.push_back(key); });
  }

  // Whether menu command `id` is enabled as its row says (true when the row
  // has no condition, false when there is no row).
  static bool CommandEnabled(int id) {
    const CommandRow* row = gShell.hooks.commands.Find(id);
    return row && (!row->enabled || row->enabled());
  }

  // Runs the handler of key `key` in `gShell.hooks.keys`; false when it has none.
  static bool RunKey(int key) {
    const auto* handler = gShell.hooks.keys.Find(key);
    if (!handler) return false;
    (*handler)();
    return true;
  }

  // Starts the shell as WinMain does (window, options, key table) without
  // entering the loop.
  void Start() { ASSERT_TRUE(StartShell()); }

  ScriptedPlatform platform_;
  std::string dir_;
  std::filesystem::path previousDir_;
};

}  // namespace qe
