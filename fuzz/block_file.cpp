// Fuzz target: loading a block container from memory (packed or plain), then
// walking everything the loader produced the way the level code does.

#include "level/block_file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "demo/container_builder.h"
#include "driver/fuzz_seeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qe::BlockFile file;
  if (!file.LoadFromMemory(data, size, "fuzz")) {
    // A failed load must leave nothing behind.
    if (file.BlockCount() || file.SymbolCount()) __builtin_trap();
    return 0;
  }
  // Touch every byte of every block so a sanitizer sees any block whose
  // size does not match its allocation.
  volatile uint32_t sum = 0;
  for (const auto& b : file.Blocks()) {
    for (uint32_t i = 0; i < b->size; ++i) sum = sum + b->data[i];
    const char* name = b->BlockName();
    if (name) {
      const qe::Block* found = file.FindBlock(name);
      if (found && found != file.GetBlock(found->handle)) __builtin_trap();
      (void)file.FindHandle(name);
    }
    (void)file.GetBlock(b->handle);
  }
  // Lookups answer with the first symbol of a text or id.
  std::unordered_map<std::string, uint32_t> firstByText;
  std::unordered_map<uint32_t, std::string> firstById;
  for (const auto& sym : file.Symbols()) {
    firstByText.emplace(sym->text, sym->id);
    firstById.emplace(sym->id, sym->text);
  }
  for (size_t i = 0; i < file.SymbolCount(); ++i) {
    const char* text = file.SymbolAt(i);
    if (!text || file.SymbolId(text) != firstByText[text]) __builtin_trap();
    const uint32_t id = file.Symbols()[i]->id;
    const char* name = file.SymbolName(id);
    if (!name || firstById[id] != name) __builtin_trap();
  }
  // The edits a level save makes.
  if (file.BlockCount()) {
    file.DeleteBlock(static_cast<uint32_t>(file.BlockCount() - 1));
    file.GetBlock(0)->RenameBlock(".region");
  }
  qe::Block* added = file.AddBlock(".valuetable");
  added->SetData(data, size < 64 ? size : 64);
  if (file.FindBlock(".valuetable") == nullptr) __builtin_trap();
  file.ReleaseSymbol(".valuetable");
  return 0;
}

// Seeds: small containers of the shapes the loader has to handle.
void QeFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  seeds.push_back(qe::ContainerBuilder().Build());  // no blocks, no symbols

  qe::ContainerBuilder scene;
  scene.AddBlock("tree01", qe::kBlockTypeModel, std::vector<uint8_t>(40, 0x11));
  scene.AddBlock(".geometry", 0, std::vector<uint8_t>(64, 0x22));
  scene.AddBlock(".region", 0, std::vector<uint8_t>(24, 0x33));
  scene.AddBlock(".valuetable", 0, std::vector<uint8_t>(16, 0));
  seeds.push_back(scene.Build());

  qe::ContainerBuilder odd;
  odd.AddBlock("twin", 1, {1, 2, 3});
  odd.AddBlock("twin", 2, {});
  odd.AddBlock(qe::kDeletedBlockName, qe::kBlockTypeDeleted);
  odd.SetHandle(1, 0x80000001u);
  odd.AddSymbolWithId(0xFFFFFFF0u, "top", 0);
  odd.AddSymbolWithId(0x500, "twin");
  seeds.push_back(odd.Build());

  qe::ContainerBuilder many;
  for (int i = 0; i < 40; ++i)
    many.AddBlock("m" + std::to_string(i % 9), uint32_t(i),
                  std::vector<uint8_t>(size_t(i), uint8_t(i)));
  seeds.push_back(many.Build());
}
