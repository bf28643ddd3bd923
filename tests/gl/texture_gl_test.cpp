// Texture objects against a real GL context: the mipmap chain, the filters,
// rescaling of sides that are not powers of two, drawing with the texture
// and deleting it with its Texture.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <vector>

#include "gl_test_util.h"
#include "platform/platform.h"
#include "texture/texture.h"

namespace qe {
namespace {

// Checks textures by uploading known pixels through Texture and then asking GL itself what it
// holds. The fixture opens a window and makes its context current before each test, because the
// tests call GL directly as well as through Texture, and closes the window afterwards. Solid
// supplies the pixels, Create uploads them, and the results are read back as texture parameters,
// level sizes or drawn pixels.
class TextureGlTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gltest::OpenTestWindow());
    ASSERT_TRUE(Plat().MakeContextCurrent());
  }
  void TearDown() override { gltest::CloseTestWindow(); }
};

// Packs four bytes per pixel with alpha 255 and no row padding, so 16 x 8 gives 512 bytes.
std::vector<uint8_t> Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> px;
  for (int i = 0; i < w * h; ++i) px.insert(px.end(), {r, g, b, 255});
  return px;
}

TEST_F(TextureGlTest, CreateBuildsTheMipmapChainWithItsFilters) {
  Texture texture;
  const std::vector<uint8_t> px = Solid(16, 8, 10, 20, 30);
  ASSERT_TRUE(texture.Create(16, 8, px.data()));
  ASSERT_NE(texture.glName, 0u);
  EXPECT_TRUE(glIsTexture(texture.glName));
  glBindTexture(GL_TEXTURE_2D, texture.glName);
  GLint value = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value);
  EXPECT_EQ(value, GL_LINEAR);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
  EXPECT_EQ(value, GL_LINEAR_MIPMAP_NEAREST);
  // Levels down to 1 x 1: 16x8, 8x4, 4x2, 2x1, 1x1.
  const GLint widths[] = {16, 8, 4, 2, 1};
  // A level that was never defined reports width 0, so a chain that stops early fails here.
  for (GLint level = 0; level < 5; ++level) {
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &value);
    EXPECT_EQ(value, widths[level]) << level;
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureGlTest, SidesThatAreNotPowersOfTwoAreRescaled) {
  Texture texture;
  const std::vector<uint8_t> px = Solid(5, 3, 200, 100, 50);
  ASSERT_TRUE(texture.Create(5, 3, px.data()));
  glBindTexture(GL_TEXTURE_2D, texture.glName);
  GLint w = 0, h = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
  // A power of two shares no bit with the number below it; an unscaled 5 would give 5 & 4 = 4.
  EXPECT_EQ(w & (w - 1), 0) << w;
  EXPECT_EQ(h & (h - 1), 0) << h;
}

TEST_F(TextureGlTest, DrawsWithTheTextureAndDeletesItWithTheObject) {
  unsigned name = 0;
  {
    // The inner scope destroys the texture while the context is still current; name outlives it
    // for the final check.
    Texture texture;
    const std::vector<uint8_t> px = Solid(4, 4, 0, 200, 100);
    ASSERT_TRUE(texture.Create(4, 4, px.data()));
    name = texture.glName;
    glViewport(0, 0, 800, 600);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, name);
    // Replace mode ignores the current colour, so the texel values reach the framebuffer
    // unchanged.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    std::vector<uint8_t> read;
    int w = 0, h = 0;
    ASSERT_TRUE(Plat().ReadPixels(read, w, h));
    // Byte offset of the centre pixel: an 800 x 600 picture gives (300 * 800 + 400) * 4 = 961600.
    const size_t at = (size_t(h / 2) * w + w / 2) * 4;
    EXPECT_NEAR(read[at + 0], 0, 1);
    EXPECT_NEAR(read[at + 1], 200, 1);
    EXPECT_NEAR(read[at + 2], 100, 1);
  }
  EXPECT_FALSE(glIsTexture(name));
}

}  // namespace
}  // namespace qe
