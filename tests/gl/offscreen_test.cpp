// The off-screen buffer against a real GL context: the framebuffer object is
// made at InitPBuffer, a pass drawn into it reaches the target texture and
// leaves the window's pixels alone, the viewport comes back, and the back
// buffer serves when framebuffer objects are forced off or cannot be made.
#include "render/offscreen.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "gl_test_util.h"
#include "platform/platform.h"
#include "render/render_context.h"

namespace qe {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class OffscreenTest : public testing::Test {
 protected:
  RenderContext context_;

  void SetUp() override {
    ASSERT_TRUE(gltest::OpenTestWindow());
    ASSERT_TRUE(Plat().MakeContextCurrent());
    char name[] = "/tmp/quored_offscreen_XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    logPath_ = name;
    ASSERT_TRUE(OpenDebugLog(logPath_));
  }
  void TearDown() override {
    ForceOffscreenBackBuffer(context_, false);
    ReleasePBuffer(context_);
    CloseDebugLog();
    std::remove(logPath_.c_str());
    gltest::CloseTestWindow();
  }

  // A 64 x 64 RGBA texture with undefined contents.
  GLuint MakeTexture() {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    return name;
  }

  // One pass that clears the texture's area to (r, g, b) and copies it.
  void FillTexture(GLuint name, float r, float g, float b) {
    BeginOffscreen(context_);
    SetRenderTarget(context_, RenderTargetTexture{name, 64, 64});
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], 64);
    EXPECT_EQ(vp[3], 64);
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    CopyToRenderTarget(context_);
    EndOffscreen(context_);
  }

  std::vector<uint8_t> TexturePixels(GLuint name) {
    std::vector<uint8_t> px(64 * 64 * 4);
    glBindTexture(GL_TEXTURE_2D, name);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
  }

  std::string logPath_;
};

TEST_F(OffscreenTest, PassesDrawIntoTheFramebufferObjectAndNotIntoTheWindow) {
  gltest::AnswerOk answer;
  InitPBuffer(context_);
  answer.Stop();
  ASSERT_TRUE(Offscreen(context_).pbufferAvailable) << ReadAll(logPath_);
  // The test window asks for 8 alpha bits, as the program's window does.
  EXPECT_TRUE(Offscreen(context_).shadowsPossible);
  EXPECT_EQ(answer.Answered(), 0) << "no NOTE box with 8 alpha bits";
  EXPECT_TRUE(OffscreenPBuffer(context_).Exists());
  EXPECT_EQ(OffscreenPBuffer(context_).Width(), 512);
  EXPECT_EQ(OffscreenPBuffer(context_).Height(), 512);
  const std::string log = ReadAll(logPath_);
  EXPECT_NE(log.find("\n\n    InitPBuffer:\n    ===========\n"), std::string::npos);
  EXPECT_NE(log.find("\n Created a 512 x 512 framebuffer object"), std::string::npos) << log;
  EXPECT_NE(log.find("\n  Alpha bits: "), std::string::npos);
  EXPECT_EQ(log.find("Using back buffer"), std::string::npos);

  // The window's back buffer holds blue; the pass clears to red.
  glViewport(0, 0, 800, 600);
  glDrawBuffer(GL_BACK);
  glReadBuffer(GL_BACK);
  glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  const GLuint texture = MakeTexture();
  // Known before the pass binds anything, and the same as inside it.
  EXPECT_EQ(OffscreenAlphaBits(context_), 8);
  BeginOffscreen(context_);
  EXPECT_TRUE(InOffscreenPass(context_));
  EXPECT_EQ(CurrentAlphaBits(), 8);  // the colour attachment carries alpha
  EXPECT_EQ(OffscreenAlphaBits(context_), CurrentAlphaBits());
  EndOffscreen(context_);
  FillTexture(texture, 1.0f, 0.0f, 0.0f);
  EXPECT_FALSE(InOffscreenPass(context_));

  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  EXPECT_EQ(vp[2], 800) << "the viewport comes back after the pass";
  EXPECT_EQ(vp[3], 600);

  const std::vector<uint8_t> px = TexturePixels(texture);
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[1], 0);
  EXPECT_EQ(px[(63 * 64 + 63) * 4 + 0], 255);

  uint8_t window[4] = {0, 0, 0, 0};
  glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, window);
  EXPECT_EQ(window[0], 0) << "the pass drew into the window";
  EXPECT_EQ(window[2], 255);
  glDeleteTextures(1, &texture);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(OffscreenTest, ForcedBackBufferFallbackStillFillsTextures) {
  ForceOffscreenBackBuffer(context_, true);
  gltest::AnswerOk answer;
  InitPBuffer(context_);
  answer.Stop();
  EXPECT_FALSE(Offscreen(context_).pbufferAvailable);
  const std::string log = ReadAll(logPath_);
  EXPECT_NE(log.find("\nFailed Init GL Extensions"), std::string::npos) << log;
  EXPECT_NE(log.find("\nNecessary extensions were not supported:\n  "), std::string::npos);
  EXPECT_NE(log.find("GL_ARB_framebuffer_object"), std::string::npos);
  EXPECT_NE(log.find("\nUsing back buffer instead of framebuffer object:"), std::string::npos);
  EXPECT_NE(log.find("\n  Color bits: "), std::string::npos);

  glDrawBuffer(GL_BACK);
  glReadBuffer(GL_BACK);
  // The passes draw into the window's buffer: its alpha bits are theirs.
  EXPECT_EQ(OffscreenAlphaBits(context_), CurrentAlphaBits());
  const GLuint texture = MakeTexture();
  FillTexture(texture, 0.0f, 1.0f, 0.0f);
  const std::vector<uint8_t> px = TexturePixels(texture);
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(px[1], 255);
  glDeleteTextures(1, &texture);
}

TEST_F(OffscreenTest, ABufferThatCannotBeMadeFallsBackWithALogLine) {
  gltest::AnswerOk answer;
  InitPBuffer(context_);
  answer.Stop();
  // Far beyond any renderbuffer limit: creation fails and is reported, the
  // program goes on.
  PBuffer huge(context_.offscreen.api, 1 << 20, 1 << 20, kOffscreenModeDepth);
  EXPECT_FALSE(huge.Create(true));
  EXPECT_FALSE(huge.Exists());
  EXPECT_NE(ReadAll(logPath_).find("framebuffer object creation error:"), std::string::npos);
  // The program's buffer is unaffected.
  BeginOffscreen(context_);
  EXPECT_TRUE(Offscreen(context_).pbufferAvailable);
  EXPECT_EQ(CurrentAlphaBits(), 8);
  EndOffscreen(context_);
}

}  // namespace
}  // namespace qe
