// Start-up, the main loop and shutdown, driven through the scripted platform.
#include <string>
#include <vector>

#include "app/frame.h"
#include "app/level_commands.h"
#include "platform/profile.h"
#include "resources/resource_ids.h"
#include "shell_fixture.h"
#include "support/frame_listener.h"
#include "support/level_hooks_stub.h"
#include "support/shell_slots.h"

namespace qe {
namespace {

using Events = std::vector<std::string>;

// Position of `needle` in `text` at or after `from`; npos when absent.
size_t Find(const std::string& text, const std::string& needle, size_t from = 0) {
  // A missing text gives npos, the largest size_t, so a caller has to rule that out before
  // comparing positions with less-than.
  return text.find(needle, from);
}

// The whole program runs inside one WinMain call. The two level hooks note the order of the
// shutdown, and the log file and the platform's call list, read afterwards, give the order of
// start and end from two independent sides.
TEST_F(ShellTest, StartsAndEndsInOrderAsLogged) {
  Events events;
  // Reading Fog with the default 7 tells absent from written: the fresh directory has no settings
  // file, so 7 comes back here, while the same read after WinMain gives the stored 1.
  LevelHooks().editStateClearing = [&] {
    events.push_back("clearEditState");
    // Options are written after the level is released.
    EXPECT_EQ(ReadSetting("Options", "Fog", 7), 7);
  };
  LevelHooks().levelAboutToClose = [&] { events.push_back("killModels"); };
  // The command is queued before the loop exists and waits there until the loop takes its first
  // messages. Without it WinMain would have no reason to return.
  platform_.PostCommand(cmd::Exit);

  EXPECT_EQ(WinMain(platform_, 0, nullptr), 0);

  // At the end the options are written and the context is gone.
  EXPECT_EQ(ReadSetting("Options", "Fog", 7), 1);
  EXPECT_FALSE(platform_.HasGLContext());
  EXPECT_EQ(events, (Events{"clearEditState", "killModels"}));
  const std::string log = ReadFile("debuglog.txt");
  const std::string header = "\nQuorEd debug log\n==================\nRelease date: May 27 2002\n";
  EXPECT_EQ(log.substr(0, header.size()), header);
  const size_t create = Find(log, "\n\n    CreateGLWindow\n    ==============\n");
  const size_t init = Find(log, "\n\n    InitGL\n    =====\n");
  const size_t compression = Find(log, "\nGL_TextureCompression: false");
  const size_t kill = Find(log, "\n\n    KillGLWindow\n    ============\n");
  // These four checks must stop the test before the comparisons below. If the InitGL heading were
  // missing, init would be npos and create < init would still hold, so a lost log section would
  // pass as correct order.
  ASSERT_NE(create, std::string::npos);
  ASSERT_NE(init, std::string::npos);
  ASSERT_NE(compression, std::string::npos);
  ASSERT_NE(kill, std::string::npos);
  EXPECT_LT(create, init);
  EXPECT_LT(init, compression);
  EXPECT_LT(compression, kill);

  // The window system saw: window (with context), overlay font, then at the
  // end window destroyed, font lists and context released.
  std::vector<std::string> calls;
  // Message boxes are left out of the sequence because they are checked on their own at the end of
  // the test. The remaining calls must match exactly, so an additional window, font or context
  // call fails here too.
  for (const std::string& c : platform_.Calls())
    if (c != "MessageBox") calls.push_back(c);
  EXPECT_EQ(calls,
            (std::vector<std::string>{"CreateMainWindow", "BuildFontLists", "DestroyMainWindow",
                                      "DeleteFontLists", "DeleteGLContext"}));
  ASSERT_EQ(platform_.WindowSpecs().size(), 1u);
  const WindowSpec& spec = platform_.WindowSpecs()[0];
  EXPECT_EQ(spec.title, "Quorvane Level Editor (QuorEd v0.28)");
  EXPECT_EQ(spec.clientWidth, 800);
  EXPECT_EQ(spec.clientHeight, 600);
  EXPECT_FALSE(spec.fullScreen);
  EXPECT_EQ(spec.menuId, res::MainMenu);
  // One font is expected because no level is loaded in this run. The loading frame builds a second
  // one, as the level load test shows.
  ASSERT_EQ(platform_.FontsBuilt().size(), 1u);
  EXPECT_EQ(platform_.FontsBuilt()[0].face, "Arial");
  EXPECT_EQ(platform_.FontsBuilt()[0].pixelHeight, 14);
  EXPECT_EQ(platform_.FontsBuilt()[0].weight, 500);
  EXPECT_TRUE(platform_.MessageBoxes().empty());
}

// The run starts without quored.ini, so the values that reach the file are the built-in defaults.
// The table has to be kept in step with them when an option is added or its default changes.
TEST_F(ShellTest, ExitWritesTheSevenOptionsWithTheirDefaults) {
  platform_.PostCommand(cmd::Exit);
  ASSERT_EQ(WinMain(platform_, 0, nullptr), 0);
  ASSERT_TRUE(Exists("quored.ini"));
  const std::string ini = ReadFile("quored.ini");
  struct Expected {
    const char* key;
    int value;
  };
  const Expected expected[] = {
      {"DisplayFPS", 0}, {"DisplayLocation", 1},  {"TerrainShadows", 1},       {"ObjectShadows", 0},
      {"Fog", 1},        {"DrawTerrainInsts", 0}, {"AlternatePickingHack", 0},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.key);
    // A default that differs from both 0 and 1 shows the key is present.
    EXPECT_EQ(ReadSetting("Options", e.key, 7), e.value);
    // The read above goes through the settings code, which could hide a changed spelling.
    // Searching the raw text for, say, DisplayLocation=1 also fixes the form in which the key
    // stands in the file.
    EXPECT_NE(ini.find(std::string(e.key) + "=" + std::to_string(e.value)), std::string::npos);
  }
}

TEST_F(ShellTest, OptionsAreReadAtStartAndTheLastValuesWrittenAtExit) {
  {
    // The inner block closes the stream, which flushes the text to disk before Start reads the
    // options. With the stream still open the shell could find an empty file.
    std::ofstream ini(Path("quored.ini"));
    ini << "[Options]\nDisplayFPS=1\nFog=0\nObjectShadows=5\n";
  }
  Start();
  EXPECT_TRUE(gShell.options.DisplayFPS);
  EXPECT_FALSE(gShell.options.Fog);
  EXPECT_TRUE(gShell.options.ObjectShadows);   // any non-zero value
  EXPECT_TRUE(gShell.options.TerrainShadows);  // absent: the default
  EXPECT_TRUE(platform_.IsMenuItemChecked(cmd::DisplayFPS));
  EXPECT_FALSE(platform_.IsMenuItemChecked(cmd::Fog));

  // Both commands flip the value that was read at start: DrawTerrainInsts was absent and goes from
  // 0 to 1, DisplayFPS was 1 in the file and goes to 0.
  HandleCommand(cmd::DrawTerrainObjects);
  HandleCommand(cmd::DisplayFPS);
  StopShell();
  EXPECT_EQ(ReadSetting("Options", "DrawTerrainInsts", 7), 1);
  EXPECT_EQ(ReadSetting("Options", "DisplayFPS", 7), 0);
  // The file held 5, but the option is kept as a plain true, so 1 is written back. The original
  // number does not survive a start and stop.
  EXPECT_EQ(ReadSetting("Options", "ObjectShadows", 7), 1);
  EXPECT_EQ(ReadSetting("Options", "Fog", 7), 0);
}

TEST_F(ShellTest, StartStateIsSelectionModeWithHelpShownAndKeysClear) {
  // A key left down from before the start is planted here, so that the zero checked further down
  // proves that starting clears the key table and not merely that nobody touched it.
  gShell.keyDown['W'] = 1;
  Start();
  EXPECT_FALSE(gShell.input.flying);
  EXPECT_FALSE(platform_.HasCapture());
  EXPECT_TRUE(platform_.IsCursorVisible());
  EXPECT_TRUE(gShell.helpVisible);
  EXPECT_EQ(gShell.helpTopic, 1);
  EXPECT_EQ(gShell.levelState, LevelState::NoLevel);
  EXPECT_EQ(gShell.keyDown['W'], 0);
  EXPECT_EQ(gShell.window.clientWidth, 800);
  EXPECT_EQ(gShell.window.clientHeight, 600);
  EXPECT_EQ(gShell.settingsPath, gShell.workingDirectory + "/quored.ini");
  EXPECT_EQ(SettingsPath(), gShell.settingsPath);
  EXPECT_EQ(platform_.StatusText(), "Ready");
}

TEST_F(ShellTest, LongWorkingDirectoryIsKeptWhole) {
  std::string deep = dir_;
  // Each step adds 29 characters. From the 24 of a directory such as /tmp/quored_shell_XXXXXX,
  // twelve steps give 372 and the thirteenth 401, which ends the loop. The directories are made
  // one level at a time because create_directory does not create missing parents.
  while (deep.size() < 400) {
    deep += "/a_rather_long_directory_name";
    std::filesystem::create_directory(deep);
  }
  std::filesystem::current_path(deep);
  Start();
  EXPECT_EQ(gShell.workingDirectory, deep);
  EXPECT_EQ(gShell.settingsPath, deep + "/quored.ini");
}

// The failure is set before WinMain, so it hits the very first window. The result is 0 here as
// well, so the exit code does not tell this case from a normal end; the message box and the absent
// settings file do.
TEST_F(ShellTest, FirstWindowFailureEndsAtOnceWithItsMessage) {
  platform_.FailCreateWindow(true);
  bool killed = false;
  LevelHooks().levelAboutToClose = [&] { killed = true; };
  EXPECT_EQ(WinMain(platform_, 0, nullptr), 0);
  ASSERT_EQ(platform_.MessageBoxes().size(), 1u);
  // The window and its context come together: the context is what failed.
  EXPECT_EQ(platform_.MessageBoxes()[0].text, "Can't Create A GL Rendering Context.");
  EXPECT_EQ(platform_.MessageBoxes()[0].title, "ERROR");
  EXPECT_FALSE(killed);                // no shutdown sequence
  EXPECT_FALSE(Exists("quored.ini"));  // options not written
}

TEST_F(ShellTest, MessagesAreDrainedBeforeAnyFrame) {
  int frames = 0;
  // The pending count is checked before Exit is posted, since the posted command would itself
  // count as pending. The next pass takes Exit while draining its messages and ends before
  // drawing, which is why the frame count stays at 1.
  TestFrames().presented = [&](int) {
    ++frames;
    EXPECT_EQ(platform_.PendingMessages(), 0u);
    platform_.PostCommand(cmd::Exit);
  };
  platform_.PostKeyDown(vk::F1);
  platform_.PostKeyUp(vk::F1);
  platform_.PostKeyDown(vk::F1);
  WinMain(platform_, 0, nullptr);
  EXPECT_EQ(frames, 1);
}

TEST_F(ShellTest, AltF4AsksTheSaveQuestionOncePerPressAndCancelKeepsRunning) {
  // Alt+F4 held over several passes with a modified level: one question per
  // press; Cancel keeps the program running, and the next press answered No
  // quits the way the Exit command does (placement saved).
  const std::vector<uint8_t> bytes(44, 0x2A);
  platform_.SetPlacement(bytes);
  int framesAfterQuit = 0;
  TestFrames().presented = [&](int frame) {
    // The answer is scripted before the keys go down, because the question comes up in the key
    // poll that follows this frame. The keys stay down through frame 4 and must be seen released
    // before frame 5 can count as a new press.
    switch (frame) {
      case 1:
        gShell.levelState = LevelState::Loaded;
        gShell.levelModified = true;
        platform_.AnswerMessageBox(IdCancel);
        platform_.SetKeyHeld(vk::Menu, true);
        platform_.SetKeyHeld(vk::F4, true);
        break;
      case 4:  // held for three passes: still one question
        EXPECT_EQ(platform_.MessageBoxes().size(), 1u);
        EXPECT_EQ(gShell.levelState, LevelState::Loaded);
        platform_.ReleaseAllKeys();
        break;
      case 5:
        platform_.AnswerMessageBox(IdNo);
        platform_.SetKeyHeld(vk::Menu, true);
        platform_.SetKeyHeld(vk::F4, true);
        break;
      // Frames 6, 7 and 8 are let through and frame 9 posts the quit. Its code 7 differs from the
      // 0 expected of WinMain, so the run ends instead of hanging and the frame count below fails
      // as well.
      default:
        // Ends the test should Alt+F4 not quit.
        if (frame > 5 && ++framesAfterQuit > 3) platform_.PostQuitMessage(7);
        break;
    }
  };
  EXPECT_EQ(WinMain(platform_, 0, nullptr), 0);
  ASSERT_EQ(platform_.MessageBoxes().size(), 2u);
  for (const MessageBoxRecord& box : platform_.MessageBoxes()) {
    EXPECT_EQ(box.text, "The level has been modified.\nDo you want to save your changes?");
    EXPECT_EQ(box.title, "Close Level Confirmation");
  }
  EXPECT_EQ(FramesDrawn(), 5);  // the quit was taken right after the second press
  std::vector<uint8_t> placement;
  ASSERT_TRUE(ReadSettingStruct("MainWindow", "WindowPlacement", placement, 44));
  EXPECT_EQ(placement, bytes);
}

// Several programs are run one after the other within a single test. SetUp runs once only, so the
// shell state, the clock and the message queue are reset by hand for each case.
TEST_F(ShellTest, QuickTapsBetweenTwoFramesAreSeenOnce) {
  // At a low frame rate a whole press and release can fall between two
  // polls of the held keys; the poll still sees it, once.
  struct Case {
    const char* what;
    std::vector<int> keys;  // pressed in this order, then released
    bool quits;             // Alt+F4 ended the program
    int toggles;            // Alt+Enter display-mode switches
  } cases[] = {
      {"Alt+F4", {vk::Menu, vk::F4}, true, 0},
      {"Alt+Enter", {vk::Menu, vk::Return}, false, 1},
      {"F4 alone", {vk::F4}, false, 0},
      {"Enter alone", {vk::Return}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetShellState();
    ResetClock();
    platform_.ClearMessages();
    // The platform keeps the window specs of earlier cases, so only the growth since this point
    // belongs to the current one.
    const size_t specsBefore = platform_.WindowSpecs().size();
    int lastFrame = 0;
    TestFrames().presented = [&](int frame) {
      lastFrame = frame;
      // Press and release both happen inside this callback, so by the time the loop polls, the
      // keys are already up. A poll that looked only at the held state would miss the tap.
      if (frame == 2) {
        for (int k : c.keys) platform_.SetKeyHeld(k, true);
        platform_.ReleaseAllKeys();
      }
      if (frame == 6) platform_.PostCommand(cmd::Exit);
    };
    EXPECT_EQ(WinMain(platform_, 0, nullptr), 0);
    // Alt+F4 is acted on right after frame 2, so no third frame appears; no level is loaded, so no
    // save question holds it up. The other cases run on until the Exit posted in frame 6.
    // Alt+Enter gives 1 + 1 = 2 window specs, the rest give 1.
    EXPECT_EQ(lastFrame, c.quits ? 2 : 6);
    // One window at start, then one per display-mode switch.
    EXPECT_EQ(platform_.WindowSpecs().size() - specsBefore, 1u + c.toggles);
  }
}

TEST_F(ShellTest, AQuickMovementKeyMovesOnceAndCtrlStillStopsIt) {
  // Right after the first movement step the whole tap arrives at once, as
  // the window system delivers it between two slow frames: key-down and
  // key-up are both taken before the next frame. That frame's step still
  // sees the key, the one after does not; a Ctrl that was tapped with it
  // (Ctrl+W) skips the step instead.
  struct Case {
    const char* what;
    bool withCtrl;
    std::vector<int> seen;  // W in the key table at each movement step
  } cases[] = {
      {"W tapped", false, {0, 1, 0}},
      {"Ctrl+W tapped", true, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetShellState();
    ResetClock();
    platform_.ClearMessages();
    std::vector<int> seen;
    // The step in the first pass records 0 and then posts the tap. For plain W the second pass
    // records 1 and the third 0. With Ctrl the second pass makes no step, so only the first and
    // third passes record, both 0.
    TestSlots().moveByKeys = [&](float) {
      seen.push_back(PolledKeyTable()['W']);
      // The tap is sent on the first step only. Sent on each step, W would be seen again and again
      // and the test could not show that it lapses.
      if (seen.size() != 1) return;
      if (c.withCtrl) platform_.SetKeyHeld(vk::Control, true);
      platform_.PostKeyDown('W');
      platform_.PostKeyUp('W');
      if (c.withCtrl) platform_.SetKeyHeld(vk::Control, false);
    };
    TestFrames().presented = [&](int frame) {
      if (frame == 3) platform_.PostCommand(cmd::Exit);
    };
    WinMain(platform_, 0, nullptr);
    EXPECT_EQ(seen, c.seen);
  }
}

// The placement bytes are arbitrary but all non-zero, so a stored block that was cut short or
// zero-filled would differ. The length asked for when reading must match the 44 bytes given to the
// platform.
TEST_F(ShellTest, ExitSavesTheWindowPlacement) {
  const std::vector<uint8_t> bytes(44, 0x2A);
  platform_.SetPlacement(bytes);
  platform_.PostCommand(cmd::Exit);
  WinMain(platform_, 0, nullptr);
  std::vector<uint8_t> stored;
  ASSERT_TRUE(ReadSettingStruct("MainWindow", "WindowPlacement", stored, 44));
  EXPECT_EQ(stored, bytes);
}

TEST_F(ShellTest, ExitWritesTheSettingsFileOnce) {
  // The placement from the Exit command and the seven options of the
  // shutdown reach the file in one write; until then reads already see them.
  {
    std::ofstream ini(Path("quored.ini"));
    ini << "[Paths]\nRecentSWP=/levels/a-130.swp\n";
  }
  const std::vector<uint8_t> bytes(44, 0x2A);
  platform_.SetPlacement(bytes);
  gShell.options.Fog = false;
  // While the edit state is being cleared, the placement can already be read back through the
  // settings functions although the file on disk still holds its old text. This shows that the
  // values are being held for the single write.
  LevelHooks().editStateClearing = [&] {
    std::vector<uint8_t> held;
    EXPECT_TRUE(ReadSettingStruct("MainWindow", "WindowPlacement", held, 44));
    EXPECT_EQ(ReadFile("quored.ini"), "[Paths]\nRecentSWP=/levels/a-130.swp\n");
  };
  // The option is changed from inside the loop because start-up loads the options, and a file
  // without a Fog key gives the default of 1. A value set before WinMain would be replaced.
  TestFrames().presented = [&](int frame) {
    if (frame == 1) {
      gShell.options.Fog = false;
      platform_.PostCommand(cmd::Exit);
    }
  };
  // The difference is compared, not the count itself, so file writes from earlier in the same
  // process do not matter.
  const uint64_t writesBefore = ProfileFileWrites();
  WinMain(platform_, 0, nullptr);
  EXPECT_EQ(ProfileFileWrites() - writesBefore, 1u);
  const std::string ini = ReadFile("quored.ini");
  // Position 0 means that the section already in the file is still there and still first; the new
  // sections may only follow it.
  EXPECT_EQ(ini.find("[Paths]\nRecentSWP=/levels/a-130.swp\n"), 0u);
  EXPECT_NE(ini.find("WindowPlacement=" + EncodeProfileStruct(bytes) + "\n"), std::string::npos);
  EXPECT_NE(ini.find("\nFog=0\n"), std::string::npos);
  EXPECT_NE(ini.find("\nAlternatePickingHack=0\n"), std::string::npos);
  // Nothing is left beside it.
  int files = 0;
  // rfind with position 0 matches only at the start of the name, so this counts quored.ini and
  // also any file whose name merely begins with it, such as a temporary copy left by the write.
  for (const auto& entry : std::filesystem::directory_iterator(dir_))
    if (entry.path().filename().string().rfind("quored.ini", 0) == 0) ++files;
  EXPECT_EQ(files, 1);
}

TEST_F(ShellTest, AltEnterTogglesFullScreenOncePerPressKeepingTheContext) {
  // The first press is made in frame 1 and the second in frame 5, after a release in frame 4. Each
  // adds one window to the one made at start, giving three specs: windowed, full screen, windowed.
  TestFrames().presented = [&](int frame) {
    switch (frame) {
      case 1:
        platform_.SetKeyHeld(vk::Menu, true);
        platform_.SetKeyHeld(vk::Return, true);
        break;
      case 4:  // held over several passes: still only one toggle
        platform_.ReleaseAllKeys();
        break;
      case 5:
        platform_.SetKeyHeld(vk::Menu, true);
        platform_.SetKeyHeld(vk::Return, true);
        break;
      case 6:
        platform_.ReleaseAllKeys();
        platform_.PostCommand(cmd::Exit);
        break;
    }
  };
  WinMain(platform_, 0, nullptr);
  const std::vector<WindowSpec>& specs = platform_.WindowSpecs();
  // The size is asserted first because the lines below index up to specs[2].
  ASSERT_EQ(specs.size(), 3u);
  EXPECT_FALSE(specs[0].fullScreen);
  EXPECT_TRUE(specs[1].fullScreen);
  EXPECT_EQ(specs[1].clientWidth, 1024);
  EXPECT_EQ(specs[1].clientHeight, 768);
  EXPECT_FALSE(specs[2].fullScreen);
  // Leaving full screen does not bring back the 800 by 600 of the first window; the new one keeps
  // the full-screen size.
  EXPECT_EQ(specs[2].clientWidth, 1024);
  EXPECT_EQ(specs[2].clientHeight, 768);
  EXPECT_EQ(platform_.GLContextsCreated(), 1);
  EXPECT_EQ(platform_.FontsBuilt().size(), 1u);  // font lists are not rebuilt
  const std::string log = ReadFile("debuglog.txt");
  size_t inits = 0;
  for (size_t at = log.find("    InitGL\n"); at != std::string::npos;
       at = log.find("    InitGL\n", at + 1))
    ++inits;
  EXPECT_EQ(inits, 3u);  // InitGL runs again for every window
}

TEST_F(ShellTest, FullscreenMenuCommandSwitchesOnTheNextPass) {
  TestFrames().presented = [&](int frame) {
    if (frame == 1) platform_.PostCommand(cmd::FullscreenMode);
    // The switch happens at the end of the pass that drew frame 2.
    if (frame == 3) {
      EXPECT_TRUE(gShell.fullScreen);
      EXPECT_EQ(gShell.window.clientWidth, 1024);
      platform_.PostCommand(cmd::Exit);
    }
  };
  WinMain(platform_, 0, nullptr);
  EXPECT_EQ(platform_.WindowSpecs().size(), 2u);
}

TEST_F(ShellTest, MinimisedWindowHandlesMessagesButDrawsNothing) {
  int passes = 0;
  Message minimise;
  minimise.type = MsgType::Activate;
  minimise.minimized = true;
  platform_.PostMessage(minimise);
  // Exit is posted from the movement step because a minimised window presents no frames, so a
  // frame listener would never run and the loop would not end. Movement, yielding and swapping
  // still happen once in each of the five passes.
  TestSlots().moveByKeys = [&](float) {
    if (++passes == 5) platform_.PostCommand(cmd::Exit);
  };
  WinMain(platform_, 0, nullptr);
  EXPECT_EQ(passes, 5);
  EXPECT_EQ(FramesDrawn(), 0);
  EXPECT_EQ(platform_.Yields(), 5);
  EXPECT_EQ(platform_.Swaps(), 5);  // buffers are swapped all the same
}

TEST_F(ShellTest, MovementUsesTheClampedFrameTimeAndSkipsWhileCtrlIsHeld) {
  std::vector<float> steps;
  TestSlots().moveByKeys = [&](float dt) { steps.push_back(dt); };
  // The step of a pass follows its frame and uses the time measured for that frame. The 2.0
  // seconds added in frame 1 therefore reach the second step, cut to 0.1. The 0.05 added in frame
  // 2 would reach the third, but Ctrl is down by then, which leaves two entries.
  TestFrames().presented = [&](int frame) {
    if (frame == 1) platform_.AdvanceSeconds(2.0);  // stalled frame
    if (frame == 2) platform_.AdvanceSeconds(0.05);
    if (frame == 3) platform_.SetKeyHeld(vk::Control, true);
    if (frame == 4) platform_.PostCommand(cmd::Exit);
  };
  WinMain(platform_, 0, nullptr);
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_FLOAT_EQ(steps[0], 0.0f);  // first FrameDelta only records the time
  EXPECT_FLOAT_EQ(steps[1], 0.1f);
}

TEST_F(ShellTest, StatusHintExpiresInTheLoop) {
  // The clock moves only by the amounts given here. The hint is still shown after 1.0 second and
  // gone after 1.6, so its lifetime lies between the two; a change of that time within these
  // bounds would not be noticed.
  TestFrames().presented = [&](int frame) {
    if (frame == 1) {
      ShowStatus("Move specific axis");
      EXPECT_EQ(platform_.StatusText(), "Move specific axis");
      platform_.AdvanceSeconds(1.0);
    } else if (frame == 2) {
      EXPECT_EQ(platform_.StatusText(), "Move specific axis");
      platform_.AdvanceSeconds(0.6);
    } else if (frame == 3) {
      EXPECT_EQ(platform_.StatusText(), "Ready");
      platform_.PostCommand(cmd::Exit);
    }
  };
  WinMain(platform_, 0, nullptr);
  EXPECT_GE(FramesDrawn(), 3);
}

TEST_F(ShellTest, LevelLoadShowsOneLoadingFrameThenLoadsInTheNext) {
  std::vector<std::string> events;
  // This hook takes the place of the file dialogs, so the load can run without scripted answers
  // for them.
  gShell.hooks.selectLevelFiles = [](LevelNames& names) {
    names.swpPath = "/levels/a.swp";
    names.levelName = "a";
    return true;
  };
  TestSlots().initModels = [&] {
    events.push_back("initModels:" + platform_.StatusText());
    EXPECT_EQ(gShell.level.swpPath, "/levels/a.swp");
    return true;
  };
  LevelHooks().levelLoaded = [&] { events.push_back("buildLevelIndex"); };
  TestSlots().drawScene = [&] { events.push_back("drawScene"); };
  TestFrames().presented = [&](int frame) {
    events.push_back("frame" + std::to_string(frame));
    if (frame == 1) {
      EXPECT_TRUE(gShell.helpVisible);
      platform_.PostCommand(cmd::LoadLevel);
    }
    if (frame == 2) {
      EXPECT_EQ(gShell.levelState, LevelState::LoadingShown);
      EXPECT_FALSE(gShell.helpVisible);
    }
    if (frame == 3) {
      EXPECT_EQ(gShell.levelState, LevelState::Loaded);
      EXPECT_EQ(platform_.StatusText(), "Ready");
      platform_.PostCommand(cmd::Exit);
    }
  };
  WinMain(platform_, 0, nullptr);
  // There is no drawScene between frame1 and frame2 because the loading frame draws no scene. The
  // models are read in the following pass, before its drawing, while the status line still says
  // Loading...; that same pass then draws the scene as frame 3.
  EXPECT_EQ(events, (std::vector<std::string>{"frame1", "frame2", "initModels:Loading...",
                                              "buildLevelIndex", "drawScene", "frame3"}));
  // The loading frame used its own 64-pixel bold font and gave it back.
  ASSERT_EQ(platform_.FontsBuilt().size(), 2u);
  EXPECT_EQ(platform_.FontsBuilt()[1].pixelHeight, 64);
  EXPECT_EQ(platform_.FontsBuilt()[1].weight, 700);
}

TEST_F(ShellTest, FrameStepsWithALevel) {
  Start();
  std::vector<std::string> steps;
  // Each slot only notes its name, so the list shows which steps DrawFrame ran and in which order.
  // DrawFrame is called directly, without the loop, and the list is emptied before each further
  // call.
  TestSlots().updateTerrain = [&] { steps.push_back("terrain"); };
  TestSlots().updateShadowCandidates = [&] { steps.push_back("shadows"); };
  TestSlots().fogColour = [&](float&, float&, float&) { steps.push_back("fog"); };
  TestSlots().applyCameraView = [&] { steps.push_back("camera"); };
  TestSlots().drawScene = [&] { steps.push_back("scene"); };
  TestSlots().drawLevelReadouts = [&] { steps.push_back("readouts"); };

  DrawFrame();  // no level: none of the level steps
  EXPECT_EQ(steps, std::vector<std::string>{"camera"});

  gShell.levelState = LevelState::Loaded;
  steps.clear();
  DrawFrame();
  EXPECT_EQ(steps,
            (std::vector<std::string>{"terrain", "shadows", "fog", "camera", "scene", "readouts"}));
  // "Draw Terrain Objects" draws the terrain objects instead of the quadtree.
  gShell.options.DrawTerrainInsts = true;
  steps.clear();
  DrawFrame();
  EXPECT_EQ(steps, (std::vector<std::string>{"shadows", "fog", "camera", "scene", "readouts"}));
  // The terrain option is still on from the step before, which accounts for the missing terrain
  // entry. The picking pass itself accounts for the missing shadows.
  gShell.pickingPass = true;
  steps.clear();
  DrawFrame();
  EXPECT_EQ(steps, (std::vector<std::string>{"fog", "camera", "scene", "readouts"}));
}

TEST_F(ShellTest, FrameRateAverageStartsAtATenthAndFollowsTheFrameTime) {
  Start();
  gShell.levelState = LevelState::Loaded;
  gShell.options.DisplayFPS = true;
  DrawFrame();  // first FrameDelta is 0
  // The average starts at 0.1 and keeps nine tenths of itself each frame: 0.9 * 0.1 + 0.1 * 0 =
  // 0.09. The next frame takes 0.02 seconds and gives 0.081 + 0.002 = 0.083.
  EXPECT_DOUBLE_EQ(gShell.fpsAverage, 0.09);
  platform_.AdvanceSeconds(0.02);
  DrawFrame();
  EXPECT_NEAR(gShell.fpsAverage, 0.9 * 0.09 + 0.1 * 0.02, 1e-6);
  gShell.options.DisplayFPS = false;
  const double kept = gShell.fpsAverage;
  // Half a second would clearly move the average if it were still followed, so an unchanged value
  // shows that it rests while the display is off.
  platform_.AdvanceSeconds(0.5);
  DrawFrame();
  EXPECT_DOUBLE_EQ(gShell.fpsAverage, kept);
}

TEST_F(ShellTest, CloseWithAModifiedLevelAsksAndCancelKeepsRunning) {
  Start();
  gShell.levelState = LevelState::Loaded;
  gShell.levelModified = true;
  platform_.AnswerMessageBox(IdCancel);
  // The close message is handed straight to WindowProc instead of being queued, so the queue
  // afterwards holds only what the shell itself posted.
  WindowProc([] {
    Message m;
    m.type = MsgType::Close;
    return m;
  }());
  ASSERT_EQ(platform_.MessageBoxes().size(), 1u);
  EXPECT_EQ(platform_.MessageBoxes()[0].text,
            "The level has been modified.\nDo you want to save your changes?");
  EXPECT_EQ(platform_.MessageBoxes()[0].title, "Close Level Confirmation");
  EXPECT_EQ(platform_.MessageBoxes()[0].style, mb::YesNoCancel | mb::IconExclamation);
  EXPECT_EQ(platform_.PendingMessages(), 0u);  // no quit message
  EXPECT_EQ(gShell.levelState, LevelState::Loaded);

  bool saved = false, killed = false;
  TestSlots().saveLevel = [&] { saved = true; };
  LevelHooks().levelAboutToClose = [&] { killed = true; };
  // The level is still modified after the Cancel, so Exit asks again. No skips the save but still
  // closes the level, and only then does a quit message stand in the queue.
  platform_.AnswerMessageBox(IdNo);
  HandleCommand(cmd::Exit);
  EXPECT_FALSE(saved);
  EXPECT_TRUE(killed);
  EXPECT_EQ(gShell.levelState, LevelState::NoLevel);
  EXPECT_FALSE(gShell.levelModified);
  ASSERT_EQ(platform_.PendingMessages(), 1u);
  EXPECT_EQ(platform_.Queue().front().type, MsgType::Quit);
}

TEST_F(ShellTest, LoadLevelAsksForTheFilesAndCancelChangesNothing) {
  Start();
  platform_.AnswerOpenFile("");  // the user cancels the first file dialog
  HandleCommand(cmd::LoadLevel);
  // With no selectLevelFiles hook installed the command opens the platform's own dialogs. A count
  // of one shows that the cancelled first dialog ends the selection with no further one opened.
  EXPECT_EQ(platform_.FileDialogs().size(), 1u);
  EXPECT_EQ(gShell.levelState, LevelState::NoLevel);
  EXPECT_TRUE(gShell.level.swpPath.empty());
}

TEST_F(ShellTest, LoadLevelKeepsTheOldLevelWhenClosingIsCancelled) {
  Start();
  gShell.levelState = LevelState::Loaded;
  gShell.levelModified = true;
  gShell.level.swpPath = "/old.swp";
  // The chosen names go into the argument, not into gShell.level. The shell takes them over only
  // once the old level may close, so a Cancel leaves /old.swp in place and a save still writes to
  // the old files.
  gShell.hooks.selectLevelFiles = [](LevelNames& names) {
    names.swpPath = "/new.swp";
    return true;
  };
  platform_.AnswerMessageBox(IdCancel);
  HandleCommand(cmd::LoadLevel);
  EXPECT_EQ(gShell.levelState, LevelState::Loaded);
  EXPECT_EQ(gShell.level.swpPath, "/old.swp");

  bool saved = false;
  TestSlots().saveLevel = [&] {
    saved = true;
    EXPECT_EQ(gShell.level.swpPath, "/old.swp");  // saved to its own files
  };
  platform_.AnswerMessageBox(IdYes);
  HandleCommand(cmd::LoadLevel);
  EXPECT_TRUE(saved);
  // The command only requests the load. Reading the level is left to later frames, and none is
  // drawn here.
  EXPECT_EQ(gShell.levelState, LevelState::LoadRequested);
  EXPECT_EQ(gShell.level.swpPath, "/new.swp");
  EXPECT_EQ(platform_.StatusText(), "done.");
}

TEST_F(ShellTest, SizeAndActivationMessages) {
  Start();
  Message size;
  size.type = MsgType::Size;
  size.width = 640;
  size.height = 0;  // minimised
  WindowProc(size);
  // The width is taken as it comes, while a height of 0 is raised to 1, so the stored client
  // height does not become zero when the window is minimised.
  EXPECT_EQ(gShell.window.clientWidth, 640);
  EXPECT_EQ(gShell.window.clientHeight, 1);
  Message act;
  act.type = MsgType::Activate;
  act.minimized = true;
  WindowProc(act);
  EXPECT_FALSE(gShell.windowActive);
  act.minimized = false;
  WindowProc(act);
  EXPECT_TRUE(gShell.windowActive);
}

}  // namespace
}  // namespace qe
