#pragma once
// ContainerBuilder: writes block containers (the ".grf" / saved-scene layout)
// in memory for tests, fuzz seeds, benchmarks and the demo level.
//
// The image comes out exactly as BlockFile::Save lays it out: header,
// directory, block data in block order without padding, symbol table in the
// order the symbols were added. Saving a loaded image therefore reproduces
// it byte for byte, which the round-trip tests rely on.
//
//   ContainerBuilder b;
//   uint32_t model = b.AddBlock("tree01", kBlockTypeModel, modelBytes);
//   b.AddBlock(".geometry", 0, geometryBytes);
//   std::vector<uint8_t> image = b.Build();

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace qe {

class ContainerBuilder {
 public:
  struct Symbol {
    uint32_t id = 0;
    uint32_t refCount = 1;
    std::string text;
  };
  struct Block {
    uint32_t nameId = 0;
    uint32_t type = 0;
    uint32_t handle = 0;  // position unless changed with SetHandle
    std::vector<uint8_t> bytes;
  };
  // Where things landed in the last Build(), for fixtures that corrupt a
  // field on purpose.
  struct Layout {
    size_t directoryOffset = 48;
    std::vector<size_t> dataOffsets;  // per block
    size_t symbolTableOffset = 0;
    std::vector<size_t> symbolOffsets;  // per symbol: where its id lies
    size_t fileSize = 0;
  };

  // Appends a symbol with the next free id (16, 32, 48, ... like a fresh
  // container hands them out) unless the text exists, in which case its
  // reference count goes up by one. Returns the id.
  uint32_t AddSymbol(const std::string& text);
  // Appends a symbol exactly as given (duplicates allowed, for bad-input
  // fixtures). Later automatic ids continue above it.
  uint32_t AddSymbolWithId(uint32_t id, const std::string& text, uint32_t refCount = 1);
  // Id of the first symbol with that text, or 0xFFFFFFFF.
  uint32_t SymbolId(const std::string& text) const;

  // Appends a block named `name` (AddSymbol) and returns its position, which
  // is also its handle.
  uint32_t AddBlock(const std::string& name, uint32_t type, std::vector<uint8_t> bytes = {});
  // Appends a block whose name id is given directly (no symbol is touched).
  uint32_t AddBlockWithNameId(uint32_t nameId, uint32_t type, std::vector<uint8_t> bytes = {});
  void SetHandle(uint32_t position, uint32_t handle) { blocks_.at(position).handle = handle; }
  Block& BlockAt(uint32_t position) { return blocks_.at(position); }
  // For damaging fixtures; a text changed here is not seen by AddSymbol and
  // SymbolId, which keep answering for the old text.
  Symbol& SymbolAt(size_t position) { return symbols_.at(position); }
  size_t BlockCount() const { return blocks_.size(); }
  size_t SymbolCount() const { return symbols_.size(); }

  std::vector<uint8_t> Build(Layout* layout = nullptr) const;
  bool WriteFile(const std::string& path, Layout* layout = nullptr) const;

 private:
  std::vector<Block> blocks_;
  std::vector<Symbol> symbols_;
  std::unordered_map<std::string, size_t> firstByText_;  // position of the first symbol
  uint32_t nextId_ = 0;
};

// A file path inside a fresh per-process directory under the system's
// temporary directory (created on first use, removed with its contents when
// the process that made it exits); `name` is used as given.
std::string TestTempPath(const std::string& name);

// Full path of Debian's `mscompress` (the SZDD packer) found on PATH, or
// empty when it is not installed (tests then skip).
std::string FindMscompress();
// Packs `path` with mscompress, run directly (no shell), into "<path>_" and
// returns that path; empty on failure. Note that mscompress garbles files
// shorter than 16 bytes.
std::string PackWithMscompress(const std::string& path);

}  // namespace qe
