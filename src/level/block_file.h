#pragma once
// BlockFile: one block container (scene ".grf" or saved-scene file) in memory.
//
// File layout (all integers u32 little-endian):
//   header, 48 bytes: magic 0x0ACEBABE, file length, block count N, symbol
//     count M, symbol table length, symbol table offset, then reserved words
//     0, 12, 10, 0, 0, 0;
//   directory at 48: N entries of 32 bytes: name id, 0, data offset, data
//     size, 0, 0, type, handle;
//   block data (any order and alignment on read; block order, no padding,
//     when written);
//   symbol table: M entries of id, length (with the zero byte), reference
//     count, then the zero-terminated text.
//
// Handles: the low 28 bits are the block's position in the directory, the
// top 4 bits are flags; blocks created in memory carry bit 31. Every lookup by
// handle masks first.
//
// Blocks are never removed, only emptied (DeleteBlock), so block numbers stay
// stable for the life of the container. Blocks are held by pointer: a Block*
// stays valid across AddBlock until Clear, Load or destruction.
//
// Name lookups (FindBlock, FindHandle, SymbolId, SymbolName) keep the
// first-match semantics of a linear search but are served from an index kept
// by the container. Change a block's `nameId` only through RenameBlock or
// DeleteBlock (or call InvalidateIndex after writing it directly).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/function_ref.h"
#include "platform/large_buffer.h"
#include "scene/slot_pool.h"

namespace qe {

constexpr uint32_t kBlockFileMagic = 0x0ACEBABE;
constexpr uint32_t kBlockHeaderSize = 48;
constexpr uint32_t kBlockDirEntrySize = 32;
constexpr uint32_t kSymbolHeaderSize = 12;  // id, length, reference count

constexpr uint32_t kHandleIndexMask = 0x0FFFFFFF;
constexpr uint32_t kHandleFlagMask = 0xF0000000;
constexpr uint32_t kHandleCreatedFlag = 0x80000000;  // block made in memory
constexpr uint32_t kNoHandle = 0xFFFFFFFF;
constexpr uint32_t kNoSymbol = 0xFFFFFFFF;
constexpr uint32_t kSymbolIdStep = 16;  // AddSymbol hands out nextSymbolId + 16

constexpr uint32_t kBlockTypeModel = 4;
constexpr uint32_t kBlockTypeDeleted = 0xFFFFFFFF;
// Name given to emptied blocks.
constexpr const char kDeletedBlockName[] = "deleted";

class BlockFile;
class BlockReader;

// A symbol's text as a C string: symbol texts hold no zero byte of their
// own, so the container keeps each with one after it, and a symbol points at
// it in 8 bytes instead of a view's 16. It reads as a string_view.
class SymbolString {
 public:
  SymbolString() = default;
  // `text` must end with a zero byte and stay where it is.
  explicit SymbolString(const char* text) : text_(text != nullptr ? text : "") {}
  SymbolString& operator=(const char* text) {
    text_ = text != nullptr ? text : "";
    return *this;
  }

  const char* data() const { return text_; }
  size_t size() const { return std::strlen(text_); }
  bool empty() const { return *text_ == 0; }
  operator std::string_view() const { return std::string_view(text_); }  // NOLINT: reads as one

  // Byte-wise, as unsigned chars, as string_view compares.
  friend bool operator==(const SymbolString& a, const SymbolString& b) {
    return std::strcmp(a.text_, b.text_) == 0;
  }
  friend bool operator!=(const SymbolString& a, const SymbolString& b) { return !(a == b); }
  friend bool operator<(const SymbolString& a, const SymbolString& b) {
    return std::strcmp(a.text_, b.text_) < 0;
  }
  friend bool operator>(const SymbolString& a, const SymbolString& b) { return b < a; }
  friend bool operator==(const SymbolString& a, std::string_view b) {
    return std::string_view(a) == b;
  }
  friend bool operator==(std::string_view a, const SymbolString& b) { return b == a; }
  friend bool operator!=(const SymbolString& a, std::string_view b) { return !(a == b); }
  friend bool operator!=(std::string_view a, const SymbolString& b) { return !(b == a); }

 private:
  const char* text_ = "";
};

struct BlockSymbol {
  // A scene file holds tens of thousands of symbols: they come from a pool.
  QE_POOLED_ALLOCATION(BlockSymbol, 2048)

  uint32_t id = 0;
  uint32_t refCount = 0;
  // Storage of the container that made the record, which keeps every text
  // it handed out until Clear, Load or destruction; set once, when the
  // record is made.
  SymbolString text;
};
static_assert(sizeof(BlockSymbol) == 16, "a symbol record is 16 bytes");

// Frees a block's data unless it lies in its container's buffer of the data
// read at load, which the container frees as a whole (Clear, Load, or its
// destruction).
struct BlockDataDeleter {
  bool inLoadBuffer = false;
  void operator()(uint8_t* p) const {
    if (!inLoadBuffer) delete[] p;
  }
};
using BlockData = std::unique_ptr<uint8_t[], BlockDataDeleter>;

class Block {
  // A container holds thousands of blocks: their records come from a pool.
  QE_POOLED_ALLOCATION(Block, 1024)

 public:
  Block() = default;
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

  uint32_t type = 0;  // directory field 0x18
  uint32_t size = 0;  // byte count of `data`
  // Null when size is 0. After a load it lies in the container's buffer of
  // loaded data, valid while the block is the container's; SetData and
  // TakeData give it storage of its own.
  BlockData data;
  uint32_t handle = 0;         // directory field 0x1C (position | flags)
  uint32_t nameId = 0;         // symbol id of the name (see RenameBlock)
  BlockFile* owner = nullptr;  // the container holding this block
  uint32_t fileOffset = 0;     // where the data lay in / was written to the file
  // The container let go of the data as read (BlockFile::ReleaseLoadedData)
  // and no data was given to the block since: it holds none, and a save of
  // the container fails rather than write it empty. SetData, TakeData and
  // FreeData clear it.
  bool released = false;

  // Position in the owner's block list (handle with the flags masked off).
  uint32_t Index() const { return handle & kHandleIndexMask; }

  // The owner's SymbolName(nameId); null when the id names no symbol.
  const char* BlockName() const;
  // No-op when the name is already `name`; otherwise releases one reference
  // to the current name and takes `AddSymbol(name)` as the new name id.
  void RenameBlock(const char* name);

  // Replacing the contents. `SetData` copies n bytes (n == 0 frees the data);
  // `TakeData` takes ownership of a buffer of n bytes. False, leaving the
  // block unchanged, when n does not fit the 32-bit size.
  bool SetData(const void* bytes, size_t n);
  bool SetData(const std::vector<uint8_t>& bytes) { return SetData(bytes.data(), bytes.size()); }
  bool TakeData(std::unique_ptr<uint8_t[]> bytes, size_t n);
  void FreeData();
  const uint8_t* Bytes() const { return data.get(); }
};

class BlockFile {
 public:
  BlockFile();
  ~BlockFile();
  BlockFile(const BlockFile&) = delete;
  BlockFile& operator=(const BlockFile&) = delete;

  // Replaces the whole content with the file's. The file is read whole
  // (expanded when it was packed by the platform's file compressor) and
  // checked: a wrong magic, a directory entry whose number does not match
  // its position, any directory entry, symbol or count that does not fit
  // the file, or blocks whose data together exceed the file (they would have
  // to overlap) fails the load with a line in the debug log naming the problem
  // (LastError() holds the same reason). After a failure the container is
  // empty.
  bool Load(const std::string& path);
  // The same from an image in memory (`name` becomes fileName).
  bool LoadFromMemory(const uint8_t* bytes, size_t size, const std::string& name = "(memory)");
  // Writes the whole content to a new file: header, directory, block data in
  // block order, symbol table. Every block's fileOffset is set to its place
  // in the written file. False (debug log line, LastError) when the file
  // cannot be created or any write, seek or the final close fails.
  bool Save(const std::string& path);
  // The same for a container whose blocks from `firstPending` on are not
  // final yet. The blocks before it, whose places in the file depend only
  // on the number of blocks and on their own sizes, are written first and
  // handed to the disk to write in the background; then `finish` runs and
  // may change the contents and sizes of the pending blocks (not the number
  // of blocks, nor the blocks before `firstPending`: a change there makes
  // the save write those again); then the rest, the symbols and the header
  // are written. The work of `finish` so overlaps the disk's. A false from
  // `finish` stops the save with LastError() "not saved" (nothing of it is
  // left in the file's name: the caller writes to a temporary file); the
  // file holds the same bytes as Save would write either way.
  bool Save(const std::string& path, size_t firstPending, FunctionRef<bool()> finish);
  // The same with the pending blocks made in two steps, the first beside the
  // writing: `make` runs on a second thread while the blocks before
  // `firstPending` are written. It must leave the container's blocks alone
  // (it may read the container through its lookups, which the writing does
  // not touch, and prepare what `commit` is to put in place); its log and
  // trace lines are held and sent, in order, once it is done. Once those
  // blocks are written, `commit` runs here and may change the pending
  // blocks. A failed write stops the save before `commit`, and so does a
  // false from `make` (LastError() "not saved"); an exception from `make`
  // comes out of Save. Without a second thread `make` runs here, after the
  // write.
  bool Save(const std::string& path, size_t firstPending, FunctionRef<bool()> make,
            FunctionRef<void()> commit);
  // Frees every block and symbol; nextSymbolId becomes 0.
  void Clear();
  // Lets go of the data of a block as it was read at load, once it was
  // decoded and nothing will read it again (the level's value table, which a
  // save makes anew from the trees): its memory goes back to the system at
  // once, the block holds no data (size 0, Bytes() null) and is marked
  // `released`, and Save fails while no new data was given to it. False,
  // changing nothing, for a block whose data does not lie in the buffer of
  // the load (made or replaced since, or empty).
  bool ReleaseLoadedData(uint32_t handle);
  // Gives the memory of the whole pages within bytes [from, to) of a block's
  // data as read back to the system, for a reader that is done with them
  // while the rest is still being read: they read as zero afterwards, and
  // the block is not marked released, so whoever needs those bytes again
  // writes them back first. False, changing nothing, under the same terms
  // as ReleaseLoadedData; true also when the memory stays (a buffer from the
  // heap), since the bytes may then read as before or as zero.
  bool DiscardLoadedBytes(uint32_t handle, size_t from, size_t to);

  // The block at position handle & kHandleIndexMask; null when out of range.
  Block* GetBlock(uint32_t handle);
  const Block* GetBlock(uint32_t handle) const;
  // The first symbol with this text (none if absent or its id is
  // 0xFFFFFFFF), then the first block in list order with that name id, then
  // the block its handle designates (none if the handle is 0xFFFFFFFF or out
  // of range).
  Block* FindBlock(const char* name);
  const Block* FindBlock(const char* name) const;
  // The same search, returning the first matching block's handle itself;
  // kNoHandle when nothing matches.
  uint32_t FindHandle(const char* name) const;

  // Appends a block of type 0 with no data, handle position | 0x80000000 and
  // name id AddSymbol(name). Never null.
  Block* AddBlock(const char* name);
  // Frees the block's data; size 0, type 0xFFFFFFFF, name "deleted"
  // (AddSymbol; the old name's reference is not given back). The block keeps
  // its position and handle. No-op for a handle that designates no block.
  void DeleteBlock(uint32_t handle);

  // The first symbol with that id; null when none.
  const char* SymbolName(uint32_t id) const;
  // The first symbol with that text; kNoSymbol when none. Inserts nothing.
  uint32_t SymbolId(const char* name) const;
  // Existing text: one more reference, the old id. New text: id
  // nextSymbolId + 16 (stored back into nextSymbolId), reference count 1,
  // placed so the list stays in ascending byte-wise order of text.
  uint32_t AddSymbol(const char* name);
  // One reference less; the symbol leaves the list when its count reaches 0.
  // No-op for an unknown name or id.
  void ReleaseSymbol(const char* name);
  void ReleaseSymbol(uint32_t id);
  // Two symbols share a text or an id. Without such pairs a name and its id
  // answer each other both ways.
  bool HasDuplicateSymbols() const;
  // The text of the symbol at that list position; null when out of range.
  const char* SymbolAt(size_t index) const;

  size_t BlockCount() const { return blocks_.size(); }
  size_t SymbolCount() const { return symbols_.size(); }
  const std::vector<std::unique_ptr<Block>>& Blocks() const { return blocks_; }
  // In list order; each record stays at one address while it is in the list.
  const std::vector<std::unique_ptr<BlockSymbol>>& Symbols() const { return symbols_; }
  uint32_t NextSymbolId() const { return nextSymbolId_; }
  // The path given to the last Load or Save (kept whole, whatever its length).
  const std::string& FileName() const { return fileName_; }
  // Why the last Load or Save failed; empty after a success.
  const std::string& LastError() const { return error_; }

  // Drops the name index; the next lookup rebuilds it. Needed only after a
  // block's `nameId` was written directly.
  void InvalidateIndex();

 private:
  friend class Block;

  bool LoadFrom(BlockReader& reader);
  bool SaveStaged(const std::string& path, size_t firstPending, FunctionRef<bool()> finish,
                  FunctionRef<void()> commit, bool alongside);
  bool Fail(const std::string& reason);
  void OnNameIdChanged(const Block& block, uint32_t oldId);
  void ReleaseSymbolRecord(BlockSymbol* sym);
  uint32_t PositionOf(const Block& block) const;
  void EnsureIndex() const;
  BlockSymbol* FindSymbolByText(const char* text) const;
  BlockSymbol* FindSymbolById(uint32_t id) const;
  uint32_t FirstBlockWithName(uint32_t id) const;  // position, or kNoHandle

  uint32_t nextSymbolId_ = 0;
  std::string fileName_;
  std::vector<std::unique_ptr<Block>> blocks_;
  std::vector<std::unique_ptr<BlockSymbol>> symbols_;
  // Where the records' texts live: those of the loaded file side by side in
  // one buffer, each with its zero byte, and those added since, one string
  // each (a deque never moves its strings).
  std::unique_ptr<char[]> loadedTexts_;
  // The data of the blocks read at load, side by side in block order.
  LargeBuffer loadedData_;
  std::deque<std::string> addedTexts_;
  bool symbolsSorted_ = true;  // the list is in byte-wise order of text
  std::string error_;

  // Name index: first matches only. Rebuilt lazily after changes that could
  // make a later duplicate the first one (possible only in loaded files).
  mutable bool indexValid_ = false;
  mutable bool duplicates_ =
      false;  // the symbol list repeats an id (or, when byText_ is built, a text)
  // Keys view the records' own texts, which never change in place.
  mutable std::unordered_map<std::string_view, BlockSymbol*> byText_;
  // An unsorted list is searched linearly for its first kLinearTextLookups
  // texts; only then is byText_ built (textIndexed_). A sorted list is
  // bisected and never needs it.
  static constexpr uint32_t kLinearTextLookups = 16;
  mutable uint32_t textLookups_ = 0;
  mutable bool textIndexed_ = false;
  // Symbol id -> first record with that id. Saved files count their ids
  // up in steps of kSymbolIdStep, so a table by id / kSymbolIdStep serves
  // them (one pointer per id, no node each); ids off that grid or beyond
  // twice the expected count go through a map.
  class SymbolIdIndex {
   public:
    void Clear();
    // Bounds the table by the expected number of ids.
    void Reserve(size_t count);
    // False, changing nothing, when the id is held already.
    bool Insert(uint32_t id, BlockSymbol* symbol);
    BlockSymbol* Find(uint32_t id) const;
    void Erase(uint32_t id);

   private:
    std::vector<BlockSymbol*> table_;  // by id / kSymbolIdStep; null: none
    size_t limit_ = 0;                 // the table never grows beyond this
    std::unordered_map<uint32_t, BlockSymbol*> others_;
  };
  mutable SymbolIdIndex byId_;
  // Whether two records of an unsorted list share a text: kTwinsUnknown
  // until HasDuplicateSymbols looks (every save asks). It stays known across
  // AddSymbol, whose new records have new texts, and is forgotten by
  // InvalidateIndex (so by Load and Clear) and when a record goes.
  enum TextTwins : uint8_t { kTwinsUnknown, kNoTwins, kSomeTwins };
  mutable TextTwins textTwins_ = kTwinsUnknown;
  // Name id -> the position of the first block with that name and how many
  // blocks carry it: 12 bytes a name in one open-addressed table (linear
  // probing, at most 70 % full) instead of a node per name.
  struct NamedBlocks {
    uint32_t id = 0;
    uint32_t first = 0;
    uint32_t count = 0;  // 0: a free slot
  };
  class NamedBlockTable {
   public:
    void clear();
    void reserve(size_t count);
    size_t size() const { return size_; }
    // The entry of `id`; null when no block carries it.
    NamedBlocks* Find(uint32_t id);
    // Counts one more block of name `id`, at `position`: the first of the
    // name when it comes before the others.
    void Count(uint32_t id, uint32_t position);
    void Erase(uint32_t id);

   private:
    size_t Home(uint32_t id) const {
      // Name ids step by 16: spread them before the table size is applied.
      return static_cast<size_t>((uint64_t(id * 0x9E3779B1u) * slots_.size()) >> 32);
    }
    size_t Next(size_t i) const { return i + 1 == slots_.size() ? 0 : i + 1; }
    std::vector<NamedBlocks> slots_;
    size_t size_ = 0;
  };
  mutable NamedBlockTable namedBlocks_;
};

}  // namespace qe
