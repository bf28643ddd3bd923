#pragma once
// BlockReader: the small read-only file interface the container loader uses.
//
// Open reads the whole file into memory at once (expanding it when the
// platform's file compressor packed it, see platform/lz_file.h); Read and
// Seek then work on that image, so a loader that wants everything can take
// the bytes with TakeContents instead of copying them piece by piece.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qe {

class BlockReader {
 public:
  enum Origin { Begin = 0, Current = 1, End = 2 };

  // Only a mode containing 'r' is accepted. False (with LastError set) when
  // the mode is refused or the file cannot be read or expanded.
  bool Open(const std::string& path, const char* mode);
  bool IsOpen() const { return open_; }
  // Copies the next n bytes to `dest`; false when fewer than n remain (the
  // position is then left unchanged) or the reader is closed.
  bool Read(void* dest, size_t n);
  // Origin Current or End as asked; any other value counts as Begin. False
  // when the result would lie before the start or past the end.
  bool Seek(int64_t offset, int origin);
  size_t Tell() const { return pos_; }
  size_t Size() const { return bytes_.size(); }
  void Close();

  // Hands over the whole (expanded) file and closes the reader.
  std::vector<uint8_t> TakeContents();
  const std::string& LastError() const { return error_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t pos_ = 0;
  bool open_ = false;
  std::string error_;
};

}  // namespace qe
