// Load Level, Close Level and Exit end to end on the scripted platform: the
// level's files are chosen through the file dialog and the Level Load
// Options dialog, the next frame shows "Loading..." and the one after it
// loads the level with the real load sequence; closing a modified level
// honours the save question.

#include "app/level_commands.h"

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/frame.h"
#include "app/menu_state.h"
#include "base/counters.h"
#include "demo/container_builder.h"
#include "demo/model_builder.h"
#include "demo/texture_files.h"
#include "level/level_load.h"
#include "level/scene_state.h"
#include "resources/resource_ids.h"
#include "scene/instance.h"
#include "scene/mesh_cache.h"
#include "shell_fixture.h"
#include "support/current_level.h"
#include "support/level_hooks_stub.h"
#include "support/region_builder.h"
#include "support/shell_slots.h"
#include "texture/load_options.h"
#include "texture/texture_file.h"

namespace qe {
namespace {

// Shortens the object list below. The values are taken by copy and moved on, so a call can pass a
// braced list or none.
ValueSpec Class(const std::string& cls, std::vector<ValueSpec> more = {}) {
  return ValueSpec::Object(cls, std::move(more));
}

class LevelCommandsTest : public ShellTest {
 protected:
  // The level, hooks, load options and counters are globals shared by the tests, so they are reset
  // before use. The hooks are cleared early and InstallLevelHooks runs last, because clearing them
  // afterwards would undo the installation.
  void SetUp() override {
    ShellTest::SetUp();
    const char* prefix = getenv("WINEPREFIX");
    // The value is copied at once, because the pointer from getenv need not survive the setenv
    // call below.
    if (prefix) oldPrefix_ = prefix;
    setenv("WINEPREFIX", Path("no-prefix").c_str(), 1);  // no game registry
    LevelHooks() = LevelLoadHooks();
    KillModels(Level());
    ResetLevelScene();
    gLoadOptions = LoadOptions();
    // The end to end test checks an exact triangle count in the trace, so counts from earlier
    // tests must not carry over.
    for (Counter* c : RegisteredCounters()) c->Reset();
    WriteDemoLevel();
    Start();
    InstallLevelHooks();
  }
  // Models are released before the scene state is reset, in the same order as in SetUp.
  void TearDown() override {
    LevelHooks() = LevelLoadHooks();
    KillModels(Level());
    ResetLevelScene();
    gLoadOptions = LoadOptions();  // the options dialog changed them
    // A variable that was not set before is removed again, which is not the same as setting it to
    // an empty string.
    if (oldPrefix_) {
      setenv("WINEPREFIX", oldPrefix_->c_str(), 1);
    } else {
      unsetenv("WINEPREFIX");
    }
    ShellTest::TearDown();
  }

  // Level "demo": two models, six objects of which five become instances
  // (the fog trigger is skipped with non-visible objects off).
  void WriteDemoLevel() {
    // The models go into the container first because the region's objects refer to them by the ids
    // that AddModel returns. Five objects share the box, so a mesh count of 2 after loading shows
    // that shared models are not duplicated.
    ContainerBuilder scene;
    const uint32_t box = fixture::AddModel(scene, fixture::BoxModel("box", 1, 1, 1, "stone")).model;
    const uint32_t quad = fixture::AddModel(scene, fixture::QuadModel("quad", "grass")).model;
    fixture::RegionBuilder region;
    region.Add({box, "rock", {1, 2, 0}}, Class("CInstance"));
    region.Add({box, "rock-01", {4, 2, 0}}, Class("CInstance"));
    region.Add({quad, "ground"}, Class("CTerrainObj", {ValueSpec::Int("Height", 1)}));
    region.Add({box, "player", {10, 20, 30}, {0, 0, 0.5f}}, Class("Player"));
    region.Add({box, "sun", {}, {0.3f, 0.2f, 0.1f}}, Class("CLightDirectional"));
    region.Add({box, "fog"},
               Class("CStartTrigger", {ValueSpec::Float("FogPower", 1),
                                       ValueSpec::Float("FogHalf", 1), ValueSpec::Int("R", 51),
                                       ValueSpec::Int("G", 102), ValueSpec::Int("B", 153)}));
    // The region is written out only after its last object has been added.
    region.AddBlocks(scene);
    fixture::TextureSetSpec textures;
    textures.palettes.push_back({{{0, 0, 0}, {90, 90, 90}, {20, 160, 30}}});
    textures.textures.push_back(fixture::SolidTexture("stone", "", 16, 16, 1));
    textures.textures.push_back(fixture::SolidTexture("grass", "", 16, 16, 2));
    // Also fills paths_, which the scripted file dialog and the checks on the chosen files use. A
    // failed ASSERT here leaves only this function, not the calling test.
    ASSERT_TRUE(fixture::WriteLevelFiles(dir_, "demo", scene, textures, &paths_));
  }

  // The user picks the .swp and presses OK in the load options with
  // non-visible objects off (or on).
  void ScriptLoadChoices(bool loadAll = false) {
    // Answers are scripted before the command runs, since the command opens both dialogs itself
    // while it is being handled.
    platform_.AnswerOpenFile(paths_.swp);
    // loadAll is captured by value because the script runs after this function has returned.
    platform_.ScriptDialog(kDialogLevelLoadOptions, [loadAll](ScriptedDialog& d) {
      d.ClickCheck(ctl::LoadAllInstances, loadAll);
      return IdOk;
    });
  }

  // Loads the level through the command and two frames.
  void LoadThroughTheShell(bool loadAll = false) {
    // The command only records the request. The first frame shows the loading picture and the
    // second does the load, so exactly two frames take the state from LoadRequested to Loaded.
    ScriptLoadChoices(loadAll);
    HandleCommand(cmd::LoadLevel);
    ASSERT_EQ(gShell.levelState, LevelState::LoadRequested);
    DrawFrame();
    DrawFrame();
    ASSERT_EQ(gShell.levelState, LevelState::Loaded);
  }

  int LoadingFontsBuilt() const {
    int n = 0;
    for (const FontSpec& f : platform_.FontsBuilt())
      if (f.pixelHeight == 64 && f.weight == 700) ++n;
    return n;
  }

  static constexpr int kDialogLevelLoadOptions = 108;
  fixture::LevelFilePaths paths_;
  // Empty when WINEPREFIX was not set before the test, which tells TearDown to remove it instead
  // of restoring it.
  std::optional<std::string> oldPrefix_;
};

TEST_F(LevelCommandsTest, LoadLevelEndToEnd) {
  std::vector<std::string> events;
  // The hook is called from inside the load and notes how many loading frames exist by then.
  // "after 1" therefore proves that the picture was drawn before the work began, and a single
  // event proves that the load ran once.
  LevelHooks().clearSelection = [&] {
    events.push_back("InitModels after " + std::to_string(LoadingFontsBuilt()) +
                     " loading frame(s)");
  };
  ScriptLoadChoices();
  HandleCommand(cmd::LoadLevel);
  EXPECT_EQ(gShell.levelState, LevelState::LoadRequested);
  EXPECT_EQ(gShell.level.levelName, "demo");
  EXPECT_EQ(gShell.level.grfPath, paths_.grf);
  // Choosing the files must not start the load, so the hook has not been called yet.
  EXPECT_TRUE(events.empty());

  DrawFrame();  // "Loading..." only
  EXPECT_EQ(gShell.levelState, LevelState::LoadingShown);
  EXPECT_EQ(LoadingFontsBuilt(), 1);
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(SceneInstances().Empty());

  DrawFrame();  // the load, then the level's first picture
  DrawFrame();
  EXPECT_EQ(gShell.levelState, LevelState::Loaded);
  EXPECT_EQ(events, (std::vector<std::string>{"InitModels after 1 loading frame(s)"}));
  // Still 1 after the later frames, so the loading picture was not drawn again by the frame that
  // loads or by the one after it.
  EXPECT_EQ(LoadingFontsBuilt(), 1);
  EXPECT_TRUE(LastLoadSucceeded());
  EXPECT_EQ(Level().inputs.swpPath, paths_.swp);

  // What the level holds.
  EXPECT_EQ(SceneInstances().Size(), 5u);
  EXPECT_EQ(Level().objects.size(), 4u);
  EXPECT_EQ(SceneMeshes().Size(), 2u);
  float r = 0, g = 0, b = 0;
  ASSERT_TRUE(gShell.hooks.fogColour);
  gShell.hooks.fogColour(r, g, b);
  EXPECT_FLOAT_EQ(r, 51 / 255.0f);  // level "demo" keeps R, G, B
  EXPECT_FLOAT_EQ(g, 102 / 255.0f);
  EXPECT_FLOAT_EQ(b, 153 / 255.0f);
  ASSERT_TRUE(Level().playerStart.found);
  EXPECT_EQ(Level().playerStart.position.x, 10.0f);
  // The player was written with a turn of 0.5 radians. That is 28.64789 degrees, and the heading
  // has the opposite sign.
  EXPECT_FLOAT_EQ(Level().playerStart.headingDegrees, -28.647890f);
  float sx = 0, sy = 0, sz = 0;
  ASSERT_TRUE(gShell.hooks.sunDirection);
  gShell.hooks.sunDirection(sx, sy, sz);
  // Rz(0.1) Ry(0.2) Rx(0.3) (0, 0, 1).
  const float cx = std::cos(0.3f), sxn = std::sin(0.3f), cy = std::cos(0.2f), syn = std::sin(0.2f);
  const float cz = std::cos(0.1f), szn = std::sin(0.1f);
  const float ux = syn * cx, uy = -sxn, uz = cy * cx;  // Ry Rx (0,0,1)
  // Rz mixes x and y and leaves z as it is, which is why sz is compared with uz directly. For
  // these angles the direction comes to about (0.218, -0.275, 0.936).
  EXPECT_NEAR(sx, cz * ux - szn * uy, 2e-3f);
  EXPECT_NEAR(sy, szn * ux + cz * uy, 2e-3f);
  EXPECT_NEAR(sz, uz, 2e-3f);

  // The counters and the load time went to the trace output.
  const std::string& trace = platform_.TraceText();
  // Finds where the counter dump starts. The searches that follow begin at this offset, so text
  // printed earlier cannot satisfy them, and the load time has to come after the start of the
  // dump.
  const size_t dump = trace.find("\n" + std::string(RegisteredCounters()[0]->name) + ": ");
  ASSERT_NE(dump, std::string::npos);
  for (const Counter* c : RegisteredCounters())
    EXPECT_NE(trace.find("\n" + std::string(c->name) + ": ", dump), std::string::npos) << c->name;
  EXPECT_NE(trace.find("\n\nLevel load time: ", dump), std::string::npos);
  // Each model is decoded once: the box's 12 triangles and the quad's 2.
  EXPECT_NE(trace.find("\n" + std::string(gVisibleTris.name) + ": 14"), std::string::npos);
}

// An empty answer stands for cancelling the file dialog. The two frames are the ones that would
// have loaded a level, had a request been left behind.
TEST_F(LevelCommandsTest, CancelledSelectionLoadsNothing) {
  platform_.AnswerOpenFile("");
  HandleCommand(cmd::LoadLevel);
  EXPECT_EQ(gShell.levelState, LevelState::NoLevel);
  DrawFrame();
  DrawFrame();
  EXPECT_TRUE(SceneInstances().Empty());
  EXPECT_EQ(LoadingFontsBuilt(), 0);
}

struct CloseCase {
  const char* what;
  int answer;
  bool closed;
  int saves;
};

// Each pass loads its own level, changes nothing but the flag and answers the question once.
// Cancel must leave the instances, scene file, state and flag as they were; No and Yes release the
// level, and only Yes calls the saver.
TEST_F(LevelCommandsTest, CloseModifiedLevelHonoursTheAnswer) {
  const CloseCase cases[] = {
      {"Cancel keeps the level", IdCancel, false, 0},
      {"No closes without saving", IdNo, true, 0},
      {"Yes saves, then closes", IdYes, true, 1},
  };
  for (const CloseCase& c : cases) {
    SCOPED_TRACE(c.what);
    LoadThroughTheShell();
    ASSERT_FALSE(SceneInstances().Empty());
    int saves = 0;
    TestSlots().saveLevel = [&] {
      ++saves;
      EXPECT_FALSE(SceneInstances().Empty());  // saved before anything is released
    };
    gShell.levelModified = true;
    // Boxes from earlier passes are still recorded, so the check is that exactly one was added.
    const size_t boxes = platform_.MessageBoxes().size();
    platform_.AnswerMessageBox(c.answer);

    EXPECT_EQ(CloseLevel(), c.closed);

    ASSERT_EQ(platform_.MessageBoxes().size(), boxes + 1);
    const MessageBoxRecord& box = platform_.MessageBoxes().back();
    EXPECT_EQ(box.text, "The level has been modified.\nDo you want to save your changes?");
    EXPECT_EQ(box.title, "Close Level Confirmation");
    EXPECT_EQ(box.style, mb::YesNoCancel | mb::IconExclamation);
    EXPECT_EQ(saves, c.saves);
    EXPECT_EQ(SceneInstances().Empty(), c.closed);
    EXPECT_EQ(Level().sceneFile.BlockCount() == 0, c.closed);
    EXPECT_EQ(gShell.levelState == LevelState::NoLevel, c.closed);
    // The modified flag is cleared by closing and survives a Cancel, so the user is asked again
    // next time.
    EXPECT_EQ(gShell.levelModified, !c.closed);
    gShell.hooks.saveLevel = nullptr;
    // After Cancel the level is still open and flagged. Clearing the flag lets the close below
    // finish without a question, so the next pass starts with no level.
    gShell.levelModified = false;
    ASSERT_TRUE(CloseLevel());
    EXPECT_TRUE(SceneInstances().Empty());
  }
}

// Without a saver, Yes still closes the level and leaves a line in the log.
TEST_F(LevelCommandsTest, YesWithoutASaverSaysSoInTheLog) {
  ASSERT_TRUE(OpenDebugLog(Path("debuglog.txt")));
  LoadThroughTheShell();
  gShell.hooks.saveLevel = nullptr;  // as when no save function is installed
  gShell.levelModified = true;
  platform_.AnswerMessageBox(IdYes);
  EXPECT_TRUE(CloseLevel());
  // The log is closed before it is read back, so that what was written is in the file.
  CloseDebugLog();
  EXPECT_NE(ReadFile("debuglog.txt").find("\nSave Level is not available"), std::string::npos);
  EXPECT_TRUE(SceneInstances().Empty());
}

TEST_F(LevelCommandsTest, YesRunsTheInstalledLevelSave) {
  // The level was loaded without its non-visible objects, so the save that
  // the installed hooks run refuses with its own box.
  LoadThroughTheShell();
  gShell.levelModified = true;
  // Answers are used in order: Yes goes to the save question and OK to the refusal box that
  // follows it.
  platform_.AnswerMessageBox(IdYes);
  platform_.AnswerMessageBox(IdOk);
  // A refused save does not stop the close: the call returns true and the instances are gone.
  EXPECT_TRUE(CloseLevel());
  ASSERT_EQ(platform_.MessageBoxes().size(), 2u);
  EXPECT_EQ(platform_.MessageBoxes()[1].title, "Level Save");
  // rfind with position 0 looks only at the start of the text, so this is a test for the prefix
  // and not for the whole message.
  EXPECT_EQ(platform_.MessageBoxes()[1].text.rfind("Can't save level as non-visual objects", 0),
            0u);
  EXPECT_TRUE(SceneInstances().Empty());
}

struct FailedFileCase {
  const char* what;
  // A pointer to a member, so the table can name which path to use while the path itself is read
  // from paths_ in each pass.
  std::string fixture::LevelFilePaths::*file;  // the file that is gone at load time
  const char* box;
};

// Each case removes one of the three files. All of them must end the same way: the matching box,
// no level, nothing left of what was already read, and nothing that could be saved over the files
// on disk.
TEST_F(LevelCommandsTest, FailedLoadLeavesNothingToSaveOrClose) {
  const FailedFileCase cases[] = {
      {"scene file", &fixture::LevelFilePaths::grf, "Could not load GRF file"},
      {"texture directory", &fixture::LevelFilePaths::pid, "Could not load PID file"},
      {"texel file", &fixture::LevelFilePaths::swp, "Could not load SWP file"},
  };
  for (const FailedFileCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The files are written again because the previous pass deleted one of them.
    WriteDemoLevel();
    // With non-visible objects loaded, only the failure can stop a save.
    ScriptLoadChoices(/*loadAll=*/true);
    HandleCommand(cmd::LoadLevel);
    ASSERT_EQ(gShell.levelState, LevelState::LoadRequested);
    // The file goes after the command has accepted the choice and before the frames that load it,
    // so the failure happens inside the load and not in the file dialog.
    std::filesystem::remove(paths_.*c.file);
    const std::string grfBefore = ReadFile("demo.grf");
    DrawFrame();
    DrawFrame();

    EXPECT_FALSE(LastLoadSucceeded());
    ASSERT_NE(platform_.LastMessageBox(), nullptr);
    EXPECT_EQ(platform_.LastMessageBox()->text, c.box);
    // Back to no level, with what the load had read released.
    EXPECT_EQ(gShell.levelState, LevelState::NoLevel);
    EXPECT_EQ(Level().sceneFile.BlockCount(), 0u);
    EXPECT_TRUE(Level().textures.file.descriptors.empty());

    // Nothing to save or close.
    InitMenuState();
    EXPECT_FALSE(platform_.IsMenuItemEnabled(cmd::SaveLevel));
    EXPECT_FALSE(platform_.IsMenuItemEnabled(cmd::CloseLevel));
    const size_t boxes = platform_.MessageBoxes().size();
    // The command is sent even though its menu item is disabled, to show that the handler itself
    // does nothing without a level: no box, no changed file and no .orig copy.
    HandleCommand(cmd::SaveLevel);
    EXPECT_EQ(platform_.MessageBoxes().size(), boxes);
    EXPECT_EQ(ReadFile("demo.grf"), grfBefore);
    EXPECT_FALSE(Exists("demo.grf.orig"));

    // Even a level flagged as changed is not asked about.
    gShell.levelModified = true;
    // Empties the queue so that the one message counted below can only come from ExitCommand.
    platform_.ClearMessages();
    ExitCommand();
    EXPECT_EQ(platform_.MessageBoxes().size(), boxes);
    ASSERT_EQ(platform_.PendingMessages(), 1u);
    EXPECT_EQ(platform_.Queue().front().type, MsgType::Quit);
    platform_.ClearMessages();
    gShell.levelModified = false;
  }
}

struct LoadedWithCase {
  const char* what;
  bool loadedWithAll;  // "Load non-visible objects" when the level was loaded
  bool nextWithAll;    // the same box in the next load's dialog
  // Whether the save is expected to go through. It follows loadedWithAll and ignores nextWithAll.
  bool saved;
};

// Loading another level asks about the open one first. Saving is allowed only if that level was
// loaded with its non-visible objects, so the choice made for the next load must not affect the
// decision. Each case sets the two options to opposite values, which would expose a mix-up either
// way.
TEST_F(LevelCommandsTest, SaveOnLoadingAnotherLevelUsesTheOpenLevelsOptions) {
  const LoadedWithCase cases[] = {
      {"loaded without, next load with", false, true, false},
      {"loaded with, next load without", true, false, true},
  };
  for (const LoadedWithCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteDemoLevel();
    // A successful save leaves a .orig file. One left from an earlier pass would make the check
    // below meaningless.
    std::filesystem::remove(paths_.grf + ".orig");
    LoadThroughTheShell(c.loadedWithAll);
    gShell.levelModified = true;
    const std::string grfBefore = ReadFile("demo.grf");
    const size_t boxes = platform_.MessageBoxes().size();

    ScriptLoadChoices(c.nextWithAll);
    platform_.AnswerMessageBox(IdYes);  // save changes?
    HandleCommand(cmd::LoadLevel);

    ASSERT_GE(platform_.MessageBoxes().size(), boxes + 2);
    EXPECT_EQ(platform_.MessageBoxes()[boxes].title, "Close Level Confirmation");
    // Both outcomes show a box titled "Level Save", so the text has to tell the refusal from the
    // success.
    const MessageBoxRecord& save = platform_.MessageBoxes()[boxes + 1];
    EXPECT_EQ(save.title, "Level Save");
    EXPECT_EQ(save.text.rfind("Can't save level as non-visual objects weren't loaded.", 0) == 0,
              !c.saved)
        << save.text;
    EXPECT_EQ(Exists("demo.grf.orig"), c.saved);
    if (!c.saved) {
      EXPECT_EQ(ReadFile("demo.grf"), grfBefore);
    }
    // The new level loads whether or not the old one could be saved.
    DrawFrame();
    DrawFrame();
    ASSERT_EQ(gShell.levelState, LevelState::Loaded);
    gShell.levelModified = false;
    ASSERT_TRUE(CloseLevel());
  }
}

// Closing returns true when no level is open as well, so callers can use it without checking the
// state first.
TEST_F(LevelCommandsTest, UnmodifiedLevelClosesWithoutAsking) {
  LoadThroughTheShell();
  const size_t boxes = platform_.MessageBoxes().size();
  EXPECT_TRUE(CloseLevel());
  EXPECT_EQ(platform_.MessageBoxes().size(), boxes);
  EXPECT_TRUE(SceneInstances().Empty());
  EXPECT_EQ(platform_.StatusText(), "done.");
  EXPECT_TRUE(CloseLevel());  // nothing loaded: nothing to do
}

// Cancel must keep both the program and the level: no Quit is queued and the instances remain. No
// closes the level and then queues exactly one Quit.
TEST_F(LevelCommandsTest, ExitWithAModifiedLevel) {
  LoadThroughTheShell();
  gShell.levelModified = true;
  platform_.ClearMessages();
  platform_.AnswerMessageBox(IdCancel);
  ExitCommand();
  EXPECT_EQ(platform_.PendingMessages(), 0u);  // still running
  EXPECT_FALSE(SceneInstances().Empty());

  platform_.AnswerMessageBox(IdNo);
  ExitCommand();
  ASSERT_EQ(platform_.PendingMessages(), 1u);
  EXPECT_EQ(platform_.Queue().front().type, MsgType::Quit);
  EXPECT_TRUE(SceneInstances().Empty());
}

// The second load closes the first level on its way. If it did not, instances would add up instead
// of matching the first count. The two loading fonts are one for each load.
TEST_F(LevelCommandsTest, LoadingAnotherLevelClosesTheFirst) {
  LoadThroughTheShell();
  const size_t instances = SceneInstances().Size();
  LoadThroughTheShell();
  EXPECT_EQ(SceneInstances().Size(), instances);
  EXPECT_EQ(SceneMeshes().Size(), 2u);
  EXPECT_EQ(LoadingFontsBuilt(), 2);
}

}  // namespace
}  // namespace qe
