#include "platform/large_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <new>
#include <utility>

#include "platform/sanitizer.h"

namespace qe {

namespace {

constexpr size_t kHugePage = size_t(2) << 20;

size_t RoundUp(size_t n, size_t to) {
  return (n + to - 1) / to * to;
}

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

}  // namespace qe
