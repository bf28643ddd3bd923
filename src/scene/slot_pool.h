#pragma once
// SlotPool: storage for many small objects of one size, carved from large
// chunks. A level load makes tens of thousands of value nodes, instances and
// symbol records one by one and frees them all together at level close;
// taken from chunks they cost no allocator call and no allocator header
// each, and the objects made one after another lie side by side in memory.
//
// Freed slots are kept for reuse; when the last live slot is given back,
// every chunk goes back to the system, so closing a level returns its
// memory as freeing each object would. Safe to use from several threads.
//
// A type opts in with class-specific operator new and delete that call
// Take and Give (see QE_POOLED_ALLOCATION below); everything else about
// its ownership (std::unique_ptr, delete) stays as it is.

#include <atomic>
#include <cstddef>
#include <new>
#include <vector>

#include "platform/large_buffer.h"

namespace qe {

class SlotPool {
 public:
  // Slots of `slotSize` bytes (rounded up to a multiple of `alignment`, a
  // power of two no larger than that of any object), `slotsPerChunk` to a
  // chunk.
  SlotPool(size_t slotSize, size_t slotsPerChunk, size_t alignment = alignof(std::max_align_t));
  SlotPool(const SlotPool&) = delete;
  SlotPool& operator=(const SlotPool&) = delete;
  ~SlotPool();

  // A slot of at least slotSize bytes, suitably aligned; throws
  // std::bad_alloc like operator new when no memory is left.
  void* Take();
  // Returns a slot from Take (null is ignored).
  void Give(void* slot) noexcept;
  // Room for `count` more slots in one piece, for a caller that knows how
  // many objects it is about to make (a level load): one chunk of exactly
  // that many slots, large ones mapped on huge pages (LargeBuffer), so that
  // filling them takes a few page faults instead of one per 4 KiB. What is
  // left of the current chunk is passed over (never touched, so it costs
  // no memory). A no-op when the room is there already, and where the pool
  // carves no chunks. Throws std::bad_alloc like Take.
  void Reserve(size_t count);

  // False in builds checked by AddressSanitizer, where every slot is an
  // allocation of its own (so the checker sees each object) and no chunks
  // are made.
  static bool CarvesChunks();

  size_t SlotSize() const { return slotSize_; }
  size_t LiveCount() const;
  size_t ChunkCount() const;

 private:
  struct FreeSlot {
    FreeSlot* next;
  };
  void ReleaseChunks() noexcept;

  const size_t slotSize_;
  const size_t slotsPerChunk_;
  // A short spin lock: the pool is held for a few instructions at a time
  // and almost never by two threads at once, where a mutex costs a call
  // and two atomic operations per object.
  class SpinLock {
   public:
    void lock() noexcept;
    void unlock() noexcept { flag_.clear(std::memory_order_release); }

   private:
    std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
  };
  mutable SpinLock mutex_;
  std::vector<char*> chunks_;
  std::vector<LargeBuffer> reserved_;  // chunks made by Reserve
  FreeSlot* free_ = nullptr;           // given-back slots
  char* fresh_ = nullptr;              // next never-used slot of the newest chunk
  char* freshEnd_ = nullptr;
  size_t live_ = 0;
};

}  // namespace qe

// Class-specific allocation of TYPE from a pool of slots of sizeof(TYPE).
// Objects of a derived class (another size) go to the global operator new.
// The pool is made on first use and never destroyed, so objects held by
// program-wide statics may be destroyed after it at exit.
#define QE_POOLED_ALLOCATION(TYPE, SLOTS_PER_CHUNK)                       \
 public:                                                                  \
  static ::qe::SlotPool& AllocationPool() {                               \
    static ::qe::SlotPool* pool =                                         \
        new ::qe::SlotPool(sizeof(TYPE), SLOTS_PER_CHUNK, alignof(TYPE)); \
    return *pool;                                                         \
  }                                                                       \
  static void* operator new(size_t size) {                                \
    if (size != sizeof(TYPE)) return ::operator new(size);                \
    return AllocationPool().Take();                                       \
  }                                                                       \
  static void operator delete(void* p, size_t size) noexcept {            \
    if (p == nullptr) return;                                             \
    if (size != sizeof(TYPE)) {                                           \
      ::operator delete(p);                                               \
      return;                                                             \
    }                                                                     \
    AllocationPool().Give(p);                                             \
  }
