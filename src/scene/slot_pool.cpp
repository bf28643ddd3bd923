#include "scene/slot_pool.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace qe {

namespace {

// Slots are laid end to end from a chunk that malloc aligned for any
// object, so a size that is a multiple of the alignment keeps every slot
// aligned. Each slot can hold the link of a freed slot.
size_t RoundedSlotSize(size_t size, size_t alignment) {
  if (alignment < alignof(void*)) alignment = alignof(void*);
  if (alignment > alignof(std::max_align_t)) alignment = alignof(std::max_align_t);
  if (size < sizeof(void*)) size = sizeof(void*);
  return (size + alignment - 1) / alignment * alignment;
}

}  // namespace

SlotPool::SlotPool(size_t slotSize, size_t slotsPerChunk, size_t alignment)
    : slotSize_(RoundedSlotSize(slotSize, alignment)),
      slotsPerChunk_(slotsPerChunk > 0 ? slotsPerChunk : 1) {}

SlotPool::~SlotPool() {
  // Slots still live would dangle; a pool is destroyed only when empty (the
  // pools behind QE_POOLED_ALLOCATION never are).
  if (live_ == 0) ReleaseChunks();
}

// Under AddressSanitizer every slot is an allocation of its own, so the
// checker still sees each object's bounds and lifetime.
#if defined(__SANITIZE_ADDRESS__)
#define QE_SLOT_POOL_PASS_THROUGH 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QE_SLOT_POOL_PASS_THROUGH 1
#endif
#endif

void SlotPool::SpinLock::lock() noexcept {
  while (flag_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
}

bool SlotPool::CarvesChunks() {
#if defined(QE_SLOT_POOL_PASS_THROUGH)
  return false;
#else
  return true;
#endif
}

void* SlotPool::Take() {
#if defined(QE_SLOT_POOL_PASS_THROUGH)
  void* own = std::malloc(slotSize_);
  if (own == nullptr) throw std::bad_alloc();
  std::lock_guard<SpinLock> passLock(mutex_);
  ++live_;
  return own;
#else
  std::lock_guard<SpinLock> lock(mutex_);
  if (free_ != nullptr) {
    FreeSlot* slot = free_;
    free_ = slot->next;
    ++live_;
    return slot;
  }
  if (fresh_ == freshEnd_) {
    chunks_.reserve(chunks_.size() + 1);  // before the chunk, so it cannot be lost
    // malloc gives memory aligned for any object; slot sizes keep that.
    char* chunk = static_cast<char*>(std::malloc(slotSize_ * slotsPerChunk_));
    if (chunk == nullptr) throw std::bad_alloc();
    chunks_.push_back(chunk);
    fresh_ = chunk;
    freshEnd_ = chunk + slotSize_ * slotsPerChunk_;
  }
  void* slot = fresh_;
  fresh_ += slotSize_;
  ++live_;
  return slot;
#endif
}

void SlotPool::Reserve(size_t count) {
#if !defined(QE_SLOT_POOL_PASS_THROUGH)
  std::lock_guard<SpinLock> lock(mutex_);
  const size_t room = static_cast<size_t>(freshEnd_ - fresh_) / slotSize_;
  if (count <= room) return;
  if (count > SIZE_MAX / slotSize_) throw std::bad_alloc();
  reserved_.reserve(reserved_.size() + 1);  // before the chunk, so it cannot be lost
  reserved_.emplace_back(count * slotSize_);
  char* chunk = reinterpret_cast<char*>(reserved_.back().data());
  fresh_ = chunk;
  freshEnd_ = chunk + count * slotSize_;
#else
  (void)count;
#endif
}

void SlotPool::Give(void* slot) noexcept {
  if (slot == nullptr) return;
#if defined(QE_SLOT_POOL_PASS_THROUGH)
  std::free(slot);
  std::lock_guard<SpinLock> passLock(mutex_);
  --live_;
#else
  std::lock_guard<SpinLock> lock(mutex_);
  FreeSlot* freed = static_cast<FreeSlot*>(slot);
  freed->next = free_;
  free_ = freed;
  if (--live_ == 0) ReleaseChunks();
#endif
}

size_t SlotPool::LiveCount() const {
  std::lock_guard<SpinLock> lock(mutex_);
  return live_;
}

size_t SlotPool::ChunkCount() const {
  std::lock_guard<SpinLock> lock(mutex_);
  return chunks_.size() + reserved_.size();
}

void SlotPool::ReleaseChunks() noexcept {
  for (char* chunk : chunks_) std::free(chunk);
  std::vector<char*>().swap(chunks_);
  std::vector<LargeBuffer>().swap(reserved_);
  free_ = nullptr;
  fresh_ = freshEnd_ = nullptr;
}

}  // namespace qe
