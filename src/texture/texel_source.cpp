#include "texture/texel_source.h"

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/files.h"

namespace qe {

FileTexelSource::~FileTexelSource() {
  if (file_) std::fclose(file_);
}

std::unique_ptr<FileTexelSource> FileTexelSource::Open(const std::string& path) {
  // Only a regular file is a texel file; a FIFO would block the first read.
  const int fd = OpenRegularFile(path);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "rb");
  if (!file) {
    ::close(fd);
    return nullptr;
  }
  uint64_t size = 0;
  // 64-bit positions: a texel file may be larger than a long can address on
  // some platforms.
  if (fseeko(file, 0, SEEK_END) == 0) {
    const off_t end = ftello(file);
    if (end > 0) size = static_cast<uint64_t>(end);
  }
  return std::unique_ptr<FileTexelSource>(new FileTexelSource(file, size));
}

size_t FileTexelSource::ReadAt(uint64_t offset, uint8_t* out, size_t count) {
  if (!file_ || offset >= size_ || count == 0) return 0;
  count = static_cast<size_t>(std::min<uint64_t>(count, size_ - offset));
  if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) return 0;
  return std::fread(out, 1, count, file_);
}

size_t MemoryTexelSource::ReadAt(uint64_t offset, uint8_t* out, size_t count) {
  if (offset >= bytes_.size() || count == 0) return 0;
  count = static_cast<size_t>(std::min<uint64_t>(count, bytes_.size() - offset));
  std::memcpy(out, bytes_.data() + offset, count);
  return count;
}

}  // namespace qe
