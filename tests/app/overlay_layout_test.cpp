// Layout of the help text: newlines go 18 pixels down to the start x, tabs
// to the next 100-pixel stop counted from the start x.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "render/overlay.h"
#include "render/render_context.h"

namespace qe {
namespace {

TEST(OverlayLayoutTest, TabStops) {
  struct Case {
    int startX, currentX, expected;
  };
  const Case cases[] = {
      {100, 100, 200},                                    // at the start: to the first stop
      {100, 150, 200}, {100, 199, 200}, {100, 200, 300},  // on a stop: to the next one
      {80, 95, 180},  // stops count from the start x, not from 0
      {0, 0, 100},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NextTabStop(c.startX, c.currentX), c.expected) << c.startX << "," << c.currentX;
}

TEST(OverlayLayoutTest, NewlinesAndTabs) {
  const auto advance = [](unsigned char) { return 7; };
  const std::vector<GlyphPlacement> glyphs = LayoutHelpText("ab\tc\n\nd\te", 100, 530, advance);
  struct Expected {
    char ch;
    int x, y;
  };
  const Expected expected[] = {
      {'a', 100, 530}, {'b', 107, 530}, {'c', 200, 530}, {'d', 100, 494}, {'e', 200, 494},
  };
  ASSERT_EQ(glyphs.size(), 5u);
  for (size_t i = 0; i < glyphs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(glyphs[i].ch, expected[i].ch);
    EXPECT_EQ(glyphs[i].x, expected[i].x);
    EXPECT_EQ(glyphs[i].y, expected[i].y);
  }
}

TEST(OverlayLayoutTest, ScaledLinesAndStops) {
  // At an overlay scale of 2: lines 36 pixels apart, stops every 200.
  const auto advance = [](unsigned char) { return 14; };
  const std::vector<GlyphPlacement> glyphs = LayoutHelpText("a\tb\nc", 200, 1000, advance, 36, 200);
  ASSERT_EQ(glyphs.size(), 3u);
  EXPECT_EQ(glyphs[1].x, 400);
  EXPECT_EQ(glyphs[1].y, 1000);
  EXPECT_EQ(glyphs[2].x, 200);
  EXPECT_EQ(glyphs[2].y, 964);
  EXPECT_EQ(NextTabStop(200, 399, 200), 400);
  EXPECT_EQ(NextTabStop(200, 400, 200), 600);
  EXPECT_EQ(NextTabStop(200, 250, 0), 250);  // no stops: the pen stays
}

TEST(OverlayLayoutTest, ScaleRoundsToWholePixelsAndRefusesNonsense) {
  struct Case {
    double set;
    double scale;
    int of40, of18;
  } cases[] = {
      {2.0, 2.0, 80, 36},
      {1.25, 1.25, 50, 23},
      {1.0, 1.0, 40, 18},
      // Not a ratio a screen has: taken as 1.
      {0.0, 1.0, 40, 18},
      {-2.0, 1.0, 40, 18},
      {1000.0, 1.0, 40, 18},
      {std::nan(""), 1.0, 40, 18},
  };
  RenderContext context;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    SetOverlayScale(context, c.set);
    EXPECT_DOUBLE_EQ(OverlayScale(context), c.scale);
    EXPECT_EQ(OverlayPixels(context, 40), c.of40);
    EXPECT_EQ(OverlayPixels(context, kHelpLineHeight), c.of18);
  }
}

TEST(OverlayLayoutTest, LongColumnJumpsToTheFollowingStop) {
  // "Keypad +/-" is wider than one tab column: the tab goes to the stop after it.
  const auto advance = [](unsigned char) { return 12; };
  const std::vector<GlyphPlacement> glyphs = LayoutHelpText("  Keypad +/-\tS", 80, 0, advance);
  ASSERT_FALSE(glyphs.empty());
  EXPECT_EQ(glyphs.back().ch, 'S');
  EXPECT_EQ(glyphs.back().x, 80 + 200);  // 12 characters * 12 = 144 px
}

}  // namespace
}  // namespace qe
