#include "render/scene_pass.h"

#include <GL/gl.h>

#include <cmath>

#include "base/counters.h"
#include "base/log.h"
#include "render/mesh_draw.h"
#include "render/render_context.h"
#include "render/view_volume.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "texture/texture.h"

namespace qe {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

// Of the objects' triangles, the share drawn before the flush in a frame
// without a ground (measured: 0.35 to 0.4 gave the shortest frames on the
// demo start view; the sky's fill goes with it).
constexpr double kFirstBatchShare = 0.4;

const ViewVolume& ObjectVolumeOf(const RenderContext& context, const SceneView& view) {
  return view.objectVolume ? *view.objectVolume : ObjectViewVolume(context);
}
const ViewVolume& TerrainVolumeOf(const RenderContext& context, const SceneView& view) {
  return view.terrainVolume ? *view.terrainVolume : TerrainViewVolume(context);
}

bool IsSumLevel(const SceneView& view) {
  return view.levelName == "sum";
}

// The level "sum" is lit in the colours of its fog.
void SetSumLights(const float fog[4]) {
  const GLfloat diffuse1[4] = {0.7f * fog[0] + 0.07f, 0.7f * fog[1] + 0.07f, 0.7f * fog[2], 1.0f};
  const GLfloat ambient[4] = {0.25f, 0.25f, 0.32f, 1.0f};
  const GLfloat diffuse2[4] = {0.3f * diffuse1[0], 0.3f * diffuse1[1], 0.3f * diffuse1[2], 1.0f};
  glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse1);
  glLightfv(GL_LIGHT1, GL_AMBIENT, ambient);
  glLightfv(GL_LIGHT2, GL_DIFFUSE, diffuse2);
  glLightfv(GL_LIGHT2, GL_AMBIENT, ambient);
}

// Apex above the viewer, a rim of eight points below the horizon.
void DrawSkyFan() {
  const float s = kSkyHalfWidth;
  const float rim[9][2] = {{s, 0},   {s, s},  {0, s},  {-s, s}, {-s, 0},
                           {-s, -s}, {0, -s}, {s, -s}, {s, 0}};
  glBegin(GL_TRIANGLE_FAN);
  glVertex3f(0.0f, 0.0f, 40.0f);
  for (const auto& p : rim) glVertex3f(p[0], p[1], -20.0f);
  glEnd();
}

void Line(const Vector3& a, const Vector3& b) {
  glBegin(GL_LINES);
  glVertex3f(a.x, a.y, a.z);
  glVertex3f(b.x, b.y, b.z);
  glEnd();
}

void DrawFaceOutlines(const Mesh& mesh) {
  glBegin(GL_TRIANGLES);
  for (const MeshFace& f : mesh.faces) {
    if (!FaceUsable(mesh, f)) continue;
    for (uint32_t c : f.corner) glVertex3fv(&mesh.vertices[c].position.x);
  }
  glEnd();
}

// --- The sky and the batches of the pass -----------------------------------------
//
// The pass draws the sky first and hands the GL its work in two batches,
// flushing once in the middle of the frame: after the ground when there is
// one (the clear, the sky and the ground in the first batch), else among
// the objects, once they have drawn kFirstBatchShare of the triangles they
// drew in the last frame. The second batch is ended by the frame's buffer
// swap. A software GL bins a batch's triangles on this thread and fills
// them on threads of its own once the batch is flushed, so the first
// batch's fill runs beside the second's vertex work instead of all of it
// after the last object. Each flush costs this thread the wake-up of those
// threads (a few tenths of a millisecond on a software GL with many
// threads), so the pass flushes once, where the work before and after it
// come out about even. A GL on a graphics card only submits its commands a
// little earlier. Flushing changes no pixel.
//
// The other order (tests and benchmarks compare the two) draws everything
// in one batch with the sky behind the opaque part of the scene: it waits
// until the drawing reaches something that does not hide what lies behind
// it (blended or decal meshes, the position markers) and is then drawn at
// the far plane with the depth test on, so only pixels that nothing has
// covered yet take it. Everything drawn before it writes opaque colour and
// depth, so the picture is the one the sky drawn first gives; it fills
// fewer pixels but can only be filled after the rest.

// Whether an instance paints over all it covers and writes its depth there.
bool HidesWhatIsBehind(const Instance& instance) {
  return !instance.mesh || (!instance.mesh->blended && !instance.mesh->decal);
}

void FogForSky() {
  glFogi(GL_FOG_MODE, GL_EXP);
  glFogf(GL_FOG_DENSITY, kSkyFogDensity);
}

void FogForScene() {
  glFogi(GL_FOG_MODE, GL_EXP2);
  glFogf(GL_FOG_DENSITY, kSceneFogDensity);
}

// The state the sky leaves behind, for what is drawn before it.
void LeaveSkyState(const SceneView& view) {
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glBindTexture(GL_TEXTURE_2D, view.sky->glName);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_POINT_SMOOTH);
  glPointSize(15.0f);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glMatrixMode(GL_MODELVIEW);
  glEnable(GL_DEPTH_TEST);
}

void DrawSkyAt(const SceneView& view, bool behind);

// Draws the waiting sky, if any, and gives back the state around it.
void DrawPendingSky(RenderContext& context) {
  if (!context.scene.pendingSky) return;
  const SceneView& view = *context.scene.pendingSky;
  context.scene.pendingSky = nullptr;
  glPushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_VIEWPORT_BIT | GL_FOG_BIT);
  if (view.fog) FogForSky();
  DrawSkyAt(view, true);
  glPopAttrib();
}

void DrawInstanceAfterSky(RenderContext& context, Instance& instance) {
  if (context.scene.pendingSky && !HidesWhatIsBehind(instance)) DrawPendingSky(context);
  DrawInstance(context, instance);
}

}  // namespace

// --- Culling --------------------------------------------------------------------

bool ObjectLargeEnough(float d, float r) {
  if (d > 10.0f && 0.02f * d > r) return false;
  return (d <= 500.0f || 0.07f * d <= r) && (d <= 200.0f || 0.04f * d <= r) && 0.01f * d <= r;
}

ObjectCull CullObject(const Vector3& viewer, const Vector3& position, float radius,
                      const ViewVolume& volume) {
  const float d = Distance(viewer, position);
  if (d - radius > volume.rangeRadius) return ObjectCull::OutOfRange;
  if (d > 10.0f && 0.02f * d > radius) return ObjectCull::TooSmall;
  if (!volume.AcceptsSphere(position, radius)) return ObjectCull::OutsideView;
  if (!ObjectLargeEnough(d, radius)) return ObjectCull::TooSmall;
  return ObjectCull::Drawn;
}

bool TerrainObjectDrawn(const Vector3& viewer, const Vector3& position, float radius,
                        const ViewVolume& volume) {
  return volume.AcceptsSphere(position, radius) && 0.04f * Distance(viewer, position) <= radius;
}

float AxisMarkerLength(const Vector3& viewer, const Vector3& position, float scale) {
  if (scale == 0.0f) return 0.0f;
  return 0.1f * Distance(viewer, position) / scale;
}

float SkyDrift(double time) {
  const double t = time * 0.005;
  return static_cast<float>(t - std::floor(t));
}

// --- The pass --------------------------------------------------------------------

void DrawScene(RenderContext& context, const SceneView& view) {
  DrawState& state = context.draw;
  state.lighting = view.lighting;
  state.nonVisibleWireframe = view.nonVisibleWireframe;
  state.picking = view.picking;
  state.viewer = view.viewer;
  state.sunDirection = view.sunDirection;
  state.time = view.time;
  if (view.picking) BeginPickNames(context);

  if (IsSumLevel(view)) SetSumLights(view.fogColour);

  gVisibleVerts.Reset();
  gVisibleTris.Reset();
  gVisibleDisplayLists.Reset();
  gNeighbourTriTex.Reset();

  if (view.fog) {
    glEnable(GL_FOG);
    FogForSky();
    glFogfv(GL_FOG_COLOR, view.fogColour);
    glHint(GL_FOG_HINT, GL_DONT_CARE);
  }
  // Picking keeps the plain order: its hits must not depend on the sky. It
  // fills no pixels, so it is not flushed in batches either.
  context.scene.pendingSky = nullptr;
  const bool batches = context.scene.skyFirst && !view.picking;
  if (view.sky && !view.picking && !context.scene.skyFirst) {
    LeaveSkyState(view);
    context.scene.pendingSky = &view;
  } else {
    DrawSky(view);
  }
  if (view.fog) FogForScene();

  const bool ground = view.drawTerrainInsts || context.hooks.drawTerrain;
  if (ground) {
    if (view.drawTerrainInsts)
      DrawTerrainObjects(context, view);
    else
      context.hooks.drawTerrain(context, view);
    if (batches) glFlush();
  }

  glLineWidth(2.0f);
  context.scene.flushAtTris =
      batches && !ground
          ? static_cast<int64_t>(kFirstBatchShare * static_cast<double>(context.scene.objectTris))
          : -1;
  const int64_t trisBefore = gVisibleTris.value;
  DrawObjects(context, view);
  if (batches) context.scene.objectTris = gVisibleTris.value - trisBefore;
  DrawPendingSky(context);

  // The hint of textures made this frame (here or, before the pass, by the
  // terrain's baking) ends with the scene; the next load shows it again.
  if (view.textures) {
    if (TexturesLoadedThisFrame(*view.textures)) ShowStatus();
    BeginTextureFrame(*view.textures);
  }

  if (!view.picking && view.primary && view.highlightSelection) DrawSelectionOutline(context, view);

  if (view.fog) glDisable(GL_FOG);
  // Drawing outside the pass (terrain baking, shadow textures) never names.
  state.picking = false;
}

void DrawSky(const SceneView& view) {
  DrawSkyAt(view, false);
}

namespace {

// With `behind` the sky goes to the far plane under the depth test, without
// writing depth: it fills only the pixels nothing has been drawn on yet.
void DrawSkyAt(const SceneView& view, bool behind) {
  if (!view.sky) return;
  const bool lit = glIsEnabled(GL_LIGHTING);
  glDisable(GL_LIGHTING);
  if (behind) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDepthRange(1.0, 1.0);
  } else {
    glDisable(GL_DEPTH_TEST);
  }
  glBindTexture(GL_TEXTURE_2D, view.sky->glName);
  // The sky repeats across the dome (a fresh texture does this already).
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glTranslatef(view.viewer.x, view.viewer.y, view.viewer.z);
  glDisable(GL_CULL_FACE);

  // The sky is its texture blended over a white dome (a grey-blue one for
  // "sum"). Both are one fan under the same fog, so one pass gives the same
  // colours: the decal texture mode mixes texture and dome colour by the
  // texture's alpha before the fog, exactly as blending the fogged texture
  // over the fogged dome would, without filling the sky twice.
  glDisable(GL_BLEND);
  if (IsSumLevel(view))
    glColor4f(0.5647059f, 0.57254905f, 0.6901961f, 1.0f);
  else
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  // The texture repeats 5.25 times across the sky and drifts slowly.
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  const GLfloat sPlane[4] = {0.0025f, 0.0f, 0.0f, 2.625f};
  const GLfloat tPlane[4] = {0.0f, 0.0025f, 0.0f, 2.625f};
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  glTexGenfv(GL_S, GL_OBJECT_PLANE, sPlane);
  glTexGenfv(GL_T, GL_OBJECT_PLANE, tPlane);
  glEnable(GL_TEXTURE_GEN_S);
  glEnable(GL_TEXTURE_GEN_T);
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  glTranslatef(view.viewer.x * 0.0025f * 0.025f + SkyDrift(view.time),
               view.viewer.y * 0.0025f * 0.025f, 0.0f);
  DrawSkyFan();
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glPopMatrix();
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glDisable(GL_TEXTURE_2D);

  // The sun: one unit from the viewer, towards the light.
  glEnable(GL_POINT_SMOOTH);
  glEnable(GL_BLEND);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glPointSize(15.0f);
  glBegin(GL_POINTS);
  glVertex3f(-view.sunDirection.x, -view.sunDirection.y, -view.sunDirection.z);
  glEnd();
  glDisable(GL_BLEND);
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  if (lit) glEnable(GL_LIGHTING);
  if (behind) {
    glDepthRange(0.0, 1.0);
    glDepthMask(GL_TRUE);
  }
  glEnable(GL_DEPTH_TEST);
}

}  // namespace

void DrawObjects(RenderContext& context, const SceneView& view) {
  ScenePassStats& stats = context.scene.stats;
  stats.objectsConsidered = 0;
  stats.objectsDrawn = 0;
  const int64_t trisBefore = gVisibleTris.value;
  glEnable(GL_CULL_FACE);
  if (view.objects) {
    const ViewVolume& volume = ObjectVolumeOf(context, view);
    for (Instance* instance : *view.objects) {
      if (!instance || !ShownByMask(instance->drawClass, view.displayMask)) continue;
      ++stats.objectsConsidered;
      if (CullObject(view.viewer, instance->position, instance->sphereRadius, volume) !=
          ObjectCull::Drawn)
        continue;
      ++stats.objectsDrawn;
      // The pass's one flush, when it falls among the objects.
      if (context.scene.flushAtTris >= 0 &&
          gVisibleTris.value - trisBefore >= context.scene.flushAtTris) {
        glFlush();
        context.scene.flushAtTris = -1;
      }
      DrawInstanceAfterSky(context, *instance);
    }
  }
  context.scene.flushAtTris = -1;
  glDisable(GL_CULL_FACE);
  if (view.objectPositions) {
    DrawPendingSky(context);
    DrawObjectPositions(context, view);
  }
}

void DrawTerrainObjects(RenderContext& context, const SceneView& view) {
  ScenePassStats& stats = context.scene.stats;
  stats.terrainObjectsDrawn = 0;
  if (!view.terrainLayers) return;
  const ViewVolume& volume = ObjectVolumeOf(context, view);
  for (const auto& layer : *view.terrainLayers) {
    for (Instance* instance : layer.second) {
      if (!instance) continue;
      if (!TerrainObjectDrawn(view.viewer, instance->position, instance->sphereRadius, volume))
        continue;
      ++stats.terrainObjectsDrawn;
      DrawInstanceAfterSky(context, *instance);
    }
  }
}

void DrawObjectPositions(const RenderContext& context, const SceneView& view) {
  glPushAttrib(GL_ENABLE_BIT);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glDisable(GL_POINT_SMOOTH);
  glPointSize(3.0f);
  static const InstanceList kNoInstances;
  const InstanceList& all = view.allInstances ? *view.allInstances : kNoInstances;
  const ViewVolume& volume = TerrainVolumeOf(context, view);
  glBegin(GL_POINTS);
  for (const auto& instance : all.Items()) {
    if (!volume.AcceptsSphere(instance->position, instance->sphereRadius)) continue;
    if (instance->loadedHidden)
      glColor3f(0.0f, 1.0f, 0.0f);
    else
      glColor3f(1.0f, 0.0f, 0.0f);
    glVertex3f(instance->position.x, instance->position.y, instance->position.z);
  }
  glEnd();
  glPopAttrib();
  glEnable(GL_DEPTH_TEST);
}

void DrawSelectionOutline(const RenderContext& context, const SceneView& view) {
  if (!view.selected) return;
  // The line width is saved too: the outline widths must not leak into the
  // rest of the frame.
  glPushAttrib(GL_TEXTURE_BIT | GL_ENABLE_BIT | GL_POLYGON_BIT | GL_LINE_BIT);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  if (!view.zBufferSelection) glDisable(GL_DEPTH_TEST);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glEnable(GL_POLYGON_OFFSET_LINE);
  glPolygonOffset(-1.1f, -2.0f);

  for (const Instance* instance : *view.selected) {
    if (!instance || !instance->mesh) continue;
    const Mesh& mesh = *instance->mesh;
    const bool primary = instance == view.primary;
    glPushMatrix();
    ApplyInstanceTransform(context, *instance);
    if (primary) {
      glLineWidth(1.5f);
      glColor3f(1.0f, 0.6f, 0.85f);
    } else {
      glLineWidth(1.0f);
      glColor3f(1.0f, 0.5f, 0.8f);
    }
    DrawFaceOutlines(mesh);

    if (primary) {
      const int face = view.pickedFace;
      if (face > 0 && static_cast<size_t>(face) < mesh.faces.size() &&
          FaceUsable(mesh, mesh.faces[static_cast<size_t>(face)])) {
        glPolygonOffset(-2.0f, -4.0f);
        glColor3f(1.0f, 0.8f, 0.8f);
        glLineWidth(2.5f);
        glBegin(GL_TRIANGLES);
        for (uint32_t c : mesh.faces[static_cast<size_t>(face)].corner)
          glVertex3fv(&mesh.vertices[c].position.x);
        glEnd();
        glPolygonOffset(-1.1f, -2.0f);
      }
      if (!view.rotateAroundLocal) {
        // Show the world axes: undo the turn the placement applied (the
        // turn towards the viewer for an always-face instance).
        if (instance->alwaysFace) {
          glRotatef(-AlwaysFaceDegrees(view.viewer, instance->position), 0.0f, 0.0f, 1.0f);
        } else {
          Vector3 axis;
          float angle = 0.0f;
          ToAxisAngle(instance->rotation, axis, angle);
          glRotatef(static_cast<float>(-angle * kDegreesPerRadian), axis.x, axis.y, axis.z);
        }
      }
      const float length = AxisMarkerLength(view.viewer, instance->position, instance->scale);
      const bool depth = glIsEnabled(GL_DEPTH_TEST);
      glDisable(GL_DEPTH_TEST);
      glColor3f(1.0f, 0.0f, 0.0f);
      DrawAxisArrow(Vector3(length, 0.0f, 0.0f), 1.6f, view.axisHeld[0]);
      glColor3f(0.0f, 1.0f, 0.0f);
      DrawAxisArrow(Vector3(0.0f, length, 0.0f), 1.6f, view.axisHeld[1]);
      glColor3f(0.0f, 0.0f, 1.0f);
      DrawAxisArrow(Vector3(0.0f, 0.0f, length), 1.6f, view.axisHeld[2]);
      if (depth) glEnable(GL_DEPTH_TEST);
    }
    glPopMatrix();
  }
  glPopAttrib();
}

void DrawAxisArrow(const Vector3& end, float width, bool highlighted) {
  GLfloat saved = 1.0f;
  glGetFloatv(GL_LINE_WIDTH, &saved);
  if (highlighted) glColor3f(1.0f, 1.0f, 0.0f);
  glLineWidth(width);
  Line(Vector3(), end);
  glLineWidth(3.0f * width);
  Line(0.7f * end, 0.9f * end);
  glLineWidth(5.0f * width);
  Line(0.7f * end, 0.8f * end);
  glLineWidth(width);
  Line(0.7f * end, end);
  glLineWidth(saved);
}

void SetSkyDrawnFirst(RenderContext& context, bool first) {
  context.scene.skyFirst = first;
}

void SetTerrainDrawer(RenderContext& context, TerrainDrawer drawer) {
  context.hooks.drawTerrain = drawer;
}

const ScenePassStats& LastScenePassStats(const RenderContext& context) {
  return context.scene.stats;
}

}  // namespace qe
