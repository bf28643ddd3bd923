/*
 * Builds a binary image in a growing byte vector and reads such values back. Wider values are
 * split into bytes by shifting, so the layout is little-endian on any host, and floats travel as
 * their 32-bit pattern. The usual path is to append placeholders, patch them at the offsets the
 * appends returned, then take the vector or write it to disk.
 */
#include "demo/byte_writer.h"

#include <cstdio>
#include <cstring>

namespace qe {

std::vector<uint8_t> ByteWriter::Take() {
  std::vector<uint8_t> out;
  // Swapping with a fresh vector hands over the storage without a copy and leaves the writer empty
  // for reuse.
  out.swap(bytes_);
  return out;
}

size_t ByteWriter::PutU8(uint8_t v) {
  const size_t at = bytes_.size();
  bytes_.push_back(v);
  return at;
}

size_t ByteWriter::PutU16(uint16_t v) {
  const size_t at = bytes_.size();
  bytes_.push_back(uint8_t(v));
  bytes_.push_back(uint8_t(v >> 8));
  return at;
}

size_t ByteWriter::PutU32(uint32_t v) {
  const size_t at = bytes_.size();
  // Lowest byte first: 0x0ACEBABE is stored as BE BA CE 0A.
  for (int i = 0; i < 4; ++i) bytes_.push_back(uint8_t(v >> (8 * i)));
  return at;
}

size_t ByteWriter::PutI32(int32_t v) {
  return PutU32(static_cast<uint32_t>(v));
}

size_t ByteWriter::PutF32(float v) {
  uint32_t bits;
  static_assert(sizeof(bits) == sizeof(v), "32-bit float expected");
  std::memcpy(&bits, &v, sizeof bits);
  return PutU32(bits);
}

size_t ByteWriter::PutString(const std::string& s) {
  const size_t at = PutChars(s);
  bytes_.push_back(0);
  return at;
}

size_t ByteWriter::PutChars(const std::string& s) {
  return PutBytes(s.data(), s.size());
}

size_t ByteWriter::PutBytes(const void* data, size_t n) {
  const size_t at = bytes_.size();
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // With nothing to append the pointer is not used, so it may be null.
  if (n) bytes_.insert(bytes_.end(), p, p + n);
  return at;
}

size_t ByteWriter::PutZeros(size_t n, uint8_t fill) {
  const size_t at = bytes_.size();
  bytes_.insert(bytes_.end(), n, fill);
  return at;
}

size_t ByteWriter::PadTo(size_t alignment) {
  const size_t at = bytes_.size();
  if (alignment > 1) {
    // At size 13 with alignment 8 the remainder is 5, so 3 zeros follow. The returned offset is
    // 13, where the padding starts, not the aligned 16.
    const size_t rem = at % alignment;
    if (rem) PutZeros(alignment - rem);
  }
  return at;
}

void ByteWriter::PatchBytes(size_t offset, const void* data, size_t n) {
  // A four-byte patch at offset 6 of a 4-byte image grows it to 10, with bytes 4 and 5 left zero.
  if (offset + n > bytes_.size()) bytes_.resize(offset + n, 0);
  std::memcpy(bytes_.data() + offset, data, n);
}

void ByteWriter::PatchU8(size_t offset, uint8_t v) {
  PatchBytes(offset, &v, 1);
}

void ByteWriter::PatchU16(size_t offset, uint16_t v) {
  const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  PatchBytes(offset, b, 2);
}

void ByteWriter::PatchU32(size_t offset, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  PatchBytes(offset, b, 4);
}

void ByteWriter::PatchI32(size_t offset, int32_t v) {
  PatchU32(offset, static_cast<uint32_t>(v));
}

void ByteWriter::PatchF32(size_t offset, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  PatchU32(offset, bits);
}

bool ByteWriter::WriteFile(const std::string& path) const {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool wrote =
      bytes_.empty() || std::fwrite(bytes_.data(), 1, bytes_.size(), f) == bytes_.size();
  // Buffered bytes may reach the disk only on closing, so a failed close counts as a failed write.
  const bool closed = std::fclose(f) == 0;
  return wrote && closed;
}

uint16_t GetU16(const std::vector<uint8_t>& b, size_t o) {
  return uint16_t(b[o] | b[o + 1] << 8);
}

uint32_t GetU32(const std::vector<uint8_t>& b, size_t o) {
  return uint32_t(b[o]) | uint32_t(b[o + 1]) << 8 | uint32_t(b[o + 2]) << 16 |
         uint32_t(b[o + 3]) << 24;
}

float GetF32(const std::vector<uint8_t>& b, size_t o) {
  const uint32_t bits = GetU32(b, o);
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::vector<uint8_t> out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  // An unopenable file and an empty one give the same result.
  if (!f) return out;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}

}  // namespace qe
