/*
 * Checks a pool that hands out fixed-size memory slots, both on pools built with chosen sizes and
 * on the shared pools behind ValueNode and Instance. The tests take slots, fill them with a known
 * pattern, read it back to catch overlap, then give them back and look at the live and chunk
 * counts. A pool's counts return to zero only once each slot taken from it has been given back.
 * Checks for a particular number of chunks above zero run only where CarvesChunks is true.
 */
#include "scene/slot_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "scene/instance.h"
#include "scene/value_table.h"

namespace qe {
namespace {

TEST(SlotPool, SlotsAreDistinctAlignedAndHoldTheirBytes) {
  SlotPool pool(24, 8);  // several chunks for 50 slots
  std::vector<unsigned char*> slots;
  for (int i = 0; i < 50; ++i) {
    auto* p = static_cast<unsigned char*>(pool.Take());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u);
    // Each slot is filled to its full SlotSize with its own index, and nothing is compared until
    // all 50 are out, so a slot overlapping an earlier one would have overwritten its bytes.
    std::memset(p, i, pool.SlotSize());
    slots.push_back(p);
  }
  EXPECT_GE(pool.SlotSize(), 24u);
  EXPECT_EQ(pool.LiveCount(), 50u);
  EXPECT_EQ(std::set<unsigned char*>(slots.begin(), slots.end()).size(), 50u);
  for (int i = 0; i < 50; ++i)
    for (size_t k = 0; k < pool.SlotSize(); ++k) ASSERT_EQ(slots[i][k], i);
  for (unsigned char* p : slots) pool.Give(p);
  EXPECT_EQ(pool.LiveCount(), 0u);
}

TEST(SlotPool, SlotSizesFollowTheAlignmentAsked) {
  struct Case {
    size_t size, alignment, slot;
  };
  // The size is rounded up to the alignment, with 8 as the smallest slot: 104 at 16 gives 7 * 16 =
  // 112, and 1 at 1 gives 8. For 24 at 64 the alignment drops to the cap, so the slot is 32 and
  // not 64.
  const Case cases[] = {
      {104, 8, 104}, {104, 16, 112}, {100, 8, 104}, {1, 8, 8},
      {1, 1, 8},     {40, 4, 40},    {24, 64, 32},  // capped at the alignment malloc guarantees
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " aligned to " + std::to_string(c.alignment));
    SlotPool pool(c.size, 4, c.alignment);
    EXPECT_EQ(pool.SlotSize(), c.slot);
    void* a = pool.Take();
    void* b = pool.Take();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % std::min<size_t>(c.slot, 8), 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % std::min<size_t>(c.slot, 8), 0u);
    pool.Give(a);
    pool.Give(b);
  }
  EXPECT_EQ(ValueNode::AllocationPool().SlotSize(), sizeof(ValueNode));
  EXPECT_EQ(Instance::AllocationPool().SlotSize(), sizeof(Instance));
}

TEST(SlotPool, TheLastSlotGivenBackReleasesEveryChunk) {
  SlotPool pool(40, 4);
  std::vector<void*> slots;
  for (int i = 0; i < 10; ++i) slots.push_back(pool.Take());
  // Ten slots from chunks of 4 fill two chunks and start a third.
  if (SlotPool::CarvesChunks()) {
    EXPECT_GE(pool.ChunkCount(), 3u);
  }
  for (size_t i = 0; i + 1 < slots.size(); ++i) pool.Give(slots[i]);
  EXPECT_EQ(pool.LiveCount(), 1u);
  if (SlotPool::CarvesChunks()) {
    EXPECT_GE(pool.ChunkCount(), 3u);  // one slot still lives
  }
  pool.Give(slots.back());
  EXPECT_EQ(pool.LiveCount(), 0u);
  EXPECT_EQ(pool.ChunkCount(), 0u);
  pool.Give(nullptr);  // ignored
  EXPECT_EQ(pool.LiveCount(), 0u);
}

// Reserved room: the next slots come from one piece, side by side, and a
// reservation the room already covers makes no chunk. A reservation past
// the mapping threshold works the same; the last slot given back releases
// the reserved chunks too.
TEST(SlotPool, ReservedSlotsComeFromOnePieceSideBySide) {
  struct Case {
    const char* label;
    size_t slotSize, count;
  };
  // Dividing rounds down by less than one slot and the 10 extra slots add 2080 bytes, so the
  // second case passes the threshold whatever its value.
  const Case cases[] = {
      {"small", 40, 100},
      {"past the mapping threshold", 208, LargeBuffer::kMapThreshold / 208 + 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SlotPool pool(c.slotSize, 4);
    void* first = pool.Take();  // an ordinary chunk with room left
    pool.Reserve(c.count);
    const size_t chunks = pool.ChunkCount();
    if (SlotPool::CarvesChunks()) {
      EXPECT_EQ(chunks, 2u);
    }
    std::vector<char*> slots;
    for (size_t i = 0; i < c.count; ++i) {
      slots.push_back(static_cast<char*>(pool.Take()));
      // The fill keeps only the low byte of i, so it repeats after 256 slots; the check on the
      // last slot casts count - 1 the same way.
      std::memset(slots.back(), static_cast<int>(i), pool.SlotSize());
    }
    EXPECT_EQ(pool.ChunkCount(), chunks);  // no chunk beyond the reserved one
    if (SlotPool::CarvesChunks()) {
      for (size_t i = 1; i < slots.size(); ++i)
        ASSERT_EQ(slots[i] - slots[i - 1], static_cast<std::ptrdiff_t>(pool.SlotSize()));
    }
    EXPECT_EQ(static_cast<unsigned char>(slots.back()[0]), static_cast<unsigned char>(c.count - 1));
    pool.Reserve(0);
    EXPECT_EQ(pool.ChunkCount(), chunks);
    for (char* p : slots) pool.Give(p);
    pool.Give(first);
    EXPECT_EQ(pool.LiveCount(), 0u);
    EXPECT_EQ(pool.ChunkCount(), 0u);
  }
}

TEST(SlotPool, ThreadsTakingAndGivingAtOnceNeverShareASlot) {
  // Four threads holding 50 slots each can have 200 out at once, more than a chunk of 64, so the
  // pool may have to grow while other threads use it.
  SlotPool pool(sizeof(uint64_t) * 2, 64);
  constexpr int kThreads = 4;
  constexpr int kRounds = 200;
  constexpr int kHeld = 50;
  std::atomic<int> clashes{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&pool, &clashes, t] {
      std::vector<uint64_t*> held;
      for (int round = 0; round < kRounds; ++round) {
        for (int k = 0; k < kHeld; ++k) {
          auto* p = static_cast<uint64_t*>(pool.Take());
          p[0] = static_cast<uint64_t>(t);
          p[1] = static_cast<uint64_t>(round * kHeld + k);
          held.push_back(p);
        }
        for (int k = 0; k < kHeld; ++k) {
          // The stamp is read before the slot goes back, because after Give another thread may own
          // and overwrite it. Clashes are only counted here and are asserted after the joins.
          if (held[k][0] != static_cast<uint64_t>(t) ||
              held[k][1] != static_cast<uint64_t>(round * kHeld + k))
            ++clashes;
          pool.Give(held[k]);
        }
        held.clear();
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(clashes.load(), 0);
  EXPECT_EQ(pool.LiveCount(), 0u);
}

TEST(SlotPool, PooledTypesAreMadeAndFreedThroughTheirPool) {
  // These pools are reached through static functions and may already hold objects, so counts are
  // compared with what was live beforehand: the root and its 3000 children add 3001 nodes.
  const size_t nodesBefore = ValueNode::AllocationPool().LiveCount();
  const size_t instancesBefore = Instance::AllocationPool().LiveCount();
  {
    auto root = std::make_unique<ValueNode>();
    root->kind = kValueGroup;
    for (int i = 0; i < 3000; ++i) root->children.push_back(std::make_unique<ValueNode>());
    auto inst = std::make_unique<Instance>();
    EXPECT_EQ(ValueNode::AllocationPool().LiveCount(), nodesBefore + 3001);
    EXPECT_EQ(Instance::AllocationPool().LiveCount(), instancesBefore + 1);
    EXPECT_EQ(inst->scale, 1.0f);  // constructed as usual
  }
  EXPECT_EQ(ValueNode::AllocationPool().LiveCount(), nodesBefore);
  EXPECT_EQ(Instance::AllocationPool().LiveCount(), instancesBefore);
}

}  // namespace
}  // namespace qe
