/*
 * Creates the framebuffer object that off-screen passes draw into, brackets those passes, and
 * falls back to the window's back buffer when no object can be had. InitPBuffer fills the
 * entry-point table in the context, and the PBuffer beside it calls GL through a pointer to that
 * same table. The outcome is kept in state.pbufferAvailable, which BeginOffscreen and EndOffscreen
 * consult to decide whether anything has to be bound. A pass runs BeginOffscreen, SetRenderTarget,
 * drawing, CopyToRenderTarget, EndOffscreen; the copy reads whatever framebuffer is bound, so it
 * must come before the end.
 */
#include "render/offscreen.h"

#include <GL/gl.h>

#include <string>

#include "base/log.h"
#include "platform/platform.h"
#include "render/gl_state.h"
#include "render/render_context.h"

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

// The suffix picks the naming family: "glGenFramebuffers" is looked up as it stands with "" and as
// "glGenFramebuffersEXT" with "EXT".
template <typename Fn>
Fn Proc(const std::string& name, const char* suffix) {
  return reinterpret_cast<Fn>(Plat().GetProcAddress((name + suffix).c_str()));
}

// Fills the table from a single naming family, so ARB and EXT functions are not mixed. The result
// may have gaps; the caller has to test Complete() before using it.
FramebufferApi Lookup(const char* suffix) {
  FramebufferApi api;
  api.genFramebuffers = Proc<FramebufferGenFn>("glGenFramebuffers", suffix);
  api.deleteFramebuffers = Proc<FramebufferDeleteFn>("glDeleteFramebuffers", suffix);
  api.bindFramebuffer = Proc<FramebufferBindFn>("glBindFramebuffer", suffix);
  api.genRenderbuffers = Proc<FramebufferGenFn>("glGenRenderbuffers", suffix);
  api.deleteRenderbuffers = Proc<FramebufferDeleteFn>("glDeleteRenderbuffers", suffix);
  api.bindRenderbuffer = Proc<FramebufferBindFn>("glBindRenderbuffer", suffix);
  api.renderbufferStorage = Proc<RenderbufferStorageFn>("glRenderbufferStorage", suffix);
  api.framebufferRenderbuffer = Proc<FramebufferAttachFn>("glFramebufferRenderbuffer", suffix);
  api.checkFramebufferStatus = Proc<FramebufferStatusFn>("glCheckFramebufferStatus", suffix);
  api.getRenderbufferParameteriv =
      Proc<RenderbufferParameterFn>("glGetRenderbufferParameteriv", suffix);
  return api;
}

// The names of the framebuffer-object extensions, either of which serves.
constexpr const char* kArbFramebuffer = "GL_ARB_framebuffer_object";
constexpr const char* kExtFramebuffer = "GL_EXT_framebuffer_object";

// Name 0 stands for the window's own framebuffer. The pointer is tested because the table is empty
// when the GL has no framebuffer objects, and then the window's buffer is the only one there is.
void BindWindowFramebuffer(const FramebufferApi& api) {
  if (api.bindFramebuffer) api.bindFramebuffer(kFramebuffer, 0);
}

}  // namespace

// --- PBuffer --------------------------------------------------------------------

PBuffer::PBuffer(const FramebufferApi& api, int width, int height, int mode)
    : width_(width), height_(height), mode_(mode), api_(&api) {}

// Allocates the renderbuffers, attaches them to a new framebuffer object and lets GL judge the
// result. On success the window's framebuffer is bound again, so callers need MakeCurrent before
// drawing into the buffer.
bool PBuffer::Create(bool shareLists) {
  // Framebuffer objects belong to the window's context: sharing is implied.
  (void)shareLists;
  if (created_) Destroy();
  if (!api_->Complete()) {
    LogMessage("framebuffer object creation error:  entry points missing.\n");
    return false;
  }
  // Stays 0 if the query fails, and then the test below rejects every size.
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

  api_->genFramebuffers(1, &framebuffer_);
  api_->genRenderbuffers(1, &colour_);
  api_->bindRenderbuffer(kRenderbuffer, colour_);
  api_->renderbufferStorage(kRenderbuffer, kRgba8, width_, height_);
  // Without the depth bit depth_ stays 0, which later skips both the attachment and the deletion.
  if (mode_ & kOffscreenModeDepth) {
    api_->genRenderbuffers(1, &depth_);
    api_->bindRenderbuffer(kRenderbuffer, depth_);
    api_->renderbufferStorage(kRenderbuffer, kDepthComponent24, width_, height_);
  }
  api_->bindFramebuffer(kFramebuffer, framebuffer_);
  api_->framebufferRenderbuffer(kFramebuffer, kColourAttachment0, kRenderbuffer, colour_);
  if (depth_) api_->framebufferRenderbuffer(kFramebuffer, kDepthAttachment, kRenderbuffer, depth_);
  const GLenum status = api_->checkFramebufferStatus(kFramebuffer);
  // The status covers the attachments; the error also catches a failed call above, such as storage
  // that ran out of memory.
  const GLenum error = glGetError();
  // Set before the result is checked, because Destroy returns at once while created_ is false and
  // the names generated above would leak.
  created_ = true;
  if (status != kFramebufferComplete || error != GL_NO_ERROR) {
    LogMessage("framebuffer object creation error:  status 0x%x, GL error 0x%x\n",
               static_cast<unsigned>(status), static_cast<unsigned>(error));
    Destroy();
    return false;
  }

  // Start from the requested size, so that a query that writes nothing leaves it unchanged.
  GLint w = width_, h = height_;
  api_->bindRenderbuffer(kRenderbuffer, colour_);
  api_->getRenderbufferParameteriv(kRenderbuffer, kRenderbufferWidth, &w);
  api_->getRenderbufferParameteriv(kRenderbuffer, kRenderbufferHeight, &h);
  api_->bindRenderbuffer(kRenderbuffer, 0);
  BindWindowFramebuffer(*api_);
  width_ = w;
  height_ = h;
  LogMessage("\n Created a %d x %d framebuffer object", width_, height_);
  return true;
}

bool PBuffer::MakeCurrent() {
  if (!created_ || !api_->bindFramebuffer) return false;
  api_->bindFramebuffer(kFramebuffer, framebuffer_);
  return true;
}

void PBuffer::Destroy() {
  if (!created_) return;
  // Unbind first, so that drawing goes to the window by an explicit bind and not as a side effect
  // of the deletion.
  BindWindowFramebuffer(*api_);
  if (api_->deleteFramebuffers && framebuffer_) api_->deleteFramebuffers(1, &framebuffer_);
  if (api_->deleteRenderbuffers) {
    if (colour_) api_->deleteRenderbuffers(1, &colour_);
    if (depth_) api_->deleteRenderbuffers(1, &depth_);
  }
  // Cleared names keep a second Destroy or a later Create from touching deleted objects.
  framebuffer_ = colour_ = depth_ = 0;
  created_ = false;
}

PBuffer& OffscreenPBuffer(RenderContext& context) {
  return context.offscreen.buffer;
}

const OffscreenState& Offscreen(const RenderContext& context) {
  return context.offscreen.state;
}

bool LoadFramebufferEntryPoints(RenderContext& context) {
  // A reference, since the PBuffer holds the address of this very table: assigning in place
  // updates the buffer's entry points too.
  FramebufferApi& api = context.offscreen.api;
  api = FramebufferApi();
  if (IsExtensionSupported(kArbFramebuffer)) api = Lookup("");
  // EXT is tried when ARB is not offered, and also when it is offered but some of its functions
  // were not found.
  if (!api.Complete() && IsExtensionSupported(kExtFramebuffer)) api = Lookup("EXT");
  // Leaves all pointers or none, so a null test on a single pointer tells whether framebuffer
  // objects are usable.
  if (!api.Complete()) api = FramebufferApi();
  return api.Complete();
}

// --- InitPBuffer ----------------------------------------------------------------

void InitPBuffer(RenderContext& context) {
  OffscreenBuffer& o = context.offscreen;
  LogMessage("\n\n    InitPBuffer:\n    ===========\n");
  o.state = OffscreenState();
  // Without a context (the headless runs) nothing is drawn off-screen and
  // there is no buffer to ask about.
  if (!Plat().HasGLContext()) {
    LogMessage("\nNo GL context: no off-screen buffer");
    return;
  }

  // With forceBackBuffer set the loading is skipped as well, so the table keeps the pointers of an
  // earlier call and the Destroy below can still delete that call's object.
  const bool haveExtension = !o.forceBackBuffer && (IsExtensionSupported(kArbFramebuffer) ||
                                                    IsExtensionSupported(kExtFramebuffer));
  const bool haveEntries = haveExtension && LoadFramebufferEntryPoints(context);
  if (haveEntries) {
    if (o.buffer.Create(true)) {
      o.state.pbufferAvailable = true;
      // GL_ALPHA_BITS describes the bound framebuffer, so the buffer has to be bound while its
      // alpha bits are read.
      o.buffer.MakeCurrent();
      o.state.bufferAlphaBits = CurrentAlphaBits();
    } else {
      // A driver that offers the extension but cannot make the buffer: the
      // back buffer still works, and ending the program would lose edits.
      LogMessage("\nUsing back buffer instead of framebuffer object:");
    }
  } else {
    // An object made by an earlier call must not outlive the switch to the back buffer.
    o.buffer.Destroy();
    const GLubyte* ext = glGetString(GL_EXTENSIONS);
    LogMessage("\nFailed Init GL Extensions");
    // glGetString returns null on error, which must not reach %s.
    LogMessage("\nExtensions: \n  %s", ext ? reinterpret_cast<const char*>(ext) : "");
    // If haveExtension is true here, an extension was advertised but its functions could not all
    // be found, so the log names the entry points instead.
    LogMessage(
        "\nNecessary extensions were not supported:\n  %s",
        haveExtension ? "(entry points)" : "GL_ARB_framebuffer_object GL_EXT_framebuffer_object");
    LogMessage("\nUsing back buffer instead of framebuffer object:");
  }

  // The window's buffer (the framebuffer object is not bound here).
  BindWindowFramebuffer(o.api);
  GLint r = 0, g = 0, b = 0, a = 0, d = 0;
  glGetIntegerv(GL_RED_BITS, &r);
  glGetIntegerv(GL_GREEN_BITS, &g);
  glGetIntegerv(GL_BLUE_BITS, &b);
  glGetIntegerv(GL_ALPHA_BITS, &a);
  glGetIntegerv(GL_DEPTH_BITS, &d);
  LogMessage("\n  Color bits: %d (%d:%d:%d)", r + g + b, r, g, b);
  LogMessage("\n  Alpha bits: %d", a);
  LogMessage("\n  Depth bits: %d", d);
  // Without a framebuffer object passes draw into the window's buffer, so its alpha count, just
  // read, is the one that applies.
  if (!o.state.pbufferAvailable) o.state.bufferAlphaBits = a;
  // Tests the window's alpha bits even when a framebuffer object exists: a window with 0 alpha
  // bits gets the message and no shadows, though the object has its own alpha.
  if (a == 8) {
    o.state.shadowsPossible = true;
  } else {
    Plat().MessageBox(
        "NOTE: The screen must be in a True Color (32bit) display mode for shadows to work.",
        "NOTE", mb::Ok, true);
  }
}

// --- Passes ---------------------------------------------------------------------

void BeginOffscreen(RenderContext& context) {
  OffscreenBuffer& o = context.offscreen;
  // If the bind fails, the state is changed to the back buffer for this and later passes, and the
  // alpha count is read again to match.
  if (o.state.pbufferAvailable && !o.buffer.MakeCurrent()) {
    LogMessage("\nframebuffer object lost: using back buffer instead");
    o.state.pbufferAvailable = false;
    o.state.bufferAlphaBits = CurrentAlphaBits();
  }
  // The viewport is context state, not part of a framebuffer, so SetRenderTarget's change would
  // otherwise carry over into the window's drawing.
  glGetIntegerv(GL_VIEWPORT, o.savedViewport);
  o.inPass = true;
}

void EndOffscreen(RenderContext& context) {
  OffscreenBuffer& o = context.offscreen;
  glViewport(o.savedViewport[0], o.savedViewport[1], o.savedViewport[2], o.savedViewport[3]);
  // When the flag is false the pass drew into the window's buffer, so there is nothing to unbind.
  if (o.state.pbufferAvailable) BindWindowFramebuffer(o.api);
  o.inPass = false;
  o.hasTarget = false;
}

bool InOffscreenPass(const RenderContext& context) {
  return context.offscreen.inPass;
}

// Keeps a copy of the name and size, so the caller's struct need not live until the copy. May be
// called repeatedly within a pass, once per texture; the size should fit in the buffer.
void SetRenderTarget(RenderContext& context, const RenderTargetTexture& texture) {
  OffscreenBuffer& o = context.offscreen;
  o.target = texture;
  o.hasTarget = true;
  glViewport(0, 0, texture.width, texture.height);
}

void CopyToRenderTarget(RenderContext& context) {
  OffscreenBuffer& o = context.offscreen;
  if (!o.hasTarget) return;
  glBindTexture(GL_TEXTURE_2D, o.target.glName);
  // The zeros are level 0, the texture offset (0, 0) and the buffer corner (0, 0). The texture
  // must already have storage of at least this size, and it stays bound afterwards.
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, o.target.width, o.target.height);
}

int CurrentAlphaBits() {
  GLint a = 0;
  glGetIntegerv(GL_ALPHA_BITS, &a);
  return a;
}

int OffscreenAlphaBits(const RenderContext& context) {
  return context.offscreen.state.bufferAlphaBits;
}

// Only stores the flag; the buffer in use changes at the next InitPBuffer.
void ForceOffscreenBackBuffer(RenderContext& context, bool forced) {
  context.offscreen.forceBackBuffer = forced;
}

// Clearing the flag along with the object makes later passes go straight to the back buffer.
void ReleasePBuffer(RenderContext& context) {
  OffscreenBuffer& o = context.offscreen;
  o.buffer.Destroy();
  o.state.pbufferAvailable = false;
}

}  // namespace qe
