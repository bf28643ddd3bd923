/*
 * Holds the GL setup that drawing relies on: fixed state and light colours, extension lookup, and
 * small wrappers for matrix, clear and depth calls. InitGL comes first and needs a current
 * context; its extension queries fill a cached list, and the answers decide the texture
 * compression flag and, through DetectBumpSupport, the entry points of the dot3 pass. The cache is
 * not tied to a context, so ReleaseExtensionCache has to run before another context is queried.
 */
#include "render/gl_state.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "base/log.h"
#include "platform/platform.h"
#include "texture/load_options.h"

namespace qe {

// DetectBumpSupport sets this only when all three pointers below are non-null, so code that has
// tested it may call them unchecked.
bool gBumpCapable = false;
GLActiveTextureFn gGlActiveTextureARB = nullptr;
GLMultiTexCoord2fvFn gGlMultiTexCoord2fvARB = nullptr;
GLBlendColorFn gGlBlendColorEXT = nullptr;

namespace {

// The blank-joined extension list, built on first use.
bool gExtensionsCached = false;
std::string gExtensions;

void LightColours(GLenum light, const GLfloat ambient[4], const GLfloat diffuse[4]) {
  glLightfv(light, GL_AMBIENT, ambient);
  glLightfv(light, GL_DIFFUSE, diffuse);
}

}  // namespace

bool ExtensionListHas(const std::string& list, const std::string& name) {
  if (name.empty()) return false;
  // The blanks on both sides make only whole words match: GL_EXT_blend is not found in a list that
  // holds just GL_EXT_blend_color, and the first and last words need no special case.
  const std::string padded = " " + list + " ";
  return padded.find(" " + name + " ") != std::string::npos;
}

bool IsExtensionSupported(const std::string& name) {
  if (!gExtensionsCached) {
    // glGetString gives nothing without a current context; the list is then
    // just the window system's part.
    const GLubyte* gl = glGetString(GL_EXTENSIONS);
    gExtensions = gl ? reinterpret_cast<const char*>(gl) : "";
    const std::string ws = Plat().WindowSystemExtensions();
    if (!ws.empty()) {
      gExtensions += " ";
      gExtensions += ws;
    }
    // The list is kept even when GL returned null, so the first query belongs after the context is
    // current.
    gExtensionsCached = true;
  }
  return ExtensionListHas(gExtensions, name);
}

void ReleaseExtensionCache() {
  gExtensions.clear();
  gExtensions.shrink_to_fit();
  gExtensionsCached = false;
}

void DetectBumpSupport() {
  // Resetting first means that an early return leaves no pointers from an earlier context behind.
  gBumpCapable = false;
  gGlActiveTextureARB = nullptr;
  gGlMultiTexCoord2fvARB = nullptr;
  gGlBlendColorEXT = nullptr;
  if (!IsExtensionSupported("GL_ARB_multitexture") ||
      !IsExtensionSupported("GL_EXT_texture_env_combine") ||
      !IsExtensionSupported("GL_EXT_texture_env_dot3") ||
      !IsExtensionSupported("GL_EXT_blend_color")) {
    return;
  }
  Platform& p = Plat();
  gGlActiveTextureARB = reinterpret_cast<GLActiveTextureFn>(p.GetProcAddress("glActiveTextureARB"));
  gGlMultiTexCoord2fvARB =
      reinterpret_cast<GLMultiTexCoord2fvFn>(p.GetProcAddress("glMultiTexCoord2fvARB"));
  gGlBlendColorEXT = reinterpret_cast<GLBlendColorFn>(p.GetProcAddress("glBlendColorEXT"));
  gBumpCapable = gGlActiveTextureARB && gGlMultiTexCoord2fvARB && gGlBlendColorEXT;
}

bool InitGL() {
  // The banner's rule is one short of the name, as it always was.
  LogMessage("\n\n    InitGL\n    =====\n");
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);

  // GL starts with a global ambient of 0.2 grey; zero leaves the ambient part to the lights alone.
  const GLfloat globalAmbient[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, globalAmbient);

  // Light 1 lights the scene; light 2 replaces it for the darker second pass
  // of shadowed objects.
  const GLfloat ambient[4] = {0.3f, 0.3f, 0.3f, 1.0f};
  const GLfloat diffuse1[4] = {0.8f, 0.8f, 0.8f, 1.0f};
  const GLfloat diffuse2[4] = {0.15f, 0.15f, 0.15f, 1.0f};
  LightColours(GL_LIGHT1, ambient, diffuse1);
  LightColours(GL_LIGHT2, ambient, diffuse2);

  // Instance scaling goes through glScalef, which scales normals too; normalising keeps lit
  // brightness independent of the scale.
  glEnable(GL_NORMALIZE);

  gTextureCompressionSupported = IsExtensionSupported("GL_ARB_texture_compression") ||
                                 IsExtensionSupported("GL_EXT_texture_compression");
  LogMessage("\nGL_TextureCompression: %s", gTextureCompressionSupported ? "true" : "false");
  gLoadOptions.useCompressedTextures = false;

  DetectBumpSupport();
  return true;
}

void PositionSunLights(float sunX, float sunY, float sunZ) {
  // The zero w makes the lights directional. GL transforms the position by the modelview current
  // at this call, so the camera must already be in that matrix.
  const GLfloat pos[4] = {-sunX, -sunY, -sunZ, 0.0f};
  glLightfv(GL_LIGHT1, GL_POSITION, pos);
  glLightfv(GL_LIGHT2, GL_POSITION, pos);
}

void BeginScenePass(bool lighting) {
  if (lighting) {
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT1);
  }
  glEnable(GL_DEPTH_TEST);
  // Equal depth has to pass so that later passes can draw over the same geometry.
  glDepthFunc(GL_LEQUAL);
}

void EndScenePass() {
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
}

void SetGLViewport(int width, int height) {
  glViewport(0, 0, width, height);
}

void LoadPerspective(float fovY, float aspect, float zNear, float zFar) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(fovY, aspect, zNear, zFar);
  glMatrixMode(GL_MODELVIEW);
}

void MultPerspective(float fovY, float aspect, float zNear, float zFar) {
  glMatrixMode(GL_PROJECTION);
  gluPerspective(fovY, aspect, zNear, zFar);
  glMatrixMode(GL_MODELVIEW);
}

void LoadIdentityModelview() {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void ClearColourDepth(float r, float g, float b, float a) {
  // glClear obeys the depth mask, so depth writes have to be on here.
  glClearColor(r, g, b, a);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void FlushGL() {
  glFlush();
}

}  // namespace qe
