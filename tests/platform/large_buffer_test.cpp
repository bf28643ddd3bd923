// Large buffers: small ones from the heap, large ones mapped on a huge page
// boundary (except under AddressSanitizer); every byte asked for is usable
// and a move hands the memory over.
#include "platform/large_buffer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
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

// Discarding gives back only the whole pages inside the range: a mapped
// buffer reads zero there and keeps every byte around them; a buffer from
// the heap keeps everything.
TEST(LargeBuffer, DiscardEmptiesOnlyTheWholePagesInside) {
  struct Case {
    const char* label;
    size_t size;
    size_t offset;
    size_t length;
  };
  const size_t big = 2 * LargeBuffer::kMapThreshold + 12345;
  const Case cases[] = {
      {"mapped, unaligned range", big, 3 * 4096 + 100, (size_t(2) << 20) + 5000},
      {"mapped, to the end and past it", big, big - 3 * 4096 - 1, 10 * 4096},
      {"mapped, to the end", big, 5 * 4096 + 7, big - 5 * 4096 - 7},
      {"mapped, up to the last page", big, 5 * 4096, big / 4096 * 4096 - 5 * 4096 - 1},
      {"mapped, less than a page", big, 4096 + 1, 4000},
      {"from the heap", 64 * 1024, 4096, 8192},
  };
  const long page = sysconf(_SC_PAGESIZE);
  const size_t p = page > 0 ? static_cast<size_t>(page) : 4096;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LargeBuffer buffer(c.size);
    std::memset(buffer.data(), 0xAB, c.size);
    buffer.Discard(c.offset, c.length);
    const size_t end = std::min(c.size, c.offset + c.length);
    const size_t first = (c.offset + p - 1) / p * p;
    const size_t last = end == c.size ? (c.size + p - 1) / p * p : end / p * p;
    size_t zeros = 0;
    for (size_t i = 0; i < c.size; ++i) {
      const bool gone = buffer.Mapped() && i >= first && i < last;
      if (gone) {
        zeros += buffer.data()[i] == 0;
      } else if (buffer.data()[i] != 0xAB) {
        ADD_FAILURE() << "byte " << i << " changed";
        break;
      }
    }
    if (buffer.Mapped())
      EXPECT_EQ(zeros, std::min(last, c.size) > first ? std::min(last, c.size) - first : 0);
    if (!kCheckedByAddressSanitizer && c.size >= LargeBuffer::kMapThreshold)
      EXPECT_TRUE(buffer.Mapped());
  }
}

}  // namespace
}  // namespace qe
