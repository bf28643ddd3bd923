// InitPBuffer's decisions without a GL behind the context: no extension is
// found, so the back buffer is used; the buffer reports no alpha bits, so
// shadows are impossible and the "NOTE" box is shown, at every level load.
// Without a context at all nothing is asked and nothing is shown.
#include <gtest/gtest.h>

#include <string>

#include "platform/scripted_platform.h"
#include "render/gl_state.h"
#include "render/offscreen.h"
#include "render/render_context.h"

namespace qe {
namespace {

constexpr const char* kNoteText =
    "NOTE: The screen must be in a True Color (32bit) display mode for shadows to work.";

TEST(OffscreenStateTest, NoAlphaBitsShowTheNoteAtEveryLoad) {
  ScriptedPlatform platform;
  RenderContext context;
  WindowSpec spec;
  spec.clientWidth = 800;
  spec.clientHeight = 600;
  ASSERT_TRUE(platform.CreateMainWindow(spec));
  ASSERT_TRUE(platform.HasGLContext());
  ReleaseExtensionCache();

  for (int load = 1; load <= 2; ++load) {
    InitPBuffer(context);
    EXPECT_FALSE(Offscreen(context).pbufferAvailable);
    EXPECT_FALSE(Offscreen(context).shadowsPossible);
    ASSERT_EQ(platform.MessageBoxes().size(), static_cast<size_t>(load));
    EXPECT_EQ(platform.MessageBoxes().back().text, kNoteText);
    EXPECT_EQ(platform.MessageBoxes().back().title, "NOTE");
  }
  // A pass without a buffer still brackets cleanly.
  BeginOffscreen(context);
  EXPECT_TRUE(InOffscreenPass(context));
  SetRenderTarget(context, RenderTargetTexture{0, 128, 128});
  CopyToRenderTarget(context);
  EndOffscreen(context);
  EXPECT_FALSE(InOffscreenPass(context));
  ReleaseExtensionCache();
}

TEST(OffscreenStateTest, WithoutAContextNothingIsAskedOrShown) {
  ScriptedPlatform platform;
  RenderContext context;
  ASSERT_FALSE(platform.HasGLContext());
  InitPBuffer(context);
  EXPECT_FALSE(Offscreen(context).pbufferAvailable);
  EXPECT_FALSE(Offscreen(context).shadowsPossible);
  EXPECT_TRUE(platform.MessageBoxes().empty());
}

}  // namespace
}  // namespace qe
