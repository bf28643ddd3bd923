#include "app/ground_wiring.h"

#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "app/shell.h"
#include "app/viewer.h"
#include "app/window.h"
#include "level/scene_state.h"
#include "render/object_shadows.h"
#include "render/overlay.h"
#include "render/scene_pass.h"
#include "scene/instance.h"
#include "terrain/ground.h"

namespace qe {

namespace {

Vector3 UnitSun() {
  Vector3 sun = gShell.document->level.sunDirection;
  const float length = std::sqrt(LengthSquared(sun));
  if (length > 0.0f) sun *= 1.0f / length;
  return sun;
}

// With "Display FPS" on, the ground's statistics and timing lines go under
// the frame rate at the right of the view.
void DrawGroundReadouts() {
  if (!gShell.options.DisplayFPS) return;
  if (!gShell.ground) return;
  const RenderContext& render = ShellRender();
  const std::string text = gShell.ground->FormatTerrainStatistics();
  const int x = gShell.window.clientWidth - OverlayPixels(render, 470);
  int y = gShell.window.clientHeight - OverlayPixels(render, 40);
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end == std::string::npos ? end : end - start);
    SetColour(0.0f, 0.0f, 0.0f);
    SetRasterPos(x, y);
    SetColour(1.0f, 1.0f, 1.0f);
    DrawOverlayText(render, "%s", line.c_str());
    y -= OverlayPixels(render, 16);
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

// The ground reads the shell's switches, the viewer and the level's sun as
// they are.
class ShellGroundHost final : public GroundHost {
 public:
  bool TerrainShadows() const override { return gShell.options.TerrainShadows; }
  bool DrawOutline() const override { return gShell.options.drawOutline; }
  Vector3 Viewer() const override { return gShell.viewer.position; }
  Vector3 SunDirection() const override { return UnitSun(); }
  RenderContext* Render() const override { return &ShellRender(); }
};

}  // namespace

void InstallGroundWiring() {
  static const ShellGroundHost host;
  if (!gShell.ground) gShell.ground = std::make_unique<Ground>(*gShell.terrain, &host);
  gShell.terrain->SetStages(gShell.ground.get());
  gShell.hooks.render.drawTerrain = [](RenderContext& context, const SceneView& view) {
    if (gShell.ground) gShell.ground->DrawTerrain(context, view);
  };

  // One invalidator serves both kinds of shadow: around each placement change
  // of a caster, the object shadows mark their holders and hand the ground
  // under the caster's shadow to the terrain. Installing it here and with
  // the object shadows gives the same result in either order.
  gShell.document->level.instances.SetShadowInvalidator(
      [](Instance& instance) { ShadowCasterChanged(ShellRender(), instance); });
  gShell.hooks.render.invalidateTerrainShadow = [](const Vector3& centre, float radius) {
    if (gShell.ground) gShell.ground->InvalidateTerrainShadow(centre, radius);
  };

  gShell.hooks.drawLevelReadouts = DrawGroundReadouts;
}

}  // namespace qe
