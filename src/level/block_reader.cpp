#include "level/block_reader.h"

#include <cstring>

#include "platform/lz_file.h"

namespace qe {

bool BlockReader::Open(const std::string& path, const char* mode) {
  Close();
  if (!mode || !std::strchr(mode, 'r')) {
    error_ = "only reading is supported";
    return false;
  }
  if (!ReadLzFile(path, bytes_, error_)) return false;
  error_.clear();
  pos_ = 0;
  open_ = true;
  return true;
}

bool BlockReader::Read(void* dest, size_t n) {
  if (!open_ || n > bytes_.size() - pos_) return false;
  if (n) std::memcpy(dest, bytes_.data() + pos_, n);
  pos_ += n;
  return true;
}

bool BlockReader::Seek(int64_t offset, int origin) {
  if (!open_) return false;
  int64_t base = 0;
  if (origin == Current) base = static_cast<int64_t>(pos_);
  else if (origin == End) base = static_cast<int64_t>(bytes_.size());
  const int64_t target = base + offset;
  if (target < 0 || target > static_cast<int64_t>(bytes_.size())) return false;
  pos_ = static_cast<size_t>(target);
  return true;
}

void BlockReader::Close() {
  bytes_.clear();
  bytes_.shrink_to_fit();
  pos_ = 0;
  open_ = false;
}

std::vector<uint8_t> BlockReader::TakeContents() {
  std::vector<uint8_t> out;
  out.swap(bytes_);
  Close();
  return out;
}

}  // namespace qe
