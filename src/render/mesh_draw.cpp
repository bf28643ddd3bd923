/*
 * Draws placed instances and their meshes, either through a display list compiled on first use or
 * face by face. DrawInstance pushes the placement, takes a path from PlanInstanceDraw and sets
 * lighting, culling and polygon mode around the draw. DrawMesh records or replays the list, and
 * DrawMeshImmediate issues the actual faces in a textured, an untextured and an optional bump
 * pass. WalkFaceBatches drives TexturedSink, so that a run of faces with one material shares a
 * bind and a glBegin. The decision functions make no GL calls and take what they need as
 * arguments.
 */
#include "render/mesh_draw.h"

#include <GL/gl.h>

#include <cmath>
#include <vector>

#include "base/counters.h"
#include "math/matrix3.h"
#include "platform/platform.h"
#include "render/gl_state.h"
#include "render/render_context.h"
#include "scene/instance.h"
#include "scene/material.h"
#include "texture/load_options.h"
#include "texture/texture.h"

namespace qe {

namespace {

// Tokens of the texture-combine, dot3, multitexture and blend-colour
// extensions, spelled out so that a GL 1.1 header suffices.
constexpr GLenum kCombine = 0x8570;
constexpr GLenum kCombineRGB = 0x8571;
constexpr GLenum kSource0RGB = 0x8580;
constexpr GLenum kSource1RGB = 0x8581;
constexpr GLenum kOperand0RGB = 0x8590;
constexpr GLenum kOperand1RGB = 0x8591;
constexpr GLenum kConstant = 0x8576;
constexpr GLenum kPrevious = 0x8578;
constexpr GLenum kDot3RGB = 0x8740;
constexpr GLenum kTexture0 = 0x84C0;
constexpr GLenum kTexture1 = 0x84C1;
constexpr GLenum kConstantAlpha = 0x8003;
constexpr GLenum kOneMinusConstantAlpha = 0x8004;
// Clamping keeps to the edge texels: plain GL_CLAMP would blend in the
// border colour (black, transparent) along every clamped edge.
constexpr GLint kClampToEdge = 0x812F;

constexpr double kDegreesPerRadian = 57.29577951308232;
const GLfloat kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// Stored in a mesh as its listDeleter, so the mesh can release its list without including GL. Zero
// stands for no list.
void DeleteDisplayList(uint32_t list) {
  if (list != 0) glDeleteLists(list, 1);
}

// Wrap modes belong to the texture object, not to the texture unit, so they are set again on every
// bind and the latest user of a texture decides.
void BindWithWrap(const Texture* texture, bool clamp) {
  glBindTexture(GL_TEXTURE_2D, texture ? texture->glName : 0);
  const GLint wrap = clamp ? kClampToEdge : GL_REPEAT;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

// An upload issued while a list is open would be compiled into that list, so loading is skipped
// then; DrawMesh has already loaded the textured materials.
void EnsureTextures(const RenderContext& context, Material& material) {
  if (!context.meshes.recording) LoadMaterialTextures(material);
}

// Emits texture coordinate, normal and position of each corner into an
// open GL_TRIANGLES batch.
struct TexturedSink {
  const RenderContext& context;
  Mesh& mesh;
  double time;
  bool count;  // the first textured pass counts; the overlay of mode 3 does not
  // The mode 3 overlay is drawn with lighting off and passes false, since normals would change
  // nothing there.
  bool normals;
  // GL does not allow glBindTexture or glTexParameteri between glBegin and glEnd, so the bind
  // comes first and a change of material must close the batch.
  void Begin(int32_t material) {
    Material& m = mesh.materials[static_cast<size_t>(material)];
    EnsureTextures(context, m);
    BindWithWrap(m.texture, ClampsTexture(mesh, m));
    glBegin(GL_TRIANGLES);
  }
  void Face(size_t i, bool kept) {
    if (count) {
      ++gVisibleTris;
      if (kept) ++gNeighbourTriTex;
    }
    const MeshFace& f = mesh.faces[i];
    for (uint32_t c : f.corner) {
      const MeshVertex& v = mesh.vertices[c];
      float uv[2];
      VertexUV(mesh, v, time, uv);
      glTexCoord2fv(uv);
      // Passing the address of x relies on x, y and z lying next to each other in the vector.
      if (normals) glNormal3fv(&v.normal.x);
      // The position goes last because glVertex emits the corner with the coordinates and normal
      // set before it.
      glVertex3fv(&v.position.x);
    }
  }
  void End() { glEnd(); }
};

// Each face is named by its index in mesh.faces; under DrawInstance that name sits on top of the
// instance's, so a hit reads instance, then face. Skipped faces still use up their index. The name
// stack cannot change inside a batch, hence one glBegin for each face.
void DrawPickingFaces(const Mesh& mesh) {
  const size_t n = mesh.faces.size();
  for (size_t i = 0; i < n; ++i) {
    const MeshFace& f = mesh.faces[i];
    ++gVisibleTris;
    if (!FaceUsable(mesh, f)) continue;
    glPushName(static_cast<GLuint>(i));
    glBegin(GL_TRIANGLES);
    for (uint32_t c : f.corner) glVertex3fv(&mesh.vertices[c].position.x);
    glEnd();
    glPopName();
  }
}

void DrawUntexturedFaces(const Mesh& mesh, bool hiddenDrawn) {
  if (mesh.materials.empty()) return;
  const float* colour = mesh.materials[0].colour;
  // Unlit drawing takes its colour from glColor and lit drawing from the material, so both are
  // set.
  glColor4fv(colour);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, colour);
  // The batch opens at the first accepted face, so a mesh without untextured faces issues no empty
  // glBegin.
  bool open = false;
  for (const MeshFace& f : mesh.faces) {
    if (!FaceInPass(mesh, f, FacePass::Untextured, hiddenDrawn)) continue;
    if (!open) {
      glBegin(GL_TRIANGLES);
      open = true;
    }
    ++gVisibleTris;
    for (uint32_t c : f.corner) {
      const MeshVertex& v = mesh.vertices[c];
      glNormal3fv(&v.normal.x);
      glVertex3fv(&v.position.x);
    }
  }
  if (open) glEnd();
}

// Sets up the colour half of the combiner on the active texture unit, with both sources read as
// plain colours. GL_REPLACE uses source0 only.
void SetCombine(GLenum function, GLenum source0, GLenum source1) {
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, kCombine);
  glTexEnvi(GL_TEXTURE_ENV, kCombineRGB, function);
  glTexEnvi(GL_TEXTURE_ENV, kSource0RGB, source0);
  glTexEnvi(GL_TEXTURE_ENV, kOperand0RGB, GL_SRC_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, kSource1RGB, source1);
  glTexEnvi(GL_TEXTURE_ENV, kOperand1RGB, GL_SRC_COLOR);
}

// Redraws bumped faces over the pixels of the earlier passes. Unit 0 takes the dot product of the
// normal map and a constant colour holding the light direction, or shows the map itself in mode 1;
// in mode 3 unit 1 multiplies the result by the material's texture. The caller must have checked
// gBumpCapable, because the extension pointers are called unchecked. On return blending is off and
// the depth test is GL_LEQUAL again.
void DrawBumpPass(RenderContext& context, Mesh& mesh, const Instance* instance) {
  const DrawState& state = context.draw;
  const int bumpMode = context.bumpMode;
  const bool lighting = state.lighting;
  // With lighting off, the mode 3 overlay is modulated by plain white instead of by light 1.
  if (lighting) glDisable(GL_LIGHTING);
  glDepthFunc(GL_EQUAL);  // only recolour pixels already drawn
  glDisable(GL_BLEND);

  gGlActiveTextureARB(kTexture0);
  glEnable(GL_TEXTURE_2D);
  SetCombine(bumpMode == 1 ? GL_REPLACE : kDot3RGB, GL_TEXTURE, kConstant);
  if (bumpMode == 3) {
    gGlActiveTextureARB(kTexture1);
    glEnable(GL_TEXTURE_2D);
    SetCombine(GL_MODULATE, GL_TEXTURE, kPrevious);
  }

  // The sun is directional, so one light vector serves all faces of the mesh.
  const Vector3 L =
      SunInMeshSpace(instance ? instance->rotation : Quaternion(), state.sunDirection);
  for (const MeshFace& f : mesh.faces) {
    if (!FaceInPass(mesh, f, FacePass::BumpLit, false)) continue;
    Material& m = mesh.materials[static_cast<size_t>(f.material)];
    const MeshVertex& a = mesh.vertices[f.corner[0]];
    const MeshVertex& b = mesh.vertices[f.corner[1]];
    const MeshVertex& c = mesh.vertices[f.corner[2]];
    float colour[4];
    BumpLightColour(L, a, b, c, colour);
    EnsureTextures(context, m);
    gGlActiveTextureARB(kTexture0);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour);
    const bool clamp = ClampsTexture(mesh, m);
    BindWithWrap(m.bumpTexture, clamp);
    gGlActiveTextureARB(kTexture1);
    BindWithWrap(m.texture, clamp);
    gGlActiveTextureARB(kTexture0);
    // The constant colour differs from face to face and cannot change inside a batch, so each face
    // gets its own.
    glBegin(GL_TRIANGLES);
    for (const MeshVertex* v : {&a, &b, &c}) {
      float uv[2];
      VertexUV(mesh, *v, state.time, uv);
      // Both units get the same coordinates, which keeps the normal map aligned with the texture.
      gGlMultiTexCoord2fvARB(kTexture0, uv);
      gGlMultiTexCoord2fvARB(kTexture1, uv);
      glVertex3fv(&v->position.x);
    }
    glEnd();
  }

  // Other drawing here uses single-texture calls, which act on the active unit. Unit 1 is
  // therefore switched off, and unit 0 is left active and back in GL_MODULATE.
  gGlActiveTextureARB(kTexture1);
  glDisable(GL_TEXTURE_2D);
  gGlActiveTextureARB(kTexture0);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

  if (bumpMode == 3) {
    // Three quarters of the bump-lit picture stay, one quarter plain texture.
    glColor4fv(kWhite);
    // The new colour is weighted by 1 - 0.75 and the stored one by 0.75: a lit value of 0.4 under
    // a texture value of 0.8 becomes 0.3 + 0.2 = 0.5.
    glEnable(GL_BLEND);
    glBlendFunc(kOneMinusConstantAlpha, kConstantAlpha);
    gGlBlendColorEXT(1.0f, 1.0f, 1.0f, 0.75f);
    TexturedSink sink{context, mesh, state.time, false, false};
    WalkFaceBatches(mesh, FacePass::BumpPlain, false, sink);
  }

  if (lighting) glEnable(GL_LIGHTING);
  glDisable(GL_BLEND);
  glDepthFunc(GL_LEQUAL);
}

}  // namespace

// --- Decisions -----------------------------------------------------------------

bool FaceInPass(const Mesh& mesh, const MeshFace& face, FacePass pass, bool hiddenDrawn) {
  // This check comes first because the material index is used without a range check below.
  if (!FaceUsable(mesh, face)) return false;
  const Material& m = mesh.materials[static_cast<size_t>(face.material)];
  switch (pass) {
    case FacePass::Textured:
      return m.textured && (hiddenDrawn || !m.hidden);
    case FacePass::Untextured:
      return !m.textured && (hiddenDrawn || !m.hidden);
    case FacePass::BumpLit:
      // hiddenDrawn plays no part here: a mesh drawn in full because its only material is hidden
      // still gets no bump lighting.
      return m.bumped && !m.hidden;
    case FacePass::BumpPlain:
      return m.textured && m.bumped && !m.hidden;
  }
  return false;
}

Vector3 SunInMeshSpace(const Quaternion& rotation, const Vector3& sunDirection) {
  // The transpose of a rotation matrix is its inverse, so it takes a world direction back into
  // mesh space. With no rotation, a sun of (-0.7, 0.5, -0.5) gives (0.7, -0.5, 0.5).
  const Matrix3 r = ToMatrix(rotation);
  return Transposed(r) * (-sunDirection);
}

// Writes the part of L in the face's plane as alpha * e1 + beta * e2, then applies the same
// weights to the texture coordinate differences along those edges. That gives the light's course
// in texture space (ds, dt), while ln is its share along the face normal.
void BumpLightColour(const Vector3& L, const MeshVertex& a, const MeshVertex& b,
                     const MeshVertex& c, float out[4]) {
  const Vector3 e1 = b.position - a.position;
  const Vector3 e2 = c.position - a.position;
  const Vector3 cross = Cross(e1, e2);
  // The cross product's length is twice the triangle's area; it serves only as the zero test and
  // to normalise n.
  const float area = Length(cross);
  const float e1e1 = Dot(e1, e1);
  const float e1e2 = Dot(e1, e2);
  float ds = 0.0f, dt = 0.0f, ln = 0.0f;
  if (area > 0.0f && e1e1 > 0.0f) {
    const Vector3 n = cross / area;
    // Removing the e1 part from e2 leaves a vector at right angles to e1, so beta can be solved
    // alone and alpha follows from it.
    const Vector3 e2perp = e2 - (e1e2 / e1e1) * e1;
    const float perp2 = Dot(e2perp, e2perp);
    // Rounding can bring this to zero for a very thin triangle that passed the area test; the
    // neutral colour then stays.
    if (perp2 > 0.0f) {
      const float beta = Dot(L, e2perp) / perp2;
      const float alpha = (Dot(L, e1) - beta * e1e2) / e1e1;
      ds = alpha * (b.uv[0] - a.uv[0]) + beta * (c.uv[0] - a.uv[0]);
      dt = alpha * (b.uv[1] - a.uv[1]) + beta * (c.uv[1] - a.uv[1]);
      ln = Dot(L, n);
    }
  }
  // Maps -1 ... 1 to 0 ... 1, with s and t negated. For edges (1,0,0) and (0,1,0) whose
  // coordinates run along s and t, L = (0.6, 0, 0.8) gives ds 0.6, dt 0, ln 0.8 and the colour
  // (0.2, 0.5, 0.9).
  out[0] = (1.0f - ds) * 0.5f;
  out[1] = (1.0f - dt) * 0.5f;
  out[2] = (1.0f + ln) * 0.5f;
  out[3] = 1.0f;
}

// Either refusal leaves the mode as it was. Hardware support is tested first, so a card without it
// never leads to the advice to load bump maps.
BumpCycle CycleBumpMode(RenderContext& context) {
  if (!gBumpCapable) {
    Plat().MessageBox(kBumpNotCapableText, kNoteTitle, mb::Ok, true);
    return BumpCycle::NotCapable;
  }
  if (!gLoadOptions.loadBumpmaps) {
    Plat().MessageBox(kBumpNotLoadedText, kNoteTitle, mb::Ok, true);
    return BumpCycle::NotLoaded;
  }
  context.bumpMode = NextBumpMode(context.bumpMode);
  return BumpCycle::Advanced;
}

// The angle is measured from +y and ignores height: a viewer due +y of the instance gives 0
// degrees, one due +x gives -90.
float AlwaysFaceDegrees(const Vector3& viewer, const Vector3& position) {
  const double angle = std::atan2(-(static_cast<double>(viewer.x) - position.x),
                                  static_cast<double>(viewer.y) - position.y);
  return static_cast<float>(angle * kDegreesPerRadian);
}

InstancePlan PlanInstanceDraw(const Instance& instance, const DrawState& state,
                              bool lightingEnabled) {
  InstancePlan plan;
  plan.wire =
      state.nonVisibleWireframe && instance.loadedHidden && instance.drawClass != kDrawTerrain;
  // Picking skips the lighting and shadow decisions; wire is already set, because it still
  // controls culling in the pick.
  if (state.picking) {
    plan.path = InstancePath::Picking;
    return plan;
  }
  // Dark requires lighting to be on now, because DrawInstance turns it back on after every dark
  // draw.
  plan.dark = instance.unlit && lightingEnabled;
  if (plan.wire) plan.dark = lightingEnabled;
  if (instance.Shadow() == nullptr || plan.dark) {
    // Bump light depends on the instance's rotation, while a display list belongs to the mesh and
    // cannot hold it, so bump-mapped meshes are drawn face by face.
    plan.path =
        instance.mesh && instance.mesh->hasBumpMaps ? InstancePath::Immediate : InstancePath::List;
  } else {
    plan.path = InstancePath::Shadowed;
  }
  return plan;
}

// --- GL drawing ------------------------------------------------------------------

void DrawMeshImmediate(RenderContext& context, Mesh& mesh, const Instance* instance,
                       bool shadowBlend) {
  const bool picking = context.draw.picking;
  if (mesh.decal) {
    if (!picking) glDepthMask(GL_FALSE);
    // The negative offset pulls a decal's depth towards the viewer, so it wins against the surface
    // it lies on.
    glPolygonOffset(-2.0f, -3.0f);
    glEnable(GL_POLYGON_OFFSET_FILL);
  }

  if (picking) {
    DrawPickingFaces(mesh);
  } else {
    glEnable(GL_TEXTURE_2D);
    // Each case sets both the blend and the alpha test switch, so nothing depends on what was
    // drawn before.
    switch (ChooseTransparency(mesh, shadowBlend)) {
      case Transparency::ShadowBlend:
        glDisable(GL_ALPHA_TEST);
        glEnable(GL_BLEND);
        // The weight is the alpha already in the framebuffer: where it is 1 this pass replaces the
        // colour, where it is 0 the earlier colour stays.
        glBlendFunc(GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA);
        break;
      case Transparency::Blend:
        glDisable(GL_ALPHA_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        break;
      case Transparency::AlphaTest:
        glDisable(GL_BLEND);
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GREATER, 0.5f);
        break;
    }
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, kWhite);
    glColor4fv(kWhite);

    const bool hiddenDrawn = DrawsHiddenFaces(mesh);
    TexturedSink sink{context, mesh, context.draw.time, true, true};
    WalkFaceBatches(mesh, FacePass::Textured, hiddenDrawn, sink);
    // Texturing must be off before the untextured faces, or the last bound texture would colour
    // them.
    glDisable(GL_TEXTURE_2D);

    DrawUntexturedFaces(mesh, hiddenDrawn);

    if (mesh.hasBumpMaps && context.bumpMode > 0 && gBumpCapable)
      DrawBumpPass(context, mesh, instance);
  }

  if (mesh.decal) {
    glDisable(GL_POLYGON_OFFSET_FILL);
    if (!picking) glDepthMask(GL_TRUE);
  }
  // While recording, these resets become part of the list, so replaying it ends in the same state
  // as drawing directly.
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
}

void DrawMesh(RenderContext& context, Mesh& mesh) {
  // Scrolling texture coordinates change every frame: never a list.
  if (mesh.scrolling || context.draw.picking) {
    DrawMeshImmediate(context, mesh, nullptr, false);
    return;
  }
  // The counters in the draw code run only while recording, so a replay adds the mesh's totals
  // here.
  if (mesh.listBuilt) {
    gVisibleVerts += static_cast<int64_t>(mesh.vertices.size());
    gVisibleTris += static_cast<int64_t>(mesh.faces.size());
    ++gVisibleDisplayLists;
    glCallList(mesh.displayList);
    return;
  }

  ++gVisibleDisplayLists;
  // Every texture the list binds must exist before recording starts.
  for (Material& m : mesh.materials) {
    if (m.textured) {
      LoadMaterialTextures(m);
      BindWithWrap(m.texture, ClampsTexture(mesh, m));
    }
    if (m.bumped) BindWithWrap(m.bumpTexture, ClampsTexture(mesh, m));
  }
  const GLuint list = glGenLists(1);
  if (list == 0) {
    // No list name to be had (no context, or out of names): draw directly.
    DrawMeshImmediate(context, mesh, nullptr, false);
    return;
  }
  context.meshes.recording = true;
  // GL_COMPILE records without drawing; the glCallList at the end puts the mesh on screen this
  // first time.
  glNewList(list, GL_COMPILE);
  DrawMeshImmediate(context, mesh, nullptr, false);
  glEndList();
  context.meshes.recording = false;
  mesh.displayList = list;
  mesh.listDeleter = &DeleteDisplayList;
  // From here on the recorded geometry and materials are replayed, so later changes to the mesh do
  // not show while this flag stays set.
  mesh.listBuilt = true;
  ++context.meshes.listsBuilt;
  glCallList(list);
}

void ApplyInstanceTransform(const RenderContext& context, const Instance& instance) {
  const Vector3& p = instance.position;
  // GL applies these calls to a vertex in reverse order: scale, turn, then move. Scaling and
  // turning thus happen about the mesh's own origin.
  glTranslatef(p.x, p.y, p.z);
  if (instance.alwaysFace) {
    glRotatef(AlwaysFaceDegrees(context.draw.viewer, p), 0.0f, 0.0f, 1.0f);
  } else {
    Vector3 axis;
    float angle = 0.0f;
    ToAxisAngle(instance.rotation, axis, angle);
    glRotatef(static_cast<float>(angle * kDegreesPerRadian), axis.x, axis.y, axis.z);
  }
  glScalef(instance.scale, instance.scale, instance.scale);
}

void DrawInstance(RenderContext& context, Instance& instance) {
  if (!instance.mesh) return;
  Mesh& mesh = *instance.mesh;
  glPushMatrix();
  ApplyInstanceTransform(context, instance);
  const InstancePlan plan = PlanInstanceDraw(instance, context.draw, glIsEnabled(GL_LIGHTING));
  // Culling is put back as it was, which is "on" wherever the scene pass
  // draws objects.
  const bool culling = glIsEnabled(GL_CULL_FACE);

  if (plan.path == InstancePath::Picking) {
    glPushName(NextPickName(context, instance));
    // With culling off, a wireframe instance can also be picked through its back faces. The
    // polygon mode stays as it is, so the whole triangle counts as a hit.
    if (plan.wire) glDisable(GL_CULL_FACE);
    DrawMeshImmediate(context, mesh, nullptr, false);
    if (plan.wire && culling) glEnable(GL_CULL_FACE);
    glPopName();
  } else {
    if (plan.wire) {
      glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
      glDisable(GL_CULL_FACE);
    }
    if (plan.dark) glDisable(GL_LIGHTING);
    switch (plan.path) {
      case InstancePath::Shadowed:
        if (context.hooks.drawShadowed) {
          context.hooks.drawShadowed(context, instance);
          break;
        }
        // No shadow drawer: as if the instance had no shadow.
        if (mesh.hasBumpMaps)
          DrawMeshImmediate(context, mesh, &instance, false);
        else
          DrawMesh(context, mesh);
        break;
      case InstancePath::Immediate:
        DrawMeshImmediate(context, mesh, &instance, false);
        break;
      case InstancePath::List:
      // Picking was handled in the branch above; the label only completes the switch.
      case InstancePath::Picking:
        DrawMesh(context, mesh);
        break;
    }
    if (plan.dark) glEnable(GL_LIGHTING);
    if (plan.wire) {
      if (culling) glEnable(GL_CULL_FACE);
      glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }
  }
  glPopMatrix();
}

void SetShadowedInstanceDrawer(RenderContext& context, ShadowedInstanceDrawer drawer) {
  context.hooks.drawShadowed = drawer;
}

void BeginPickNames(RenderContext& context) {
  context.meshes.pickNames.clear();
}

unsigned NextPickName(RenderContext& context, Instance& instance) {
  std::vector<Instance*>& names = context.meshes.pickNames;
  // Only the address is kept, so an instance must stay in place until its name has been looked up.
  // The size after the push is the name, so the first instance gets 1.
  names.push_back(&instance);
  return static_cast<unsigned>(names.size());
}

Instance* InstanceFromPickName(const RenderContext& context, unsigned name) {
  const std::vector<Instance*>& names = context.meshes.pickNames;
  // Zero is never handed out. After three instances, 3 gives names[2], while 0 and 4 give null.
  if (name == 0 || name > names.size()) return nullptr;
  return names[name - 1];
}

size_t DisplayListsBuilt(const RenderContext& context) {
  return context.meshes.listsBuilt;
}

}  // namespace qe
