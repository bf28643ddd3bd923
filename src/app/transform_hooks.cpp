#include "app/transform_hooks.h"

#include <functional>

#include "app/instance_dialogs.h"
#include "app/mouse_look.h"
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
  context.view.position = gViewer.position;
  context.view.forward = axes.forward;
  context.view.up = axes.up;
  context.view.right = axes.right;
  context.view.viewportWidth = gWindow.clientWidth;
  context.rotateAroundLocal = gShell.options.rotateAroundLocal;
  context.constrainToTerrain = gShell.options.constrainToTerrain;
  if (GetGroundHeightQuery()) context.heightAt = &GroundAt;
  return context;
}

DragKeys CurrentDragKeys() {
  DragKeys keys;
  const Platform& p = Plat();
  keys.shift = p.IsKeyHeld(vk::Shift);
  keys.ctrl = p.IsKeyHeld(vk::Control);
  for (int digit = 1; digit <= 6; ++digit) keys.digit[digit] = gShell.keyDown['0' + digit] != 0;
  return keys;
}

void InstallTransformHooks() {
  DragSeams& drag = Drag();
  drag.hasPrimarySelection = [] { return TheSelection().primary != nullptr; };
  drag.dragStep = [](int dx, int dy) {
    DragStep(dx, dy, CurrentDragKeys(), CurrentTransformContext());
  };

  std::function<void(int)> earlierKeys = gHooks.keyOperation;
  gHooks.keyOperation = [earlierKeys](int key) {
    if (key == vk::Add || key == vk::Subtract) {
      KeypadScale(key == vk::Add);
      return;
    }
    if (earlierKeys) earlierKeys(key);
  };

  std::function<bool(int)> earlierCommand = gHooks.command;
  gHooks.command = [earlierCommand](int id) {
    if (id == cmd::Warp) {
      Warp(CurrentTransformContext());
      return true;
    }
    if (id == cmd::EditInstance) {
      EditInstance(&InstancePropertiesDialog);
      return true;
    }
    return earlierCommand ? earlierCommand(id) : false;
  };
}

}  // namespace qe
