#pragma once
// Inputs of a gigabyte and more that cost a few pages of memory: a prefix, a
// long run of one byte and a suffix, side by side in memory, where the run
// is one small shared buffer mapped again and again at consecutive
// addresses. Every byte is really there to be read; the run is read-only.
// Used to check what happens with texts too long for the program to hold,
// without making a machine hold them.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace qe {

class RepeatedBytes {
 public:
  // The run is a multiple of kChunk bytes; prefix and suffix are at most a
  // page each. data() is null when the mappings could not be made.
  static constexpr size_t kChunk = size_t(1) << 20;

  RepeatedBytes(std::string_view prefix, char byte, size_t runLength, std::string_view suffix) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    if (prefix.size() > page || suffix.size() > page || runLength % kChunk != 0) return;
    reserved_ = 2 * page + runLength;
    void* base =
        mmap(nullptr, reserved_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) return;
    base_ = static_cast<char*>(base);
    char* const run = base_ + page;
    char* const after = run + runLength;

    const int fd = memfd_create("repeated_bytes", 0);
    if (fd < 0) return;
    bool ok = ftruncate(fd, kChunk) == 0;
    if (ok) {
      void* chunk = mmap(nullptr, kChunk, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      ok = chunk != MAP_FAILED;
      if (ok) {
        std::memset(chunk, byte, kChunk);
        munmap(chunk, kChunk);
      }
    }
    for (size_t at = 0; ok && at < runLength; at += kChunk)
      ok = mmap(run + at, kChunk, PROT_READ, MAP_SHARED | MAP_FIXED, fd, 0) != MAP_FAILED;
    close(fd);
    const int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED;
    ok = ok && mmap(base_, page, PROT_READ | PROT_WRITE, flags, -1, 0) != MAP_FAILED &&
         mmap(after, page, PROT_READ | PROT_WRITE, flags, -1, 0) != MAP_FAILED;
    if (!ok) return;
    data_ = run - prefix.size();
    if (!prefix.empty()) std::memcpy(data_, prefix.data(), prefix.size());
    if (!suffix.empty()) std::memcpy(after, suffix.data(), suffix.size());
    size_ = prefix.size() + runLength + suffix.size();
  }
  ~RepeatedBytes() {
    if (base_ != nullptr) munmap(base_, reserved_);
  }
  RepeatedBytes(const RepeatedBytes&) = delete;
  RepeatedBytes& operator=(const RepeatedBytes&) = delete;

  const char* data() const { return data_; }
  const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(data_); }
  size_t size() const { return size_; }
  std::string_view view() const { return std::string_view(data_, size_); }

 private:
  char* base_ = nullptr;
  size_t reserved_ = 0;
  char* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace qe
