#pragma once
// The off-screen render buffer. Terrain texture quads and object shadow
// textures are drawn into a buffer and then copied into their textures. The
// buffer is a GL framebuffer object of 512 x 512 pixels in the window's own
// context (so textures and display lists are shared by construction) with
// an RGBA colour attachment of 8 bits per channel, alpha included, and a
// depth attachment. When the GL has no framebuffer objects, or creating one
// fails, the window's back buffer is used instead, before the frame clears
// it.
//
// Every off-screen pass is bracketed by BeginOffscreen and EndOffscreen
// within one frame, before the frame clears and draws the window. Between
// the two, SetRenderTarget picks the texture the pass fills (its size sets
// the viewport) and CopyToRenderTarget copies the buffer's lower-left pixels
// into it.
//
// All functions need a current context unless they say otherwise. What
// they keep between calls (the entry points, the buffer, the pass) is the
// `offscreen` part of the RenderContext they are handed.

namespace qe {

struct RenderContext;

// The buffer's requested size and the mode bit that asks for depth.
constexpr int kOffscreenWidth = 512;
constexpr int kOffscreenHeight = 512;
constexpr int kOffscreenModeDepth = 16;

// A texture that an off-screen pass fills: its GL name and size. Terrain
// texture quads and shadow textures hand theirs to SetRenderTarget.
struct RenderTargetTexture {
  unsigned glName = 0;
  int width = 0;
  int height = 0;
};

// The framebuffer-object entry points of the current context (all null
// until LoadFramebufferEntryPoints found them).
using FramebufferGenFn = void (*)(int n, unsigned* names);
using FramebufferDeleteFn = void (*)(int n, const unsigned* names);
using FramebufferBindFn = void (*)(unsigned target, unsigned name);
using RenderbufferStorageFn = void (*)(unsigned target, unsigned format, int width, int height);
using FramebufferAttachFn = void (*)(unsigned target, unsigned attachment, unsigned rbTarget,
                                     unsigned name);
using FramebufferStatusFn = unsigned (*)(unsigned target);
using RenderbufferParameterFn = void (*)(unsigned target, unsigned pname, int* value);

struct FramebufferApi {
  FramebufferGenFn genFramebuffers = nullptr;
  FramebufferDeleteFn deleteFramebuffers = nullptr;
  FramebufferBindFn bindFramebuffer = nullptr;
  FramebufferGenFn genRenderbuffers = nullptr;
  FramebufferDeleteFn deleteRenderbuffers = nullptr;
  FramebufferBindFn bindRenderbuffer = nullptr;
  RenderbufferStorageFn renderbufferStorage = nullptr;
  FramebufferAttachFn framebufferRenderbuffer = nullptr;
  FramebufferStatusFn checkFramebufferStatus = nullptr;
  RenderbufferParameterFn getRenderbufferParameteriv = nullptr;

  bool Complete() const {
    return genFramebuffers && deleteFramebuffers && bindFramebuffer && genRenderbuffers &&
           deleteRenderbuffers && bindRenderbuffer && renderbufferStorage &&
           framebufferRenderbuffer && checkFramebufferStatus && getRenderbufferParameteriv;
  }
};

// A render-to-texture buffer: a framebuffer object with a colour and (with
// kOffscreenModeDepth in the mode) a depth renderbuffer, made and bound
// through `api` (which must outlive it).
class PBuffer {
 public:
  PBuffer(const FramebufferApi& api, int width, int height, int mode);
  ~PBuffer() = default;  // GL objects go with the context at exit (Destroy)
  PBuffer(const PBuffer&) = delete;
  PBuffer& operator=(const PBuffer&) = delete;

  // Makes (or remakes) the buffer. A framebuffer object lives in the context
  // that made it, so it always shares the window's lists and textures;
  // `shareLists` is kept for callers that state it. On failure logs why,
  // keeps nothing and returns false. Needs the entry points (LoadFramebufferEntryPoints).
  bool Create(bool shareLists);
  // Binds the buffer for drawing and reading; false when it does not exist.
  bool MakeCurrent();
  // Deletes the GL objects; a buffer that does not exist is left alone.
  void Destroy();
  bool Exists() const { return created_; }

  // The requested size before Create, the actual one after it.
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Mode() const { return mode_; }

 private:
  int width_;
  int height_;
  int mode_;
  const FramebufferApi* api_;
  bool created_ = false;
  unsigned framebuffer_ = 0;
  unsigned colour_ = 0;
  unsigned depth_ = 0;
};

// What InitPBuffer found for the current level.
struct OffscreenState {
  // A framebuffer object was created for the current level; off-screen
  // passes draw into it. False: they draw into the back buffer.
  bool pbufferAvailable = false;
  // The window's buffer has exactly 8 alpha bits (both shadow techniques
  // need them).
  bool shadowsPossible = false;
  // Alpha bits of the buffer off-screen passes draw into (the framebuffer
  // object's colour attachment, else the window's buffer).
  int bufferAlphaBits = 0;
};

// The off-screen side of one GL context: its entry points, its one buffer
// (512 x 512, mode 16), what InitPBuffer found and the pass under way.
struct OffscreenBuffer {
  FramebufferApi api;
  PBuffer buffer{api, kOffscreenWidth, kOffscreenHeight, kOffscreenModeDepth};
  OffscreenState state;
  bool forceBackBuffer = false;  // tests: behave as if there were no framebuffer objects
  bool inPass = false;
  int savedViewport[4] = {0, 0, 0, 0};
  RenderTargetTexture target;
  bool hasTarget = false;
};

// The context's buffer and what InitPBuffer found.
PBuffer& OffscreenPBuffer(RenderContext& context);
const OffscreenState& Offscreen(const RenderContext& context);

// Extension names and entry points of framebuffer objects: the core names
// of GL_ARB_framebuffer_object, else the EXT ones. True when all are there.
bool LoadFramebufferEntryPoints(RenderContext& context);

// Once per level load, at the start of InitTerrain: logs its banner, clears
// both flags, creates the framebuffer object when the GL offers one (or logs
// the extensions and falls back to the back buffer), logs the bits of the
// window's buffer and decides shadowsPossible; with other than 8 alpha bits
// shows the "NOTE" box.
void InitPBuffer(RenderContext& context);

// Switch rendering into the buffer (remembering the viewport) and back
// (restoring it and drawing into the window again).
void BeginOffscreen(RenderContext& context);
void EndOffscreen(RenderContext& context);
// True between BeginOffscreen and EndOffscreen.
bool InOffscreenPass(const RenderContext& context);

// The texture the current pass fills: the viewport becomes (0, 0, its width,
// its height).
void SetRenderTarget(RenderContext& context, const RenderTargetTexture& texture);
// Binds the remembered texture and copies the buffer's lower-left width x
// height pixels into its level 0 at (0, 0). Nothing without a target.
void CopyToRenderTarget(RenderContext& context);

// Alpha bits of the buffer off-screen passes draw into now (the framebuffer
// object while one is bound, else the window's buffer).
int CurrentAlphaBits();
// The same for the buffer the next off-screen pass will draw into, as
// InitPBuffer found it, without binding anything: a pass that is only
// opened when there is something to draw can ask before it opens.
int OffscreenAlphaBits(const RenderContext& context);

// Tests: with `forced` true, InitPBuffer behaves as if the GL had no
// framebuffer objects and uses the back buffer.
void ForceOffscreenBackBuffer(RenderContext& context, bool forced);

// Program exit: deletes the framebuffer object. Needs the window's context.
void ReleasePBuffer(RenderContext& context);

}  // namespace qe
