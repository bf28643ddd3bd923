#pragma once
// The application shell: the program's one global state record, the entry
// point with its main loop, and the window procedure that dispatches every
// window message (menu commands, keys, mouse, focus, size, activation).
//
// Work that belongs to other subsystems (the level load, the camera, the
// scene pass, editing) reaches the shell through `ShellHooks`: each hook is
// optional and the shell behaves sensibly while it is empty, so the shell can
// be run and tested on its own and later parts slot in without changes here.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/input.h"
#include "app/options_dialogs.h"
#include "app/readouts.h"
#include "app/scene_view.h"
#include "app/viewer.h"
#include "app/window.h"
#include "edit/document.h"
#include "render/render_context.h"  // RenderHooks
#include "terrain/ground.h"
#include "terrain/terrain.h"

namespace qe {

class Platform;
class SelectionDrag;
struct Message;

// Level lifecycle. Code that asks "is a level loaded" tests
// `levelState != NoLevel` or `levelState > LoadRequested` as each place needs.
enum class LevelState : int { NoLevel = -1, LoadRequested = 0, LoadingShown = 1, Loaded = 2 };

// Texts the program shows about itself.
constexpr const char* kWindowTitle = "Quorvane Level Editor (QuorEd v0.28)";
constexpr const char* kReleaseDate = "May 27 2002";
// The classic path buffer size (file dialogs, recent paths). The working
// directory itself is kept whole, however long.
constexpr size_t kMaxPathChars = 260;

// Bits of the geometry type mask (menu Hacking > Display geometry types).
namespace geom {
constexpr uint32_t Normal = 0x1, Physics = 0x4, Classes = 0x8, Invisible = 0x10, Occlusion = 0x20,
                   Other = 0x8000;
}

// The options toggled from the menus. The first seven are stored in section
// "Options" of the settings file (keys named like the fields); the others
// live for one run. Initial values are those before the settings file is read.
struct ShellOptions {
  // Persisted.
  bool DisplayFPS = false;
  bool DisplayLocation = true;
  bool TerrainShadows = true;
  bool ObjectShadows = false;
  bool Fog = true;
  bool DrawTerrainInsts = false;
  bool AlternatePickingHack = false;
  // For the run only.
  bool freezeUpdate = false;         // terrain quadtree stops updating
  bool drawOutline = false;          // terrain quads drawn as outlines
  bool freezeFrustum = false;        // view volumes keep their last planes
  bool highlightSelection = true;    // wireframe over selected objects
  bool zBufferSelection = true;      // selection outline is depth tested
  bool constrainToTerrain = false;   // moved objects sit on the terrain
  bool nonVisibleWireframe = false;  // non-visible objects as wireframe
  bool walking = false;              // viewer follows the terrain
  bool autoMoveSubobjects = true;    // sub-objects follow their main instance
  bool rotateAroundLocal = true;     // rotate in local axes (else world)
  uint32_t geometryMask = geom::Normal;
};

// The names of the level chosen by Load Level, read by the level load and
// the level save.
struct LevelNames {
  std::string swpPath;
  std::string pidPath;
  std::string grfPath;
  std::string levelName;
};

// Hears each frame the shell has drawn.
class FrameListener {
 public:
  virtual ~FrameListener() = default;
  // After the frame was drawn, before the buffers are swapped; `frame`
  // counts frames from 1.
  virtual void framePresented(int frame) = 0;
};

// Entry points of other subsystems, each filled by one installer (plain
// function pointers; tests put their own through support/shell_slots.h).
// Every hook may be empty.
struct ShellHooks {
  // --- Start-up and shutdown ---
  // --- Level load (run inside the frame after "Loading..." was shown) ---
  // Loads the chosen level into the shell's document; returns whether the
  // level's files were loaded. False makes the frame release whatever the
  // load left and go back to no level (nothing of it can be shown, closed
  // with a question or saved). Empty: the load counts as done. After a
  // load that counts as done the document builds its name index and tells
  // its subscribers (levelLoaded).
  bool (*initModels)() = nullptr;
  // Part of Close Level: save the level (answer Yes to the save question).
  void (*saveLevel)() = nullptr;
  // Chooses the level's files in place of the file dialogs (tests answer
  // with their own level); false when cancelled or failed. None: the
  // dialogs ask.
  bool (*selectLevelFiles)(LevelNames& names) = nullptr;

  // --- Frame ---
  // Per-frame level work before the clear (not while the picking pass
  // draws): the terrain centre and quadtree (skipped while "Draw Terrain
  // Objects" is on), then the objects near enough for shadows.
  void (*updateTerrain)() = nullptr;
  void (*updateShadowCandidates)() = nullptr;
  // The sun direction (normalised by the frame before the lights use it).
  void (*sunDirection)(float& x, float& y, float& z) = nullptr;
  // Level's fog colour used for the clear (r, g, b).
  void (*fogColour)(float& r, float& g, float& b) = nullptr;
  // Sets the modelview from the viewer and rebuilds the view volumes.
  void (*applyCameraView)() = nullptr;
  // The scene pass (lights, lighting and the depth test are set by the frame).
  void (*drawScene)() = nullptr;
  // Draws the level read-outs (location, selection line) over the scene.
  void (*drawLevelReadouts)() = nullptr;
  // Told after a frame was drawn and before the buffers are swapped (tests
  // read the picture back here); none by default.
  FrameListener* frameListener = nullptr;

  // --- Loop ---
  // Held movement keys, with the clamped frame time in seconds.
  void (*moveByKeys)(float seconds) = nullptr;

  // --- Commands, keys, mouse and console buttons (app/commands.h) ---
  // Every menu command: the shell's own rows, then those each subsystem's
  // hooks file adds.
  CommandTable commands{ShellCommandRows()};
  // Keys whose operations belong to other parts: B, V, U, keypad + and -
  // (by virtual key).
  HandlerTable<void()> keys;
  // Every mouse message, after the shell's own bookkeeping (positions,
  // capture, the rubber band's start; the left-button flag is cleared after
  // the handlers have seen the release): picking, dragging, looking,
  // panning. Run in `MouseStage` order.
  HandlerTable<void(const Message&)> mouse;
  // Console window buttons (value editor, object jump), by control id.
  HandlerTable<void()> consoleButtons;

  // --- Drawing the renderer leaves to other parts ---
  // The ground, shadowed instances and the ground's shadow under a moved
  // caster; ShellRender hands them to the shell's render context.
  RenderHooks render;

  // --- What the editor and the terrain lend the shell's own parts ---
  // The right drag's editor side (mouse_look.h); none: a right drag does
  // nothing.
  SelectionDrag* selectionDrag = nullptr;
  // The selection part of a frame's scene view (scene_view.h) and of the
  // selection read-out (readouts.h).
  SceneSelectionSource sceneSelection = nullptr;
  SelectionSummarySource selectionSummary = nullptr;
  // The ground height under a point, for walking (viewer.h).
  GroundHeightQuery groundHeight = nullptr;
};

// The shell's global record; one instance (`gShell`) lives for the whole run.
// It owns everything the program keeps for a run besides the platform, the
// log, the clock, the settings file and the load counters.
struct ShellState {
  std::string workingDirectory;  // current directory at start
  std::string settingsPath;      // workingDirectory + "/quored.ini"
  LevelState levelState = LevelState::NoLevel;
  LevelNames level;            // names of the current or requested level
  bool levelModified = false;  // set by edits, cleared when a level closes
  bool windowActive = true;    // false while the main window is minimised
  bool hasFocus = true;
  bool fullScreen = false;
  bool fullScreenRequest = false;
  // 1 while the virtual key of that code is held; set by key-down, cleared
  // by key-up, and cleared whole before the loop and on focus loss.
  std::array<uint8_t, 256> keyDown{};
  // 1 when the key went down since the last movement step, even if it is up
  // again: a tap between two slow frames still moves once. Cleared by every
  // movement step and with keyDown.
  std::array<uint8_t, 256> keyPressed{};
  bool helpVisible = true;  // so the first screen is the start-up help
  int helpTopic = 1;        // 1..5
  ShellOptions options;
  InputState input;
  // Frame clock values (set by DrawFrame).
  double currentTime = 0.0;  // ClockNow at the start of the frame
  float frameTime = 0.0f;    // FrameDelta of the frame
  double fpsAverage = 0.1;   // exponential average of the frame time
  // Set by the pick while it draws the scene for selection.
  bool pickingPass = false;
  // The main loop ends when this is set.
  bool done = false;
  int exitCode = 0;
  // Alt+Enter and Alt+F4 held on the previous pass (each fires once per
  // press).
  bool altEnterHeld = false;
  bool altF4Held = false;
  // Frames drawn so far in this run (counts every DrawFrame call).
  int framesDrawn = 0;
  // The choices of the last Export 3DS Options dialog (read by the export).
  ExportOptions exportOptions;
  // The selected instances as the frame's scene view lists them for the
  // outline (the view points at this list, which outlives it).
  std::vector<Instance*> selectionOutline;

  // The parts below live for the whole run: ResetShellState keeps them.
  // The subsystems' entry points, filled by the installers.
  ShellHooks hooks;
  // The one camera; a level load replaces its position and yaw, closing a
  // level leaves it alone (ResetViewer starts it again).
  Viewer viewer;
  // The main window and its GL context.
  GLWindowState window;
  // The open level and its editing; the shell's one document for the whole
  // run (ResetShellState keeps it, so its subscribers stay).
  std::unique_ptr<EditorDocument> document = std::make_unique<EditorDocument>();
  // The open level's terrain (subscribed to the document's level) and its
  // ground, the GL side that goes with the context (ReleaseGLContext calls
  // ReleaseGroundGL). Made by the terrain wiring; none without it. Kept by
  // ResetShellState like the document.
  std::unique_ptr<LevelTerrain> terrain;
  std::unique_ptr<Ground> ground;
  // The shell's own subscribers of the document's notifications, each
  // subscribed for its lifetime: the viewer following the level's records
  // (camera hooks) and the object shadows' release of instances (shadow
  // wiring). Made by their installers; kept by ResetShellState.
  std::unique_ptr<LevelObserver> viewerFollower;
  std::unique_ptr<LevelObserver> shadowRelease;
  // What the renderer keeps for the window's GL context; see ShellRender.
  std::unique_ptr<RenderContext> render;
};

extern ShellState gShell;

// The render context of the window's GL context, handed to the code that
// draws. CreateGLWindow makes it with the context and ReleaseGLContext ends
// it (ResetShellState keeps it); code that draws before any window exists
// (headless runs, tests) gets one made on first use, which the next
// ReleaseGLContext ends. Its hooks are always those of `gShell.hooks.render`.
RenderContext& ShellRender();

// Puts the shell state back to its start values (tests, and WinMain's start).
void ResetShellState();

// The program: start-up, main loop, shutdown. Returns the exit code of the
// quit message (0), or 0 at once when the first window cannot be created.
// Installs `platform` as Plat() for the run.
int WinMain(Platform& platform, int argc, char** argv);

// Handles one window message (the window procedure).
void WindowProc(const Message& message);

// Menu command `id`: runs its row of `gShell.hooks.commands` (app/commands.h);
// an id without a row does nothing.
void HandleCommand(int id);

// One pass of the main loop (takes one message or draws one frame); WinMain
// repeats it until `gShell.done`. Exposed for tests.
void RunLoopPass();

// Start-up steps after the log is open (working directory, settings path,
// window, options, key table); false when the first window failed.
bool StartShell();
// Shutdown steps after the loop (edit state, level, options, window, context).
void StopShell();

// The seven "Options" flags from and to the settings file.
void ReadOptionSettings();
void WriteOptionSettings();

}  // namespace qe
