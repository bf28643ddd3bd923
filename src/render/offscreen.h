#pragma once
// The off-screen render buffer, reduced to what the object shadows need:
// this build draws off-screen passes into the window's back buffer, before
// the frame clears it.

namespace qe {

// A texture that an off-screen pass fills: its GL name and size.
struct RenderTargetTexture {
  unsigned glName = 0;
  int width = 0;
  int height = 0;
};

struct OffscreenState {
  bool pbufferAvailable = false;
  // The window's buffer has exactly 8 alpha bits (read on first use; needs
  // a current context then).
  bool shadowsPossible = false;
};
const OffscreenState& Offscreen();

// Remember the viewport / restore it.
void BeginOffscreen();
void EndOffscreen();
// The viewport becomes (0, 0, width, height) of the texture.
void SetRenderTarget(const RenderTargetTexture& texture);
// Copies the buffer's lower-left width x height pixels into the texture.
void CopyToRenderTarget();

}  // namespace qe
