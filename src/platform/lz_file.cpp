#include "platform/lz_file.h"

#include <fcntl.h>
#include <mspack.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"

namespace qe {

const uint8_t kSzddMagic[kSzddMagicSize] = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33};

namespace {

constexpr size_t kSzddHeaderSize = 14;  // magic, mode 'A', missing char, u32 length

// libmspack reads and writes through an mspack_system; this one works on
// memory. The "file names" handed to libmspack are the addresses of MemFile
// records, so nothing touches the disk.
struct MemFile {
  mspack_file base;  // first member: libmspack only ever sees &base
  const uint8_t* in = nullptr;
  size_t inSize = 0;
  size_t pos = 0;
  std::vector<uint8_t>* out = nullptr;
  size_t outLimit = 0;
};

MemFile* AsMem(mspack_file* f) {
  return reinterpret_cast<MemFile*>(f);
}

mspack_file* MemOpen(mspack_system*, const char* filename, int) {
  return reinterpret_cast<mspack_file*>(const_cast<char*>(filename));
}

void MemClose(mspack_file*) {}

int MemRead(mspack_file* file, void* buffer, int bytes) {
  MemFile* f = AsMem(file);
  if (!f->in || bytes < 0) return -1;
  size_t n = static_cast<size_t>(bytes);
  if (n > f->inSize - f->pos) n = f->inSize - f->pos;
  std::memcpy(buffer, f->in + f->pos, n);
  f->pos += n;
  return static_cast<int>(n);
}

int MemWrite(mspack_file* file, void* buffer, int bytes) {
  MemFile* f = AsMem(file);
  if (!f->out || bytes < 0) return -1;
  // The header's length is what the file holds, as for the platform's own
  // expander: output past it is dropped (packers emit a stray literal for
  // an empty file), and damaged data can never make us allocate more.
  size_t n = static_cast<size_t>(bytes);
  const size_t room = f->outLimit > f->out->size() ? f->outLimit - f->out->size() : 0;
  if (n > room) n = room;
  const uint8_t* p = static_cast<const uint8_t*>(buffer);
  f->out->insert(f->out->end(), p, p + n);
  return bytes;
}

int MemSeek(mspack_file* file, off_t offset, int mode) {
  MemFile* f = AsMem(file);
  const size_t size = f->in ? f->inSize : (f->out ? f->out->size() : 0);
  long long base = 0;
  if (mode == MSPACK_SYS_SEEK_CUR)
    base = static_cast<long long>(f->pos);
  else if (mode == MSPACK_SYS_SEEK_END)
    base = static_cast<long long>(size);
  const long long target = base + static_cast<long long>(offset);
  if (target < 0 || target > static_cast<long long>(size)) return -1;
  f->pos = static_cast<size_t>(target);
  return 0;
}

off_t MemTell(mspack_file* file) {
  return static_cast<off_t>(AsMem(file)->pos);
}

void MemMessage(mspack_file*, const char*, ...) {}

void* MemAlloc(mspack_system*, size_t bytes) {
  return std::malloc(bytes);
}
void MemFree(void* p) {
  std::free(p);
}
void MemCopy(void* src, void* dest, size_t bytes) {
  std::memmove(dest, src, bytes);
}

mspack_system MakeMemSystem() {
  mspack_system sys{};
  sys.open = MemOpen;
  sys.close = MemClose;
  sys.read = MemRead;
  sys.write = MemWrite;
  sys.seek = MemSeek;
  sys.tell = MemTell;
  sys.message = MemMessage;
  sys.alloc = MemAlloc;
  sys.free = MemFree;
  sys.copy = MemCopy;
  sys.null_ptr = nullptr;
  return sys;
}

uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

bool IsSzdd(const uint8_t* data, size_t size) {
  return size >= kSzddMagicSize && std::memcmp(data, kSzddMagic, kSzddMagicSize) == 0;
}

bool ExpandSzdd(const uint8_t* data, size_t size, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  if (!IsSzdd(data, size) || size < kSzddHeaderSize) {
    error = "packed file header is damaged";
    return false;
  }
  const uint64_t declared = ReadU32(data + 10);
  // LZSS at its best turns one flag byte and eight 2-byte references (17
  // bytes) into 8 x 18 output bytes; a larger claim cannot be genuine.
  const uint64_t payload = size - kSzddHeaderSize;
  const uint64_t bound = payload * 144 / 17 + 144;
  if (declared > bound) {
    error = "packed file claims more data than it can hold";
    return false;
  }

  mspack_system sys = MakeMemSystem();
  msszdd_decompressor* sd = mspack_create_szdd_decompressor(&sys);
  if (!sd) {
    error = "cannot create the LZ expander";
    return false;
  }
  MemFile in;
  in.in = data;
  in.inSize = size;
  MemFile outFile;
  // Reserve what typical data expands to; anything beyond grows only as the
  // packed data really produces it, so a header that lies about the length
  // costs no memory up front.
  out.reserve(static_cast<size_t>(std::min<uint64_t>(declared, payload * 3 + 4096)));
  outFile.out = &out;
  outFile.outLimit = static_cast<size_t>(declared);

  bool ok = false;
  msszddd_header* hdr = sd->open(sd, reinterpret_cast<const char*>(&in));
  if (!hdr) {
    error = "packed file header is damaged";
  } else {
    const int rc = sd->extract(sd, hdr, reinterpret_cast<const char*>(&outFile));
    if (rc != MSPACK_ERR_OK) {
      error = "packed data is damaged";
    } else if (out.size() != declared) {
      error = "packed data is shorter than its declared length";
    } else {
      ok = true;
    }
    sd->close(sd, hdr);
  }
  mspack_destroy_szdd_decompressor(sd);
  if (!ok) {
    out.clear();
    out.shrink_to_fit();
  }
  return ok;
}

namespace {

constexpr size_t kDiskBufferSize = 256 * 1024;

// Reads `size` bytes at `offset` with pread, retrying on EINTR and short
// counts. Returns the count read (less only at the end of the file) or -1.
int64_t PreadFully(int fd, uint8_t* dest, size_t size, uint64_t offset) {
  size_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd, dest + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(got);
}

// Opens a regular file for reading; -1 with `error` set otherwise. Anything
// else (a FIFO above all) is refused without waiting on it.
int OpenRegular(const std::string& path, uint64_t& size, std::string& error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    error = std::string("cannot open file: ") + std::strerror(errno);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    error = "not a regular file";
    return -1;
  }
  const int fd = OpenRegularFile(path);
  if (fd < 0) {
    error = std::string("cannot open file: ") + std::strerror(errno);
    return -1;
  }
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    error = "not a regular file";
    return -1;
  }
  size = static_cast<uint64_t>(st.st_size);
  return fd;
}

// The whole file with one read (the loop only covers the kernel handing over
// less than asked); a file that shrank while being read gives what was there.
bool ReadAll(int fd, uint64_t size, std::vector<uint8_t>& out, std::string& error) {
  out.resize(static_cast<size_t>(size));
  const int64_t got = PreadFully(fd, out.data(), out.size(), 0);
  if (got < 0) {
    error = std::string("read failed: ") + std::strerror(errno);
    out.clear();
    return false;
  }
  out.resize(static_cast<size_t>(got));
  return true;
}

}  // namespace

LzFile::~LzFile() {
  Close();
}

bool LzFile::Open(const std::string& path, std::string& error) {
  Close();
  uint64_t size = 0;
  const int fd = OpenRegular(path, size, error);
  if (fd < 0) return false;
  uint8_t magic[kSzddMagicSize];
  const int64_t head = PreadFully(fd, magic, sizeof magic, 0);
  if (head < 0) {
    error = std::string("read failed: ") + std::strerror(errno);
    ::close(fd);
    return false;
  }
  if (IsSzdd(magic, static_cast<size_t>(head))) {
    std::vector<uint8_t> packed;
    const bool read = ReadAll(fd, size, packed, error);
    ::close(fd);
    if (!read || !ExpandSzdd(packed.data(), packed.size(), expanded_, error)) {
      expanded_.clear();
      return false;
    }
    mode_ = Mode::Memory;
    packed_ = true;
    mem_ = expanded_.data();
    size_ = expanded_.size();
    pos_ = 0;
    return true;
  }
  mode_ = Mode::Disk;
  fd_ = fd;
  size_ = size;
  pos_ = 0;
  buffer_.resize(kDiskBufferSize);
  bufferStart_ = 0;
  bufferFill_ = 0;
  return true;
}

bool LzFile::OpenMemory(const uint8_t* data, size_t size, std::string& error) {
  Close();
  if (!data && size) {
    error = "no data";
    return false;
  }
  if (IsSzdd(data, size)) {
    if (!ExpandSzdd(data, size, expanded_, error)) return false;
    packed_ = true;
    mem_ = expanded_.data();
    size_ = expanded_.size();
  } else {
    mem_ = data;
    size_ = size;
  }
  mode_ = Mode::Memory;
  pos_ = 0;
  return true;
}

int64_t LzFile::Read(void* dest, size_t n) {
  if (mode_ == Mode::Closed) return -1;
  if (pos_ >= size_) return 0;
  if (n > size_ - pos_) n = static_cast<size_t>(size_ - pos_);
  uint8_t* out = static_cast<uint8_t*>(dest);
  if (mode_ == Mode::Memory) {
    if (n) std::memcpy(out, mem_ + pos_, n);
    pos_ += n;
    return static_cast<int64_t>(n);
  }
  size_t copied = 0;
  while (copied < n) {
    if (pos_ >= bufferStart_ && pos_ < bufferStart_ + bufferFill_) {
      const size_t at = static_cast<size_t>(pos_ - bufferStart_);
      size_t take = bufferFill_ - at;
      if (take > n - copied) take = n - copied;
      std::memcpy(out + copied, buffer_.data() + at, take);
      copied += take;
      pos_ += take;
      continue;
    }
    const size_t remaining = n - copied;
    if (remaining >= buffer_.size()) {
      // Big reads go straight into the caller's memory.
      const int64_t got = PreadFully(fd_, out + copied, remaining, pos_);
      if (got < 0) return -1;
      copied += static_cast<size_t>(got);
      pos_ += static_cast<uint64_t>(got);
      break;
    }
    const int64_t got = PreadFully(fd_, buffer_.data(), buffer_.size(), pos_);
    if (got < 0) return -1;
    bufferStart_ = pos_;
    bufferFill_ = static_cast<size_t>(got);
    if (got == 0) break;  // the file shrank since it was opened
  }
  return static_cast<int64_t>(copied);
}

int64_t LzFile::Seek(int64_t offset, int origin) {
  if (mode_ == Mode::Closed) return -1;
  int64_t base = 0;
  if (origin == Current)
    base = static_cast<int64_t>(pos_);
  else if (origin == End)
    base = static_cast<int64_t>(size_);
  // base is never negative, so only a positive offset can overflow the sum.
  if (offset > 0 && base > INT64_MAX - offset) return -1;
  const int64_t target = base + offset;
  if (target < 0 || target > static_cast<int64_t>(size_)) return -1;
  pos_ = static_cast<uint64_t>(target);
  return target;
}

void LzFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  mode_ = Mode::Closed;
  packed_ = false;
  size_ = 0;
  pos_ = 0;
  mem_ = nullptr;
  expanded_.clear();
  expanded_.shrink_to_fit();
  buffer_.clear();
  buffer_.shrink_to_fit();
  bufferStart_ = 0;
  bufferFill_ = 0;
}

bool ReadLzFile(const std::string& path, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  uint64_t size = 0;
  const int fd = OpenRegular(path, size, error);
  if (fd < 0) return false;
  const bool read = ReadAll(fd, size, out, error);
  ::close(fd);
  if (!read) return false;
  if (IsSzdd(out.data(), out.size())) {
    std::vector<uint8_t> expanded;
    if (!ExpandSzdd(out.data(), out.size(), expanded, error)) {
      out.clear();
      return false;
    }
    out.swap(expanded);
  }
  return true;
}

}  // namespace qe
