#pragma once
// BlockReader: the small read-only file interface the container loader uses,
// in four operations: open, read n bytes, seek, close.
//
// It reads through the LZ-expanding file of platform/lz_file.h, so a file
// packed by the platform's file compressor reads byte for byte like the
// unpacked file, and a plain file is read as it lies on disk.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/lz_file.h"

namespace qe {

class BlockReader {
 public:
  enum Origin { Begin = 0, Current = 1, End = 2 };

  // Only a mode containing 'r' is accepted. False (with LastError set) when
  // the mode is refused or the file cannot be opened or expanded.
  bool Open(const std::string& path, const char* mode);
  // Reads a caller-owned image instead of a file (kept alive by the caller
  // while the reader is open); a packed image is expanded.
  bool OpenMemory(const uint8_t* data, size_t size);
  bool IsOpen() const { return file_.IsOpen(); }
  // Copies the next n bytes to `dest`; false when fewer than n could be read
  // (then the position is unspecified) or the reader is closed.
  bool Read(void* dest, size_t n);
  // Origin Current or End as asked; any other value counts as Begin. False
  // when the result would lie before the start or past the end.
  bool Seek(int64_t offset, int origin);
  uint64_t Tell() const { return file_.Tell(); }
  // Size of the (expanded) content.
  uint64_t Size() const { return file_.Size(); }
  void Close() { file_.Close(); }
  const std::string& LastError() const { return error_; }

 private:
  LzFile file_;
  std::string error_;
};

}  // namespace qe
