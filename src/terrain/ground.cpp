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

const GroundHost* gHost = nullptr;
TerrainTree gTree;
TerrainTexturePool gPool;
bool gShadowState = false;
bool gSunWarned = false;
GroundStats gStats;

using Clock = std::chrono::steady_clock;

constexpr GLint kClampToEdge = 0x812F;  // GL 1.2

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

const GroundHost& Host() {
  static const GroundHost defaults;
  return gHost != nullptr ? *gHost : defaults;
}
bool ShadowsOption() {
  return Host().TerrainShadows();
}
bool OutlineOption() {
  return Host().DrawOutline();
}
Vector3 Viewer() {
  return Host().Viewer();
}
Vector3 Sun() {
  return Host().SunDirection();
}

// A sun that can throw shadows on the ground points downwards.
bool SunCastsShadows(const Vector3& sun) {
  const bool usable = sun.z < 0.0f && std::isfinite(sun.x) && std::isfinite(sun.y);
  if (!usable && !gSunWarned) {
    gSunWarned = true;
    LogMessage("\nsun direction does not point down: terrain drawn without shadows");
  }
  return usable;
}

// --- Shadow casters seen by the last update ------------------------------------------

// A shadow caster's bounding sphere as the last update saw it. Placement
// edits invalidate the quads under a caster's shadow through the instance's
// invalidator; casters that come or go without a placement edit (clones,
// deletes, their undo and redo) are found by comparing the drawn list with
// this record. The instance is only compared, never followed: it may be gone.
struct CasterMark {
  const Instance* instance;
  Vector3 centre;
  float radius;
  bool operator==(const CasterMark& o) const {
    return instance == o.instance && centre.x == o.centre.x && centre.y == o.centre.y &&
           centre.z == o.centre.z && radius == o.radius;
  }
};
std::vector<CasterMark> gCasters;
// The drawn list's casters of this update and the sorted copies of a
// comparison, kept between updates so that a steady frame allocates nothing.
std::vector<CasterMark> gCastersNow, gSortedBefore, gSortedAfter;

int InvalidateCircleOf(const Vector3& c, float r);

void TrackShadowCasters() {
  std::vector<CasterMark>& now = gCastersNow;
  now.clear();
  const LevelScene* level = TerrainLevel();
  if (level != nullptr)
    for (const Instance* i : level->objects)
      if (i && i->castsShadow) now.push_back({i, i->sphereCentre, i->sphereRadius});
  if (now == gCasters) return;
  std::vector<CasterMark>& before = gSortedBefore;
  std::vector<CasterMark>& after = gSortedAfter;
  before = gCasters;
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
  gCasters.swap(now);
}

// --- Pool textures --------------------------------------------------------------------

int TerrainTextureSize() {
  const LevelScene* level = TerrainLevel();
  return level != nullptr && level->loadedWith.terrainTexSize == 256 ? 256 : 128;
}

std::unique_ptr<TerrainTexture> MakeGlTexture() {
  auto t = std::make_unique<TerrainTexture>();
  const int side = TerrainTextureSize();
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

void BakeShadows(const RenderContext& context, const TerrainNode& node,
                 const RenderTargetTexture& target) {
  const Vector3 sun = Sun();
  if (!(sun.z < 0.0f)) return;
  const Widened w = WidenedSquare(node, target);
  const Vector3 viewer = Viewer();
  const TerrainMap& map = Terrain();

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
  static const std::vector<Instance*> kNoCasters;
  const LevelScene* level = TerrainLevel();
  for (Instance* caster : level != nullptr ? level->objects : kNoCasters) {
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
void BakeTextureQuad(RenderContext& context, TerrainNode& node, bool full) {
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
    const LevelScene* level = TerrainLevel();
    if (level != nullptr)
      for (const auto& layer : level->terrainLayers) {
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
    if (gShadowState) BakeShadows(context, node, target);
  } else {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  CopyToRenderTarget(context);
}

class GlBaker : public TextureQuadBaker {
 public:
  explicit GlBaker(RenderContext& context) : context_(context) {}
  void Bake(TerrainNode& node, bool full) override { BakeTextureQuad(context_, node, full); }

 private:
  RenderContext& context_;
};

// --- Drawing ---------------------------------------------------------------------------------

void GroundVertex(const TerrainMap& map, float x, float y, bool normals) {
  if (normals) {
    const Vector3 n = map.NormalAtWorld(x, y);
    glNormal3f(n.x, n.y, n.z);
  }
  glVertex3f(x, y, map.HeightAt(x, y) * map.heightScale);
}

void DrawFan(const TerrainNode& node, const TerrainMap& map, bool normals) {
  float xy[kMaxFanVertices][2];
  const int n = LeafFan(node, xy);
  glBegin(GL_TRIANGLE_FAN);
  for (int i = 0; i < n; ++i) GroundVertex(map, xy[i][0], xy[i][1], normals);
  glEnd();
  ++gStats.leavesDrawn;
}

// The fans of every leaf under `node` as the triangles they are made of,
// inside one GL_TRIANGLES primitive: a software GL pays per primitive as
// much as per vertex, and hundreds of small fans cost more than one list of
// triangles.
int DrawLeafTriangles(const TerrainNode& node, const TerrainMap& map) {
  if (node.isLeaf) {
    float xy[kMaxFanVertices][2];
    const int n = LeafFan(node, xy);
    for (int i = 1; i + 1 < n; ++i) {
      GroundVertex(map, xy[0][0], xy[0][1], true);
      GroundVertex(map, xy[i][0], xy[i][1], true);
      GroundVertex(map, xy[i + 1][0], xy[i + 1][1], true);
    }
    return 1;
  }
  int n = 0;
  for (const auto& c : node.children) n += DrawLeafTriangles(*c, map);
  return n;
}

int DrawLeaves(const TerrainNode& node, const TerrainMap& map) {
  glBegin(GL_TRIANGLES);
  const int n = DrawLeafTriangles(node, map);
  glEnd();
  return n;
}

// A texture quad's leaves are drawn from a display list made when their
// shape last changed: the heights and normals of a steady ground are looked
// up once, not every frame.
void DrawQuadLeaves(TerrainNode& node, const TerrainMap& map) {
  if (node.drawListValid && node.drawList) {
    glCallList(node.drawList);
    gStats.leavesDrawn += node.drawListLeaves;
    return;
  }
  if (!node.drawList) node.drawList = glGenLists(1);
  if (!node.drawList) {
    DrawLeaves(node, map);
    return;
  }
  glNewList(node.drawList, GL_COMPILE);
  const int before = gStats.leavesDrawn;
  node.drawListLeaves = DrawLeaves(node, map);
  gStats.leavesDrawn = before;
  glEndList();
  node.drawListValid = true;
  glCallList(node.drawList);
  gStats.leavesDrawn += node.drawListLeaves;
}

void ReleaseNodeList(TerrainNode& node) {
  if (node.drawList) glDeleteLists(node.drawList, 1);
  node.drawList = 0;
  node.drawListValid = false;
}

void DrawNode(TerrainNode& node, const ViewVolume& volume, const TerrainMap& map,
              bool underTextureQuad) {
  if (!volume.AcceptsSphere(node.cullCentre, node.cullRadius)) return;
  const bool effective = !underTextureQuad && node.isTextureQuad;
  if (effective) {
    // A quad whose texture could not be had is drawn untextured.
    glBindTexture(GL_TEXTURE_2D, node.texture ? node.texture->target.glName : 0);
    const float w = node.maxX - node.minX;
    const float h = node.maxY - node.minY;
    const GLfloat s[4] = {1.0f / w, 0.0f, 0.0f, -node.minX / w};
    const GLfloat t[4] = {0.0f, 1.0f / h, 0.0f, -node.minY / h};
    glTexGenfv(GL_S, GL_OBJECT_PLANE, s);
    glTexGenfv(GL_T, GL_OBJECT_PLANE, t);
    DrawQuadLeaves(node, map);
    return;
  }
  if (node.isLeaf) {
    DrawFan(node, map, true);
    return;
  }
  for (const auto& c : node.children)
    DrawNode(*c, volume, map, underTextureQuad || node.isTextureQuad);
}

void DrawOutlineNode(const TerrainNode& node, const ViewVolume& volume, const TerrainMap& map) {
  if (!volume.AcceptsSphere(node.cullCentre, node.cullRadius)) return;
  if (node.isLeaf) {
    DrawFan(node, map, false);
    return;
  }
  for (const auto& c : node.children) DrawOutlineNode(*c, volume, map);
}

}  // namespace

// --- Stages ------------------------------------------------------------------------------------

void CreateTerrainRoot() {
  gSunWarned = false;
  gShadowState = false;
  gPool.SetFactory(&MakeGlTexture);
  gTree.SetNodeReleaser(&ReleaseNodeList);
  gTree.Create(Terrain(), gPool);
}

void DestroyTerrainTree() {
  gCasters.clear();
  gTree.Destroy(gPool);
}

void RefreshTerrainBounds() {
  gTree.RefreshBounds(Terrain());
}

void UpdateTerrain() {
  gStats.bakes = gStats.fullBakes = 0;
  // Headless runs (no context) keep the tree as it is: nothing is drawn.
  RenderContext* context = Host().Render();
  if (!gTree.Exists() || !Terrain().Allocated() || !Plat().HasGLContext() || !context) return;
  const Clock::time_point start = Clock::now();

  BeginOffscreen(*context);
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
  if (CurrentAlphaBits() == 8) {
    const bool wanted = ShadowsOption() && SunCastsShadows(Sun());
    if (wanted != gShadowState) {
      gShadowState = wanted;
      gTree.InvalidateTextures();
    }
  } else {
    gShadowState = false;
  }
  if (gShadowState)
    TrackShadowCasters();
  else
    gCasters.clear();

  const Vector3 viewer = Viewer();
  GeometryRule geometry(viewer, Terrain());
  TextureRule texture(viewer, Terrain());
  GlBaker baker(*context);
  gTree.Update(geometry, texture, TerrainViewVolume(*context), Terrain(), gPool, baker);
  gStats.bakes = gTree.BakedThisFrame();
  gStats.fullBakes = std::min(gStats.bakes, kBakesPerFrame);

  glDisable(GL_CULL_FACE);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  EndOffscreen(*context);
  gStats.updateMs = MsSince(start);
}

void DrawTerrain(RenderContext& context, const SceneView& view) {
  gStats.leavesDrawn = 0;
  if (!gTree.Exists() || !Terrain().Allocated() || !Plat().HasGLContext()) return;
  // The ground carries no pick names, so its hits never select anything: the
  // picking pass goes without it.
  if (view.picking) return;
  const Clock::time_point start = Clock::now();
  const ViewVolume& volume = view.terrainVolume ? *view.terrainVolume : TerrainViewVolume(context);
  const TerrainMap& map = Terrain();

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
  DrawNode(*gTree.Root(), volume, map, false);
  glDisable(GL_CULL_FACE);
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glDisable(GL_TEXTURE_2D);
  glPopMatrix();

  if (OutlineOption()) {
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
    const int filled = gStats.leavesDrawn;
    DrawOutlineNode(*gTree.Root(), volume, map);
    gStats.leavesDrawn = filled;
    glDisable(GL_POLYGON_OFFSET_LINE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    if (lit) glEnable(GL_LIGHTING);
    glPopMatrix();
  }
  gStats.drawMs = MsSince(start);
}

int InvalidateTextures() {
  return gTree.InvalidateTextures();
}

namespace {

int InvalidateCircleOf(const Vector3& c, float r) {
  const Vector3 sun = Sun();
  float px, py, radius;
  const float g = Terrain().HeightAt(c.x, c.y);
  if (!GroundShadowCircle(c, r, g, sun, px, py, radius)) return 0;
  return gTree.InvalidateCircle(px, py, radius);
}

}  // namespace

int InvalidateTerrainShadow(const Vector3& c, float r) {
  if (!gShadowState || !gTree.Exists()) return 0;
  return InvalidateCircleOf(c, r);
}

void InvalidateTerrainShadowOf(Instance& instance) {
  InvalidateTerrainShadow(instance.sphereCentre, instance.sphereRadius);
}

bool TerrainShadowState() {
  return gShadowState;
}

TerrainTree& GroundTree() {
  return gTree;
}

TerrainTexturePool& GroundTexturePool() {
  return gPool;
}

const GroundStats& LastGroundStats() {
  return gStats;
}

std::string FormatTerrainStatistics() {
  const TerrainTree::Counts c = gTree.Count();
  // Textures held by the tree / made for the pool.
  return FormatText("Terrain: %d leaves (%d drawn), %d quads, %d/%d textures", c.leaves,
                    gStats.leavesDrawn, c.textureQuads, c.withTexture,
                    static_cast<int>(gPool.Created())) +
         FormatText("\nTerrain update %.2f ms (%d baked), draw %.2f ms", gStats.updateMs,
                    gStats.bakes, gStats.drawMs);
}

void ReleaseGroundTextures() {
  gTree.Destroy(gPool);
  gPool.Clear([](TerrainTexture& t) {
    GLuint name = t.target.glName;
    glDeleteTextures(1, &name);
  });
}

RenderContext* GroundRenderContext() {
  return Host().Render();
}

void ReleaseGroundGL(RenderContext& context) {
  // Deleting the names needs the context current; when it cannot be made
  // current they go with the context all the same.
  if (Plat().HasGLContext()) Plat().MakeContextCurrent();
  ReleaseGroundTextures();
  ReleasePBuffer(context);
  gShadowState = false;
}

void ResetGround() {
  gTree.SetNodeReleaser(nullptr);
  gTree.Destroy(gPool);
  gPool.Clear(nullptr);
  gPool.SetFactory(nullptr);
  gHost = nullptr;
  gShadowState = false;
  gSunWarned = false;
  gStats = GroundStats();
  gCasters.clear();
}

Vector3 GroundHost::SunDirection() const {
  return Normalised(Vector3(kInitialSun[0], kInitialSun[1], kInitialSun[2]));
}

void InstallGround(const GroundHost* host) {
  gHost = host;
}

}  // namespace qe
