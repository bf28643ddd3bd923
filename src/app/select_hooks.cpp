/*
 * Connects the document's selection to mouse, keys, menu, scene outline and read-out by installing
 * handlers in the shell's hooks. A left release becomes a SelectionClick plus a set of pickers,
 * and the selection decides what to do with them. The GL pick redraws the scene in picking mode,
 * while the alternate and rectangle picks work from a PickCamera and the level's object list. The
 * handlers read the document when they run, so one must exist by then.
 */
#include "app/select_hooks.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "app/readouts.h"
#include "app/scene_view.h"
#include "app/shell.h"
#include "app/viewer.h"
#include "app/window.h"
#include "edit/selection.h"
#include "level/scene_state.h"
#include "math/trig_tables.h"
#include "platform/platform.h"
#include "render/gl_state.h"
#include "render/mesh_draw.h"
#include "resources/resource_ids.h"

namespace qe {

namespace {

bool LevelLoaded() {
  return gShell.levelState == LevelState::Loaded;
}

// The scene pass drawn for selection: names instead of colours, no outline,
// no per-frame level updates.
void DrawSceneForPicking() {
  // Must be set before DrawCurrentScene, which copies it into the view, and cleared afterwards so
  // that the next normal frame is not drawn as a picking pass.
  gShell.pickingPass = true;
  BeginScenePass(gShell.input.lightingOn);
  DrawCurrentScene();
  EndScenePass();
  gShell.pickingPass = false;
}

// The view's projection and camera and the scene pass in picking mode.
class ViewPickPass final : public PickPass {
 public:
  void Projection() override { MultProjection(); }
  void Camera() override { ApplyCameraView(); }
  void DrawScene() override { DrawSceneForPicking(); }
};

bool GLPointPick(int x, int y, Instance*& instance, int& face) {
  ViewPickPass pass;
  // The first name identifies the instance and the second the face. Both start at zero.
  uint32_t names[2] = {0, 0};
  if (!PickPoint(x, y, 2, names, pass)) return false;
  instance = InstanceFromPickName(ShellRender(), names[0]);
  face = static_cast<int>(names[1]);
  // A hit whose name leads to no instance counts as a miss, even though face has been written.
  return instance != nullptr;
}

bool AlternatePointPick(int x, int y, Instance*& instance, int& face) {
  instance = PickPointAlternate(CurrentPickCamera(), x, y, gShell.document->level.objects,
                                gShell.options.geometryMask);
  // This pick finds an instance but no face, so face 0 is reported.
  face = 0;
  return instance != nullptr;
}

void FillSceneSelection(SceneView& view) {
  const Selection& s = gShell.document->selection;
  // The view keeps only a pointer to the list, so the copy lives in the shell state and not on
  // this function's stack. Each call overwrites it.
  std::vector<Instance*>& list = gShell.selectionOutline;
  list.assign(s.members.begin(), s.members.end());
  view.selected = &list;
  view.primary = s.primary;
  view.pickedFace = s.pickedFace;
}

SelectionSummary CurrentSummary() {
  SelectionSummary summary;
  summary.primary = gShell.document->selection.primary;
  summary.selectedCount = gShell.document->selection.Count();
  return summary;
}

bool Held(int key) {
  return Plat().IsKeyHeld(key);
}

}  // namespace

bool HasSelection() {
  return !gShell.document->selection.Empty();
}

PickCamera CurrentPickCamera() {
  PickCamera camera;
  const CameraAxes axes = CameraBasis();
  camera.eye = gShell.viewer.position;
  camera.right = axes.right;
  camera.forward = axes.forward;
  camera.up = axes.up;
  // Both tangents come from the same half angle, the horizontal one widened or narrowed by the
  // window's aspect. With the client size they let a pixel be turned into a direction.
  camera.tanVertical = TableTan(kViewHalfAngle);
  camera.tanHorizontal = HorizontalViewTangent(gShell.window.aspect, kViewHalfAngle);
  camera.width = gShell.window.clientWidth;
  camera.height = gShell.window.clientHeight;
  return camera;
}

SelectionPickers CurrentPickers() {
  SelectionPickers pickers;
  // Returns with neither pick set, so the level's objects are not searched before loading has
  // finished.
  if (!LevelLoaded()) return pickers;
  if (gShell.options.AlternatePickingHack) {
    pickers.point = AlternatePointPick;
  } else {
    pickers.point = GLPointPick;
  }
  pickers.area = [](int x1, int y1, int x2, int y2, std::vector<Instance*>& hits) {
    PickArea(CurrentPickCamera(), x1, y1, x2, y2, gShell.document->level.objects,
             gShell.options.geometryMask, hits);
  };
  return pickers;
}

SelectionClick ClickFromRelease(const Message& m) {
  const InputState& in = gShell.input;
  SelectionClick click;
  // Still true during the release, because the shell clears leftButtonHeld only after the mouse
  // stages have run. A release without a recorded press therefore arrives as not pending.
  click.pressPending = in.leftButtonHeld;
  click.pressX = in.dragStartX;
  click.pressY = in.dragStartY;
  click.x = m.x;
  click.y = m.y;
  click.ctrl = (m.flags & mk::Control) != 0 || Held(vk::Control);
  click.shift = (m.flags & mk::Shift) != 0 || Held(vk::Shift);
  click.alt = Held(vk::Menu);
  return click;
}

void InstallSelectHooks() {
  // The release picks and the double click shows the values, before the
  // camera's handler sees the message.
  gShell.hooks.mouse.Add(kMouseSelection, [](const Message& m) {
    // In flying mode a release does not touch the selection. The double click below has no such
    // test and works in both modes.
    if (m.type == MsgType::LButtonUp && !gShell.input.flying) {
      gShell.document->selection.MouseRelease(ClickFromRelease(m), CurrentPickers(),
                                              gShell.document->level.instances);
    } else if (m.type == MsgType::LButtonDblClk) {
      gShell.document->selection.ShowValuesMode();
    }
  });
  gShell.hooks.keys.Add('B', [] { gShell.document->selection.ShowInfoMode(); });
  gShell.hooks.keys.Add('V', [] { gShell.document->selection.ShowValuesMode(); });
  gShell.hooks.commands.Add(Command(
      cmd::SelectSubobjects,
      [] {
        gShell.document->selection.SelectSubobjects(gShell.document->nameIndex,
                                                    gShell.document->subobjects);
      },
      HasSelection));

  // From here on the scene pass and the read-out pull the selection each time they draw, so
  // selection changes need no notification.
  SetSceneSelectionSource(&FillSceneSelection);
  SetSelectionSummarySource(&CurrentSummary);
}

}  // namespace qe
