// Large buffers: small ones from the heap, large ones mapped on a huge page
// boundary (except under AddressSanitizer); every byte asked for is usable
// and a move hands the memory over.
#include "platform/large_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/sanitizer.h"

namespace qe {
namespace {

TEST(LargeBuffer, EveryByteAskedForIsThereWhereverItComesFrom) {
  struct Case {
    const char* label;
    size_t size;
    bool mapped;  // when not under AddressSanitizer
  };
  const Case cases[] = {
      {"empty", 0, false},
      {"one byte", 1, false},
      {"just under the threshold", LargeBuffer::kMapThreshold - 1, false},
      {"at the threshold", LargeBuffer::kMapThreshold, true},
      {"odd size past it", LargeBuffer::kMapThreshold * 3 + 12345, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LargeBuffer buffer(c.size);
    EXPECT_EQ(buffer.size(), c.size);
    EXPECT_EQ(buffer.empty(), c.size == 0);
    EXPECT_EQ(buffer.Mapped(), c.mapped && !kCheckedByAddressSanitizer);
    if (buffer.Mapped()) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.data()) % (uintptr_t(2) << 20), 0u);
    }
    if (c.size == 0) continue;
    ASSERT_NE(buffer.data(), nullptr);
    std::memset(buffer.data(), 0xA5, c.size);
    EXPECT_EQ(buffer.data()[0], 0xA5);
    EXPECT_EQ(buffer.data()[c.size - 1], 0xA5);
  }
}

TEST(LargeBuffer, AMoveHandsTheMemoryOver) {
  LargeBuffer a(LargeBuffer::kMapThreshold + 7);
  uint8_t* const bytes = a.data();
  bytes[5] = 42;
  LargeBuffer b(std::move(a));
  EXPECT_EQ(b.data(), bytes);
  EXPECT_EQ(b.size(), LargeBuffer::kMapThreshold + 7);
  EXPECT_EQ(a.data(), nullptr);  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(a.size(), 0u);
  LargeBuffer c(16);
  c = std::move(b);
  EXPECT_EQ(c.data(), bytes);
  EXPECT_EQ(c.data()[5], 42);
  c = LargeBuffer();
  EXPECT_TRUE(c.empty());
  EXPECT_EQ(c.data(), nullptr);
}

}  // namespace
}  // namespace qe
