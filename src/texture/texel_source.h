#pragma once
// Where the texels of a level's textures come from: normally the open .swp
// file, in tests and fuzzing a byte buffer. Reads are positional so that a
// bad offset cannot leave a stream in a state that affects the next read.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace qe {

class TexelSource {
 public:
  virtual ~TexelSource() = default;
  // Copies up to `count` bytes starting at `offset` into `out` and returns
  // how many were copied; bytes past the end of the source are not touched.
  virtual size_t ReadAt(uint64_t offset, uint8_t* out, size_t count) = 0;
  // Bytes the source holds; texels past them are missing (a damaged file).
  virtual uint64_t Size() const = 0;
};

// The .swp file, held open until the level closes.
class FileTexelSource : public TexelSource {
 public:
  ~FileTexelSource() override;
  // Opens `path` for binary reading; null when it cannot be opened or is not
  // a regular file.
  static std::unique_ptr<FileTexelSource> Open(const std::string& path);
  size_t ReadAt(uint64_t offset, uint8_t* out, size_t count) override;
  uint64_t Size() const override { return size_; }

 private:
  explicit FileTexelSource(std::FILE* file, uint64_t size) : file_(file), size_(size) {}
  std::FILE* file_;
  uint64_t size_;
};

// Texels held in memory (fixtures, fuzzing).
class MemoryTexelSource : public TexelSource {
 public:
  explicit MemoryTexelSource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  MemoryTexelSource(const uint8_t* data, size_t size) : bytes_(data, data + size) {}
  size_t ReadAt(uint64_t offset, uint8_t* out, size_t count) override;
  uint64_t Size() const override { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace qe
