#include "terrain/ground.h"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

#include "base/log.h"
#include "level/scene_state.h"
#include "platform/platform.h"
#include "render/mesh_draw.h"
#include "render/object_shadows.h"
#include "render/offscreen.h"
#include "render/render_context.h"
#include "render/scene_pass.h"
#include "render/view_volume.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "terrain/terrain.h"
#include "texture/texture.h"

namespace qe {

namespace {

using Clock = std::chrono::steady_clock;

constexpr GLint kClampToEdge = 0x812F;  // GL 1.2

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

const GroundHost& Ground::Host() const {
  static const GroundHost defaults;
  return host_ != nullptr ? *host_ : defaults;
}

// A sun that can throw shadows on the ground points downwards.
bool Ground::SunCastsShadows(const Vector3& sun) {
  const bool usable = sun.z < 0.0f && std::isfinite(sun.x) && std::isfinite(sun.y);
  if (!usable && !sunWarned_) {
    sunWarned_ = true;
    LogMessage("\nsun direction does not point down: terrain drawn without shadows");
  }
  return usable;
}

// --- Shadow casters seen by the last update ------------------------------------------

void Ground::TrackShadowCasters() {
  std::vector<CasterMark>& now = castersNow_;
  now.clear();
  for (const Instance* i : terrain_.Level().objects)
    if (i && i->castsShadow) now.push_back({i, i->sphereCentre, i->sphereRadius});
  if (now == casters_) return;
  std::vector<CasterMark>& before = sortedBefore_;
  std::vector<CasterMark>& after = sortedAfter_;
  before = casters_;
  after = now;
  auto byInstance = [](const CasterMark& a, const CasterMark& b) {
    return std::less<const Instance*>()(a.instance, b.instance);
  };
  std::sort(before.begin(), before.end(), byInstance);
  std::sort(after.begin(), after.end(), byInstance);
  size_t i = 0, j = 0;
  while (i < before.size() || j < after.size()) {
    if (j == after.size() || (i < before.size() && byInstance(before[i], after[j]))) {
      InvalidateCircleOf(before[i].centre, before[i].radius);  // gone
      ++i;
    } else if (i == before.size() || byInstance(after[j], before[i])) {
      InvalidateCircleOf(after[j].centre, after[j].radius);  // new
      ++j;
    } else {
      if (!(before[i] == after[j])) {
        InvalidateCircleOf(before[i].centre, before[i].radius);
        InvalidateCircleOf(after[j].centre, after[j].radius);
      }
      ++i;
      ++j;
    }
  }
  casters_.swap(now);
}

// --- Pool textures --------------------------------------------------------------------

int Ground::TerrainTextureSize() const {
  return terrain_.Level().loadedWith.terrainTexSize == 256 ? 256 : 128;
}

namespace {

std::unique_ptr<TerrainTexture> MakeGlTexture(int side) {
  auto t = std::make_unique<TerrainTexture>();
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  // Clamped to the edge texels: a plain clamp would blend the border colour
  // into the outermost half texel and draw a dark seam between quads.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, kClampToEdge);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, kClampToEdge);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB5, side, side, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
  t->target.glName = name;
  t->target.width = side;
  t->target.height = side;
  return t;
}

// --- Baking -------------------------------------------------------------------------------

// The square of a node widened by half a texel on each side.
struct Widened {
  float x0, x1, y0, y1;
};
Widened WidenedSquare(const TerrainNode& node, const RenderTargetTexture& t) {
  const float hx = 0.5f / static_cast<float>(t.width) * (node.maxX - node.minX);
  const float hy = 0.5f / static_cast<float>(t.height) * (node.maxY - node.minY);
  return {node.minX - hx, node.maxX + hx, node.minY - hy, node.maxY + hy};
}

void FillSquare(const Widened& w) {
  glBegin(GL_QUADS);
  glVertex3f(w.x0, w.y0, 0.0f);
  glVertex3f(w.x1, w.y0, 0.0f);
  glVertex3f(w.x1, w.y1, 0.0f);
  glVertex3f(w.x0, w.y1, 0.0f);
  glEnd();
}

}  // namespace

void Ground::BakeShadows(const RenderContext& context, const TerrainNode& node,
                         const RenderTargetTexture& target) {
  const Vector3 sun = Host().SunDirection();
  if (!(sun.z < 0.0f)) return;
  const Widened w = WidenedSquare(node, target);
  const Vector3 viewer = Host().Viewer();
  const TerrainMap& map = terrain_.Map();

  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);

  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(w.x0, w.x1, w.y0, w.y1, -2500.0, 0.0);
  // Projection along the sun: (x, y, z) -> (x - z s.x/s.z, y - z s.y/s.z, z).
  const GLfloat along[16] = {1, 0, 0, 0, 0, 1, 0, 0, -sun.x / sun.z, -sun.y / sun.z,
                             1, 0, 0, 0, 0, 1};
  glMultMatrixf(along);
  glMatrixMode(GL_MODELVIEW);
  glDisable(GL_BLEND);
  // The shape from the sun covers both sides of thin objects.
  glDisable(GL_CULL_FACE);
  glColor4f(0.0f, 0.0f, 0.0f, 1.0f);

  const float side = node.Side();
  for (Instance* caster : terrain_.Level().objects) {
    if (!caster || !caster->castsShadow || !caster->mesh) continue;
    if (!(Distance(viewer, caster->position) <= kTerrainShadowRange)) continue;
    const float g = map.HeightAt(caster->position.x, caster->position.y);
    float px, py, radius;
    if (!GroundShadowCircle(caster->position, caster->sphereRadius, g, sun, px, py, radius))
      continue;
    if (!CircleTouchesNode(node, px, py, radius)) continue;
    if (caster->sphereRadius * static_cast<float>(target.width) / (1.5f * side) < 2.0f) continue;
    glPushMatrix();
    glTranslatef(0.0f, 0.0f, -g);
    // The shape the caster throws, as the object shadows draw it: faces
    // with a transparent texture add its opacity (leaves throw dappled
    // shadows), the others write full opacity.
    DrawInstanceShadowCaster(context, *caster);
    glPopMatrix();
  }
  glEnable(GL_CULL_FACE);

  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);

  // Marked texels keep alpha 0.6, the rest 0; then colour x (1 - alpha).
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
  glColor4f(0.0f, 0.0f, 0.0f, 1.0f - kTerrainShadowKeep);
  glBlendFunc(GL_ZERO, GL_SRC_ALPHA);
  FillSquare(w);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
  glBlendFunc(GL_ZERO, GL_ONE_MINUS_DST_ALPHA);
  FillSquare(w);
  glDisable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// One texture quad into its texture: with `full` the terrain objects under
// it seen from straight above (and the shadows, while the state says so),
// otherwise black, to be baked again in a later frame.
void Ground::BakeTextureQuad(RenderContext& context, TerrainNode& node, bool full) {
  const RenderTargetTexture target = node.texture->target;
  SetRenderTarget(context, target);
  if (full) {
    const Widened w = WidenedSquare(node, target);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(w.x0, w.x1, w.y0, w.y1, -500.0, 2500.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0.8f, 0.8f, 0.8f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const float side = node.Side();
    for (const auto& layer : terrain_.Level().terrainLayers) {
      for (Instance* instance : layer.second) {
        if (!instance || !instance->mesh) continue;
        const Vector3& c = instance->sphereCentre;
        const float r = instance->sphereRadius;
        if (c.x + r < node.minX || c.x - r > node.maxX || c.y + r < node.minY ||
            c.y - r > node.maxY)
          continue;
        if (layer.first != 1 && r * static_cast<float>(target.width) / (1.5f * side) < 2.0f)
          continue;
        DrawInstance(context, *instance);
      }
    }
    if (shadowState_) BakeShadows(context, node, target);
  } else {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  CopyToRenderTarget(context);
}

// Binds the off-screen buffer at the first bake of an update, not before: a
// change of the buffer drawn into makes a GL hand over all the work it has
// queued (a software GL wakes its drawing threads for it), which a steady
// frame with nothing to bake need not pay.
class Ground::Baker final : public TextureQuadBaker {
 public:
  Baker(Ground& ground, RenderContext& context) : ground_(ground), context_(context) {}
  ~Baker() override { End(); }
  void Bake(TerrainNode& node, bool full) override {
    if (!inPass_) {
      BeginOffscreen(context_);
      inPass_ = true;
    }
    ground_.BakeTextureQuad(context_, node, full);
  }
  void End() {
    if (inPass_) EndOffscreen(context_);
    inPass_ = false;
  }

 private:
  Ground& ground_;
  RenderContext& context_;
  bool inPass_ = false;
};

namespace {

// --- Drawing ---------------------------------------------------------------------------------

// Returns the vertex height.
float GroundVertex(const TerrainMap& map, float x, float y, bool normals) {
  if (normals) {
    const Vector3 n = map.NormalAtWorld(x, y);
    glNormal3f(n.x, n.y, n.z);
  }
  const float z = map.HeightAt(x, y) * map.heightScale;
  glVertex3f(x, y, z);
  return z;
}

}  // namespace

void Ground::DrawFan(const TerrainNode& node, const TerrainMap& map, bool normals) {
  float xy[kMaxFanVertices][2];
  const int n = LeafFan(node, xy);
  glBegin(GL_TRIANGLE_FAN);
  for (int i = 0; i < n; ++i) GroundVertex(map, xy[i][0], xy[i][1], normals);
  glEnd();
  ++stats_.leavesDrawn;
}

namespace {

// The height range of the vertices drawn.
struct HeightSpan {
  float lo = INFINITY, hi = -INFINITY;
  void Add(float z) {
    lo = std::min(lo, z);
    hi = std::max(hi, z);
  }
};

// The fans of every leaf under `node` as the triangles they are made of,
// inside one GL_TRIANGLES primitive: a software GL pays per primitive as
// much as per vertex, and hundreds of small fans cost more than one list of
// triangles.
int DrawLeafTriangles(const TerrainNode& node, const TerrainMap& map, HeightSpan& span) {
  if (node.isLeaf) {
    float xy[kMaxFanVertices][2];
    const int n = LeafFan(node, xy);
    for (int i = 1; i + 1 < n; ++i) {
      span.Add(GroundVertex(map, xy[0][0], xy[0][1], true));
      span.Add(GroundVertex(map, xy[i][0], xy[i][1], true));
      span.Add(GroundVertex(map, xy[i + 1][0], xy[i + 1][1], true));
    }
    return 1;
  }
  int n = 0;
  for (const auto& c : node.children) n += DrawLeafTriangles(*c, map, span);
  return n;
}

int DrawLeaves(const TerrainNode& node, const TerrainMap& map, HeightSpan& span) {
  glBegin(GL_TRIANGLES);
  const int n = DrawLeafTriangles(node, map, span);
  glEnd();
  return n;
}

// How far outside a plane a texture quad's box must lie before its list is
// left out: table angles and float rounding must not cull a quad whose edge
// is still on the screen.
constexpr float kQuadCullMargin = 0.5f;

// The plane across the view axis at the volume's range ahead of the eye,
// facing away from it (plane 4, the one through the eye facing backward,
// turned round and moved out by the range). What lies wholly beyond it is
// farther from the eye than the range, and beyond the projection's far
// plane, which the terrain's range matches (1050).
Plane RangePlaneAhead(const ViewVolume& volume) {
  const Plane& back = volume.planes[4];
  Plane p;
  p.normal = Vector3(-back.normal.x, -back.normal.y, -back.normal.z);
  p.d = -back.d - volume.rangeRadius;
  return p;
}

// A texture quad's box: its square and the height range of its list.
bool QuadBoxVisible(const TerrainNode& node, const ViewVolume& volume, const Plane& ahead) {
  const Vector3 lo(node.minX, node.minY, node.drawListMinZ);
  const Vector3 hi(node.maxX, node.maxY, node.drawListMaxZ);
  if (!volume.PlanesAcceptBox(lo, hi, kQuadCullMargin)) return false;
  ViewVolume beyond;  // the range plane alone (the other planes accept all)
  beyond.planes[0] = ahead;
  return beyond.PlanesAcceptBox(lo, hi, kQuadCullMargin);
}

}  // namespace

// A texture quad's leaves are drawn from a display list made when their
// shape last changed: the heights and normals of a steady ground are looked
// up once, not every frame. The list also gives the box its triangles lie
// in: a quad whose box is outside the view volume's planes, or wholly
// beyond its range ahead, is left out before its texture is bound (its cull
// sphere, 1.5 times its side, takes in much that is off the screen).
void Ground::DrawQuadLeaves(TerrainNode& node, const TerrainMap& map, const ViewVolume& volume,
                            const Plane& ahead) {
  if (!(node.drawListValid && node.drawList)) {
    if (!node.drawList) node.drawList = glGenLists(1);
    HeightSpan span;
    if (!node.drawList) {
      BindQuadTexture(node);
      stats_.leavesDrawn += DrawLeaves(node, map, span);
      ++stats_.quadsDrawn;
      return;
    }
    glNewList(node.drawList, GL_COMPILE);
    node.drawListLeaves = DrawLeaves(node, map, span);
    glEndList();
    node.drawListValid = true;
    node.drawListMinZ = span.lo;
    node.drawListMaxZ = span.hi;
  }
  if (!(node.drawListMinZ <= node.drawListMaxZ)) return;  // no vertices
  if (!QuadBoxVisible(node, volume, ahead)) return;
  BindQuadTexture(node);
  glCallList(node.drawList);
  stats_.leavesDrawn += node.drawListLeaves;
  ++stats_.quadsDrawn;
}

// Binds a texture quad's texture (none when it could not be had: the quad
// is drawn untextured) and sets the generation planes so that the texture
// covers its square exactly.
void Ground::BindQuadTexture(const TerrainNode& node) {
  glBindTexture(GL_TEXTURE_2D, node.texture ? node.texture->target.glName : 0);
  const float w = node.maxX - node.minX;
  const float h = node.maxY - node.minY;
  const GLfloat s[4] = {1.0f / w, 0.0f, 0.0f, -node.minX / w};
  const GLfloat t[4] = {0.0f, 1.0f / h, 0.0f, -node.minY / h};
  glTexGenfv(GL_S, GL_OBJECT_PLANE, s);
  glTexGenfv(GL_T, GL_OBJECT_PLANE, t);
}

namespace {

void ReleaseNodeList(TerrainNode& node) {
  if (node.drawList) glDeleteLists(node.drawList, 1);
  node.drawList = 0;
  node.drawListValid = false;
}

}  // namespace

void Ground::DrawNode(TerrainNode& node, const ViewVolume& volume, const Plane& ahead,
                      const TerrainMap& map, bool underTextureQuad) {
  if (!volume.AcceptsSphere(node.cullCentre, node.cullRadius)) return;
  const bool effective = !underTextureQuad && node.isTextureQuad;
  if (effective) {
    DrawQuadLeaves(node, map, volume, ahead);
    return;
  }
  if (node.isLeaf) {
    DrawFan(node, map, true);
    return;
  }
  for (const auto& c : node.children)
    DrawNode(*c, volume, ahead, map, underTextureQuad || node.isTextureQuad);
}

void Ground::DrawOutlineNode(const TerrainNode& node, const ViewVolume& volume,
                             const TerrainMap& map) {
  if (!volume.AcceptsSphere(node.cullCentre, node.cullRadius)) return;
  if (node.isLeaf) {
    DrawFan(node, map, false);
    return;
  }
  for (const auto& c : node.children) DrawOutlineNode(*c, volume, map);
}

// --- Stages ------------------------------------------------------------------------------------

Ground::Ground(LevelTerrain& terrain, const GroundHost* host) : terrain_(terrain), host_(host) {}

Ground::~Ground() {
  // No GL here: the context may be gone. ReleaseGroundGL deleted the names
  // while it was there.
  tree_.SetNodeReleaser(nullptr);
  tree_.Destroy(pool_);
  pool_.Clear(nullptr);
}

void Ground::InitOffscreenBuffer() {
  if (RenderContext* context = Host().Render()) InitPBuffer(*context);
}

void Ground::CreateTerrainRoot() {
  sunWarned_ = false;
  shadowState_ = false;
  pool_.SetFactory([this] { return MakeGlTexture(TerrainTextureSize()); });
  tree_.SetNodeReleaser(&ReleaseNodeList);
  tree_.Create(terrain_.Map(), pool_);
}

void Ground::DestroyTerrainTree() {
  casters_.clear();
  tree_.Destroy(pool_);
}

void Ground::RefreshTerrainBounds() {
  tree_.RefreshBounds(terrain_.Map());
}

void Ground::UpdateTerrain() {
  stats_.bakes = stats_.fullBakes = 0;
  // Headless runs (no context) keep the tree as it is: nothing is drawn.
  RenderContext* context = Host().Render();
  if (!tree_.Exists() || !terrain_.Map().Allocated() || !Plat().HasGLContext() || !context) return;
  const Clock::time_point start = Clock::now();

  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glEnable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);

  // The shadows the textures hold follow the option while the buffer has
  // the alpha bits the marking needs.
  if (OffscreenAlphaBits(*context) == 8) {
    const bool wanted = Host().TerrainShadows() && SunCastsShadows(Host().SunDirection());
    if (wanted != shadowState_) {
      shadowState_ = wanted;
      tree_.InvalidateTextures();
    }
  } else {
    shadowState_ = false;
  }
  if (shadowState_)
    TrackShadowCasters();
  else
    casters_.clear();

  const Vector3 viewer = Host().Viewer();
  const ViewVolume& volume = TerrainViewVolume(*context);
  Baker baker(*this, *context);
  // A still viewer over a tree that the last update left as it found it:
  // walking it again would split, merge, take and bake nothing.
  if (settled_.Matches(tree_.Revision(), viewer, volume.rangeCentre, volume.rangeRadius)) {
    stats_.bakes = 0;
  } else {
    GeometryRule geometry(viewer, terrain_.Map());
    TextureRule texture(viewer, terrain_.Map());
    const uint64_t before = tree_.Revision();
    tree_.Update(geometry, texture, volume, terrain_.Map(), pool_, baker);
    stats_.bakes = tree_.BakedThisFrame();
    settled_.valid = tree_.Revision() == before;
    settled_.revision = before;
    settled_.viewer = viewer;
    settled_.rangeCentre = volume.rangeCentre;
    settled_.rangeRadius = volume.rangeRadius;
  }
  stats_.fullBakes = std::min(stats_.bakes, kBakesPerFrame);

  glDisable(GL_CULL_FACE);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  baker.End();
  stats_.updateMs = MsSince(start);
}

void Ground::DrawTerrain(RenderContext& context, const SceneView& view) {
  stats_.leavesDrawn = 0;
  stats_.quadsDrawn = 0;
  if (!tree_.Exists() || !terrain_.Map().Allocated() || !Plat().HasGLContext()) return;
  // The ground carries no pick names, so its hits never select anything: the
  // picking pass goes without it.
  if (view.picking) return;
  const Clock::time_point start = Clock::now();
  const ViewVolume& volume = view.terrainVolume ? *view.terrainVolume : TerrainViewVolume(context);
  const TerrainMap& map = terrain_.Map();

  glPushMatrix();
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  glEnable(GL_TEXTURE_GEN_S);
  glEnable(GL_TEXTURE_GEN_T);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, white);
  glEnable(GL_CULL_FACE);
  DrawNode(*tree_.Root(), volume, RangePlaneAhead(volume), map, false);
  glDisable(GL_CULL_FACE);
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glDisable(GL_TEXTURE_2D);
  glPopMatrix();

  if (Host().DrawOutline()) {
    glPushMatrix();
    const bool lit = glIsEnabled(GL_LIGHTING);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glColor3f(0.0f, 1.0f, 1.0f);
    glLineWidth(1.0f);
    glEnable(GL_POLYGON_OFFSET_LINE);
    glPolygonOffset(-1.1f, -2.0f);
    const int filled = stats_.leavesDrawn;
    DrawOutlineNode(*tree_.Root(), volume, map);
    stats_.leavesDrawn = filled;
    glDisable(GL_POLYGON_OFFSET_LINE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    if (lit) glEnable(GL_LIGHTING);
    glPopMatrix();
  }
  stats_.drawMs = MsSince(start);
}

int Ground::InvalidateTextures() {
  return tree_.InvalidateTextures();
}

int Ground::InvalidateCircleOf(const Vector3& c, float r) {
  const Vector3 sun = Host().SunDirection();
  float px, py, radius;
  const float g = terrain_.Map().HeightAt(c.x, c.y);
  if (!GroundShadowCircle(c, r, g, sun, px, py, radius)) return 0;
  return tree_.InvalidateCircle(px, py, radius);
}

int Ground::InvalidateTerrainShadow(const Vector3& c, float r) {
  if (!shadowState_ || !tree_.Exists()) return 0;
  return InvalidateCircleOf(c, r);
}

void Ground::InvalidateTerrainShadowOf(Instance& instance) {
  InvalidateTerrainShadow(instance.sphereCentre, instance.sphereRadius);
}

std::string Ground::FormatTerrainStatistics() const {
  const TerrainTree::Counts c = tree_.Count();
  // Textures held by the tree / made for the pool.
  return FormatText("Terrain: %d leaves (%d drawn), %d quads, %d/%d textures", c.leaves,
                    stats_.leavesDrawn, c.textureQuads, c.withTexture,
                    static_cast<int>(pool_.Created())) +
         FormatText("\nTerrain update %.2f ms (%d baked), draw %.2f ms", stats_.updateMs,
                    stats_.bakes, stats_.drawMs);
}

void Ground::ReleaseGroundTextures() {
  tree_.Destroy(pool_);
  pool_.Clear([](TerrainTexture& t) {
    GLuint name = t.target.glName;
    glDeleteTextures(1, &name);
  });
}

void Ground::ReleaseGroundGL(RenderContext& context) {
  // Deleting the names needs the context current; when it cannot be made
  // current they go with the context all the same.
  if (Plat().HasGLContext()) Plat().MakeContextCurrent();
  ReleaseGroundTextures();
  ReleasePBuffer(context);
  shadowState_ = false;
}

Vector3 GroundHost::SunDirection() const {
  return Normalised(Vector3(kInitialSun[0], kInitialSun[1], kInitialSun[2]));
}

}  // namespace qe
