/*
 * Feeds the transform code its inputs and triggers. Every drag step, keypad scale and command
 * fetches the document's parts when it runs, and the drag and Warp also build a fresh context, so
 * no camera or option values are kept between steps. Installing only registers callbacks;
 * gShell.document is first dereferenced when one of them runs.
 */
#include "app/transform_hooks.h"

#include "app/instance_dialogs.h"
#include "app/mouse_look.h"
#include "app/select_hooks.h"
#include "app/shell.h"
#include "app/viewer.h"
#include "app/window.h"
#include "edit/selection.h"
#include "platform/platform.h"
#include "resources/resource_ids.h"

namespace qe {

namespace {

float GroundAt(float x, float y) {
  // Read at each call: the terrain installs its query when a level has one.
  GroundHeightQuery query = GetGroundHeightQuery();
  return query ? query(x, y) : 0.0f;
}

}  // namespace

TransformContext CurrentTransformContext() {
  TransformContext context;
  const CameraAxes axes = CameraBasis();
  context.view.position = gShell.viewer.position;
  context.view.forward = axes.forward;
  context.view.up = axes.up;
  context.view.right = axes.right;
  context.view.viewportWidth = gShell.window.clientWidth;
  context.rotateAroundLocal = gShell.options.rotateAroundLocal;
  context.constrainToTerrain = gShell.options.constrainToTerrain;
  // Set only while a query is installed, so GroundAt's fallback of 0 matters only if the query is
  // gone by the time of the call.
  if (GetGroundHeightQuery()) context.heightAt = &GroundAt;
  return context;
}

DragKeys CurrentDragKeys() {
  DragKeys keys;
  const Platform& p = Plat();
  keys.shift = p.IsKeyHeld(vk::Shift);
  keys.ctrl = p.IsKeyHeld(vk::Control);
  // Digit n goes in slot n and slot 0 is left alone; digit 3 reads the key table at '0' + 3, the
  // code of '3'.
  for (int digit = 1; digit <= 6; ++digit) keys.digit[digit] = gShell.keyDown['0' + digit] != 0;
  return keys;
}

namespace {

// The right drag moves, turns or scales the selection about its primary.
class EditorDrag final : public SelectionDrag {
 public:
  bool HasPrimarySelection() const override {
    return gShell.document->selection.primary != nullptr;
  }
  void DragStep(int dx, int dy) override {
    qe::DragStep(gShell.document->Parts(), dx, dy, CurrentDragKeys(), CurrentTransformContext());
  }
};

}  // namespace

void InstallTransformHooks() {
  // Static because only its address is handed over, and drags happen after this function has
  // returned.
  static EditorDrag drag;
  SetSelectionDrag(&drag);

  gShell.hooks.keys.Add(vk::Add, [] { KeypadScale(gShell.document->Parts(), true); });
  gShell.hooks.keys.Add(vk::Subtract, [] { KeypadScale(gShell.document->Parts(), false); });

  gShell.hooks.commands.Add(Command(
      cmd::Warp, [] { Warp(gShell.document->Parts(), CurrentTransformContext()); }, HasSelection));
  gShell.hooks.commands.Add(Command(cmd::EditInstance, [] {
    EditInstance(gShell.document->Parts(), &InstancePropertiesDialog);
  }));
}

}  // namespace qe
