#pragma once
// Whole-file reading with LZ expansion.
//
// Scene containers may have been packed by the platform's file compressor
// (the SZDD format: an 8-byte magic, a 6-byte header with the unpacked
// length, then LZSS data). Reading such a file yields exactly the bytes of
// the unpacked file; any other file is returned as it lies on disk. This is
// all the level loader relies on: byte-exact reading of the whole file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qe {

// "SZDD" 0x88 0xF0 0x27 0x33: the first eight bytes of a packed file.
constexpr size_t kSzddMagicSize = 8;
extern const uint8_t kSzddMagic[kSzddMagicSize];

// True when `data` starts with the SZDD magic.
bool IsSzdd(const uint8_t* data, size_t size);

// Expands an SZDD image held in memory into `out` (replacing its content).
// The header's length is authoritative: output beyond it is dropped. Fails
// with a readable reason in `error` (and `out` empty) on a damaged header, a
// declared length that the packed data could never produce, packed data that
// ends before the declared length, or damaged LZ data.
bool ExpandSzdd(const uint8_t* data, size_t size, std::vector<uint8_t>& out, std::string& error);

// An open file read with LZ expansion: the counterpart of the platform's
// LZOpenFile / LZRead / LZSeek / LZClose. A packed file is expanded into
// memory when it is opened; a plain file is read from disk through a buffer
// (reads larger than the buffer go straight into the caller's memory), so a
// loader that takes a big file piece by piece costs about one read of it.
class LzFile {
 public:
  enum Origin { Begin = 0, Current = 1, End = 2 };

  LzFile() = default;
  ~LzFile();
  LzFile(const LzFile&) = delete;
  LzFile& operator=(const LzFile&) = delete;

  // Opens `path` for reading. False with a reason in `error` when the file
  // cannot be opened, is not a regular file or is packed and damaged.
  bool Open(const std::string& path, std::string& error);
  // Reads from a caller-owned image (expanded first when it is packed). The
  // caller keeps `data` alive while the file is open.
  bool OpenMemory(const uint8_t* data, size_t size, std::string& error);
  bool IsOpen() const { return mode_ != Mode::Closed; }
  // Copies up to n bytes; returns the count (0 at the end) or -1 on a read
  // error.
  int64_t Read(void* dest, size_t n);
  // New absolute position, or -1 (position unchanged) when the target lies
  // before the start or past the end. Any origin other than Current or End
  // counts as Begin.
  int64_t Seek(int64_t offset, int origin);
  uint64_t Tell() const { return pos_; }
  // Size of the (expanded) content.
  uint64_t Size() const { return size_; }
  bool IsPacked() const { return packed_; }
  void Close();

 private:
  enum class Mode { Closed, Disk, Memory };
  Mode mode_ = Mode::Closed;
  int fd_ = -1;
  bool packed_ = false;
  uint64_t size_ = 0;
  uint64_t pos_ = 0;
  const uint8_t* mem_ = nullptr;   // Memory mode: the content
  std::vector<uint8_t> expanded_;  // owned content of a packed file
  std::vector<uint8_t> buffer_;    // Disk mode read buffer
  uint64_t bufferStart_ = 0;       // file offset of buffer_[0]
  size_t bufferFill_ = 0;          // valid bytes in buffer_
};

// Reads the whole file at `path` into `out` with one read, expanding it when
// it is SZDD-packed. On failure `out` is empty and `error` says why
// ("cannot open", "read failed", ...).
bool ReadLzFile(const std::string& path, std::vector<uint8_t>& out, std::string& error);

}  // namespace qe
