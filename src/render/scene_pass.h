#pragma once
// The 3D content of one frame: fog, the sky, the ground (or the terrain
// objects themselves), the level's objects with range and apparent-size
// culling, the object-position markers and the wire outline of the selection
// with the axis marker of the primary selected object.
//
// Everything the pass reads about the program (options, camera, level,
// selection) comes in one SceneView, filled by the shell each frame, so the
// pass depends on nothing above the render library; what it keeps between
// frames is part of the RenderContext it is handed. The culling decisions
// are plain functions for tests without GL.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "math/vector3.h"

namespace qe {

struct Instance;
class InstanceList;
struct RenderContext;
class Texture;
class TextureStore;
struct ViewVolume;

// The scene pass's object list (the drawn list of the level load) and the
// terrain-object layers (Height -> its instances, drawn lower keys first).
using SceneObjectList = std::vector<Instance*>;
using TerrainObjectLayers = std::map<int32_t, std::vector<Instance*>>;

// Sky half-width and the fog densities.
constexpr float kSkyHalfWidth = 1050.0f;
constexpr float kSkyFogDensity = 0.0035f;    // exponential, for the sky
constexpr float kSceneFogDensity = 0.0022f;  // exponential squared, the rest

struct SceneView {
  // Camera and clock.
  Vector3 viewer;                             // eye position
  Vector3 sunDirection{-0.7f, 0.5f, -0.5f};   // normalised by the caller
  const ViewVolume* objectVolume = nullptr;   // null: the context's ObjectViewVolume
  const ViewVolume* terrainVolume = nullptr;  // null: the context's TerrainViewVolume
  double time = 0.0;                          // the frame's clock time, seconds

  // Switches.
  bool picking = false;              // drawing for selection: names, no outline
  bool lighting = true;              // the lighting switch (key L)
  bool fog = true;                   // "Fog"
  bool drawTerrainInsts = false;     // "Draw Terrain Objects"
  bool highlightSelection = true;    // "Highlight selection"
  bool zBufferSelection = true;      // "ZBuffer selection"
  bool objectPositions = false;      // object-position markers (key P)
  bool nonVisibleWireframe = false;  // "Non-visible as wireframe"
  bool rotateAroundLocal = true;     // "Rotate around local"
  uint32_t displayMask = 1;          // geometry types shown (drawClass bits)

  // Level.
  std::string levelName;
  float fogColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  Texture* sky = nullptr;                    // none when the level has no sky
  TextureStore* textures = nullptr;          // the level's (its load hint); null: none
  const SceneObjectList* objects = nullptr;  // null: nothing drawn
  const TerrainObjectLayers* terrainLayers = nullptr;
  const InstanceList* allInstances = nullptr;  // for the markers; null: none

  // Selection.
  const std::vector<Instance*>* selected = nullptr;
  const Instance* primary = nullptr;
  int pickedFace = -1;
  bool axisHeld[3] = {false, false, false};  // keys 1/4, 2/5, 3/6
};

// --- Culling (no GL) ------------------------------------------------------------

enum class ObjectCull {
  Drawn,
  OutOfRange,   // d - r beyond the volume's range radius
  TooSmall,     // apparent size below the threshold for its distance
  OutsideView,  // refused by the view volume
};
// The geometry-type filter: an instance is considered when its drawClass
// shares a bit with the display mask.
inline bool ShownByMask(int32_t drawClass, uint32_t mask) {
  return (static_cast<uint32_t>(drawClass) & mask) != 0;
}
// Only the apparent-size thresholds: nothing smaller than 1 % of its
// distance, 2 % beyond 10 units, 4 % beyond 200 and 7 % beyond 500.
bool ObjectLargeEnough(float distance, float radius);
// The whole decision of DrawObjects for one instance whose drawClass
// passed the display mask.
ObjectCull CullObject(const Vector3& viewer, const Vector3& position, float radius,
                      const ViewVolume& volume);
// DrawTerrainObjects: the view volume and a fixed 4 % threshold.
bool TerrainObjectDrawn(const Vector3& viewer, const Vector3& position, float radius,
                        const ViewVolume& volume);
// Length of the axis marker: the same apparent size whatever the object's
// distance and scale (0.1 x distance / scale; 0 for scale 0).
float AxisMarkerLength(const Vector3& viewer, const Vector3& position, float scale);
// frac of the sky texture drift: the fractional part of time x 0.005.
float SkyDrift(double time);

// --- The pass (GL) -------------------------------------------------------------

// The pass. Expects depth testing with GL_LEQUAL, the lights positioned and
// lighting as the lighting switch says. Sets the context's draw switches
// from the view.
void DrawScene(RenderContext& context, const SceneView& view);
void DrawSky(const SceneView& view);
// The pass draws the sky first and flushes the GL after the sky and after
// the ground, so that a software GL fills each batch on its own threads
// while the next is drawn (the default, `first`). Without `first` it draws
// everything in one batch with the sky behind the opaque part of the scene
// (pixels already covered never take it). Both give the same picture
// (tests compare them; benchmarks measure them side by side).
void SetSkyDrawnFirst(RenderContext& context, bool first);
void DrawObjects(RenderContext& context, const SceneView& view);
void DrawTerrainObjects(RenderContext& context, const SceneView& view);
void DrawObjectPositions(const RenderContext& context, const SceneView& view);
void DrawSelectionOutline(const RenderContext& context, const SceneView& view);
// Arrow from the origin to `end` with line width `width`; yellow when
// highlighted, else the current colour.
void DrawAxisArrow(const Vector3& end, float width, bool highlighted);

// The ground, drawn by the terrain library when installed
// (RenderHooks::drawTerrain); nothing until then.
using TerrainDrawer = void (*)(RenderContext& context, const SceneView& view);
void SetTerrainDrawer(RenderContext& context, TerrainDrawer drawer);

// Objects drawn and culled by the last DrawObjects (statistics and tests).
struct ScenePassStats {
  int objectsConsidered = 0;  // passed the display mask
  int objectsDrawn = 0;
  int terrainObjectsDrawn = 0;
};
const ScenePassStats& LastScenePassStats(const RenderContext& context);

// What the pass keeps between calls (RenderContext::scene).
struct ScenePassBook {
  ScenePassStats stats;
  // The sky waiting to be drawn behind what is drawn so far (null: none).
  const SceneView* pendingSky = nullptr;
  bool skyFirst = true;  // SetSkyDrawnFirst
  // Triangles the objects drew in the last frame, and how many of this
  // frame's are drawn before the pass's flush (-1: none among the objects).
  int64_t objectTris = 0;
  int64_t flushAtTris = -1;
};

}  // namespace qe
