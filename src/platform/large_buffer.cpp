#include "platform/large_buffer.h"

#include <sys/mman.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "platform/sanitizer.h"

namespace qe {

namespace {

constexpr size_t kHugePage = size_t(2) << 20;

size_t RoundUp(size_t n, size_t to) {
  return (n + to - 1) / to * to;
}

#if defined(__GLIBC__)
// The C library's defaults for what HugePageHeap changes.
constexpr int kDefaultTrimThreshold = 128 * 1024;
constexpr int kDefaultMmapMax = 65536;
// HugePageHeap marks at most this much.
constexpr size_t kMaxHugePageHeap = size_t(512) << 20;
#endif

}  // namespace

LargeBuffer::LargeBuffer(size_t size) : size_(size) {
  if (size == 0) return;
  if (size < kMapThreshold || kCheckedByAddressSanitizer) {
    data_ = new uint8_t[size];
    return;
  }
  // Map a huge page more than needed, keep the part that starts on a huge
  // page boundary and give the rest back. The end is rounded to the system's
  // page only: a tail shorter than a huge page stays in small pages, so the
  // buffer never holds more resident memory than its bytes.
  const long systemPage = sysconf(_SC_PAGESIZE);
  const size_t page = systemPage > 0 ? static_cast<size_t>(systemPage) : 4096;
  const size_t length = RoundUp(size, page);
  if (length < size || length > SIZE_MAX - kHugePage) throw std::bad_alloc();
  const size_t span = length + kHugePage;
  void* base = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) throw std::bad_alloc();
  const uintptr_t start = RoundUp(reinterpret_cast<uintptr_t>(base), kHugePage);
  const size_t head = start - reinterpret_cast<uintptr_t>(base);
  if (head > 0) munmap(base, head);
  const size_t tail = span - head - length;
  if (tail > 0) munmap(reinterpret_cast<void*>(start + length), tail);
  data_ = reinterpret_cast<uint8_t*>(start);
  mapped_ = length;
#if defined(MADV_HUGEPAGE)
  // Only a hint: without huge pages the buffer works the same.
  madvise(data_, mapped_, MADV_HUGEPAGE);
#endif
}

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
  }
  return *this;
}

LargeBuffer::~LargeBuffer() {
  Release();
}

void LargeBuffer::Release() noexcept {
  if (data_ == nullptr) return;
  if (mapped_ != 0) {
    munmap(data_, mapped_);
  } else {
    delete[] data_;
  }
  data_ = nullptr;
  size_ = 0;
  mapped_ = 0;
}

HugePageHeap::HugePageHeap(size_t bytes) {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE) && defined(M_TRIM_THRESHOLD) && defined(M_MMAP_MAX)
  if (kCheckedByAddressSanitizer || bytes < 2 * kHugePage) return;
  // Room to align both ends; the C library's thresholds are ints.
  const size_t span = RoundUp(std::min(bytes, kMaxHugePageHeap), kHugePage) + kHugePage;
  // The block must come from the heap itself (not a mapping of its own), and
  // stay in it when it is freed.
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(span * 2));
  tuned_ = true;
  mallopt(M_MMAP_MAX, 0);
  void* block = std::malloc(span);
  mallopt(M_MMAP_MAX, kDefaultMmapMax);
  if (block == nullptr) return;
  const uintptr_t at = reinterpret_cast<uintptr_t>(block);
  const uintptr_t begin = RoundUp(at, kHugePage);
  const uintptr_t end = (at + span) / kHugePage * kHugePage;
  std::free(block);
  if (end > begin && madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE) == 0) {
    begin_ = begin;
    marked_ = end - begin;
  }
#else
  (void)bytes;
#endif
}

HugePageHeap::~HugePageHeap() {
#if defined(__GLIBC__) && defined(M_TRIM_THRESHOLD)
  if (tuned_) mallopt(M_TRIM_THRESHOLD, kDefaultTrimThreshold);
#endif
}

}  // namespace qe
