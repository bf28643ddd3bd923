#pragma once
// Drawing one mesh and one placed instance with GL 1.1: display lists built
// on first draw, face-by-face drawing with the transparency choice, texture
// batching by runs of one material, the untextured pass, scrolling texture
// coordinates, decals, the optional dot3 bump pass and the picking branch
// that emits names instead of colours.
//
// Meshes and instances are scene types without GL, so drawing lives here as
// free functions. The decisions (which faces, which batches, which path an
// instance takes, the bump light colour) are plain functions and templates
// below so that they run in tests without a GL context; the GL side only
// follows them.
//
// Callers need a current context, the projection and camera set, depth
// testing with GL_LEQUAL, face culling as they want it and light 1 enabled
// when the lighting switch is on. What drawing keeps between calls (the
// switches, the bump mode, the pick names, the display-list count) is part
// of the RenderContext it is handed.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "math/quaternion.h"
#include "math/vector3.h"
#include "scene/mesh.h"

namespace qe {

struct Instance;
struct RenderContext;

// The switches mesh and instance drawing read (RenderContext::draw). The
// scene pass sets them from its view each frame; the pick, the shadow
// passes and the terrain baker change `picking` / read the rest.
struct DrawState {
  bool lighting = true;                      // the lighting switch (key L)
  bool nonVisibleWireframe = false;          // "Non-visible as wireframe"
  bool picking = false;                      // the pick is drawing for selection
  Vector3 viewer;                            // eye position (always-face instances)
  Vector3 sunDirection{-0.7f, 0.5f, -0.5f};  // towards where light goes; lights sit at its negation
  double time = 0.0;                         // the frame's clock time, seconds (scrolling)
};

// --- Bump mapping ------------------------------------------------------------

// RenderContext::bumpMode: 0 none, 1 the normal maps themselves, 2 dot3
// lighting only, 3 three quarters lit texture plus one quarter plain
// texture. Kept across levels.
constexpr int kBumpModeCount = 4;
inline int NextBumpMode(int mode) {
  return (mode + 1) % kBumpModeCount;
}

constexpr const char* kBumpNotCapableText =
    "Can't display bumpmaps, video card does not support hardware OpenGL Dot3 bumpmapping";
constexpr const char* kBumpNotLoadedText =
    "Bumpmaps aren't loaded. When loading a level, select the option in the level load dialog box.";
constexpr const char* kNoteTitle = "NOTE";

enum class BumpCycle { NotCapable, NotLoaded, Advanced };
// Key U: without gBumpCapable shows the first NOTE box, without bump maps
// loaded (gLoadOptions.loadBumpmaps) the second; else advances the
// context's bump mode.
BumpCycle CycleBumpMode(RenderContext& context);

// The colour of texture unit 0 that makes the dot3 combiner light a bumped
// face: the light `L` (mesh space, towards the light) split into the face's
// texture directions and its normal. A face without area has neither, and
// gets the neutral (0.5, 0.5, 0.5, 1) instead of undefined values.
void BumpLightColour(const Vector3& L, const MeshVertex& a, const MeshVertex& b,
                     const MeshVertex& c, float out[4]);
// L = R^T . (-sun): the negated sun direction turned into the mesh space of
// an instance with `rotation` (scale ignored).
Vector3 SunInMeshSpace(const Quaternion& rotation, const Vector3& sunDirection);

// --- Face selection and batching -----------------------------------------------

// A mesh whose only material is hidden is drawn in full; otherwise faces of
// hidden materials are skipped in every pass.
inline bool DrawsHiddenFaces(const Mesh& mesh) {
  return mesh.HasOnlyHiddenMaterial();
}

// A face whose corners and material lie inside the mesh's lists. Faces that
// do not are never drawn (decoded meshes hold none).
inline bool FaceUsable(const Mesh& mesh, const MeshFace& face) {
  const size_t nv = mesh.vertices.size();
  return face.material >= 0 && static_cast<size_t>(face.material) < mesh.materials.size() &&
         face.corner[0] < nv && face.corner[1] < nv && face.corner[2] < nv;
}

enum class FacePass { Textured, Untextured, BumpLit, BumpPlain };
// Whether a face takes part in a pass: textured / untextured by its
// material (hidden ones only when `hiddenDrawn`); the bump lighting pass
// takes bumped materials, the plain texture overlay of mode 3 textured and
// bumped ones, both never hidden.
bool FaceInPass(const Mesh& mesh, const MeshFace& face, FacePass pass, bool hiddenDrawn);

// Walks the faces that `take(face)` accepts, in stored order, and reports
// the texture batches they form: sink.Begin(materialIndex) opens a batch
// (the caller binds that material's textures), sink.Face(faceIndex, kept)
// emits one face (`kept` when no bind was needed because the face just
// before it in the list has the same material), sink.End() closes the
// batch. Faces that are not FaceUsable are never taken. Other passes over a
// mesh (the object shadows' caster pass) batch their faces the same way.
template <typename Take, typename Sink>
void WalkFaceBatchesIf(const Mesh& mesh, Take take, Sink& sink) {
  bool open = false;
  const size_t n = mesh.faces.size();
  for (size_t i = 0; i < n; ++i) {
    const MeshFace& face = mesh.faces[i];
    if (!FaceUsable(mesh, face) || !take(face)) continue;
    const bool kept = open && i > 0 && mesh.faces[i - 1].material == face.material;
    if (!kept) {
      if (open) sink.End();
      sink.Begin(face.material);
      open = true;
    }
    sink.Face(i, kept);
  }
  if (open) sink.End();
}

// The same for the faces of one of the passes above.
template <typename Sink>
void WalkFaceBatches(const Mesh& mesh, FacePass pass, bool hiddenDrawn, Sink& sink) {
  WalkFaceBatchesIf(
      mesh, [&](const MeshFace& face) { return FaceInPass(mesh, face, pass, hiddenDrawn); }, sink);
}

// Whether a material's textures are bound clamped (its coordinates stay
// within -0.01 ... 1.01) rather than repeated. Coordinates of a scrolling
// mesh move past 1 as time goes on, so its textures always repeat.
inline bool ClampsTexture(const Mesh& mesh, const Material& material) {
  return material.clampUV && !mesh.scrolling;
}

// How face-by-face drawing handles transparency.
enum class Transparency {
  AlphaTest,    // no blending, alpha test GL_GREATER 0.5
  Blend,        // GL_SRC_ALPHA / GL_ONE_MINUS_SRC_ALPHA
  ShadowBlend,  // second pass of a shadowed object: GL_DST_ALPHA / GL_ONE_MINUS_DST_ALPHA
};
inline Transparency ChooseTransparency(const Mesh& mesh, bool shadowBlend) {
  if (shadowBlend) return Transparency::ShadowBlend;
  return mesh.blended ? Transparency::Blend : Transparency::AlphaTest;
}

// Texture coordinates of a vertex at time t: a scrolling mesh moves them by
// t times its rates.
inline void VertexUV(const Mesh& mesh, const MeshVertex& v, double t, float out[2]) {
  if (mesh.scrolling) {
    out[0] = static_cast<float>(v.uv[0] + t * mesh.scrollU);
    out[1] = static_cast<float>(v.uv[1] + t * mesh.scrollV);
  } else {
    out[0] = v.uv[0];
    out[1] = v.uv[1];
  }
}

// --- Instance placement and drawing path -----------------------------------------

// The turn about z (degrees) that makes an always-face instance at
// `position` face the viewer.
float AlwaysFaceDegrees(const Vector3& viewer, const Vector3& position);

enum class InstancePath {
  Picking,    // names, face by face, no textures
  List,       // Mesh drawn through its display list
  Immediate,  // face by face with this instance (bump maps)
  Shadowed,   // through the object-shadow drawer
};
struct InstancePlan {
  bool wire = false;  // polygon mode lines, culling off
  bool dark = false;  // lighting turned off around the draw
  InstancePath path = InstancePath::List;
};
// What DrawInstance does for `instance` given the switches and whether
// lighting is currently enabled in GL.
InstancePlan PlanInstanceDraw(const Instance& instance, const DrawState& state,
                              bool lightingEnabled);

// --- GL drawing --------------------------------------------------------------------

// Draws the mesh with the current modelview: through its display list
// (built on the first draw outside the picking pass, textures created
// before recording), or face by face when it scrolls.
void DrawMesh(RenderContext& context, Mesh& mesh);
// Draws the mesh face by face. `instance` is needed only for the bump pass
// (its rotation turns the sun into mesh space); without one the bump pass
// uses the identity. `shadowBlend` selects the second pass of a shadowed
// object.
void DrawMeshImmediate(RenderContext& context, Mesh& mesh, const Instance* instance,
                       bool shadowBlend);

// Multiplies the current modelview by the instance's placement: translate,
// turn (to face the viewer when alwaysFace, else the rotation's axis and
// angle), uniform scale.
void ApplyInstanceTransform(const RenderContext& context, const Instance& instance);
// Push, place, draw by the plan above, pop. An instance without a mesh
// draws nothing.
void DrawInstance(RenderContext& context, Instance& instance);

// Object shadows draw an instance that has a shadow texture and is not
// drawn unlit (the modelview already holds its placement). Until one is
// installed (RenderHooks::drawShadowed) such instances are drawn as if they
// had no shadow.
using ShadowedInstanceDrawer = void (*)(RenderContext& context, Instance& instance);
void SetShadowedInstanceDrawer(RenderContext& context, ShadowedInstanceDrawer drawer);

// Picking names: each instance drawn in the picking pass gets the next
// name (from 1), valid until the next BeginPickNames (the scene pass calls
// it at the start of every picking pass).
void BeginPickNames(RenderContext& context);
unsigned NextPickName(RenderContext& context, Instance& instance);
// The instance drawn under `name` in the last picking pass, or null.
Instance* InstanceFromPickName(const RenderContext& context, unsigned name);

// Display lists built so far with this context (each built once per mesh).
size_t DisplayListsBuilt(const RenderContext& context);

// What mesh drawing keeps between calls (RenderContext::meshes).
struct MeshDrawBook {
  std::vector<Instance*> pickNames;  // index + 1 is the name
  size_t listsBuilt = 0;
  // Set while a mesh is recorded into its display list: textures were made
  // before recording and none may be created inside the list.
  bool recording = false;
};

}  // namespace qe
