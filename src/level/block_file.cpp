#include "level/block_file.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <system_error>
#include <thread>
#include <utility>

#include "base/function_ref.h"
#include "base/log.h"
#include "level/block_reader.h"

namespace qe {

namespace {

uint32_t GetU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

const char* OrEmpty(const char* s) {
  return s ? s : "";
}

// The container's integers are 32-bit, so nothing past 4 GiB can be written.
constexpr uint64_t kMaxContainerSize = 0xFFFFFFFFull;

}  // namespace

// --- Block -----------------------------------------------------------------

const char* Block::BlockName() const {
  return owner ? owner->SymbolName(nameId) : nullptr;
}

void Block::RenameBlock(const char* name) {
  name = OrEmpty(name);
  const char* current = BlockName();
  if (current && std::strcmp(current, name) == 0) return;
  if (!owner) return;
  const uint32_t oldId = nameId;
  owner->ReleaseSymbol(oldId);
  nameId = owner->AddSymbol(name);
  owner->OnNameIdChanged(*this, oldId);
}

bool Block::SetData(const void* bytes, size_t n) {
  if (n > 0xFFFFFFFFu || (n && !bytes)) return false;
  released = false;
  BlockData copy;
  if (n) {
    copy = BlockData(new uint8_t[n]);
    std::memcpy(copy.get(), bytes, n);
  }
  data = std::move(copy);
  size = static_cast<uint32_t>(n);
  return true;
}

bool Block::TakeData(std::unique_ptr<uint8_t[]> bytes, size_t n) {
  if (n > 0xFFFFFFFFu || (n && !bytes)) return false;
  released = false;
  data = n ? BlockData(bytes.release()) : BlockData();
  size = static_cast<uint32_t>(n);
  return true;
}

void Block::FreeData() {
  released = false;
  data = BlockData();
  size = 0;
}

// --- BlockFile: lifetime, load, save --------------------------------------------

BlockFile::BlockFile() = default;
BlockFile::~BlockFile() = default;

void BlockFile::Clear() {
  blocks_.clear();
  loadedData_ = LargeBuffer();
  symbols_.clear();
  loadedTexts_.reset();
  addedTexts_.clear();
  symbolsSorted_ = true;
  nextSymbolId_ = 0;
  textLookups_ = 0;
  InvalidateIndex();
}

bool BlockFile::ReleaseLoadedData(uint32_t handle) {
  Block* b = GetBlock(handle);
  if (b == nullptr || b->data == nullptr || !b->data.get_deleter().inLoadBuffer) return false;
  loadedData_.Discard(static_cast<size_t>(b->data.get() - loadedData_.data()), b->size);
  b->data = BlockData();
  b->size = 0;
  b->released = true;
  return true;
}

bool BlockFile::DiscardLoadedBytes(uint32_t handle, size_t from, size_t to) {
  Block* b = GetBlock(handle);
  if (b == nullptr || b->data == nullptr || !b->data.get_deleter().inLoadBuffer) return false;
  to = std::min<size_t>(to, b->size);
  if (from >= to) return true;
  // Whole pages inside the range only: those it shares with the block's
  // other bytes or with the blocks beside it stay.
  const size_t at = static_cast<size_t>(b->data.get() - loadedData_.data());
  loadedData_.Discard(at + from, to - from);
  return true;
}

bool BlockFile::Fail(const std::string& reason) {
  error_ = reason;
  LogMessage("\nBlock container \"%s\": %s\n", fileName_.c_str(), reason.c_str());
  return false;
}

bool BlockFile::Load(const std::string& path) {
  Clear();
  fileName_ = path;
  error_.clear();
  BlockReader reader;
  if (!reader.Open(path, "rb")) return Fail("cannot open: " + reader.LastError());

  const bool ok = LoadFrom(reader);
  reader.Close();
  // A half-read container is of no use to anyone and may hold blocks whose
  // data was never read: leave it empty.
  if (!ok) Clear();
  return ok;
}

bool BlockFile::LoadFromMemory(const uint8_t* bytes, size_t size, const std::string& name) {
  Clear();
  fileName_ = name;
  error_.clear();
  BlockReader reader;
  if (!reader.OpenMemory(bytes, size)) return Fail("cannot read: " + reader.LastError());
  const bool ok = LoadFrom(reader);
  reader.Close();
  // A half-read container is of no use to anyone and may hold blocks whose
  // data was never read: leave it empty.
  if (!ok) Clear();
  return ok;
}

bool BlockFile::LoadFrom(BlockReader& r) {
  // Everything is checked against the size of the (expanded) content before
  // it is used, so a truncated or corrupted file can neither make us read
  // outside it nor allocate more than it holds.
  const uint64_t fileSize = r.Size();
  uint8_t header[kBlockHeaderSize];
  if (!r.Seek(0, BlockReader::Begin) || fileSize < kBlockHeaderSize ||
      !r.Read(header, sizeof header))
    return Fail(FormatText("file of %" PRIu64 " bytes is shorter than the %u-byte header", fileSize,
                           kBlockHeaderSize));
  const uint32_t magic = GetU32(header);
  if (magic != kBlockFileMagic)
    return Fail(FormatText("wrong magic 0x%08X (expected 0x%08X)", magic, kBlockFileMagic));
  const uint32_t blockCount = GetU32(header + 0x08);
  const uint32_t symbolCount = GetU32(header + 0x0C);
  const uint32_t symbolOffset = GetU32(header + 0x14);

  const uint64_t directoryEnd = kBlockHeaderSize + uint64_t(blockCount) * kBlockDirEntrySize;
  if (directoryEnd > fileSize)
    return Fail(FormatText("directory of %u blocks does not fit in the file (%" PRIu64 " bytes)",
                           blockCount, fileSize));

  std::vector<uint8_t> directory(static_cast<size_t>(directoryEnd - kBlockHeaderSize));
  if (!r.Read(directory.data(), directory.size()))
    return Fail("cannot read the block directory: " + r.LastError());
  blocks_.reserve(blockCount);
  // Their records in one piece too (the count is bounded by the file above).
  Block::AllocationPool().Reserve(blockCount);
  // Blocks of a real container never share bytes, so together they hold no
  // more than the file. Without this bound a small directory whose entries
  // all cover the same large range would make us allocate the file's size
  // once per entry.
  uint64_t dataTotal = 0;
  for (uint32_t i = 0; i < blockCount; ++i) {
    const uint8_t* e = directory.data() + size_t(i) * kBlockDirEntrySize;
    const uint32_t handle = GetU32(e + 0x1C);
    if ((handle & kHandleIndexMask) != i) {
      std::printf("ERROR: block handle %x does not match in block number %x\n", i, handle);
      std::fflush(stdout);
      return Fail(FormatText("block %u has the handle 0x%X of another block", i, handle));
    }
    const uint32_t offset = GetU32(e + 0x08);
    const uint32_t size = GetU32(e + 0x0C);
    if (uint64_t(offset) + size > fileSize)
      return Fail(FormatText("block %u: %u bytes at offset %u lie outside the file (%" PRIu64
                             " bytes)",
                             i, size, offset, fileSize));
    dataTotal += size;
    if (dataTotal > fileSize)
      return Fail(FormatText("blocks 0 to %u hold %" PRIu64 " bytes of data, more than the file "
                             "(%" PRIu64 " bytes): their data overlaps",
                             i, dataTotal, fileSize));
    auto block = std::make_unique<Block>();
    block->type = GetU32(e + 0x18);
    block->size = size;
    block->handle = handle;
    block->nameId = GetU32(e + 0x00);
    block->owner = this;
    block->fileOffset = offset;
    blocks_.push_back(std::move(block));
  }

  // One buffer for all of it (bounded by the file's size above), filled at
  // once: no allocation per block, and a few page faults for the whole.
  loadedData_ = LargeBuffer(static_cast<size_t>(dataTotal));
  size_t dataUsed = 0;
  for (size_t i = 0; i < blocks_.size(); ++i) {
    Block& b = *blocks_[i];
    if (b.size == 0) continue;
    b.data = BlockData(loadedData_.data() + dataUsed, BlockDataDeleter{true});
    dataUsed += b.size;
    if (!r.Seek(b.fileOffset, BlockReader::Begin) || !r.Read(b.data.get(), b.size)) {
      b.data = BlockData();
      b.size = 0;
      return Fail(FormatText("cannot read the data of block %zu: %s", i, r.LastError().c_str()));
    }
  }

  if (symbolOffset > fileSize)
    return Fail(FormatText("symbol table offset %u lies outside the file (%" PRIu64 " bytes)",
                           symbolOffset, fileSize));
  const uint64_t symbolSpace = fileSize - symbolOffset;
  if (uint64_t(symbolCount) * kSymbolHeaderSize > symbolSpace)
    return Fail(FormatText("%u symbols do not fit in the %" PRIu64 " bytes after offset %u",
                           symbolCount, symbolSpace, symbolOffset));
  if (!r.Seek(symbolOffset, BlockReader::Begin))
    return Fail("cannot seek to the symbol table: " + r.LastError());
  // The table runs to the end of the file: read it in one piece and take the
  // records from memory. Its size is part of the file, so it is bounded.
  std::vector<uint8_t> table(static_cast<size_t>(symbolSpace));
  if (!table.empty() && !r.Read(table.data(), table.size()))
    return Fail("cannot read the symbol table: " + r.LastError());
  symbols_.reserve(symbolCount);
  BlockSymbol::AllocationPool().Reserve(symbolCount);
  loadedTexts_.reset(table.empty() ? nullptr : new char[table.size()]);
  size_t textsUsed = 0;
  size_t pos = 0;
  bool oddText = false;
  for (uint32_t i = 0; i < symbolCount; ++i) {
    if (table.size() - pos < kSymbolHeaderSize)
      return Fail(FormatText("symbol %u at offset %" PRIu64 " runs past the end of the file", i,
                             symbolOffset + uint64_t(pos)));
    const uint8_t* head = table.data() + pos;
    pos += kSymbolHeaderSize;
    auto sym = std::make_unique<BlockSymbol>();
    sym->id = GetU32(head);
    const uint32_t length = GetU32(head + 4);
    sym->refCount = GetU32(head + 8);
    if (length > table.size() - pos)
      return Fail(FormatText("symbol %u (id 0x%X): text of %u bytes runs past the end of the file",
                             i, sym->id, length));
    // Texts are C strings: whatever follows a zero byte is not part of the
    // name, and a text without its zero byte ends where its length says.
    const char* text = reinterpret_cast<const char*>(table.data() + pos);
    const void* zero = length ? std::memchr(text, 0, length) : nullptr;
    const size_t used = zero ? static_cast<size_t>(static_cast<const char*>(zero) - text) : length;
    if (zero == nullptr || used + 1 != length) oddText = true;
    // Kept side by side with a zero byte each; the 12-byte head of every
    // record leaves room for the zero a text may lack.
    char* kept = loadedTexts_.get() + textsUsed;
    if (used > 0) std::memcpy(kept, text, used);
    kept[used] = 0;
    textsUsed += used + 1;
    sym->text = SymbolString(kept);
    pos += length;
    symbols_.push_back(std::move(sym));
  }
  if (oddText)
    TraceMessage("\n%s: symbol texts without a proper terminating zero byte", fileName_.c_str());

  symbolsSorted_ =
      std::is_sorted(symbols_.begin(), symbols_.end(),
                     [](const std::unique_ptr<BlockSymbol>& a,
                        const std::unique_ptr<BlockSymbol>& b) { return a->text < b->text; });
  nextSymbolId_ = 0;
  for (const auto& s : symbols_) {
    const uint32_t next = s->id + kSymbolIdStep;  // 32-bit, as the ids are
    if (next > nextSymbolId_) nextSymbolId_ = next;
  }
  return true;
}

namespace {

// Writes pieces of memory to a descriptor in order, many to a system call
// (writev), without copying them into a stream buffer first: a container is
// mostly its block data, thousands of pieces already in memory. Remembers
// the first failure.
class GatherWriter {
 public:
  explicit GatherWriter(int fd) : fd_(fd) { pieces_.reserve(kPiecesPerCall); }

  void Add(const void* data, size_t n) {
    if (!ok_ || n == 0) return;
    // The blocks of a loaded container lie side by side in one buffer, in
    // file order: a piece that goes on where the last one ends joins it, so
    // a whole run of unchanged blocks is one piece of one call.
    if (!pieces_.empty()) {
      iovec& last = pieces_.back();
      if (static_cast<const char*>(last.iov_base) + last.iov_len == data &&
          last.iov_len <= kMaxPiece - n) {
        last.iov_len += n;
        return;
      }
    }
    pieces_.push_back({const_cast<void*>(data), n});
    if (pieces_.size() == kPiecesPerCall) Flush();
  }
  // Writes what was added; false once anything failed.
  bool Flush() {
    size_t first = 0;
    while (ok_ && first < pieces_.size()) {
      const ssize_t n =
          ::writev(fd_, pieces_.data() + first, static_cast<int>(pieces_.size() - first));
      if (n < 0) {
        if (errno == EINTR) continue;
        Failed(errno);
        break;
      }
      if (n == 0) {
        Failed(EIO);
        break;
      }
      // A short write (a full disk, a file size limit) goes on after the
      // bytes that were taken; the next call then names the cause.
      size_t done = static_cast<size_t>(n);
      while (done > 0 && first < pieces_.size()) {
        iovec& piece = pieces_[first];
        if (done >= piece.iov_len) {
          done -= piece.iov_len;
          ++first;
        } else {
          piece.iov_base = static_cast<char*>(piece.iov_base) + done;
          piece.iov_len -= done;
          done = 0;
        }
      }
    }
    pieces_.clear();
    return ok_;
  }
  // Writes `n` bytes at `offset` of the file (what was added before must be
  // flushed first); false once anything failed.
  bool WriteAt(const void* data, size_t n, uint64_t offset) {
    const char* p = static_cast<const char*>(data);
    while (ok_ && n > 0) {
      const ssize_t w = ::pwrite(fd_, p, n, static_cast<off_t>(offset));
      if (w < 0) {
        if (errno == EINTR) continue;
        Failed(errno);
        break;
      }
      if (w == 0) {
        Failed(EIO);
        break;
      }
      p += w;
      n -= static_cast<size_t>(w);
      offset += static_cast<uint64_t>(w);
    }
    return ok_;
  }
  bool Ok() const { return ok_; }
  // The system's error number of the first failure, so the report names the
  // real cause, such as a full disk.
  int Error() const { return error_; }
  void Failed(int error) {
    if (!ok_) return;
    ok_ = false;
    error_ = error != 0 ? error : EIO;
  }

 private:
  static constexpr size_t kPiecesPerCall = 1024;  // IOV_MAX on Linux
  // A piece stays below what one call may write (about 2 GiB on Linux).
  static constexpr size_t kMaxPiece = size_t(1) << 30;
  int fd_;
  std::vector<iovec> pieces_;
  bool ok_ = true;
  int error_ = 0;
};

}  // namespace

bool BlockFile::Save(const std::string& path) {
  return Save(path, 0, nullptr);
}

bool BlockFile::Save(const std::string& path, size_t firstPending, FunctionRef<bool()> finish) {
  return SaveStaged(path, firstPending, finish, nullptr, false);
}

bool BlockFile::Save(const std::string& path, size_t firstPending, FunctionRef<bool()> make,
                     FunctionRef<void()> commit) {
  return SaveStaged(path, firstPending, make, commit, true);
}

bool BlockFile::SaveStaged(const std::string& path, size_t firstPending, FunctionRef<bool()> finish,
                           FunctionRef<void()> commit, bool alongside) {
  fileName_ = path;
  error_.clear();
  const uint64_t dataStart = kBlockHeaderSize + uint64_t(blocks_.size()) * kBlockDirEntrySize;

  // The blocks before the first pending one are written before `finish`
  // runs: their places depend only on the number of blocks and on their own
  // sizes. Their bytes then go to the disk while `finish` works.
  struct Written {
    const uint8_t* data;
    uint32_t size;
  };
  std::vector<Written> early;
  uint64_t earlyEnd = dataStart;
  int fd = -1;
  auto create = [&]() {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return fd >= 0;
  };
  // A block whose data was let go after the load holds nothing that could
  // be written: writing it empty would lose the data.
  auto releasedBlock = [this](size_t from, size_t to) -> bool {
    for (size_t i = from; i < to; ++i) {
      if (!blocks_[i]->released) continue;
      const char* name = blocks_[i]->BlockName();
      Fail(
          FormatText("block %zu (\"%s\") holds no data: its data as read was let go after the "
                     "load and nothing was put in its place",
                     i, name != nullptr ? name : ""));
      return true;
    }
    return false;
  };
  if (finish) {
    firstPending = std::min(firstPending, blocks_.size());
    if (releasedBlock(0, firstPending)) return false;
    for (size_t i = 0; i < firstPending; ++i) earlyEnd += blocks_[i]->size;
    const bool writeEarly =
        firstPending > 0 && earlyEnd <= kMaxContainerSize && blocks_.size() <= 0xFFFFFFFFu;
    if (writeEarly && !create())
      return Fail(std::string("cannot create the file: ") + std::strerror(errno));
    // `finish` on a second thread while the early blocks are written, when
    // asked for and there is something to write beside it.
    bool made = false;
    bool madeAlready = false;
    std::exception_ptr thrown;
    HeldMessages held;
    std::thread maker;
    if (alongside && writeEarly) {
      try {
        maker = std::thread([&] {
          HeldMessages::Scope scope(held);
          try {
            made = finish();
          } catch (...) {
            thrown = std::current_exception();
          }
        });
        madeAlready = true;
      } catch (const std::system_error&) {
        // No second thread: made after the write, as without one.
      }
    }
    int writeError = 0;
    if (writeEarly) {
      GatherWriter w(fd);
      if (::lseek(fd, static_cast<off_t>(dataStart), SEEK_SET) < 0) w.Failed(errno);
      early.reserve(firstPending);
      for (size_t i = 0; i < firstPending; ++i) {
        const Block& b = *blocks_[i];
        w.Add(b.data.get(), b.size);
        early.push_back({b.data.get(), b.size});
      }
      w.Flush();
      if (w.Ok()) {
        // Only a start: the caller's fsync waits for the bytes and reports
        // any failure of the disk.
        ::sync_file_range(fd, static_cast<off_t>(dataStart),
                          static_cast<off_t>(earlyEnd - dataStart), SYNC_FILE_RANGE_WRITE);
      } else {
        writeError = w.Error();
      }
    }
    if (maker.joinable()) maker.join();
    held.Send();
    if (thrown) {
      if (fd >= 0) ::close(fd);
      std::rethrow_exception(thrown);
    }
    if (writeError != 0) {
      ::close(fd);
      return Fail(std::string("writing the file failed: ") + std::strerror(writeError));
    }
    if (!madeAlready) made = finish();
    if (!made) {
      if (fd >= 0) ::close(fd);
      return Fail("not saved");
    }
    if (commit) commit();
  }
  // What was written early is only kept when those blocks are still the
  // same ones, at the same places.
  bool earlyValid = !early.empty() && early.size() <= blocks_.size();
  for (size_t i = 0; earlyValid && i < early.size(); ++i)
    earlyValid = blocks_[i]->data.get() == early[i].data && blocks_[i]->size == early[i].size;
  earlyValid =
      earlyValid && kBlockHeaderSize + uint64_t(blocks_.size()) * kBlockDirEntrySize == dataStart;
  const size_t from = earlyValid ? early.size() : 0;
  if (releasedBlock(from, blocks_.size())) {
    if (fd >= 0) ::close(fd);
    return false;
  }

  // Everything must be addressable with the container's 32-bit offsets.
  uint64_t total = kBlockHeaderSize + uint64_t(blocks_.size()) * kBlockDirEntrySize;
  for (const auto& b : blocks_) total += b->size;
  for (const auto& s : symbols_) total += kSymbolHeaderSize + s->text.size() + 1;
  if (total > kMaxContainerSize || blocks_.size() > 0xFFFFFFFFu) {
    if (fd >= 0) ::close(fd);
    return Fail(FormatText("container of %" PRIu64 " bytes is too large to save", total));
  }

  // The whole layout is known before the rest is written: block data in
  // block order after the directory, then the symbol table.
  const uint64_t layoutStart = kBlockHeaderSize + uint64_t(blocks_.size()) * kBlockDirEntrySize;
  uint64_t pos = layoutStart;
  for (const auto& b : blocks_) {
    b->fileOffset = static_cast<uint32_t>(pos);
    pos += b->size;
  }

  // The symbol records are laid out in memory and written in one piece.
  const uint64_t symbolOffset = pos;
  size_t symbolBytes = 0;
  for (const auto& s : symbols_) symbolBytes += kSymbolHeaderSize + s->text.size() + 1;
  std::vector<uint8_t> symbolSection(symbolBytes);
  uint8_t* out = symbolSection.data();
  for (const auto& s : symbols_) {
    const uint32_t length = static_cast<uint32_t>(s->text.size() + 1);
    PutU32(out, s->id);
    PutU32(out + 4, length);
    PutU32(out + 8, s->refCount);
    std::memcpy(out + kSymbolHeaderSize, s->text.data(), length);  // with its zero byte
    out += kSymbolHeaderSize + length;
  }
  pos += symbolBytes;
  const uint64_t fileLength = pos;

  // Header and directory in one piece.
  std::vector<uint8_t> head(static_cast<size_t>(layoutStart), 0);
  uint8_t* header = head.data();
  PutU32(header + 0x00, kBlockFileMagic);
  PutU32(header + 0x04, static_cast<uint32_t>(fileLength));
  PutU32(header + 0x08, static_cast<uint32_t>(blocks_.size()));
  PutU32(header + 0x0C, static_cast<uint32_t>(symbols_.size()));
  PutU32(header + 0x10, static_cast<uint32_t>(fileLength - symbolOffset));
  PutU32(header + 0x14, static_cast<uint32_t>(symbolOffset));
  PutU32(header + 0x1C, 12);
  PutU32(header + 0x20, 10);
  for (size_t i = 0; i < blocks_.size(); ++i) {
    const Block& b = *blocks_[i];
    uint8_t* e = head.data() + kBlockHeaderSize + i * kBlockDirEntrySize;
    PutU32(e + 0x00, b.nameId);
    PutU32(e + 0x08, b.fileOffset);
    PutU32(e + 0x0C, b.size);
    PutU32(e + 0x18, b.type);
    PutU32(e + 0x1C, b.handle);
  }

  if (fd < 0 && !create())
    return Fail(std::string("cannot create the file: ") + std::strerror(errno));
  GatherWriter w(fd);
  if (from == 0) {
    // Front to back in one pass (starting over when an early part was
    // written and no longer fits).
    if (!early.empty() && ::lseek(fd, 0, SEEK_SET) < 0) w.Failed(errno);
    w.Add(head.data(), head.size());
  } else if (::lseek(fd, static_cast<off_t>(earlyEnd), SEEK_SET) < 0) {
    w.Failed(errno);
  }
  for (size_t i = from; i < blocks_.size(); ++i) w.Add(blocks_[i]->data.get(), blocks_[i]->size);
  w.Add(symbolSection.data(), symbolSection.size());
  w.Flush();
  if (from > 0) w.WriteAt(head.data(), head.size(), 0);
  if (!early.empty() && from == 0 && ::ftruncate(fd, static_cast<off_t>(fileLength)) != 0)
    w.Failed(errno);
  if (::close(fd) != 0) w.Failed(errno);
  if (!w.Ok()) return Fail(std::string("writing the file failed: ") + std::strerror(w.Error()));
  return true;
}

// --- Lookups ---------------------------------------------------------------

void BlockFile::InvalidateIndex() {
  // A caller that wrote records directly may have changed their texts: the
  // list's order, which lookups bisect, is checked again.
  symbolsSorted_ =
      std::is_sorted(symbols_.begin(), symbols_.end(),
                     [](const std::unique_ptr<BlockSymbol>& a,
                        const std::unique_ptr<BlockSymbol>& b) { return a->text < b->text; });
  indexValid_ = false;
  textTwins_ = kTwinsUnknown;
  byText_.clear();
  byId_.Clear();
  namedBlocks_.clear();
}

void BlockFile::SymbolIdIndex::Clear() {
  std::vector<BlockSymbol*>().swap(table_);
  limit_ = 0;
  others_.clear();
}

void BlockFile::SymbolIdIndex::Reserve(size_t count) {
  limit_ = std::max(limit_, 2 * count + 64);
  table_.reserve(std::min(limit_, count + 1));
}

bool BlockFile::SymbolIdIndex::Insert(uint32_t id, BlockSymbol* symbol) {
  const size_t slot = id / kSymbolIdStep;
  if (id % kSymbolIdStep != 0 || slot >= limit_) return others_.emplace(id, symbol).second;
  if (slot >= table_.size()) table_.resize(slot + 1, nullptr);
  if (table_[slot] != nullptr) return false;
  table_[slot] = symbol;
  return true;
}

BlockSymbol* BlockFile::SymbolIdIndex::Find(uint32_t id) const {
  const size_t slot = id / kSymbolIdStep;
  if (id % kSymbolIdStep != 0 || slot >= limit_) {
    auto it = others_.find(id);
    return it != others_.end() ? it->second : nullptr;
  }
  return slot < table_.size() ? table_[slot] : nullptr;
}

void BlockFile::SymbolIdIndex::Erase(uint32_t id) {
  const size_t slot = id / kSymbolIdStep;
  if (id % kSymbolIdStep != 0 || slot >= limit_) {
    others_.erase(id);
  } else if (slot < table_.size()) {
    table_[slot] = nullptr;
  }
}

void BlockFile::NamedBlockTable::clear() {
  std::vector<NamedBlocks>().swap(slots_);
  size_ = 0;
}

void BlockFile::NamedBlockTable::reserve(size_t count) {
  const size_t wanted = count + count * 3 / 7 + 8;  // at most 70 % full
  if (wanted <= slots_.size()) return;
  std::vector<NamedBlocks> old = std::move(slots_);
  slots_.assign(std::max(wanted, old.size() * 2), NamedBlocks());
  for (const NamedBlocks& e : old) {
    if (e.count == 0) continue;
    size_t i = Home(e.id);
    while (slots_[i].count != 0) i = Next(i);
    slots_[i] = e;
  }
}

BlockFile::NamedBlocks* BlockFile::NamedBlockTable::Find(uint32_t id) {
  if (slots_.empty()) return nullptr;
  for (size_t i = Home(id);; i = Next(i)) {
    if (slots_[i].count == 0) return nullptr;
    if (slots_[i].id == id) return &slots_[i];
  }
}

void BlockFile::NamedBlockTable::Count(uint32_t id, uint32_t position) {
  reserve(size_ + 1);
  size_t i = Home(id);
  while (slots_[i].count != 0 && slots_[i].id != id) i = Next(i);
  NamedBlocks& e = slots_[i];
  if (e.count == 0) {
    e = NamedBlocks{id, position, 1};
    ++size_;
    return;
  }
  if (position < e.first) e.first = position;
  ++e.count;
}

void BlockFile::NamedBlockTable::Erase(uint32_t id) {
  if (slots_.empty()) return;
  size_t hole = Home(id);
  while (slots_[hole].count != 0 && slots_[hole].id != id) hole = Next(hole);
  if (slots_[hole].count == 0) return;
  slots_[hole] = NamedBlocks();
  --size_;
  // Shift back the entries whose probe ran through the freed slot.
  for (size_t i = Next(hole); slots_[i].count != 0; i = Next(i)) {
    const size_t home = Home(slots_[i].id);
    // The entry may move to the hole unless its home lies cyclically in
    // (hole, i].
    const bool homeBetween = hole < i ? (home > hole && home <= i) : (home > hole || home <= i);
    if (homeBetween) continue;
    slots_[hole] = slots_[i];
    slots_[i] = NamedBlocks();
    hole = i;
  }
}

void BlockFile::EnsureIndex() const {
  if (indexValid_) return;
  byText_.clear();
  byId_.Clear();
  namedBlocks_.clear();
  duplicates_ = false;
  byId_.Reserve(symbols_.size());
  // A sorted list is searched by bisection (see FindSymbolByText): only an
  // unsorted one needs the text index.
  if (symbolsSorted_) {
    for (const auto& s : symbols_)
      if (!byId_.Insert(s->id, s.get())) duplicates_ = true;
  } else if (textLookups_ < kLinearTextLookups) {
    // The first few text lookups of an unsorted list scan it (a level load
    // makes only a handful); building the index pays off for more.
    textIndexed_ = false;
    for (const auto& s : symbols_)
      if (!byId_.Insert(s->id, s.get())) duplicates_ = true;
  } else {
    textIndexed_ = true;
    byText_.reserve(symbols_.size());
    for (const auto& s : symbols_) {
      // emplace keeps the first entry: lookups answer with the first match.
      if (!byText_.emplace(std::string_view(s->text), s.get()).second) duplicates_ = true;
      if (!byId_.Insert(s->id, s.get())) duplicates_ = true;
    }
  }
  namedBlocks_.reserve(blocks_.size());
  for (size_t i = 0; i < blocks_.size(); ++i)
    namedBlocks_.Count(blocks_[i]->nameId, static_cast<uint32_t>(i));
  indexValid_ = true;
}

BlockSymbol* BlockFile::FindSymbolByText(const char* text) const {
  text = OrEmpty(text);
  if (symbolsSorted_) {
    // Equal texts sit together in list order, so the first of them is the
    // first match of a linear search.
    const std::string_view key(text);
    auto pos = std::lower_bound(symbols_.begin(), symbols_.end(), key,
                                [](const std::unique_ptr<BlockSymbol>& s, std::string_view k) {
                                  return std::string_view(s->text) < k;
                                });
    return pos != symbols_.end() && (*pos)->text == key ? pos->get() : nullptr;
  }
  const std::string_view key(text);
  for (int attempt = 0; attempt < 2; ++attempt) {
    EnsureIndex();
    if (!textIndexed_) {
      if (++textLookups_ < kLinearTextLookups) {
        for (const auto& s : symbols_)
          if (s->text.size() == key.size() && std::string_view(s->text) == key) return s.get();
        return nullptr;
      }
      indexValid_ = false;
      EnsureIndex();  // now with the text index
    }
    auto it = byText_.find(key);
    if (it == byText_.end()) return nullptr;
    if (it->second->text == text) return it->second;
    indexValid_ = false;  // a record was changed behind our back
  }
  return nullptr;
}

BlockSymbol* BlockFile::FindSymbolById(uint32_t id) const {
  for (int attempt = 0; attempt < 2; ++attempt) {
    EnsureIndex();
    BlockSymbol* found = byId_.Find(id);
    if (found == nullptr) return nullptr;
    if (found->id == id) return found;
    indexValid_ = false;
  }
  return nullptr;
}

uint32_t BlockFile::FirstBlockWithName(uint32_t id) const {
  for (int attempt = 0; attempt < 2; ++attempt) {
    EnsureIndex();
    const NamedBlocks* named = namedBlocks_.Find(id);
    if (named == nullptr) return kNoHandle;
    const uint32_t first = named->first;
    if (first < blocks_.size() && blocks_[first]->nameId == id) return first;
    indexValid_ = false;
  }
  return kNoHandle;
}

uint32_t BlockFile::PositionOf(const Block& block) const {
  const uint32_t guess = block.Index();
  if (guess < blocks_.size() && blocks_[guess].get() == &block) return guess;
  for (size_t i = 0; i < blocks_.size(); ++i)
    if (blocks_[i].get() == &block) return static_cast<uint32_t>(i);
  return kNoHandle;
}

void BlockFile::OnNameIdChanged(const Block& block, uint32_t oldId) {
  if (!indexValid_ || block.nameId == oldId) return;
  const uint32_t pos = PositionOf(block);
  if (pos == kNoHandle) return;
  NamedBlocks* old = namedBlocks_.Find(oldId);
  if (old != nullptr) {
    if (old->count == 1) {
      namedBlocks_.Erase(oldId);
    } else {
      --old->count;
      if (old->first == pos) {
        // Another block carries the old name; finding which one comes
        // first is left to the next rebuild.
        indexValid_ = false;
        return;
      }
    }
  }
  namedBlocks_.Count(block.nameId, pos);
}

Block* BlockFile::GetBlock(uint32_t handle) {
  const uint32_t i = handle & kHandleIndexMask;
  return i < blocks_.size() ? blocks_[i].get() : nullptr;
}

const Block* BlockFile::GetBlock(uint32_t handle) const {
  const uint32_t i = handle & kHandleIndexMask;
  return i < blocks_.size() ? blocks_[i].get() : nullptr;
}

const Block* BlockFile::FindBlock(const char* name) const {
  const BlockSymbol* sym = FindSymbolByText(name);
  if (!sym || sym->id == kNoSymbol) return nullptr;
  const uint32_t pos = FirstBlockWithName(sym->id);
  if (pos == kNoHandle) return nullptr;
  const uint32_t handle = blocks_[pos]->handle;
  if (handle == kNoHandle) return nullptr;
  return GetBlock(handle);
}

Block* BlockFile::FindBlock(const char* name) {
  return const_cast<Block*>(static_cast<const BlockFile*>(this)->FindBlock(name));
}

uint32_t BlockFile::FindHandle(const char* name) const {
  const BlockSymbol* sym = FindSymbolByText(name);
  if (!sym || sym->id == kNoSymbol) return kNoHandle;
  const uint32_t pos = FirstBlockWithName(sym->id);
  if (pos == kNoHandle) return kNoHandle;
  return blocks_[pos]->handle;
}

const char* BlockFile::SymbolName(uint32_t id) const {
  const BlockSymbol* sym = FindSymbolById(id);
  return sym ? sym->text.data() : nullptr;
}

bool BlockFile::HasDuplicateSymbols() const {
  EnsureIndex();
  if (duplicates_) return true;  // ids repeat (the index may not cover texts)
  if (symbolsSorted_) {
    for (size_t i = 1; i < symbols_.size(); ++i)
      if (symbols_[i]->text == symbols_[i - 1]->text) return true;
    return false;
  }
  if (textTwins_ == kTwinsUnknown) {
    // Texts sorted by their hash, and texts of one hash among themselves,
    // bring equal texts side by side: one flat array, no set of nodes.
    std::vector<std::pair<size_t, std::string_view>> keys;
    keys.reserve(symbols_.size());
    const std::hash<std::string_view> hash;
    for (const auto& s : symbols_) {
      const std::string_view text = s->text;
      keys.emplace_back(hash(text), text);
    }
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
      if (a.first != b.first) return a.first < b.first;
      return a.second < b.second;
    });
    textTwins_ = kNoTwins;
    for (size_t i = 1; i < keys.size(); ++i) {
      if (keys[i].first == keys[i - 1].first && keys[i].second == keys[i - 1].second) {
        textTwins_ = kSomeTwins;
        break;
      }
    }
  }
  return textTwins_ == kSomeTwins;
}

uint32_t BlockFile::SymbolId(const char* name) const {
  const BlockSymbol* sym = FindSymbolByText(name);
  return sym ? sym->id : kNoSymbol;
}

const char* BlockFile::SymbolAt(size_t index) const {
  return index < symbols_.size() ? symbols_[index]->text.data() : nullptr;
}

// --- Changes -----------------------------------------------------------------

uint32_t BlockFile::AddSymbol(const char* name) {
  name = OrEmpty(name);
  if (BlockSymbol* existing = FindSymbolByText(name)) {
    ++existing->refCount;
    return existing->id;
  }
  // nextSymbolId + 16, stepping on while that id is taken: ids that wrapped
  // around the 32-bit range (or a file with ids above its neighbours') must
  // not give two symbols one id. 0xFFFFFFFF means "no symbol" and is skipped.
  EnsureIndex();
  uint32_t id = nextSymbolId_ + kSymbolIdStep;
  while (id == kNoSymbol || byId_.Find(id) != nullptr) id += kSymbolIdStep;
  nextSymbolId_ = id;

  auto sym = std::make_unique<BlockSymbol>();
  sym->id = id;
  sym->refCount = 1;
  sym->text = SymbolString(addedTexts_.emplace_back(name).c_str());
  // Stable merge of the new last entry into the sorted rest: it goes after
  // every trailing text that is not greater than it. On a sorted list that
  // place is found by bisection; a loaded list that is not sorted gets the
  // same answer by walking back from the end.
  size_t at = symbols_.size();
  if (symbolsSorted_) {
    auto pos = std::upper_bound(
        symbols_.begin(), symbols_.end(), sym->text,
        [](std::string_view t, const std::unique_ptr<BlockSymbol>& s) { return t < s->text; });
    at = static_cast<size_t>(pos - symbols_.begin());
  } else {
    while (at > 0 && symbols_[at - 1]->text > sym->text) --at;
  }
  BlockSymbol* raw = sym.get();
  symbols_.insert(symbols_.begin() + static_cast<std::ptrdiff_t>(at), std::move(sym));
  // EnsureIndex left the index valid; the new text and id are unique.
  if (!symbolsSorted_ && textIndexed_) byText_.emplace(std::string_view(raw->text), raw);
  byId_.Insert(raw->id, raw);
  return id;
}

void BlockFile::ReleaseSymbolRecord(BlockSymbol* sym) {
  if (!sym) return;
  if (sym->refCount > 1) {
    --sym->refCount;
    return;
  }
  // The count reaches 0 (a loaded count of 0 goes as well rather than
  // wrapping around).
  size_t pos = 0;
  while (pos < symbols_.size() && symbols_[pos].get() != sym) ++pos;
  if (pos == symbols_.size()) return;
  if (duplicates_) {
    indexValid_ = false;
  } else {
    auto t = byText_.find(std::string_view(sym->text));
    if (t != byText_.end() && t->second == sym) byText_.erase(t);
    if (byId_.Find(sym->id) == sym) byId_.Erase(sym->id);
  }
  symbols_.erase(symbols_.begin() + static_cast<std::ptrdiff_t>(pos));
  if (textTwins_ == kSomeTwins) textTwins_ = kTwinsUnknown;  // maybe one of the pair went
}

void BlockFile::ReleaseSymbol(const char* name) {
  ReleaseSymbolRecord(FindSymbolByText(name));
}

void BlockFile::ReleaseSymbol(uint32_t id) {
  ReleaseSymbolRecord(FindSymbolById(id));
}

Block* BlockFile::AddBlock(const char* name) {
  const uint32_t nameId = AddSymbol(name);
  const uint32_t pos = static_cast<uint32_t>(blocks_.size());
  auto block = std::make_unique<Block>();
  block->handle = pos | kHandleCreatedFlag;
  block->nameId = nameId;
  block->owner = this;
  Block* raw = block.get();
  blocks_.push_back(std::move(block));
  // Last in the list: first of its name only when it is the only one.
  if (indexValid_) namedBlocks_.Count(nameId, pos);
  return raw;
}

void BlockFile::DeleteBlock(uint32_t handle) {
  Block* b = GetBlock(handle);
  if (!b) return;
  b->FreeData();
  b->type = kBlockTypeDeleted;
  const uint32_t oldId = b->nameId;
  b->nameId = AddSymbol(kDeletedBlockName);
  OnNameIdChanged(*b, oldId);
}

}  // namespace qe
