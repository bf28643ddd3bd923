// The GL calls of texture objects, kept here so that everything else about
// textures runs without a GL context and links without GL.
#include <GL/gl.h>
#include <GL/glu.h>

#include "base/log.h"
#include "platform/platform.h"
#include "texture/texture.h"

namespace qe {

namespace {

class GlBackend : public TextureBackend {
 public:
  unsigned CreateTexture(int width, int height, const uint8_t* rgba) override {
    // Without a context GL calls go nowhere and the mipmap builder would
    // work on undefined limits.
    if (!Plat().HasGLContext()) return 0;
    GLuint name = 0;
    glGenTextures(1, &name);
    if (name == 0) return 0;
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    // The builder rescales sides that are not powers of two.
    const GLint result =
        gluBuild2DMipmaps(GL_TEXTURE_2D, 4, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    if (result != 0) {
      TraceMessage("\ngluBuild2DMipmaps failed (%d) for a %dx%d texture", result, width, height);
      glDeleteTextures(1, &name);
      return 0;
    }
    return name;
  }

  void DeleteTexture(unsigned name) override {
    if (name == 0 || !Plat().HasGLContext()) return;
    const GLuint glName = name;
    glDeleteTextures(1, &glName);
  }
};

}  // namespace

TextureBackend& GlTextureBackend() {
  static GlBackend backend;
  return backend;
}

// The texture library knows no GL: every program that links the renderer
// makes the GL backend its default before main. The build links this file
// into each of them (qe_render asks the linker for the symbol below), since
// nothing else refers to it.
extern "C" {
extern const bool qeGlTextureBackendIsDefault;
const bool qeGlTextureBackendIsDefault = (SetDefaultTextureBackend(&GlTextureBackend()), true);
}

}  // namespace qe
