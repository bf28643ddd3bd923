#include "base/clock.h"

#include <gtest/gtest.h>

#include "platform/scripted_platform.h"

namespace qe {
namespace {

class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetClock(); }
  void TearDown() override { ResetClock(); }
  ScriptedPlatform p_;
};

TEST_F(ClockTest, CountsSecondsFromTheFirstCall) {
  p_.SetCounter(5000000);  // the counter's origin is wherever it stands
  EXPECT_EQ(ClockNow(), 0.0);
  p_.AdvanceSeconds(0.25);
  EXPECT_DOUBLE_EQ(ClockNow(), 0.25);
  p_.AdvanceSeconds(10.0);
  EXPECT_DOUBLE_EQ(ClockNow(), 10.25);
  EXPECT_EQ(p_.StdOutText(), "");
}

TEST_F(ClockTest, UsesTheCounterFrequency) {
  p_.SetCounterFrequency(3579545);
  ClockNow();
  p_.SetCounter(3579545 * 3);
  EXPECT_DOUBLE_EQ(ClockNow(), 3.0);
}

TEST_F(ClockTest, LargeCounterValuesKeepPrecision) {
  // Weeks of uptime at a nanosecond counter: the difference is taken in
  // integers before the division.
  p_.SetCounterFrequency(1000000000);
  p_.SetCounter(int64_t{2000000} * 1000000000 + 123);
  ClockNow();
  p_.SetCounter(int64_t{2000000} * 1000000000 + 123 + 1000);
  EXPECT_DOUBLE_EQ(ClockNow(), 1e-6);
}

TEST_F(ClockTest, FallsBackToTicksWithAWarning) {
  p_.SetCounterAvailable(false);
  p_.SetTicks(1000);
  EXPECT_EQ(ClockNow(), 0.0);
  EXPECT_EQ(p_.StdOutText(), "WARNING: Init hi-res timer failed: not supported?\n");
  p_.SetTicks(3500);
  EXPECT_DOUBLE_EQ(ClockNow(), 2.5);
  // Even if a counter shows up later, the fallback is for good.
  p_.SetCounterAvailable(true);
  p_.SetTicks(4000);
  EXPECT_DOUBLE_EQ(ClockNow(), 3.0);
  EXPECT_EQ(p_.StdOutText(), "WARNING: Init hi-res timer failed: not supported?\n");
}

TEST_F(ClockTest, TicksWrapAround) {
  p_.SetCounterAvailable(false);
  p_.SetTicks(0xFFFFFF00u);
  ClockNow();
  p_.SetTicks(0x00000100u);  // 512 ms later, past the wrap
  EXPECT_DOUBLE_EQ(ClockNow(), 0.512);
}

TEST_F(ClockTest, ZeroFrequencyCountsAsNoCounter) {
  p_.SetCounterFrequency(0);
  p_.SetTicks(10);
  ClockNow();
  EXPECT_FALSE(p_.StdOutText().empty());
  p_.SetTicks(110);
  EXPECT_DOUBLE_EQ(ClockNow(), 0.1);
}

TEST_F(ClockTest, FrameDeltaIsTheTimeSinceTheLastCall) {
  EXPECT_EQ(FrameDelta(), 0.0);  // first call only records
  p_.AdvanceSeconds(0.016);
  EXPECT_NEAR(FrameDelta(), 0.016, 1e-12);
  EXPECT_EQ(FrameDelta(), 0.0);  // no time passed
  p_.AdvanceSeconds(0.5);
  EXPECT_NEAR(FrameDelta(), 0.5, 1e-12);
}

}  // namespace
}  // namespace qe
