#pragma once
// The shell's frame listener as tests use it: `presented` runs after each
// frame was drawn, before the buffers are swapped (the picture can be read
// back there).
#include <functional>

#include "app/shell.h"

namespace qe {

struct TestFrameListener final : FrameListener {
  std::function<void(int frame)> presented;
  void framePresented(int frame) override {
    if (presented) presented(frame);
  }
};

// The one test listener, installed in gShell.hooks on every access.
inline TestFrameListener& TestFrames() {
  static TestFrameListener listener;
  gShell.hooks.frameListener = &listener;
  return listener;
}

}  // namespace qe
