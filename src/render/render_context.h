#pragma once
// What the renderer keeps between calls for one GL context: the off-screen
// buffer and its pass, the switches and bookkeeping of mesh drawing, the
// scene pass's sky and counts, the object shadows with their texture pool,
// the overlay's glyph lists and scale, and the hooks through which the
// layers above draw the ground and shadowed objects.
//
// The shell makes one with the window's GL context and ends it when the
// context is released; code that draws is handed it by reference. Tests and
// benchmarks make their own next to their window.

#include "render/mesh_draw.h"
#include "render/object_shadows.h"
#include "render/offscreen.h"
#include "render/overlay.h"
#include "render/scene_pass.h"
#include "render/view_volume.h"

namespace qe {

// Drawing that the layers above the renderer supply; each may be empty.
struct RenderHooks {
  // The ground in the scene pass (SetTerrainDrawer).
  TerrainDrawer drawTerrain = nullptr;
  // Instances with a shadow texture (SetShadowedInstanceDrawer).
  ShadowedInstanceDrawer drawShadowed = nullptr;
  // The ground's shadow under a caster that changed
  // (SetTerrainShadowInvalidator).
  TerrainShadowInvalidator invalidateTerrainShadow = nullptr;
};

struct RenderContext {
  RenderContext() = default;
  RenderContext(const RenderContext&) = delete;
  RenderContext& operator=(const RenderContext&) = delete;

  OffscreenBuffer offscreen;
  // What the scene pass and the ground cull against (a view without its own).
  ViewVolumes volumes;
  // Mesh and instance drawing: the switches the scene pass sets, the bump
  // mode (key U) and the pick names and list count.
  DrawState draw;
  int bumpMode = 0;
  MeshDrawBook meshes;
  ScenePassBook scene;
  ObjectShadowSystem shadows;
  OverlayBook overlay;
  RenderHooks hooks;
};

}  // namespace qe
