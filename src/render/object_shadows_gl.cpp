// The GL side of the object shadows: the texture backend, rendering dirty
// shadow textures off-screen, the caster and mask geometry, and the three
// draws of a shadowed object.
#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <vector>

#include "base/clock.h"
#include "render/mesh_draw.h"
#include "render/object_shadows.h"
#include "render/offscreen.h"
#include "render/render_context.h"
#include "scene/instance.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "texture/texture.h"

namespace qe {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
// See mesh_draw.cpp: clamping keeps to the edge texels.
constexpr GLint kClampToEdge = 0x812F;

bool CreateShadowTextureGL(ShadowTexture& texture) {
  GLuint name = 0;
  glGenTextures(1, &name);
  // Names start at 1; 0 means there was no context to make one in.
  if (name == 0) return false;
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, kClampToEdge);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, kClampToEdge);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, texture.width, texture.height, 0, GL_ALPHA,
               GL_UNSIGNED_BYTE, nullptr);
  texture.glName = name;
  return true;
}

void DestroyShadowTextureGL(ShadowTexture& texture) {
  if (texture.glName != 0) {
    const GLuint name = texture.glName;
    glDeleteTextures(1, &name);
  }
  texture.glName = 0;
}

void BindCasterTexture(const Mesh& mesh, const Material& m) {
  glBindTexture(GL_TEXTURE_2D, m.texture ? m.texture->glName : 0);
  const GLint wrap = ClampsTexture(mesh, m) ? kClampToEdge : GL_REPEAT;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

// Textured caster faces: texture coordinate and position per corner.
struct CasterSink {
  const RenderContext& context;
  Mesh& mesh;
  void Begin(int32_t material) {
    Material& m = mesh.materials[static_cast<size_t>(material)];
    LoadMaterialTextures(m);
    BindCasterTexture(mesh, m);
    glBegin(GL_TRIANGLES);
  }
  void Face(size_t i, bool) {
    const MeshFace& f = mesh.faces[i];
    for (uint32_t c : f.corner) {
      const MeshVertex& v = mesh.vertices[c];
      float uv[2];
      VertexUV(mesh, v, context.draw.time, uv);
      glTexCoord2fv(uv);
      glVertex3fv(&v.position.x);
    }
  }
  void End() { glEnd(); }
};

// The look along the sun from `eye`.
void LookAlongSun(const Vector3& eye, const Vector3& sun) {
  const Vector3 up = ShadowViewUp(sun);
  gluLookAt(eye.x, eye.y, eye.z, eye.x + sun.x, eye.y + sun.y, eye.z + sun.z, up.x, up.y, up.z);
}

// Draws the mesh as an instance without a shadow would be drawn.
void DrawPlain(RenderContext& context, Instance& instance) {
  Mesh& mesh = *instance.mesh;
  if (mesh.hasBumpMaps)
    DrawMeshImmediate(context, mesh, &instance, false);
  else
    DrawMesh(context, mesh);
}

void RenderOne(RenderContext& context, Instance& candidate,
               const std::vector<ShadowCandidate>& candidates, const Vector3& sun) {
  ShadowTexture& texture = *candidate.Shadow();
  RenderTargetTexture target;
  target.glName = texture.glName;
  target.width = texture.width;
  target.height = texture.height;
  SetRenderTarget(context, target);
  glDepthMask(GL_TRUE);  // the clear of the depth buffer needs it
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);

  glPushMatrix();
  const float inverse = 1.0f / candidate.scale;
  glScalef(kShadowObjectScale, kShadowObjectScale, kShadowObjectScale);
  glScalef(inverse, inverse, inverse);
  LookAlongSun(candidate.position, sun);

  // The candidate itself writes only its depth.
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  DrawInstanceShadowCaster(context, candidate);
  // Whatever of its neighbours lies between it and the sun writes opacity 1.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  for (const ShadowCandidate& c : candidates) {
    Instance& other = *c.instance;
    if (&other == &candidate || !other.castsShadow) continue;
    if (!WithinSunLineReach(candidate, other, sun)) continue;
    DrawInstanceShadowCaster(context, other);
  }

  glDepthMask(GL_TRUE);
  glDisable(GL_DEPTH_TEST);
  glPopMatrix();
  CopyToRenderTarget(context);
  candidate.shadowDirty = false;
}

}  // namespace

ShadowTextureBackend GLShadowTextureBackend() {
  ShadowTextureBackend b;
  b.create = &CreateShadowTextureGL;
  b.destroy = &DestroyShadowTextureGL;
  return b;
}

void SetTerrainShadowInvalidator(RenderContext& context, TerrainShadowInvalidator invalidator) {
  context.hooks.invalidateTerrainShadow = invalidator;
}

void ShadowCasterChanged(RenderContext& context, Instance& instance) {
  if (instance.castsShadow && context.hooks.invalidateTerrainShadow)
    context.hooks.invalidateTerrainShadow(instance.sphereCentre, instance.sphereRadius);
  ObjectShadows(context).CasterChanged(instance);
}

void UpdateShadowCandidates(RenderContext& context, const ShadowFrame& frame) {
  ObjectShadowSystem& s = ObjectShadows(context);
  s.Stats() = ShadowFrameStats();
  s.Times() = ShadowDrawTimes();
  s.SetSunDirection(frame.sunDirection);
  static const std::vector<Instance*> kNone;
  s.BuildCandidates(frame.objects ? *frame.objects : kNone, frame.viewer);
  if (frame.shadowsPossible) RenderShadowTextures(context, frame.objectShadows);
}

void RenderShadowTextures(RenderContext& context, bool objectShadows) {
  ObjectShadowSystem& s = ObjectShadows(context);
  if (!objectShadows) {
    s.ReleaseForOptionOff();
    return;
  }
  const std::vector<Instance*> render = s.PlanTextures();
  s.Stats().rendered = true;
  // Nothing dirty: a still scene renders nothing at all.
  if (render.empty()) return;

  BeginOffscreen(context);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(-1.0, 1.0, -1.0, 1.0, -kShadowBoxTowardsSun, kShadowBoxAwayFromSun);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  // Whatever the last frame left on (its overlay, its last object) must not
  // reach the textures.
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glDisable(GL_CULL_FACE);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

  const Vector3 sun = s.SunDirection();
  for (Instance* inst : render) {
    if (inst->mesh == nullptr || inst->Shadow() == nullptr) continue;
    RenderOne(context, *inst, s.Candidates(), sun);
  }

  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  EndOffscreen(context);
}

void DrawMeshShadowCaster(const RenderContext& context, Mesh& mesh) {
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  CasterSink sink{context, mesh};
  const MeshFace* first = mesh.faces.data();
  WalkFaceBatchesIf(
      mesh,
      [&](const MeshFace& f) { return CasterFaceTextured(mesh, static_cast<size_t>(&f - first)); },
      sink);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);

  bool open = false;
  const size_t n = mesh.faces.size();
  for (size_t i = 0; i < n; ++i) {
    if (!CasterFacePlain(mesh, i)) continue;
    if (!open) {
      glBegin(GL_TRIANGLES);
      open = true;
    }
    for (uint32_t c : mesh.faces[i].corner) glVertex3fv(&mesh.vertices[c].position.x);
  }
  if (open) glEnd();
}

void DrawInstanceShadowCaster(const RenderContext& context, Instance& instance) {
  if (instance.mesh == nullptr) return;
  glPushMatrix();
  ApplyInstanceTransform(context, instance);
  DrawMeshShadowCaster(context, *instance.mesh);
  glPopMatrix();
}

void DrawMeshShadowMask(const Mesh& mesh) {
  bool open = false;
  const size_t n = mesh.faces.size();
  for (size_t i = 0; i < n; ++i) {
    if (!MaskFaceDrawn(mesh, i)) continue;
    if (!open) {
      glBegin(GL_TRIANGLES);
      open = true;
    }
    for (uint32_t c : mesh.faces[i].corner) {
      const float* p = &mesh.vertices[c].position.x;
      glTexCoord3fv(p);
      glVertex3fv(p);
    }
  }
  if (open) glEnd();
}

void DrawShadowedInstance(RenderContext& context, Instance& instance) {
  if (instance.mesh == nullptr) return;
  Mesh& mesh = *instance.mesh;
  const ShadowTexture* texture = instance.Shadow();
  // A decal writes no depth, so the passes that recolour only its own pixels
  // would find none: it is drawn as if it had no shadow. So is an instance
  // whose texture is not (or no longer) its own.
  if (texture == nullptr || texture->owner != &instance || mesh.decal) {
    DrawPlain(context, instance);
    return;
  }
  ShadowDrawTimes& times = ObjectShadows(context).Times();
  ++times.objects;

  // 1. The plain draw (its display list draws what face-by-face drawing
  // would, depth included).
  double t0 = ClockNow();
  DrawPlain(context, instance);
  double t1 = ClockNow();
  times.plain += t1 - t0;

  // 2. The mask: the frame's alpha becomes 1 where the object is shadowed.
  glDepthFunc(GL_EQUAL);
  const bool lighting = context.draw.lighting;
  if (lighting) glDisable(GL_LIGHTING);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glBindTexture(GL_TEXTURE_2D, texture->glName);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glScalef(0.5f, 0.5f, 0.5f);
  glTranslatef(1.0f, 1.0f, 1.0f);
  const Vector3 sun = ObjectShadows(context).SunDirection();
  const Vector3 up = ShadowViewUp(sun);
  gluLookAt(0.0, 0.0, 0.0, sun.x, sun.y, sun.z, up.x, up.y, up.z);
  Vector3 axis;
  float angle = 0.0f;
  ToAxisAngle(instance.rotation, axis, angle);
  glRotatef(static_cast<float>(angle * kDegreesPerRadian), axis.x, axis.y, axis.z);
  glScalef(kShadowObjectScale, kShadowObjectScale, kShadowObjectScale);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
  DrawMeshShadowMask(mesh);
  double t2 = ClockNow();
  times.mask += t2 - t1;

  // 3. The dim light where the mask says so.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_TEXTURE_2D);
  if (lighting) glEnable(GL_LIGHTING);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glDisable(GL_LIGHT1);
  glEnable(GL_LIGHT2);
  DrawMeshImmediate(context, mesh, &instance, true);
  glDisable(GL_LIGHT2);
  glEnable(GL_LIGHT1);
  glDepthFunc(GL_LEQUAL);
  times.dim += ClockNow() - t2;
}

}  // namespace qe
