/*
 * Turns the results of LzFile calls into plain success or failure and keeps the reason in error_,
 * which a successful open clears but a successful read or seek leaves as it was.
 */
#include "level/block_reader.h"

#include <cstring>

namespace qe {

bool BlockReader::Open(const std::string& path, const char* mode) {
  // Comes before the mode check, so a refused mode also gives up the file that was open.
  Close();
  if (!mode || !std::strchr(mode, 'r')) {
    error_ = "only reading is supported";
    return false;
  }
  if (!file_.Open(path, error_)) return false;
  error_.clear();
  return true;
}

bool BlockReader::OpenMemory(const uint8_t* data, size_t size) {
  Close();
  if (!file_.OpenMemory(data, size, error_)) return false;
  error_.clear();
  return true;
}

bool BlockReader::Read(void* dest, size_t n) {
  const int64_t got = file_.Read(dest, n);
  if (got < 0) {
    error_ = "read failed";
    return false;
  }
  if (static_cast<uint64_t>(got) != n) {
    error_ = "unexpected end of file";
    return false;
  }
  return true;
}

bool BlockReader::Seek(int64_t offset, int origin) {
  if (file_.Seek(offset, origin) < 0) {
    error_ = "seek outside the file";
    return false;
  }
  return true;
}

}  // namespace qe
