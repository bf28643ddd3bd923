// The selection's wiring in the shell: left-button releases through the
// window procedure pick with the alternate (geometric) pick or the
// rectangle pick and change the selection; flying mode and an unloaded
// level pick nothing; the release's modifiers; keys B and V, the double
// click and Select subobjects; the outline and read-out sources; closing
// and loading levels empty the selection. The GL point pick itself is
// covered by the GL tests.

#include "app/select_hooks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/readouts.h"
#include "app/scene_view.h"
#include "app/viewer.h"
#include "edit/selection.h"
#include "level/scene_state.h"
#include "math/trig_tables.h"
#include "resources/resource_ids.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "shell_fixture.h"
#include "support/current_edit.h"
#include "support/current_level.h"
#include "support/level_hooks_stub.h"
#include "support/mesh_builder.h"

namespace qe {
namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

// Runs the selection's handlers on a loaded level of hand-placed instances, with mouse input sent
// through the window procedure. The viewer stands at the origin, which PlaceAt relies on when it
// turns a pixel into a position.
class SelectHooksTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ResetLevelScene();
    SceneInstances().Clear();
    TheSelection() = Selection();
    TheSelectionSeams() = SelectionSeams();
    LevelHooks() = LevelLoadHooks();
    SetSceneSelectionSource(nullptr);
    SetSelectionSummarySource(nullptr);
    ResetViewer();
    gShell.viewer.position = Vector3(0.0f, 0.0f, 0.0f);
    gShell.window.clientWidth = kWidth;
    gShell.window.clientHeight = kHeight;
    gShell.window.aspect = static_cast<float>(kWidth) / kHeight;
    gShell.levelState = LevelState::Loaded;
    gShell.options.AlternatePickingHack = true;  // no GL needed
    gShell.input.flying = false;
    // Comes after the resets: installing puts the selection's handlers into the level hooks and
    // sets the outline and read-out sources, and clearing those afterwards would take the wiring
    // out again.
    InstallSelectHooks();
    mesh_ = MakeCubeMesh(1.0f, "cube");
    // At a depth of 300 one pixel is about 2 * 300 * tan(30) / 600 = 0.58 units high, so the
    // pebble is much smaller than a pixel and only a ray through the right pixel meets it.
    small_ = MakeCubeMesh(0.05f, "pebble");
  }

  void TearDown() override {
    ConsoleDestroy();
    SetSceneSelectionSource(nullptr);
    SetSelectionSummarySource(nullptr);
    LevelHooks() = LevelLoadHooks();
    // The selection holds plain pointers to instances, so it is emptied before the instances are
    // cleared.
    TheSelection() = Selection();
    TheSelectionSeams() = SelectionSeams();
    ResetLevelScene();
    SceneInstances().Clear();
    ResetViewer();
    ShellTest::TearDown();
  }

  // An instance in the level's object list whose centre shows at the middle
  // of pixel (px, py), `depth` units ahead.
  Instance* PlaceAt(const std::string& name, Mesh* mesh, int px, int py, float depth) {
    // Tangents of the half angles of view: 30 degrees vertically and 30 * 800 / 600 = 40 degrees
    // horizontally.
    const float tv = TableTan(30.0f), th = TableTan(30.0f * kWidth / kHeight);
    // Maps the pixel's centre to -1..1 across the window. Window y grows downwards, so ny is
    // flipped: pixel (200, 150) gives nx = 2 * 200.5 / 800 - 1 = -0.499 and ny = 1 - 2 * 150.5 /
    // 600 = 0.498.
    const float nx = 2.0f * (px + 0.5f) / kWidth - 1.0f;
    const float ny = 1.0f - 2.0f * (py + 0.5f) / kHeight;
    Instance* i = NewInstance();
    i->name = name;
    i->mesh = mesh;
    // The view looks along +y with x to the right and z up, so the depth goes into y, and the
    // window offsets grow with the depth to stay on the same pixel.
    i->position = Vector3(nx * depth * th, depth, ny * depth * tv);
    // The bounds depend on the mesh and the position, so they are updated once both are set.
    i->UpdateBounds();
    AddToObjectList(i);
    return i;
  }

  // Goes through WindowProc instead of calling a picker, so the hook dispatch and the shell's own
  // button tracking are tested too.
  void Post(MsgType type, int x, int y, unsigned flags = 0) {
    Message m;
    m.type = type;
    m.x = x;
    m.y = y;
    m.flags = flags;
    WindowProc(m);
  }

  // Press and release fall on the same point, which makes this a point pick and not a rectangle.
  // The modifiers go with both messages.
  void Click(int x, int y, unsigned flags = 0) {
    Post(MsgType::LButtonDown, x, y, flags);
    Post(MsgType::LButtonUp, x, y, flags);
  }

  // The instances keep plain pointers to these meshes. As fixture members they are destroyed only
  // after TearDown has cleared the instances.
  std::unique_ptr<Mesh> mesh_;
  std::unique_ptr<Mesh> small_;
};

TEST_F(SelectHooksTest, ClickSelectsTheObjectUnderTheCursor) {
  Instance* a = PlaceAt("A", small_.get(), 200, 150, 300.0f);
  Instance* b = PlaceAt("B", small_.get(), 600, 450, 300.0f);
  // The alternate pick looks through the pixel up and left of the cursor.
  Click(201, 151);
  EXPECT_EQ(TheSelection().primary, a);
  EXPECT_EQ(TheSelection().Count(), 1u);
  EXPECT_EQ(TheSelection().pickedFace, 0);
  Click(601, 451);
  EXPECT_EQ(TheSelection().primary, b);
  EXPECT_EQ(TheSelection().Count(), 1u);
  // Ctrl adds; a click on nothing clears.
  Click(201, 151, mk::Control);
  EXPECT_EQ(TheSelection().Count(), 2u);
  // The object added last becomes the primary one, although B was selected first.
  EXPECT_EQ(TheSelection().primary, a);
  Click(400, 20);
  EXPECT_TRUE(TheSelection().Empty());
  EXPECT_FALSE(gShell.input.leftButtonHeld);
}

TEST_F(SelectHooksTest, DragSelectsWhatLiesInsideTheRectangle) {
  Instance* a = PlaceAt("A", mesh_.get(), 200, 150, 30.0f);
  Instance* b = PlaceAt("B", mesh_.get(), 300, 200, 30.0f);
  PlaceAt("C", mesh_.get(), 600, 450, 30.0f);
  // The drag runs up and to the left, so the corners arrive in reverse order. The rectangle is x
  // 100 to 350, y 100 to 250: it holds the centres of A and B but not C at (600, 450).
  Post(MsgType::LButtonDown, 350, 250);
  // With this point as the corner, A at (200, 150) would be left out. Its selection below shows
  // that the release position sets the rectangle, not the last move.
  Post(MsgType::MouseMove, 250, 180, mk::LButton);
  Post(MsgType::LButtonUp, 100, 100);
  EXPECT_EQ(TheSelection().Count(), 2u);
  EXPECT_TRUE(TheSelection().Contains(a));
  EXPECT_TRUE(TheSelection().Contains(b));
  EXPECT_EQ(TheSelection().pickedFace, 0);
}

TEST_F(SelectHooksTest, FlyingModeAndNoLevelPickNothing) {
  PlaceAt("A", small_.get(), 200, 150, 300.0f);
  gShell.input.flying = true;
  Click(201, 151);
  EXPECT_TRUE(TheSelection().Empty());
  gShell.input.flying = false;
  gShell.levelState = LevelState::NoLevel;
  Click(201, 151);
  EXPECT_TRUE(TheSelection().Empty());
  EXPECT_FALSE(CurrentPickers().point);
  EXPECT_FALSE(CurrentPickers().area);
  // The same click now selects, which proves that the two refusals above came from the state and
  // not from a missed object.
  gShell.levelState = LevelState::Loaded;
  Click(201, 151);
  EXPECT_EQ(TheSelection().Count(), 1u);
}

TEST_F(SelectHooksTest, HiddenGeometryTypesCannotBePicked) {
  Instance* a = PlaceAt("A", small_.get(), 200, 150, 300.0f);
  // The starting geometry mask does not show this class, so the object is not pickable until
  // geom::Classes is added to the mask below.
  a->drawClass = kDrawClass;
  Click(201, 151);
  EXPECT_TRUE(TheSelection().Empty());
  gShell.options.geometryMask = geom::Normal | geom::Classes;
  Click(201, 151);
  EXPECT_EQ(TheSelection().primary, a);
}

TEST_F(SelectHooksTest, ReleaseReadsPressAndModifiers) {
  // The press position comes from the shell's input state and the release position from the
  // message, so the two are given different values.
  gShell.input.leftButtonHeld = true;
  gShell.input.dragStartX = 12;
  gShell.input.dragStartY = 34;
  Message m;
  m.type = MsgType::LButtonUp;
  m.x = 56;
  m.y = 78;
  SelectionClick c = ClickFromRelease(m);
  EXPECT_TRUE(c.pressPending);
  EXPECT_EQ(c.pressX, 12);
  EXPECT_EQ(c.pressY, 34);
  EXPECT_EQ(c.x, 56);
  EXPECT_EQ(c.y, 78);
  EXPECT_FALSE(c.ctrl || c.shift || c.alt);

  m.flags = mk::Control | mk::Shift;
  c = ClickFromRelease(m);
  EXPECT_TRUE(c.ctrl);
  EXPECT_TRUE(c.shift);
  EXPECT_FALSE(c.alt);

  // With no flags in the message, Ctrl is still found from the held key. Alt has no mouse-message
  // flag, so the key state is its only source.
  m.flags = 0;
  platform_.SetKeyHeld(vk::Menu, true);
  platform_.SetKeyHeld(vk::Control, true);
  c = ClickFromRelease(m);
  EXPECT_TRUE(c.alt);
  EXPECT_TRUE(c.ctrl);
  EXPECT_FALSE(c.shift);
  platform_.ReleaseAllKeys();

  gShell.input.leftButtonHeld = false;
  EXPECT_FALSE(ClickFromRelease(m).pressPending);
}

TEST_F(SelectHooksTest, PickCameraFollowsTheViewer) {
  gShell.viewer.position = Vector3(1.0f, 2.0f, 3.0f);
  // A yaw of 90 turns the view from +y to +x, so right, which was +x, becomes -y.
  gShell.viewer.yaw = 90.0f;
  const PickCamera c = CurrentPickCamera();
  EXPECT_EQ(c.eye, gShell.viewer.position);
  EXPECT_NEAR(c.forward.x, 1.0f, 1e-5f);
  EXPECT_NEAR(c.forward.y, 0.0f, 1e-5f);
  EXPECT_NEAR(c.right.y, -1.0f, 1e-5f);
  EXPECT_EQ(c.width, kWidth);
  EXPECT_EQ(c.height, kHeight);
  EXPECT_FLOAT_EQ(c.tanVertical, TableTan(30.0f));
  EXPECT_FLOAT_EQ(c.tanHorizontal, TableTan(40.0f));
  // The whole client area's volume is the object view volume.
  RebuildViewVolumes();
  // The view volumes had to be rebuilt first, or the comparison would use those of the viewer's
  // earlier position.
  const ViewVolume pick = PickAreaVolume(c, 0, 0, kWidth, kHeight);
  const ViewVolume& view = ObjectViewVolume(ShellRender());
  // order[i] is the index in the view volume of the pick volume's plane i: the pick's left plane,
  // 0, is compared with the view's plane 1.
  const int order[5] = {1, 0, 3, 2, 4};  // left, right, bottom, top, back
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(pick.planes[i].normal.x, view.planes[order[i]].normal.x, 1e-5f);
    EXPECT_NEAR(pick.planes[i].normal.y, view.planes[order[i]].normal.y, 1e-5f);
    EXPECT_NEAR(pick.planes[i].normal.z, view.planes[order[i]].normal.z, 1e-5f);
    EXPECT_NEAR(pick.planes[i].d, view.planes[order[i]].d, 1e-4f);
  }
  EXPECT_FLOAT_EQ(pick.rangeRadius, view.rangeRadius);
}

TEST_F(SelectHooksTest, OutlineAndReadoutShowTheSelection) {
  Instance* a = PlaceAt("A", small_.get(), 200, 150, 300.0f);
  Instance* b = PlaceAt("B", small_.get(), 600, 450, 300.0f);
  SceneView view = CurrentSceneView();
  // With the source installed and nothing selected, the view points at an empty list; a null
  // pointer here would mean that no source had run.
  ASSERT_NE(view.selected, nullptr);
  EXPECT_TRUE(view.selected->empty());
  EXPECT_EQ(view.primary, nullptr);
  EXPECT_EQ(SelectionText(CurrentSelectionSummary()), "");

  Click(201, 151);
  view = CurrentSceneView();
  ASSERT_NE(view.selected, nullptr);
  EXPECT_EQ(*view.selected, std::vector<Instance*>{a});
  EXPECT_EQ(view.primary, a);
  EXPECT_EQ(view.pickedFace, 0);
  EXPECT_EQ(SelectionText(CurrentSelectionSummary()), "Selected: 'A'");

  Click(601, 451, mk::Control);
  // The primary pointer is copied when the view is gathered, so a fresh view is needed after every
  // change of the selection.
  view = CurrentSceneView();
  EXPECT_EQ(view.selected->size(), 2u);
  EXPECT_EQ(view.primary, b);
  EXPECT_EQ(CurrentSelectionSummary().selectedCount, 2u);
  EXPECT_TRUE(HasSelection());
}

TEST_F(SelectHooksTest, KeysDoubleClickAndCommand) {
  Instance* a = PlaceAt("A", small_.get(), 200, 150, 300.0f);
  Click(201, 151);
  ASSERT_EQ(TheSelection().primary, a);
  ASSERT_TRUE(RunKey('B'));
  EXPECT_EQ(TheSelection().displayMode, 'B');
  EXPECT_NE(platform_.ConsoleText().find("Instance:"), std::string::npos);
  // The mode is 'B' at this point, so the 'V' checked next can only come from the double click.
  Post(MsgType::LButtonDblClk, 201, 151);
  EXPECT_EQ(TheSelection().displayMode, 'V');
  EXPECT_TRUE(RunKey('B'));
  EXPECT_TRUE(RunKey('V'));
  EXPECT_EQ(TheSelection().displayMode, 'V');

  ASSERT_NE(gShell.hooks.commands.Find(cmd::SelectSubobjects), nullptr);
  // The command counts as handled even when it fails: this lone cube has no base instance, so the
  // user gets a message box and the call still returns true.
  EXPECT_TRUE(RunCommand(cmd::SelectSubobjects));
  ASSERT_NE(platform_.LastMessageBox(), nullptr);
  EXPECT_EQ(platform_.LastMessageBox()->text, "ERROR: could not find base instance.");
  EXPECT_FALSE(RunCommand(cmd::Undo));  // not the selection's
}

TEST_F(SelectHooksTest, EarlierHooksStillRun) {
  // Drops the handlers SetUp installed, so that the ones added below come first and the second
  // install has to fit in behind them.
  gShell.hooks = ShellHooks();
  std::vector<std::string> seen;
  // Handlers of other parts, added before the selection's.
  gShell.hooks.mouse.Add(kMouseCamera, [&](const Message& m) {
    if (m.type == MsgType::LButtonUp) seen.push_back("mouse");
  });
  gShell.hooks.keys.Add('U', [&] { seen.push_back("key U"); });
  gShell.hooks.commands.Add(Command(cmd::Undo, [&] { seen.push_back("command"); }));
  LevelHooks().editStateClearing = [&] {
    seen.push_back("clear");
    EXPECT_FALSE(TheSelection().Empty());  // the history still sees it
  };
  // Here the order is the reverse of the clearing hook: the selection has already been emptied
  // when this earlier handler runs.
  LevelHooks().levelAboutToClose = [&] {
    seen.push_back("kill");
    EXPECT_TRUE(TheSelection().Empty());
  };
  InstallSelectHooks();
  Instance* a = PlaceAt("A", small_.get(), 200, 150, 300.0f);
  Click(201, 151);
  EXPECT_TRUE(RunKey('U'));
  EXPECT_TRUE(RunKey('B'));
  EXPECT_TRUE(RunCommand(cmd::Undo));
  ASSERT_EQ(TheSelection().primary, a);
  gShell.document->ClearEditState();
  EXPECT_TRUE(TheSelection().Empty());
  // ClearEditState has just emptied the selection. Without filling it again, the check in
  // levelAboutToClose would pass whatever the close did.
  TheSelection().SelectOnly(a);
  gShell.document->ReleaseLevel();
  // One entry per event: the press is not recorded, and key B belongs to the selection. A single
  // "clear" also shows that ReleaseLevel does not run the clearing hook.
  EXPECT_EQ(seen, (std::vector<std::string>{"mouse", "key U", "command", "clear", "kill"}));

  // The release took the level's instances with it.
  a = PlaceAt("A", small_.get(), 200, 150, 300.0f);
  TheSelection().SelectOnly(a);
  ASSERT_TRUE(LevelHasOtherSubscribers());
  // A starting load reaches the selection through the level's observers and not through the hooks
  // above, so this path is checked by itself.
  Level().observers.Notify(&LevelObserver::levelLoadStarting);
  EXPECT_TRUE(TheSelection().Empty());
  EXPECT_EQ(TheSelection().primary, nullptr);
}

}  // namespace
}  // namespace qe
