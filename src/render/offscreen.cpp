#include "render/offscreen.h"

#include <GL/gl.h>

#include <string>

#include "base/log.h"
#include "platform/platform.h"
#include "render/gl_state.h"

namespace qe {

namespace {

// Framebuffer-object enums: the same values for the ARB (core) and the EXT
// names.
constexpr GLenum kFramebuffer = 0x8D40;
constexpr GLenum kRenderbuffer = 0x8D41;
constexpr GLenum kColourAttachment0 = 0x8CE0;
constexpr GLenum kDepthAttachment = 0x8D00;
constexpr GLenum kFramebufferComplete = 0x8CD5;
constexpr GLenum kRgba8 = 0x8058;
constexpr GLenum kDepthComponent24 = 0x81A6;
constexpr GLenum kMaxRenderbufferSize = 0x84E8;
constexpr GLenum kRenderbufferWidth = 0x8D42;
constexpr GLenum kRenderbufferHeight = 0x8D43;

using GenFn = void (*)(GLsizei n, GLuint* names);
using DeleteFn = void (*)(GLsizei n, const GLuint* names);
using BindFn = void (*)(GLenum target, GLuint name);
using StorageFn = void (*)(GLenum target, GLenum format, GLsizei width, GLsizei height);
using AttachFn = void (*)(GLenum target, GLenum attachment, GLenum rbTarget, GLuint name);
using StatusFn = GLenum (*)(GLenum target);
using RbParameterFn = void (*)(GLenum target, GLenum pname, GLint* value);

struct FramebufferApi {
  GenFn genFramebuffers = nullptr;
  DeleteFn deleteFramebuffers = nullptr;
  BindFn bindFramebuffer = nullptr;
  GenFn genRenderbuffers = nullptr;
  DeleteFn deleteRenderbuffers = nullptr;
  BindFn bindRenderbuffer = nullptr;
  StorageFn renderbufferStorage = nullptr;
  AttachFn framebufferRenderbuffer = nullptr;
  StatusFn checkFramebufferStatus = nullptr;
  RbParameterFn getRenderbufferParameteriv = nullptr;

  bool Complete() const {
    return genFramebuffers && deleteFramebuffers && bindFramebuffer && genRenderbuffers &&
           deleteRenderbuffers && bindRenderbuffer && renderbufferStorage &&
           framebufferRenderbuffer && checkFramebufferStatus && getRenderbufferParameteriv;
  }
};

FramebufferApi gApi;
OffscreenState gState;
bool gForceBackBuffer = false;
bool gInPass = false;
GLint gSavedViewport[4] = {0, 0, 0, 0};
RenderTargetTexture gTarget;
bool gHasTarget = false;

template <typename Fn>
Fn Proc(const std::string& name, const char* suffix) {
  return reinterpret_cast<Fn>(Plat().GetProcAddress((name + suffix).c_str()));
}

FramebufferApi Lookup(const char* suffix) {
  FramebufferApi api;
  api.genFramebuffers = Proc<GenFn>("glGenFramebuffers", suffix);
  api.deleteFramebuffers = Proc<DeleteFn>("glDeleteFramebuffers", suffix);
  api.bindFramebuffer = Proc<BindFn>("glBindFramebuffer", suffix);
  api.genRenderbuffers = Proc<GenFn>("glGenRenderbuffers", suffix);
  api.deleteRenderbuffers = Proc<DeleteFn>("glDeleteRenderbuffers", suffix);
  api.bindRenderbuffer = Proc<BindFn>("glBindRenderbuffer", suffix);
  api.renderbufferStorage = Proc<StorageFn>("glRenderbufferStorage", suffix);
  api.framebufferRenderbuffer = Proc<AttachFn>("glFramebufferRenderbuffer", suffix);
  api.checkFramebufferStatus = Proc<StatusFn>("glCheckFramebufferStatus", suffix);
  api.getRenderbufferParameteriv = Proc<RbParameterFn>("glGetRenderbufferParameteriv", suffix);
  return api;
}

// The names of the framebuffer-object extensions, either of which serves.
constexpr const char* kArbFramebuffer = "GL_ARB_framebuffer_object";
constexpr const char* kExtFramebuffer = "GL_EXT_framebuffer_object";

void BindWindowFramebuffer() {
  if (gApi.bindFramebuffer) gApi.bindFramebuffer(kFramebuffer, 0);
}

}  // namespace

// --- PBuffer --------------------------------------------------------------------

PBuffer::PBuffer(int width, int height, int mode) : width_(width), height_(height), mode_(mode) {}

bool PBuffer::Create(bool shareLists) {
  // Framebuffer objects belong to the window's context: sharing is implied.
  (void)shareLists;
  if (created_) Destroy();
  if (!gApi.Complete()) {
    LogMessage("framebuffer object creation error:  entry points missing.\n");
    return false;
  }
  GLint maxSide = 0;
  glGetIntegerv(kMaxRenderbufferSize, &maxSide);
  if (width_ <= 0 || height_ <= 0 || width_ > maxSide || height_ > maxSide) {
    LogMessage("framebuffer object creation error:  size %d x %d not supported.\n", width_,
               height_);
    return false;
  }
  // Earlier errors are not this creation's.
  for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
  }

  gApi.genFramebuffers(1, &framebuffer_);
  gApi.genRenderbuffers(1, &colour_);
  gApi.bindRenderbuffer(kRenderbuffer, colour_);
  gApi.renderbufferStorage(kRenderbuffer, kRgba8, width_, height_);
  if (mode_ & kOffscreenModeDepth) {
    gApi.genRenderbuffers(1, &depth_);
    gApi.bindRenderbuffer(kRenderbuffer, depth_);
    gApi.renderbufferStorage(kRenderbuffer, kDepthComponent24, width_, height_);
  }
  gApi.bindFramebuffer(kFramebuffer, framebuffer_);
  gApi.framebufferRenderbuffer(kFramebuffer, kColourAttachment0, kRenderbuffer, colour_);
  if (depth_) gApi.framebufferRenderbuffer(kFramebuffer, kDepthAttachment, kRenderbuffer, depth_);
  const GLenum status = gApi.checkFramebufferStatus(kFramebuffer);
  const GLenum error = glGetError();
  created_ = true;
  if (status != kFramebufferComplete || error != GL_NO_ERROR) {
    LogMessage("framebuffer object creation error:  status 0x%x, GL error 0x%x\n",
               static_cast<unsigned>(status), static_cast<unsigned>(error));
    Destroy();
    return false;
  }

  GLint w = width_, h = height_;
  gApi.bindRenderbuffer(kRenderbuffer, colour_);
  gApi.getRenderbufferParameteriv(kRenderbuffer, kRenderbufferWidth, &w);
  gApi.getRenderbufferParameteriv(kRenderbuffer, kRenderbufferHeight, &h);
  gApi.bindRenderbuffer(kRenderbuffer, 0);
  BindWindowFramebuffer();
  width_ = w;
  height_ = h;
  LogMessage("\n Created a %d x %d framebuffer object", width_, height_);
  return true;
}

bool PBuffer::MakeCurrent() {
  if (!created_ || !gApi.bindFramebuffer) return false;
  gApi.bindFramebuffer(kFramebuffer, framebuffer_);
  return true;
}

void PBuffer::Destroy() {
  if (!created_) return;
  BindWindowFramebuffer();
  if (gApi.deleteFramebuffers && framebuffer_) gApi.deleteFramebuffers(1, &framebuffer_);
  if (gApi.deleteRenderbuffers) {
    if (colour_) gApi.deleteRenderbuffers(1, &colour_);
    if (depth_) gApi.deleteRenderbuffers(1, &depth_);
  }
  framebuffer_ = colour_ = depth_ = 0;
  created_ = false;
}

PBuffer& OffscreenPBuffer() {
  static PBuffer buffer(kOffscreenWidth, kOffscreenHeight, kOffscreenModeDepth);
  return buffer;
}

const OffscreenState& Offscreen() {
  return gState;
}

bool LoadFramebufferEntryPoints() {
  gApi = FramebufferApi();
  if (IsExtensionSupported(kArbFramebuffer)) gApi = Lookup("");
  if (!gApi.Complete() && IsExtensionSupported(kExtFramebuffer)) gApi = Lookup("EXT");
  if (!gApi.Complete()) gApi = FramebufferApi();
  return gApi.Complete();
}

// --- InitPBuffer ----------------------------------------------------------------

void InitPBuffer() {
  LogMessage("\n\n    InitPBuffer:\n    ===========\n");
  gState = OffscreenState();
  // Without a context (the headless runs) nothing is drawn off-screen and
  // there is no buffer to ask about.
  if (!Plat().HasGLContext()) {
    LogMessage("\nNo GL context: no off-screen buffer");
    return;
  }

  const bool haveExtension = !gForceBackBuffer && (IsExtensionSupported(kArbFramebuffer) ||
                                                   IsExtensionSupported(kExtFramebuffer));
  const bool haveEntries = haveExtension && LoadFramebufferEntryPoints();
  if (haveEntries) {
    if (OffscreenPBuffer().Create(true)) {
      gState.pbufferAvailable = true;
    } else {
      // A driver that offers the extension but cannot make the buffer: the
      // back buffer still works, and ending the program would lose edits.
      LogMessage("\nUsing back buffer instead of framebuffer object:");
    }
  } else {
    OffscreenPBuffer().Destroy();
    const GLubyte* ext = glGetString(GL_EXTENSIONS);
    LogMessage("\nFailed Init GL Extensions");
    LogMessage("\nExtensions: \n  %s", ext ? reinterpret_cast<const char*>(ext) : "");
    LogMessage(
        "\nNecessary extensions were not supported:\n  %s",
        haveExtension ? "(entry points)" : "GL_ARB_framebuffer_object GL_EXT_framebuffer_object");
    LogMessage("\nUsing back buffer instead of framebuffer object:");
  }

  // The window's buffer (the framebuffer object is not bound here).
  BindWindowFramebuffer();
  GLint r = 0, g = 0, b = 0, a = 0, d = 0;
  glGetIntegerv(GL_RED_BITS, &r);
  glGetIntegerv(GL_GREEN_BITS, &g);
  glGetIntegerv(GL_BLUE_BITS, &b);
  glGetIntegerv(GL_ALPHA_BITS, &a);
  glGetIntegerv(GL_DEPTH_BITS, &d);
  LogMessage("\n  Color bits: %d (%d:%d:%d)", r + g + b, r, g, b);
  LogMessage("\n  Alpha bits: %d", a);
  LogMessage("\n  Depth bits: %d", d);
  if (a == 8) {
    gState.shadowsPossible = true;
  } else {
    Plat().MessageBox(
        "NOTE: The screen must be in a True Color (32bit) display mode for shadows to work.",
        "NOTE", mb::Ok, true);
  }
}

// --- Passes ---------------------------------------------------------------------

void BeginOffscreen() {
  if (gState.pbufferAvailable && !OffscreenPBuffer().MakeCurrent()) {
    LogMessage("\nframebuffer object lost: using back buffer instead");
    gState.pbufferAvailable = false;
  }
  glGetIntegerv(GL_VIEWPORT, gSavedViewport);
  gInPass = true;
}

void EndOffscreen() {
  glViewport(gSavedViewport[0], gSavedViewport[1], gSavedViewport[2], gSavedViewport[3]);
  if (gState.pbufferAvailable) BindWindowFramebuffer();
  gInPass = false;
  gHasTarget = false;
}

bool InOffscreenPass() {
  return gInPass;
}

void SetRenderTarget(const RenderTargetTexture& texture) {
  gTarget = texture;
  gHasTarget = true;
  glViewport(0, 0, texture.width, texture.height);
}

void CopyToRenderTarget() {
  if (!gHasTarget) return;
  glBindTexture(GL_TEXTURE_2D, gTarget.glName);
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, gTarget.width, gTarget.height);
}

int CurrentAlphaBits() {
  GLint a = 0;
  glGetIntegerv(GL_ALPHA_BITS, &a);
  return a;
}

void ForceOffscreenBackBuffer(bool forced) {
  gForceBackBuffer = forced;
}

void ReleasePBuffer() {
  OffscreenPBuffer().Destroy();
  gState.pbufferAvailable = false;
}

}  // namespace qe
