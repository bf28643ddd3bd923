// Under a decimal-comma user locale (the GUI toolkit sets the C library's
// locale from the environment) the program still writes and reads numbers
// with a ".": formatted texts, the numeric dialog fields and what they show.
#include <gtest/gtest.h>

#include <string>

#include "app/instance_dialogs.h"
#include "app/jump_commands.h"
#include "app/shell_fixture.h"
#include "base/log.h"
#include "platform/scripted_platform.h"
#include "resources/resource_ids.h"
#include "support/decimal_comma_locale.h"

namespace qe {
namespace {

// The locale is a member, so it is in force before the shell starts and until after TearDown.
// SetUp fails when the locale is not active, because under a decimal-point locale these tests
// would pass without proving anything.
class DecimalPointTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(locale_.Active()) << DecimalCommaLocale::kMissing;
  }
  DecimalCommaLocale locale_;
};

TEST_F(DecimalPointTest, FormattedTextKeepsThePoint) {
  // The commas and the final f belong to the format string; only the points are under test. A
  // plain printf would give "230,4" here.
  EXPECT_EQ(FormatText("%.1f,%.2f,%ff", 230.4, 1.5, 4.5), "230.4,1.50,4.500000f");
  EXPECT_EQ(FormatText("%g %e", 0.25, 1.5), "0.25 1.500000e+00");
}

TEST_F(DecimalPointTest, NumberFieldsReadThePoint) {
  struct Row {
    const char* text;
    float value;
  };
  // The rows cover a leading blank with a sign, an exponent and a whole number. Each value is
  // exact in binary, so plain equality works. A locale-aware parser would stop at the point and
  // read "10.5" as 10.
  const Row rows[] = {{"10.5", 10.5f}, {" -0.25", -0.25f}, {"1.5e2", 150.0f}, {"7", 7.0f}};
  for (const Row& r : rows) {
    float a = 0.0f, b = 0.0f;
    EXPECT_TRUE(ReadNumericField(r.text, a)) << r.text;
    EXPECT_EQ(a, r.value) << r.text;
    EXPECT_TRUE(ParseDialogNumber(r.text, b)) << r.text;
    EXPECT_EQ(b, r.value) << r.text;
  }
}

TEST_F(DecimalPointTest, PositionDialogShowsAndTakesThePoint) {
  // Y is not typed over, so its -1.5 must survive being shown as "-1.50" and read back.
  Vector3 p(230.4f, -1.5f, 0.0f);
  platform_.ScriptDialog(res::PositionDialog, [](ScriptedDialog& d) {
    EXPECT_EQ(d.GetText(ctl::PositionX), "230.40");
    EXPECT_EQ(d.GetText(ctl::PositionY), "-1.50");
    d.Type(ctl::PositionX, "10.5");
    d.Type(ctl::PositionZ, "0.75");
    return IdOk;
  });
  ASSERT_TRUE(PositionDialog("Goto Location", p));
  EXPECT_EQ(p, Vector3(10.5f, -1.5f, 0.75f));
  EXPECT_TRUE(platform_.MessageBoxes().empty());
}

TEST_F(DecimalPointTest, InstancePropertiesShowAndTakeThePoint) {
  InstanceProperties values;
  values.position = Vector3(1.25f, 2, 3);
  values.rotationDegrees = Vector3(0, 0, 45.5f);
  values.scale = 1.5f;
  platform_.ScriptDialog(res::InstancePropertiesDialog, [](ScriptedDialog& d) {
    EXPECT_EQ(d.GetText(ctl::PositionX), "1.25");
    EXPECT_EQ(d.GetText(ctl::RotationZ), "45.50");
    EXPECT_EQ(d.GetText(ctl::Scale), "1.50");
    d.Type(ctl::Scale, "2.5");
    d.Type(ctl::RotationX, "10.5");
    return IdOk;
  });
  // Scale and X rotation start at 1.5 and 0, so the values checked below can come only from the
  // typed text.
  ASSERT_TRUE(InstancePropertiesDialog(values));
  EXPECT_EQ(values.scale, 2.5f);
  EXPECT_EQ(values.rotationDegrees.x, 10.5f);
  EXPECT_TRUE(platform_.MessageBoxes().empty());
}

}  // namespace
}  // namespace qe
