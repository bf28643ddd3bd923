#include "render/offscreen.h"

#include <GL/gl.h>

namespace qe {

namespace {

RenderTargetTexture gTarget;
GLint gSavedViewport[4] = {0, 0, 0, 0};

}  // namespace

const OffscreenState& Offscreen() {
  static OffscreenState state;
  static bool read = false;
  if (!read) {
    GLint alpha = 0;
    glGetIntegerv(GL_ALPHA_BITS, &alpha);
    state.shadowsPossible = alpha == 8;
    read = true;
  }
  return state;
}

void BeginOffscreen() {
  glGetIntegerv(GL_VIEWPORT, gSavedViewport);
}

void EndOffscreen() {
  glViewport(gSavedViewport[0], gSavedViewport[1], gSavedViewport[2], gSavedViewport[3]);
  gTarget = RenderTargetTexture();
}

void SetRenderTarget(const RenderTargetTexture& texture) {
  gTarget = texture;
  glViewport(0, 0, texture.width, texture.height);
}

void CopyToRenderTarget() {
  if (gTarget.width <= 0 || gTarget.height <= 0) return;
  glBindTexture(GL_TEXTURE_2D, gTarget.glName);
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, gTarget.width, gTarget.height);
}

}  // namespace qe
