#pragma once
// LargeBuffer: memory for a large buffer that is filled at once (a level's
// block data, tens of megabytes read in one go). It is mapped straight from
// the system, its start aligned to 2 MiB and marked for transparent huge
// pages where the system offers them, so filling it takes a few page faults
// instead of one per 4 KiB page. Smaller buffers, and every buffer in builds
// checked by AddressSanitizer (which sees overruns only of heap memory),
// come from the heap.
//
// The contents start undefined (zero when mapped); only the bytes asked for
// are part of the buffer. Move-only; the memory goes back with the buffer.

#include <cstddef>
#include <cstdint>

namespace qe {

class LargeBuffer {
 public:
  // Buffers at least this large are mapped.
  static constexpr size_t kMapThreshold = size_t(4) << 20;

  LargeBuffer() = default;
  // Room for `size` bytes; throws std::bad_alloc when there is none.
  explicit LargeBuffer(size_t size);
  LargeBuffer(LargeBuffer&& other) noexcept;
  LargeBuffer& operator=(LargeBuffer&& other) noexcept;
  LargeBuffer(const LargeBuffer&) = delete;
  LargeBuffer& operator=(const LargeBuffer&) = delete;
  ~LargeBuffer();

  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Whether the memory was mapped rather than taken from the heap.
  bool Mapped() const { return mapped_ != 0; }

 private:
  void Release() noexcept;

  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t mapped_ = 0;  // bytes mapped at data_; 0 when from the heap
};

}  // namespace qe
