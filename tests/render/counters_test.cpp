// The load statistics counters: registration order and the dump format.
#include "base/counters.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace qe {
namespace {

TEST(CountersTest, NineCountersRegisteredInOrder) {
  const char* expected[] = {"gVisibleVerts",  "gVisibleTris",         "gRawRGBTexMem",
                            "gRawRGBATexMem", "gNeighbourTriTex",     "gTex256",
                            "gTexOther",      "gVisibleDisplayLists", "gTotalTris"};
  const std::vector<Counter*>& list = RegisteredCounters();
  // At least nine, not exactly nine, because a test below adds a counter that stays registered.
  ASSERT_GE(list.size(), 9u);
  for (size_t i = 0; i < 9; ++i) EXPECT_STREQ(list[i]->name, expected[i]) << i;
  EXPECT_EQ(list[1], &gVisibleTris);
  EXPECT_EQ(list[8], &gTotalTris);
}

// Saves and restores every counter so the test leaves no trace.
struct CounterSnapshot {
  CounterSnapshot() {
    for (Counter* c : RegisteredCounters()) values.push_back(c->value);
  }
  ~CounterSnapshot() {
    size_t i = 0;
    // Values are matched by position. A counter registered after the snapshot sits at the end,
    // where i has reached values.size(), and keeps its value.
    for (Counter* c : RegisteredCounters())
      if (i < values.size()) c->value = values[i++];
  }
  std::vector<int32_t> values;
};

TEST(CountersTest, FormatListsEveryCounterWithItsValue) {
  CounterSnapshot snapshot;
  int32_t v = -3;
  std::string expected;
  for (Counter* c : RegisteredCounters()) {
    c->value = v;
    char line[128];
    std::snprintf(line, sizeof line, "\n%s: %d", c->name, static_cast<int>(v));
    expected += line;
    // Gives each counter a different value: -3, 979, 7853 and so on. The step after the ninth
    // leaves the 32-bit range, so it is computed unsigned, where wrapping is defined.
    v = static_cast<int32_t>(static_cast<uint32_t>(v) * 7u + 1000u);
  }
  EXPECT_EQ(FormatCounters(), expected);
  // 17 characters are the newline, the 13-letter name, ": " and the minus sign of -3.
  EXPECT_EQ(FormatCounters().substr(0, 17), "\ngVisibleVerts: -");
}

TEST(CountersTest, RegisteredCountersJoinTheDump) {
  CounterSnapshot snapshot;
  // Stays registered for the rest of the run, like every counter.
  static Counter extra{"gExtraForTest"};
  const size_t before = RegisteredCounters().size();
  RegisterCounter(&extra);
  // A null pointer is ignored, so the list grows by one, not two.
  RegisterCounter(nullptr);
  ASSERT_EQ(RegisteredCounters().size(), before + 1);
  extra.value = 42;
  const std::string text = FormatCounters();
  // The newest counter comes last, and its line is 18 characters long: 1 + 13 + 2 + 2.
  EXPECT_EQ(text.substr(text.size() - 18), "\ngExtraForTest: 42");
}

TEST(CountersTest, AddingWrapsInsteadOfOverflowing) {
  Counter c{"c"};
  c.value = 0x7FFFFFFF;
  c += 1;
  EXPECT_EQ(c.value, INT32_MIN);
  ++c;
  EXPECT_EQ(c.value, INT32_MIN + 1);
  c.Reset();
  EXPECT_EQ(c.value, 0);
  // The shift binds tighter than the |, so this adds 2^32 + 5, of which only the low 32 bits, 5,
  // remain.
  c.Add(int64_t(1) << 32 | 5);
  EXPECT_EQ(c.value, 5);
}

}  // namespace
}  // namespace qe
