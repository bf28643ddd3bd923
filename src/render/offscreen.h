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
// All functions need a current context unless they say otherwise.

namespace qe {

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

// The program's render-to-texture buffer: a framebuffer object with a colour
// and (with kOffscreenModeDepth in the mode) a depth renderbuffer.
class PBuffer {
 public:
  PBuffer(int width, int height, int mode);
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
  bool created_ = false;
  unsigned framebuffer_ = 0;
  unsigned colour_ = 0;
  unsigned depth_ = 0;
};

// The one buffer of the program (512 x 512, mode 16).
PBuffer& OffscreenPBuffer();

// What InitPBuffer found for the current level.
struct OffscreenState {
  // A framebuffer object was created for the current level; off-screen
  // passes draw into it. False: they draw into the back buffer.
  bool pbufferAvailable = false;
  // The window's buffer has exactly 8 alpha bits (both shadow techniques
  // need them).
  bool shadowsPossible = false;
};
const OffscreenState& Offscreen();

// Extension names and entry points of framebuffer objects: the core names
// of GL_ARB_framebuffer_object, else the EXT ones. True when all are there.
bool LoadFramebufferEntryPoints();

// Once per level load, at the start of InitTerrain: logs its banner, clears
// both flags, creates the framebuffer object when the GL offers one (or logs
// the extensions and falls back to the back buffer), logs the bits of the
// window's buffer and decides shadowsPossible; with other than 8 alpha bits
// shows the "NOTE" box.
void InitPBuffer();

// Switch rendering into the buffer (remembering the viewport) and back
// (restoring it and drawing into the window again).
void BeginOffscreen();
void EndOffscreen();
// True between BeginOffscreen and EndOffscreen.
bool InOffscreenPass();

// The texture the current pass fills: the viewport becomes (0, 0, its width,
// its height).
void SetRenderTarget(const RenderTargetTexture& texture);
// Binds the remembered texture and copies the buffer's lower-left width x
// height pixels into its level 0 at (0, 0). Nothing without a target.
void CopyToRenderTarget();

// Alpha bits of the buffer off-screen passes draw into now (the framebuffer
// object while one is bound, else the window's buffer).
int CurrentAlphaBits();

// Tests: with `forced` true, InitPBuffer behaves as if the GL had no
// framebuffer objects and uses the back buffer.
void ForceOffscreenBackBuffer(bool forced);

// Program exit: deletes the framebuffer object. Needs the window's context.
void ReleasePBuffer();

}  // namespace qe
