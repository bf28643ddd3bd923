// Large buffers: small ones from the heap, large ones mapped on a huge page
// boundary (except under AddressSanitizer); every byte asked for is usable
// and a move hands the memory over. The heap's room on huge pages: marked
// only in whole huge pages and only when large, and used by the small
// allocations made while it lives.
#include "platform/large_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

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

#if defined(__GLIBC__)
constexpr bool kCLibraryHeap = true;
#else
constexpr bool kCLibraryHeap = false;
#endif

TEST(HugePageHeap, MarksWholeHugePagesOnlyForLargeRoom) {
  constexpr size_t kHuge = size_t(2) << 20;
  struct Case {
    const char* label;
    size_t bytes;
    size_t least;  // marked at least, when anything is
  };
  const Case cases[] = {
      {"nothing", 0, 0},
      {"one byte", 1, 0},
      {"just under two huge pages", 2 * kHuge - 1, 0},
      {"two huge pages", 2 * kHuge, 2 * kHuge},
      {"an odd size", 9 * kHuge + 12345, 9 * kHuge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const HugePageHeap heap(c.bytes);
    if (c.least == 0 || kCheckedByAddressSanitizer || !kCLibraryHeap) {
      EXPECT_EQ(heap.Marked(), 0u);
      EXPECT_FALSE(heap.InMarked(&heap));
      continue;
    }
    EXPECT_GE(heap.Marked(), c.least);
    EXPECT_LE(heap.Marked(), c.bytes + kHuge);
    EXPECT_EQ(heap.Marked() % kHuge, 0u);
  }
}

TEST(HugePageHeap, SmallAllocationsMadeMeanwhileLieInTheMarkedRoom) {
  if (kCheckedByAddressSanitizer || !kCLibraryHeap) GTEST_SKIP() << "no C library heap to mark";
  constexpr size_t kCount = 4000;
  constexpr size_t kSize = 1000;
  std::vector<std::unique_ptr<uint8_t[]>> blocks;
  blocks.reserve(kCount);
  size_t inside = 0;
  {
    const HugePageHeap heap(kCount * kSize * 2);
    ASSERT_GT(heap.Marked(), 0u);
    for (size_t i = 0; i < kCount; ++i) {
      blocks.push_back(std::make_unique<uint8_t[]>(kSize));
      std::memset(blocks.back().get(), static_cast<int>(i & 0xFF), kSize);
      if (heap.InMarked(blocks.back().get())) ++inside;
    }
  }
  // The heap's free lists may serve a few of them first.
  EXPECT_GE(inside, kCount / 2);
  for (size_t i = 0; i < kCount; ++i) {
    EXPECT_EQ(blocks[i][0], static_cast<uint8_t>(i & 0xFF));
    EXPECT_EQ(blocks[i][kSize - 1], static_cast<uint8_t>(i & 0xFF));
  }
  blocks.clear();
  // The heap works as before once the scope has ended.
  std::vector<uint8_t> after(kCount * kSize, 7);
  EXPECT_EQ(after.back(), 7);
}

}  // namespace
}  // namespace qe
