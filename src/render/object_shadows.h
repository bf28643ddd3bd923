#pragma once
// Object shadows: objects near the viewer show the shadows their neighbours
// cast on them. Each of up to 30 nearby objects holds a small alpha texture
// rendered from the sun's direction (opacity 1 where a neighbour lies
// between the sun and the object's surface); when the object is drawn the
// texture is projected back onto it and the shadowed parts are redrawn with
// the dim light. Textures are rendered off-screen at the start of a frame and
// again only when something changed.
//
// The bookkeeping (candidates, eligibility, which objects hold a texture,
// which are dirty, the reach of a sun line) is plain code below, run by
// tests without GL; the GL passes follow its plans. Textures come from a
// pool that only grows: returned textures wait on its free list and are
// deleted at exit.

#include <cstddef>
#include <vector>

#include "math/vector3.h"

namespace qe {

struct Instance;
struct RenderContext;
struct Mesh;

// --- Constants -----------------------------------------------------------------

constexpr int kShadowTextureSize = 128;
constexpr size_t kMaxShadowTextures = 30;
constexpr float kShadowCandidateRange = 80.0f;  // candidates: nearer than this
constexpr float kShadowTextureRange = 50.0f;    // textures only this near
constexpr float kShadowEligibleRatio = 0.04f;   // radius at least 4 % of the distance
// Object space to the render box: a mesh within the unit cube (radius sqrt 3)
// fills x, y in [-1, 1].
constexpr float kShadowObjectScale = 0.57735026f;
// Depth of the render box along the sun direction: 200 units towards the
// sun, 20 away from it.
constexpr float kShadowBoxTowardsSun = 200.0f;
constexpr float kShadowBoxAwayFromSun = 20.0f;

// --- Textures and their pool ------------------------------------------------------

// One shadow texture: 128 x 128, alpha only, clamped, linear filtering.
struct ShadowTexture {
  unsigned glName = 0;
  int width = kShadowTextureSize;
  int height = kShadowTextureSize;
  Instance* owner = nullptr;  // the instance holding it; null while free
  bool taken = false;         // out of the pool's free list
};

// How textures are made and deleted: the GL maker by default; tests install
// fakes on a context's pool.
struct ShadowTextureBackend {
  // Fills texture.glName (and allocates the image). False when no texture
  // could be made.
  bool (*create)(ShadowTexture& texture) = nullptr;
  void (*destroy)(ShadowTexture& texture) = nullptr;
};
// The GL backend (needs a current context when its functions run).
ShadowTextureBackend GLShadowTextureBackend();
// Makes `backend` the one the context's shadow texture pool uses.
void SetShadowTextureBackend(RenderContext& context, const ShadowTextureBackend& backend);

// A list of all textures and a free list. Taking pops the last free one or
// makes a new one; giving back appends to the free list.
class ShadowTexturePool {
 public:
  explicit ShadowTexturePool(const ShadowTextureBackend& backend = GLShadowTextureBackend())
      : backend_(backend) {}
  ShadowTexturePool(const ShadowTexturePool&) = delete;
  ShadowTexturePool& operator=(const ShadowTexturePool&) = delete;
  ~ShadowTexturePool();

  // Null when a new texture was needed and could not be made.
  ShadowTexture* Take();
  // A texture that is already free is left alone.
  void Give(ShadowTexture* texture);

  size_t Total() const { return all_.size(); }
  size_t FreeCount() const { return free_.size(); }
  size_t InUse() const { return all_.size() - free_.size(); }

  // Every taken texture back to the free list (owners are not touched).
  void GiveAll();
  // Program exit (or a test's end): deletes every texture through the backend.
  void DestroyAll();

  // What new textures are made with and all are deleted with.
  void SetBackend(const ShadowTextureBackend& backend) { backend_ = backend; }

 private:
  ShadowTextureBackend backend_;
  std::vector<ShadowTexture*> all_;
  std::vector<ShadowTexture*> free_;
};

// --- Decisions (no GL) -----------------------------------------------------------

// Large enough on screen for a shadow texture: casts a shadow and its
// bounding sphere's radius is at least 0.04 x the distance from the viewer to
// its position. An instance without size (radius or scale 0) never is.
bool ShadowEligible(const Instance& instance, float distance);
bool ShadowEligible(const Instance& instance, const Vector3& viewer);

// Whether a sphere (c2, r2) comes within reach of the sun line through c
// (radius r) along the unit direction u: with k = (c2 - c).u, whether
// |c + k u - c2| <= r + r2. Spheres on either side of c along the line count.
bool WithinSunLineReach(const Vector3& c, float r, const Vector3& u, const Vector3& c2, float r2);
bool WithinSunLineReach(const Instance& along, const Instance& other, const Vector3& u);

// The up vector of the views along the sun: +z, unless the sun is (nearly)
// vertical, where +z would make the view degenerate and +y is taken. Both
// the render pass and the projection back use it, so they always agree.
Vector3 ShadowViewUp(const Vector3& sunDirection);

struct ShadowCandidate {
  Instance* instance = nullptr;
  float distance = 0.0f;  // from the viewer to its position
};

// Per-frame input of the near-object update.
struct ShadowFrame {
  Vector3 viewer;
  Vector3 sunDirection{-0.7f, 0.5f, -0.5f};         // normalised here if it is not
  const std::vector<Instance*>* objects = nullptr;  // the level's drawn list
  bool objectShadows = false;                       // the "Object Shadows" option
  bool shadowsPossible = false;                     // 8 alpha bits in the window's buffer
};

// What the last update did (tests, the benchmark, statistics).
struct ShadowFrameStats {
  size_t candidates = 0;
  size_t held = 0;        // shadow textures held after the update
  size_t redrawn = 0;     // textures rendered in this update
  size_t released = 0;    // textures given back in this update
  bool rendered = false;  // the render step ran (option on, shadows possible)
};

// Sums of the three draws of shadowed objects (seconds) since the last
// update: the plain draw, the mask and the dim pass.
struct ShadowDrawTimes {
  double plain = 0.0;
  double mask = 0.0;
  double dim = 0.0;
  int objects = 0;
};

// The object-shadow state of one render context (RenderContext::shadows).
class ObjectShadowSystem {
 public:
  // Candidates: the listed instances that are not loadedHidden and lie less
  // than 80 units from the viewer, nearest first (equal distances keep list
  // order). Instances that held a texture and are no candidates any more
  // give it back.
  void BuildCandidates(const std::vector<Instance*>& objects, const Vector3& viewer);

  // The bookkeeping of the render step with the option on: marks shadows
  // active; first pass: a candidate holding a texture gives it back when it
  // is not eligible, farther than 50 units or beyond the 30th eligible one;
  // second pass, while fewer than 30 are counted: the eligible ones within 50
  // units, nearest first, take a texture (marked dirty) when they hold none.
  // Returns the dirty ones in order: those to render now.
  std::vector<Instance*> PlanTextures();
  // The render step with the option off: if shadows were active, they are not
  // any more and every candidate gives its texture back.
  void ReleaseForOptionOff();

  // A placement change of `instance` (called before and after it): when it
  // casts a shadow it is dirty and so is every other candidate whose sphere
  // comes within reach of its sun line. In all cases a texture it holds goes
  // back to the pool.
  void CasterChanged(Instance& instance);
  // The instance goes away: its texture goes back, and it is no candidate
  // any more.
  void Forget(Instance& instance);
  // The level goes away: every texture goes back to the pool (without
  // reading the instances, which may be gone by the time the level's
  // release reaches them) and the candidates empty.
  void ForgetAll();

  void SetSunDirection(const Vector3& sun);  // normalised
  const Vector3& SunDirection() const { return sun_; }

  const std::vector<ShadowCandidate>& Candidates() const { return candidates_; }
  bool Active() const { return active_; }
  ShadowTexturePool& Pool() { return pool_; }
  ShadowFrameStats& Stats() { return stats_; }
  ShadowDrawTimes& Times() { return times_; }

  // Gives a held texture back (nothing when none is held).
  void Release(Instance& instance);

 private:
  std::vector<ShadowCandidate> candidates_;
  std::vector<Instance*> holders_;  // instances holding a texture
  ShadowTexturePool pool_;
  Vector3 sun_{-0.7f, 0.5f, -0.5f};
  bool active_ = false;
  ShadowFrameStats stats_;
  ShadowDrawTimes times_;

  bool Hold(Instance& instance);
};

// The context's shadow bookkeeping (RenderContext::shadows).
ObjectShadowSystem& ObjectShadows(RenderContext& context);

// --- The frame's entry points ----------------------------------------------------

// Every frame, outside the picking pass, after the terrain update and
// before the scene is drawn: builds the candidates and, when shadows are
// possible, runs RenderShadowTextures.
void UpdateShadowCandidates(RenderContext& context, const ShadowFrame& frame);
// With the option on: renders the dirty textures off-screen (GL). With it
// off: returns the textures.
void RenderShadowTextures(RenderContext& context, bool objectShadows);
// The invalidator installed around each placement change of a shadow
// casting instance: the context's CasterChanged, and first the terrain
// invalidation under its ground shadow when one is installed
// (RenderHooks::invalidateTerrainShadow).
void ShadowCasterChanged(RenderContext& context, Instance& instance);
using TerrainShadowInvalidator = void (*)(const Vector3& centre, float radius);
void SetTerrainShadowInvalidator(RenderContext& context, TerrainShadowInvalidator invalidator);

// Draws an instance that holds a shadow texture (the modelview already holds
// its placement): the plain draw, the mask of its shadowed parts into the
// frame's alpha, and the dim-lit redraw blended by that alpha. Each draw is
// timed into the context's shadow Times().
void DrawShadowedInstance(RenderContext& context, Instance& instance);

// --- Caster and mask geometry ------------------------------------------------------

// The faces the caster pass draws with their texture (material textured with
// transparent texels, not hidden) and those it draws plain (any other
// material that is not hidden).
bool CasterFaceTextured(const Mesh& mesh, size_t face);
bool CasterFacePlain(const Mesh& mesh, size_t face);
// The faces of the mask: those the plain draw draws (not hidden, or all of
// them when the mesh's only material is hidden), so that every pixel the
// object covers gets its mask.
bool MaskFaceDrawn(const Mesh& mesh, size_t face);

// Caster geometry (GL): textured faces with additive blending, the rest as
// plain triangles in the current colour. The instance variant pushes the
// modelview and applies the placement.
void DrawMeshShadowCaster(const RenderContext& context, Mesh& mesh);
void DrawInstanceShadowCaster(const RenderContext& context, Instance& instance);
// The mask (GL): object-space positions as texture coordinates and positions.
void DrawMeshShadowMask(const Mesh& mesh);

}  // namespace qe
