#pragma once
// One picture: the deferred level load, the clock values of the frame, the
// scene (through the shell hooks), the read-outs and the help overlay.

namespace qe {

// Draws one frame; returns true (false would end the main loop).
bool DrawFrame();

// Frames drawn so far (gShell.framesDrawn: counts every DrawFrame call).
int FramesDrawn();
// Starts the count again (a new run of the shell).
void ResetFrameCount();

}  // namespace qe
