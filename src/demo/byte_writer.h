#pragma once
// ByteWriter: builds little-endian binary images in memory for test fixtures
// (containers, object records, value tables, texture files, ...).
//
// Every Put* appends at the end and returns the offset it wrote at, so a
// fixture can remember where a field lies and patch it later (offsets,
// counts and sizes that are only known once the rest is written).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qe {

class ByteWriter {
 public:
  ByteWriter() = default;

  size_t Size() const { return bytes_.size(); }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  std::vector<uint8_t>& Bytes() { return bytes_; }
  const uint8_t* Data() const { return bytes_.data(); }
  // Moves the image out; the writer is empty afterwards.
  std::vector<uint8_t> Take();
  void Clear() { bytes_.clear(); }

  size_t PutU8(uint8_t v);
  size_t PutU16(uint16_t v);
  size_t PutU32(uint32_t v);
  size_t PutI32(int32_t v);
  size_t PutF32(float v);
  // The string's bytes followed by one zero byte.
  size_t PutString(const std::string& s);
  // The string's bytes only, no terminator.
  size_t PutChars(const std::string& s);
  size_t PutBytes(const void* data, size_t n);
  size_t PutBytes(const std::vector<uint8_t>& data) { return PutBytes(data.data(), data.size()); }
  // n bytes of `fill`.
  size_t PutZeros(size_t n, uint8_t fill = 0);
  // Zero bytes up to the next multiple of `alignment` (no-op when aligned).
  size_t PadTo(size_t alignment);

  // Overwrite at an offset that was already written. Out-of-range patches
  // grow the image with zeros first, so a fixture bug shows up as wrong
  // bytes in a test rather than a crash.
  void PatchU8(size_t offset, uint8_t v);
  void PatchU16(size_t offset, uint16_t v);
  void PatchU32(size_t offset, uint32_t v);
  void PatchI32(size_t offset, int32_t v);
  void PatchF32(size_t offset, float v);

  // Writes the image to a file; false when it cannot be written completely.
  bool WriteFile(const std::string& path) const;

 private:
  void PatchBytes(size_t offset, const void* data, size_t n);
  std::vector<uint8_t> bytes_;
};

// Little-endian reads for checking fixture output in tests (no bounds
// checks: callers pass offsets inside `bytes`).
uint16_t GetU16(const std::vector<uint8_t>& bytes, size_t offset);
uint32_t GetU32(const std::vector<uint8_t>& bytes, size_t offset);
float GetF32(const std::vector<uint8_t>& bytes, size_t offset);

// Whole file into memory; empty when it cannot be read.
std::vector<uint8_t> ReadWholeFile(const std::string& path);

}  // namespace qe
