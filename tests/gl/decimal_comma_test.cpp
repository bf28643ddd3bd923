// The program under a decimal-comma user locale (de_DE.UTF-8, which
// scripts/setup.sh generates): Qt takes the C library's locale from the
// environment when it starts, and numbers must still be written with a ".".
//
// DecimalCommaStart runs this test program again with LC_ALL=de_DE.UTF-8 in
// its environment, so that the child's QApplication starts as a German
// user's would, and the child checks the locale it is left with.
// DecimalCommaReadout draws the location read-out twice, with the process
// in the C locale and in de_DE.UTF-8, and compares the pixels.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/readouts.h"
#include "app/viewer.h"
#include "base/log.h"
#include "gl_test_util.h"
#include "platform/platform.h"
#include "render/overlay.h"
#include "resources/resource_ids.h"
#include "support/decimal_comma_locale.h"

namespace qe {
namespace {

// Run only in the child started by DecimalCommaStart (disabled tests run
// only when asked for).
TEST(DecimalCommaChild, DISABLED_NumbersAreCAfterStart) {
  // The environment's locale was taken for everything but numbers.
  const char* ctype = std::setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(ctype, nullptr);
  EXPECT_NE(std::string(ctype).find("de_DE"), std::string::npos) << ctype;
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  EXPECT_STREQ(std::localeconv()->decimal_point, ".");
  // Plain C library formatting, which does not go through the program's
  // own formatter, writes a point too.
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %f", 230.4, 4.5);
  EXPECT_STREQ(text, "230.4 4.500000");
  float v = 0.0f;
  EXPECT_EQ(std::sscanf("10.5", "%f", &v), 1);
  EXPECT_EQ(v, 10.5f);
}

TEST(DecimalCommaStart, QtStartLeavesNumbersInTheCLocale) {
  {
    DecimalCommaLocale available;  // only checks that the locale exists
    ASSERT_TRUE(available.Active()) << DecimalCommaLocale::kMissing;
  }
  std::string command = "LC_ALL=de_DE.UTF-8 LANG=de_DE.UTF-8 /proc/";
  command += std::to_string(getpid());
  command +=
      "/exe --gtest_also_run_disabled_tests "
      "--gtest_filter=DecimalCommaChild.DISABLED_NumbersAreCAfterStart 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int status = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

class DecimalCommaReadout : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gltest::OpenTestWindow());
    ASSERT_TRUE(Plat().MakeContextCurrent());
    base_ = Plat().BuildFontLists(OverlayFontSpec(ShellRender()), 32, 96);
    ASSERT_NE(base_, 0u);
    SetOverlayFontBase(ShellRender(), base_);
    savedViewer_ = gShell.viewer;
  }
  void TearDown() override {
    gShell.viewer = savedViewer_;
    SetOverlayFontBase(ShellRender(), 0);
    if (base_) Plat().DeleteFontLists(base_, 96);
    gltest::CloseTestWindow();
  }

  // The location read-out on black, read back.
  gltest::ReadFrame Draw() {
    int w = 0, h = 0;
    Plat().GetClientSize(w, h);
    glViewport(0, 0, w, h);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    SetOverlayProjection(w, h);
    DrawLocationReadout(ShellRender(), h);
    gltest::ReadFrame frame;
    EXPECT_TRUE(Plat().ReadPixels(frame.rgba, frame.width, frame.height));
    return frame;
  }

  unsigned base_ = 0;
  Viewer savedViewer_;
};

TEST_F(DecimalCommaReadout, LocationReadoutIsTheSameUnderADecimalCommaLocale) {
  gShell.viewer.position = Vector3(230.4f, -12.25f, 5.5f);
  const gltest::ReadFrame plain = Draw();
  ASSERT_GT(plain.height, 40);
  // The read-out's text is there: dark glyphs in its white box.
  EXPECT_GT(plain.Dark(10, plain.height - 24, 200, plain.height - 12), 20);
  gltest::ReadFrame comma;
  {
    DecimalCommaLocale locale;
    ASSERT_TRUE(locale.Active()) << DecimalCommaLocale::kMissing;
    comma = Draw();
  }
  ASSERT_EQ(comma.width, plain.width);
  ASSERT_EQ(comma.height, plain.height);
  EXPECT_TRUE(comma.rgba == plain.rgba) << "the read-out changed with the locale";
}

}  // namespace
}  // namespace qe
