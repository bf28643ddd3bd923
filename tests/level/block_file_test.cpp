// BlockFile: loading, saving, lookups, symbol bookkeeping and bad input.

#include "level/block_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/log.h"
#include "demo/byte_writer.h"
#include "demo/container_builder.h"

namespace qe {
namespace {

std::vector<uint8_t> Bytes(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

std::vector<uint8_t> BlockBytes(const Block& b) {
  return b.size ? std::vector<uint8_t>(b.data.get(), b.data.get() + b.size)
                : std::vector<uint8_t>{};
}

// Three blocks (a model, its geometry, a region list) and their names, in
// the builder's id order 16, 32, 48: a small but complete scene container.
ContainerBuilder SmallScene() {
  ContainerBuilder b;
  b.AddBlock("tree01", kBlockTypeModel, Bytes("model-bytes"));
  b.AddBlock(".geometry", 0, Bytes("geometry"));
  b.AddBlock(".region", 7, Bytes("r"));
  return b;
}

uint32_t RefCount(const BlockFile& f, const std::string& text) {
  for (const auto& s : f.Symbols())
    if (s->text == text) return s->refCount;
  return 0;
}

bool LoadImage(BlockFile& f, const std::vector<uint8_t>& image) {
  return f.LoadFromMemory(image.data(), image.size(), "fixture");
}

// Everything a container holds that a round trip must keep.
struct Snapshot {
  struct B {
    uint32_t type, handle, nameId;
    std::string name;
    std::vector<uint8_t> bytes;
    bool operator==(const B& o) const {
      return type == o.type && handle == o.handle && nameId == o.nameId && name == o.name &&
             bytes == o.bytes;
    }
  };
  struct S {
    uint32_t id, refCount;
    std::string text;
    bool operator==(const S& o) const {
      return id == o.id && refCount == o.refCount && text == o.text;
    }
  };
  std::vector<B> blocks;
  std::vector<S> symbols;
};

Snapshot Snap(const BlockFile& f) {
  Snapshot s;
  for (const auto& b : f.Blocks()) {
    const char* name = b->BlockName();
    s.blocks.push_back({b->type, b->handle, b->nameId, name ? name : "<none>", BlockBytes(*b)});
  }
  for (const auto& y : f.Symbols()) s.symbols.push_back({y->id, y->refCount, std::string(y->text)});
  return s;
}

TEST(BlockFile, EmptyContainerLoadsAndSavesAs48Bytes) {
  BlockFile f;
  ASSERT_TRUE(LoadImage(f, ContainerBuilder().Build()));
  EXPECT_EQ(f.BlockCount(), 0u);
  EXPECT_EQ(f.SymbolCount(), 0u);
  EXPECT_EQ(f.NextSymbolId(), 0u);
  const std::string path = TestTempPath("empty.grf");
  ASSERT_TRUE(f.Save(path));
  const std::vector<uint8_t> out = ReadWholeFile(path);
  ASSERT_EQ(out.size(), 48u);
  EXPECT_EQ(GetU32(out, 0x00), kBlockFileMagic);
  EXPECT_EQ(GetU32(out, 0x04), 48u);  // file length
  EXPECT_EQ(GetU32(out, 0x10), 0u);   // symbol table length
  EXPECT_EQ(GetU32(out, 0x14), 48u);  // symbol table offset
}

TEST(BlockFile, LoadReadsBlocksAndSymbols) {
  BlockFile f;
  ASSERT_TRUE(LoadImage(f, SmallScene().Build()));
  ASSERT_EQ(f.BlockCount(), 3u);
  ASSERT_EQ(f.SymbolCount(), 3u);
  const Block* model = f.GetBlock(0);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->type, kBlockTypeModel);
  EXPECT_EQ(BlockBytes(*model), Bytes("model-bytes"));
  EXPECT_STREQ(model->BlockName(), "tree01");
  EXPECT_EQ(model->owner, &f);
  EXPECT_EQ(f.GetBlock(2)->type, 7u);
  EXPECT_EQ(f.NextSymbolId(), 48u + 16u);
  EXPECT_EQ(f.FileName(), "fixture");
}

TEST(BlockFile, LoadFromFileMatchesLoadFromMemory) {
  const ContainerBuilder b = SmallScene();
  const std::string path = TestTempPath("small.grf");
  ASSERT_TRUE(b.WriteFile(path));
  BlockFile fromFile, fromMemory;
  ASSERT_TRUE(fromFile.Load(path));
  ASSERT_TRUE(LoadImage(fromMemory, b.Build()));
  EXPECT_EQ(fromFile.FileName(), path);
  const Snapshot a = Snap(fromFile), m = Snap(fromMemory);
  EXPECT_EQ(a.blocks, m.blocks);
  EXPECT_EQ(a.symbols, m.symbols);
}

TEST(BlockFile, PackedContainerLoadsLikeTheUnpackedOne) {
  if (FindMscompress().empty()) GTEST_SKIP() << "mscompress not installed";
  ContainerBuilder b = SmallScene();
  std::vector<uint8_t> big(20000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * i % 13);
  b.AddBlock("big", 4, big);
  const std::string path = TestTempPath("packed.grf");
  ASSERT_TRUE(b.WriteFile(path));
  const std::string packed = PackWithMscompress(path);
  ASSERT_FALSE(packed.empty());
  ASSERT_NE(ReadWholeFile(packed), ReadWholeFile(path));
  BlockFile plain, expanded;
  ASSERT_TRUE(plain.Load(path));
  ASSERT_TRUE(expanded.Load(packed)) << expanded.LastError();
  EXPECT_EQ(Snap(expanded).blocks, Snap(plain).blocks);
  EXPECT_EQ(Snap(expanded).symbols, Snap(plain).symbols);
  // Saving writes it unpacked, exactly as the original.
  const std::string resaved = TestTempPath("resaved.grf");
  ASSERT_TRUE(expanded.Save(resaved));
  EXPECT_EQ(ReadWholeFile(resaved), ReadWholeFile(path));
}

TEST(BlockFile, SaveReproducesTheLoadedImageAndRoundTrips) {
  ContainerBuilder b = SmallScene();
  b.AddBlock("empty", 3);
  b.AddSymbolWithId(0x500, "zz-unused", 4);
  b.AddBlock("tree01", 9, Bytes("second block of that name"));
  b.SetHandle(1, 1 | 0x40000000u);
  std::vector<uint8_t> image = b.Build();

  BlockFile f;
  ASSERT_TRUE(LoadImage(f, image));
  const Snapshot before = Snap(f);
  const std::string path = TestTempPath("roundtrip.grf");
  ASSERT_TRUE(f.Save(path));
  EXPECT_EQ(ReadWholeFile(path), image);  // same layout, byte for byte

  BlockFile g;
  ASSERT_TRUE(g.Load(path));
  const Snapshot after = Snap(g);
  EXPECT_EQ(after.blocks, before.blocks);
  EXPECT_EQ(after.symbols, before.symbols);
}

TEST(BlockFile, SaveAfterEditsRoundTrips) {
  BlockFile f;
  ASSERT_TRUE(LoadImage(f, SmallScene().Build()));
  Block* added = f.AddBlock("added");
  ASSERT_TRUE(added->SetData(Bytes("fresh")));
  added->type = 11;
  f.DeleteBlock(1);
  f.GetBlock(0)->RenameBlock("tree02");
  const Snapshot before = Snap(f);
  const std::string path = TestTempPath("edited.grf");
  ASSERT_TRUE(f.Save(path));
  BlockFile g;
  ASSERT_TRUE(g.Load(path));
  EXPECT_EQ(Snap(g).blocks, before.blocks);
  EXPECT_EQ(Snap(g).symbols, before.symbols);
  for (size_t i = 0; i < f.BlockCount(); ++i)
    EXPECT_EQ(f.GetBlock(uint32_t(i))->fileOffset, g.GetBlock(uint32_t(i))->fileOffset) << i;
}

TEST(BlockFile, SaveWritesTheSpecifiedHeaderAndDirectory) {
  BlockFile f;
  ASSERT_TRUE(LoadImage(f, SmallScene().Build()));
  f.DeleteBlock(1);
  const std::string path = TestTempPath("layout.grf");
  ASSERT_TRUE(f.Save(path));
  const std::vector<uint8_t> out = ReadWholeFile(path);
  ASSERT_GE(out.size(), 48u + 3 * 32u);
  EXPECT_EQ(GetU32(out, 0x04), out.size());
  EXPECT_EQ(GetU32(out, 0x08), 3u);
  EXPECT_EQ(GetU32(out, 0x0C), f.SymbolCount());
  const uint32_t symOffset = GetU32(out, 0x14);
  EXPECT_EQ(GetU32(out, 0x10), out.size() - symOffset);
  const uint32_t reserved[] = {0, 12, 10, 0, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(GetU32(out, 0x18 + 4 * i), reserved[i]) << i;

  // Data follows the directory in block order without padding; the deleted
  // block takes no bytes and gets the offset of the data after it.
  const size_t dir = 48;
  const uint32_t off0 = GetU32(out, dir + 0x08), size0 = GetU32(out, dir + 0x0C);
  const uint32_t off1 = GetU32(out, dir + 32 + 0x08), size1 = GetU32(out, dir + 32 + 0x0C);
  const uint32_t off2 = GetU32(out, dir + 64 + 0x08), size2 = GetU32(out, dir + 64 + 0x0C);
  EXPECT_EQ(off0, 48u + 3 * 32u);
  EXPECT_EQ(size1, 0u);
  EXPECT_EQ(off1, off0 + size0);
  EXPECT_EQ(off2, off1);
  EXPECT_EQ(symOffset, off2 + size2);
  EXPECT_EQ(GetU32(out, dir + 32 + 0x18), kBlockTypeDeleted);
  EXPECT_EQ(GetU32(out, dir + 32 + 0x00), f.SymbolId(kDeletedBlockName));
  for (size_t e = 0; e < 3; ++e)
    for (size_t field : {0x04, 0x10, 0x14}) EXPECT_EQ(GetU32(out, dir + e * 32 + field), 0u);
  EXPECT_EQ(f.GetBlock(2)->fileOffset, off2);
}

TEST(BlockFile, HandleWithFlagBitsLoads) {
  ContainerBuilder b;
  for (int i = 0; i < 6; ++i) b.AddBlock("b" + std::to_string(i), 0);
  b.SetHandle(5, 0x80000005u);
  BlockFile f;
  ASSERT_TRUE(LoadImage(f, b.Build()));
  EXPECT_EQ(f.GetBlock(5)->handle, 0x80000005u);
  EXPECT_EQ(f.GetBlock(0x80000005u), f.GetBlock(5));
  EXPECT_EQ(f.GetBlock(0x10000005u), f.GetBlock(5));
  EXPECT_EQ(f.GetBlock(6), nullptr);
  EXPECT_EQ(f.GetBlock(0xFFFFFFFFu), nullptr);
}

TEST(BlockFile, HandleOfAnotherBlockFailsWithMessage) {
  ContainerBuilder b;
  for (int i = 0; i < 6; ++i) b.AddBlock("b" + std::to_string(i), 0);
  b.SetHandle(5, 6);
  BlockFile f;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(LoadImage(f, b.Build()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "ERROR: block handle 5 does not match in block number 6\n");
  EXPECT_EQ(f.BlockCount(), 0u);
}

TEST(BlockFile, FindBlockReturnsTheFirstOfTwoWithOneName) {
  ContainerBuilder b;
  b.AddBlock("other", 0);
  const uint32_t first = b.AddBlock("twin", 1);
  b.AddBlock("twin", 2);
  BlockFile f;
  ASSERT_TRUE(LoadImage(f, b.Build()));
  ASSERT_NE(f.FindBlock("twin"), nullptr);
  EXPECT_EQ(f.FindBlock("twin"), f.GetBlock(first));
  EXPECT_EQ(f.FindHandle("twin"), first);
  // Once the first is renamed the second is found.
  f.GetBlock(first)->RenameBlock("single");
  EXPECT_EQ(f.FindBlock("twin"), f.GetBlock(2));
  EXPECT_EQ(f.FindBlock("single"), f.GetBlock(first));
}

// The name index kept up through many renames and additions (names going
// and coming back, first blocks renamed away) answers as a search of the
// list in order would.
TEST(BlockFile, FindBlockAgreesWithASearchThroughRenamesAndAdditions) {
  BlockFile f;
  std::mt19937 random(7);
  auto nameOf = [](uint32_t k) { return "n" + std::to_string(k); };
  constexpr uint32_t kNames = 1500;
  for (uint32_t i = 0; i < 2000; ++i) f.AddBlock(nameOf(random() % kNames).c_str());
  auto expectFound = [&](const std::string& name) {
    const Block* want = nullptr;
    for (const auto& b : f.Blocks()) {
      if (b->BlockName() != nullptr && name == b->BlockName()) {
        want = b.get();
        break;
      }
    }
    EXPECT_EQ(f.FindBlock(name.c_str()), want) << name;
  };
  expectFound(nameOf(0));  // the index is built from here on
  for (int step = 0; step < 4000; ++step) {
    const std::string to = nameOf(random() % kNames);
    if (step % 10 == 0) {
      f.AddBlock(to.c_str());
      expectFound(to);
      continue;
    }
    Block* b = f.GetBlock(random() % f.BlockCount());
    const std::string from = b->BlockName();
    b->RenameBlock(to.c_str());
    expectFound(from);
    expectFound(to);
  }
  for (uint32_t k = 0; k < kNames; ++k) expectFound(nameOf(k));
}

TEST(BlockFile, FindBlockFollowsTheHandleOfTheFoundBlock) {
  BlockFile f;
  f.AddBlock("a");
  Block* b = f.AddBlock("b");
  f.AddBlock("c");
  b->handle = 0x80000002u;  // designates block 2
  EXPECT_EQ(f.FindBlock("b"), f.GetBlock(2));
  EXPECT_EQ(f.FindHandle("b"), 0x80000002u);
  b->handle = kNoHandle;
  EXPECT_EQ(f.FindBlock("b"), nullptr);
  b->handle = 0x0000FFFFu;  // out of range
  EXPECT_EQ(f.FindBlock("b"), nullptr);
  EXPECT_EQ(f.FindHandle("b"), 0x0000FFFFu);
}

TEST(BlockFile, FindBlockFindsNothing) {
  ContainerBuilder b;
  b.AddBlock("present", 0);
  b.AddSymbol("unused-name");
  b.AddSymbolWithId(kNoSymbol, "bad-id");
  b.AddBlockWithNameId(kNoSymbol, 0);
  BlockFile f;
  ASSERT_TRUE(LoadImage(f, b.Build()));
  struct Case {
    const char* name;
  } cases[] = {{"absent"}, {"unused-name"}, {"bad-id"}, {"Present"}, {""}, {nullptr}};
  for (const Case& c : cases) {
    EXPECT_EQ(f.FindBlock(c.name), nullptr) << (c.name ? c.name : "null");
    EXPECT_EQ(f.FindHandle(c.name), kNoHandle) << (c.name ? c.name : "null");
  }
  EXPECT_NE(f.FindBlock("present"), nullptr);
}

TEST(BlockFile, AddBlockSetsFlagAndName) {
  BlockFile f;
  ASSERT_TRUE(LoadImage(f, SmallScene().Build()));
  Block* b = f.AddBlock("new-block");
  EXPECT_EQ(b->handle, 3u | kHandleCreatedFlag);
  EXPECT_EQ(b->type, 0u);
  EXPECT_EQ(b->size, 0u);
  EXPECT_EQ(b->data, nullptr);
  EXPECT_EQ(b->owner, &f);
  EXPECT_STREQ(b->BlockName(), "new-block");
  EXPECT_EQ(f.FindBlock("new-block"), b);
  EXPECT_EQ(f.GetBlock(3), b);
  // Earlier pointers stay valid across additions.
  const Block* first = f.GetBlock(0);
  for (int i = 0; i < 100; ++i) f.AddBlock(("x" + std::to_string(i)).c_str());
  EXPECT_EQ(f.GetBlock(0), first);
  EXPECT_EQ(f.FindBlock("new-block"), b);
}

TEST(BlockFile, DeleteBlockLeavesAnEmptyDeletedEntry) {
  BlockFile f;
  ASSERT_TRUE(LoadImage(f, SmallScene().Build()));
  const uint32_t oldName = f.GetBlock(0)->nameId;
  const uint32_t oldCount = f.Symbols()[0]->refCount;
  f.DeleteBlock(0x80000000u);  // flags are masked
  const Block* b = f.GetBlock(0);
  EXPECT_EQ(b->size, 0u);
  EXPECT_EQ(b->data, nullptr);
  EXPECT_EQ(b->type, kBlockTypeDeleted);
  EXPECT_EQ(b->handle, 0u);
  EXPECT_STREQ(b->BlockName(), kDeletedBlockName);
  EXPECT_EQ(f.FindBlock(kDeletedBlockName), b);
  EXPECT_EQ(f.FindBlock("tree01"), nullptr);
  // The old name's reference is not given back.
  EXPECT_STREQ(f.SymbolName(oldName), "tree01");
  EXPECT_EQ(RefCount(f, "tree01"), oldCount);
  EXPECT_EQ(RefCount(f, kDeletedBlockName), 1u);
  f.DeleteBlock(2);
  EXPECT_EQ(RefCount(f, kDeletedBlockName), 2u);
  EXPECT_EQ(f.FindBlock(kDeletedBlockName), b);  // still the first one
  f.DeleteBlock(99);                             // no such block: nothing happens
  EXPECT_EQ(f.BlockCount(), 3u);
}

TEST(BlockFile, AddSymbolOnExistingNameRaisesItsCount) {
  ContainerBuilder b;
  b.AddSymbolWithId(0x100, "alpha", 2);
  BlockFile f;
  ASSERT_TRUE(LoadImage(f, b.Build()));
  EXPECT_EQ(f.AddSymbol("alpha"), 0x100u);
  EXPECT_EQ(f.Symbols()[0]->refCount, 3u);
  EXPECT_EQ(f.SymbolCount(), 1u);
  EXPECT_EQ(f.NextSymbolId(), 0x110u);
}

TEST(BlockFile, AddSymbolAfterLargestIdTakesNextPlus16) {
  ContainerBuilder b;
  b.AddSymbolWithId(0x20, "a");
  b.AddSymbolWithId(0x500, "m");
  b.AddSymbolWithId(0x30, "z");
  BlockFile f;
  ASSERT_TRUE(LoadImage(f, b.Build()));
  EXPECT_EQ(f.NextSymbolId(), 0x510u);
  EXPECT_EQ(f.AddSymbol("new"), 0x520u);
  EXPECT_EQ(f.NextSymbolId(), 0x520u);
  EXPECT_EQ(f.AddSymbol("newer"), 0x530u);
  EXPECT_EQ(f.SymbolId("new"), 0x520u);
  EXPECT_STREQ(f.SymbolName(0x530u), "newer");
}

TEST(BlockFile, NewSymbolsKeepByteWiseOrder) {
  // Loaded neighbours "b" and "d"; the new texts land in byte order, with
  // bytes above 0x7F after ASCII (unsigned comparison).
  ContainerBuilder b;
  b.AddSymbol("b");
  b.AddSymbol("d");
  BlockFile f;
  ASSERT_TRUE(LoadImage(f, b.Build()));
  f.AddSymbol("c");
  f.AddSymbol("\xE9t\xE9");
  f.AddSymbol("a");
  f.AddSymbol("B");
  f.AddSymbol("bb");
  std::vector<std::string> texts;
  for (size_t i = 0; i < f.SymbolCount(); ++i) texts.push_back(f.SymbolAt(i));
  EXPECT_EQ(texts, (std::vector<std::string>{"B", "a", "b", "bb", "c", "d", "\xE9t\xE9"}));
  EXPECT_EQ(f.SymbolAt(texts.size()), nullptr);
}

TEST(BlockFile, LoadedOrderIsKeptAndNewSymbolMergesFromTheEnd) {
  ContainerBuilder b;
  b.AddSymbol("q");
  b.AddSymbol("c");  // loaded out of order
  b.AddSymbol("x");
  BlockFile f;
  ASSERT_TRUE(LoadImage(f, b.Build()));
  EXPECT_STREQ(f.SymbolAt(0), "q");
  f.AddSymbol("r");  // after every text not greater than it, from the end
  std::vector<std::string> texts;
  for (size_t i = 0; i < f.SymbolCount(); ++i) texts.push_back(f.SymbolAt(i));
  EXPECT_EQ(texts, (std::vector<std::string>{"q", "c", "r", "x"}));
}

TEST(BlockFile, NewSymbolPlacementMatchesAMergeFromTheEnd) {
  // Reference: append, then move back past every greater text. Checked on a
  // sorted and on an unsorted loaded list, with many additions.
  std::mt19937 rng(99);
  for (bool sortedStart : {true, false}) {
    ContainerBuilder b;
    std::vector<std::string> start;
    for (int i = 0; i < 30; ++i) start.push_back("s" + std::to_string(rng() % 1000));
    if (sortedStart) std::sort(start.begin(), start.end());
    for (const auto& t : start) b.AddSymbol(t);
    BlockFile f;
    ASSERT_TRUE(LoadImage(f, b.Build()));
    std::vector<std::string> expected;
    for (size_t i = 0; i < f.SymbolCount(); ++i) expected.push_back(f.SymbolAt(i));
    for (int i = 0; i < 300; ++i) {
      const std::string t = "s" + std::to_string(rng() % 1000);
      if (std::find(expected.begin(), expected.end(), t) == expected.end()) {
        size_t at = expected.size();
        while (at > 0 && expected[at - 1] > t) --at;
        expected.insert(expected.begin() + at, t);
      }
      f.AddSymbol(t.c_str());
    }
    std::vector<std::string> got;
    for (size_t i = 0; i < f.SymbolCount(); ++i) got.push_back(f.SymbolAt(i));
    EXPECT_EQ(got, expected) << (sortedStart ? "sorted" : "unsorted");
  }
}

TEST(BlockFile, ReleaseSymbolByNameAndId) {
  BlockFile f;
  const uint32_t id = f.AddSymbol("name");
  f.AddSymbol("name");
  f.AddSymbol("other");
  f.ReleaseSymbol("name");
  EXPECT_EQ(f.SymbolId("name"), id);
  f.ReleaseSymbol(id);
  EXPECT_EQ(f.SymbolId("name"), kNoSymbol);
  EXPECT_EQ(f.SymbolName(id), nullptr);
  EXPECT_EQ(f.SymbolCount(), 1u);
  f.ReleaseSymbol("absent");
  f.ReleaseSymbol(0x12345u);
  EXPECT_EQ(f.SymbolCount(), 1u);
  // A released name comes back with a fresh id.
  EXPECT_NE(f.AddSymbol("name"), id);
}

TEST(BlockFile, RenameBlock) {
  BlockFile f;
  Block* a = f.AddBlock("one");
  const uint32_t oneId = a->nameId;
  a->RenameBlock("one");  // same name: nothing changes, not even the count
  EXPECT_EQ(a->nameId, oneId);
  EXPECT_EQ(f.Symbols()[0]->refCount, 1u);
  a->RenameBlock("two");
  EXPECT_STREQ(a->BlockName(), "two");
  EXPECT_EQ(f.SymbolId("one"), kNoSymbol);  // its only reference went
  EXPECT_EQ(f.FindBlock("two"), a);
  EXPECT_EQ(f.FindBlock("one"), nullptr);

  Block* b = f.AddBlock("shared");
  f.AddSymbol("shared");  // a second user of the name
  b->RenameBlock("three");
  EXPECT_NE(f.SymbolId("shared"), kNoSymbol);
  EXPECT_EQ(f.FindBlock("shared"), nullptr);
}

TEST(BlockFile, DuplicateLoadedSymbolsAnswerWithTheFirst) {
  ContainerBuilder b;
  b.AddSymbolWithId(0x10, "dup");
  b.AddSymbolWithId(0x20, "dup");
  b.AddSymbolWithId(0x10, "same-id");
  b.AddBlockWithNameId(0x20, 0);
  b.AddBlockWithNameId(0x10, 0);
  BlockFile f;
  ASSERT_TRUE(LoadImage(f, b.Build()));
  EXPECT_EQ(f.SymbolId("dup"), 0x10u);
  EXPECT_STREQ(f.SymbolName(0x10), "dup");
  EXPECT_EQ(f.FindBlock("dup"), f.GetBlock(1));
  f.ReleaseSymbol("dup");  // the first goes; the second answers now
  EXPECT_EQ(f.SymbolId("dup"), 0x20u);
  EXPECT_STREQ(f.SymbolName(0x10), "same-id");
  EXPECT_EQ(f.FindBlock("dup"), f.GetBlock(0));
}

TEST(BlockFile, NewIdsNeverRepeatAnExistingIdOrTheNoSymbolValue) {
  // Ids near the top of the 32-bit range make nextSymbolId + 16 wrap around
  // onto a loaded id, or land on 0xFFFFFFFF, which means "no symbol".
  struct Case {
    std::vector<uint32_t> loaded;
    uint32_t next;      // nextSymbolId after loading
    uint32_t expected;  // id of the first new symbol
  } cases[] = {
      {{0xFFFFFFE0u, 0x0u}, 0xFFFFFFF0u, 0x10u},
      {{0xFFFFFFE0u, 0x0u, 0x10u}, 0xFFFFFFF0u, 0x20u},
      {{0xFFFFFFDFu}, 0xFFFFFFEFu, 0x0Fu},
      {{0x20u}, 0x30u, 0x40u},
  };
  for (const Case& c : cases) {
    ContainerBuilder b;
    for (size_t i = 0; i < c.loaded.size(); ++i)
      b.AddSymbolWithId(c.loaded[i], "s" + std::to_string(i));
    BlockFile f;
    ASSERT_TRUE(LoadImage(f, b.Build()));
    EXPECT_EQ(f.NextSymbolId(), c.next);
    const uint32_t id = f.AddSymbol("fresh");
    EXPECT_EQ(id, c.expected);
    EXPECT_EQ(f.NextSymbolId(), c.expected);
    EXPECT_STREQ(f.SymbolName(id), "fresh");
    for (size_t i = 0; i < c.loaded.size(); ++i)
      EXPECT_STREQ(f.SymbolName(c.loaded[i]), ("s" + std::to_string(i)).c_str());
  }
}

TEST(BlockFile, LoadReplacesAndClearEmpties) {
  BlockFile f;
  ASSERT_TRUE(LoadImage(f, SmallScene().Build()));
  f.AddBlock("extra");
  ContainerBuilder other;
  other.AddBlock("only", 1);
  ASSERT_TRUE(LoadImage(f, other.Build()));
  EXPECT_EQ(f.BlockCount(), 1u);
  EXPECT_EQ(f.FindBlock("tree01"), nullptr);
  EXPECT_NE(f.FindBlock("only"), nullptr);
  f.Clear();
  EXPECT_EQ(f.BlockCount(), 0u);
  EXPECT_EQ(f.SymbolCount(), 0u);
  EXPECT_EQ(f.NextSymbolId(), 0u);
  EXPECT_EQ(f.FindBlock("only"), nullptr);
  EXPECT_EQ(f.AddSymbol("x"), 16u);
}

TEST(BlockFile, OddSymbolTextsAreCutAtTheirZeroByte) {
  // Symbol texts written by hand: one without its zero byte, one with bytes
  // after the zero, one of length 0.
  ByteWriter w;
  w.PutU32(kBlockFileMagic);
  w.PutU32(0);
  w.PutU32(0);
  w.PutU32(3);
  w.PutU32(0);
  w.PutU32(48);
  w.PutZeros(24);
  w.PutU32(0x10);
  w.PutU32(3);
  w.PutU32(1);
  w.PutChars("abc");
  w.PutU32(0x20);
  w.PutU32(6);
  w.PutU32(1);
  w.PutBytes("de\0fg\0", 6);
  w.PutU32(0x30);
  w.PutU32(0);
  w.PutU32(1);
  BlockFile f;
  ASSERT_TRUE(LoadImage(f, w.Bytes()));
  EXPECT_STREQ(f.SymbolName(0x10), "abc");
  EXPECT_STREQ(f.SymbolName(0x20), "de");
  EXPECT_STREQ(f.SymbolName(0x30), "");
}

TEST(BlockFile, MissingFileFails) {
  BlockFile f;
  EXPECT_FALSE(f.Load(TestTempPath("does-not-exist.grf")));
  EXPECT_NE(f.LastError().find("cannot open"), std::string::npos);
  EXPECT_EQ(f.FileName(), TestTempPath("does-not-exist.grf"));
}

// --- bad input -------------------------------------------------------------

struct BadCase {
  const char* what;
  std::function<void(std::vector<uint8_t>&, const ContainerBuilder::Layout&)> damage;
  const char* reason;  // part of the log line
};

class BlockFileBadInput : public testing::TestWithParam<BadCase> {};

TEST_P(BlockFileBadInput, FailsLoadWithALogLineNamingTheProblem) {
  const BadCase& c = GetParam();
  ContainerBuilder::Layout layout;
  std::vector<uint8_t> image = SmallScene().Build(&layout);
  c.damage(image, layout);

  static int run = 0;
  const std::string logPath = TestTempPath("bad-" + std::to_string(run++) + ".log");
  ASSERT_TRUE(OpenDebugLog(logPath));
  BlockFile f;
  testing::internal::CaptureStdout();
  const bool ok = LoadImage(f, image);
  testing::internal::GetCapturedStdout();
  CloseDebugLog();
  EXPECT_FALSE(ok) << c.what;
  EXPECT_NE(f.LastError().find(c.reason), std::string::npos) << c.what << ": " << f.LastError();
  const std::vector<uint8_t> log = ReadWholeFile(logPath);
  const std::string logText(log.begin(), log.end());
  EXPECT_NE(logText.find(c.reason), std::string::npos) << c.what << ": " << logText;
  EXPECT_NE(logText.find("fixture"), std::string::npos) << logText;
  // Nothing half-read is left behind.
  EXPECT_EQ(f.BlockCount(), 0u);
  EXPECT_EQ(f.SymbolCount(), 0u);
}

void Put(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(x >> (8 * i));
}

const BadCase kBadCases[] = {
    {"empty file", [](auto& v, auto&) { v.clear(); }, "shorter than the 48-byte header"},
    {"truncated header", [](auto& v, auto&) { v.resize(47); }, "shorter than the 48-byte header"},
    {"wrong magic", [](auto& v, auto&) { Put(v, 0, 0x0ACEBABF); }, "wrong magic"},
    {"huge block count", [](auto& v, auto&) { Put(v, 8, 0x7FFFFFFF); },
     "directory of 2147483647 blocks"},
    {"block count past the file",
     [](auto& v, auto&) { Put(v, 8, uint32_t((v.size() - 48) / 32 + 1)); }, "does not fit"},
    {"block offset past the end",
     [](auto& v, auto& l) { Put(v, l.directoryOffset + 32 + 8, uint32_t(v.size() + 1)); },
     "block 1:"},
    {"block size past the end",
     [](auto& v, auto& l) { Put(v, l.directoryOffset + 64 + 12, uint32_t(v.size())); }, "block 2:"},
    {"block size huge", [](auto& v, auto& l) { Put(v, l.directoryOffset + 12, 0xFFFFFFF0u); },
     "lie outside the file"},
    {"offset + size wraps",
     [](auto& v, auto& l) {
       Put(v, l.directoryOffset + 8, 0xFFFFFFF0u);
       Put(v, l.directoryOffset + 12, 0x20);
     },
     "lie outside the file"},
    {"symbol table offset past the end",
     [](auto& v, auto&) { Put(v, 0x14, uint32_t(v.size() + 1)); }, "symbol table offset"},
    {"huge symbol count", [](auto& v, auto&) { Put(v, 0x0C, 0x40000000); }, "symbols do not fit"},
    {"symbol count one too many",
     [](auto& v, auto&) {
       Put(v, 0x0C, 4);
       v.resize(v.size() + 11);
     },
     "symbol 3 at offset"},
    {"symbol length past the end", [](auto& v, auto& l) { Put(v, l.symbolOffsets[2] + 4, 1000); },
     "symbol 2 (id 0x30): text of 1000 bytes"},
    {"symbol length huge", [](auto& v, auto& l) { Put(v, l.symbolOffsets[0] + 4, 0xFFFFFFFFu); },
     "runs past the end"},
    {"truncated in the symbol table", [](auto& v, auto& l) { v.resize(l.symbolOffsets[1] + 6); },
     "3 symbols do not fit"},
    {"truncated in the last symbol", [](auto& v, auto& l) { v.resize(l.symbolOffsets[2] + 6); },
     "symbol 2 at offset"},
    {"truncated in the block data", [](auto& v, auto& l) { v.resize(l.dataOffsets[1] + 2); },
     "block 1:"},
    {"blocks overlapping past the file size",
     [](auto& v, auto& l) {
       for (int i = 0; i < 3; ++i) {
         Put(v, l.directoryOffset + 32 * i + 8, 0);
         Put(v, l.directoryOffset + 32 * i + 12, uint32_t(v.size() / 2));
       }
     },
     "blocks 0 to 2 hold"},
    {"handle mismatch", [](auto& v, auto& l) { Put(v, l.directoryOffset + 32 + 0x1C, 2); },
     "handle 0x2 of another block"},
};

INSTANTIATE_TEST_SUITE_P(Cases, BlockFileBadInput, testing::ValuesIn(kBadCases),
                         [](const testing::TestParamInfo<BadCase>& info) {
                           std::string n;
                           for (const char* p = info.param.what; *p; ++p)
                             n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return n;
                         });

TEST(BlockFile, TrailingBytesAfterTheSymbolsAreIgnored) {
  std::vector<uint8_t> image = SmallScene().Build();
  image.insert(image.end(), 100, 0xAB);
  BlockFile f;
  EXPECT_TRUE(LoadImage(f, image));
  EXPECT_EQ(f.SymbolCount(), 3u);
}

TEST(BlockFile, SaveReportsFailures) {
  BlockFile f;
  ASSERT_TRUE(LoadImage(f, SmallScene().Build()));
  EXPECT_FALSE(f.Save(TestTempPath("no-such-dir/x.grf")));
  EXPECT_NE(f.LastError().find("cannot create"), std::string::npos);
  // A device that takes no data: opening works, writing does not.
  EXPECT_FALSE(f.Save("/dev/full"));
  EXPECT_NE(f.LastError().find("writing the file failed"), std::string::npos);
  // The content is untouched and saves fine elsewhere.
  EXPECT_TRUE(f.Save(TestTempPath("after-failure.grf")));
  EXPECT_TRUE(f.LastError().empty());
}

// Letting go of a block's data as read: the block holds nothing, the other
// blocks keep their bytes, and a save refuses to write the empty block until
// new data is put in its place.
TEST(BlockFile, ReleasedDataIsGoneAndTheSaveRefusesTheBlockUntilItHasNewData) {
  BlockFile f;
  ASSERT_TRUE(LoadImage(f, SmallScene().Build()));
  const Snapshot before = Snap(f);
  ASSERT_TRUE(f.ReleaseLoadedData(1));
  const Block* released = f.GetBlock(1);
  EXPECT_TRUE(released->released);
  EXPECT_EQ(released->Bytes(), nullptr);
  EXPECT_EQ(released->size, 0u);
  EXPECT_STREQ(released->BlockName(), ".geometry");
  EXPECT_EQ(BlockBytes(*f.GetBlock(0)), Bytes("model-bytes"));
  EXPECT_EQ(BlockBytes(*f.GetBlock(2)), Bytes("r"));
  // Twice, out of range, or data that is not the load's: nothing happens.
  EXPECT_FALSE(f.ReleaseLoadedData(1));
  EXPECT_FALSE(f.ReleaseLoadedData(7));
  Block* added = f.AddBlock("added");
  ASSERT_TRUE(added->SetData("xyz", 3));
  EXPECT_FALSE(f.ReleaseLoadedData(added->handle));
  EXPECT_EQ(BlockBytes(*added), Bytes("xyz"));
  EXPECT_FALSE(added->released);

  const std::string path = TestTempPath("released.grf");
  EXPECT_FALSE(f.Save(path));
  EXPECT_NE(f.LastError().find("block 1 (\".geometry\") holds no data"), std::string::npos)
      << f.LastError();
  // A staged save whose finishing step does not fill it fails the same way,
  // and so does one that writes the block before the step runs.
  EXPECT_FALSE(f.Save(path, 1, [] { return true; }));
  EXPECT_NE(f.LastError().find("holds no data"), std::string::npos);
  EXPECT_FALSE(f.Save(path, 2, [] { return true; }));
  EXPECT_NE(f.LastError().find("holds no data"), std::string::npos);
  // Filled by the finishing step, the block is written with its new data.
  Block* block = f.GetBlock(1);
  ASSERT_TRUE(f.Save(path, 1, [&] { return block->SetData("geometry", 8); }));
  EXPECT_FALSE(block->released);
  BlockFile back;
  ASSERT_TRUE(back.Load(path));
  Snapshot expected = before;
  expected.blocks.push_back({0, added->handle, added->nameId, "added", Bytes("xyz")});
  EXPECT_EQ(Snap(back).blocks, expected.blocks);
  // Any new data, even none at all, ends the refusal.
  ASSERT_TRUE(f.ReleaseLoadedData(2));
  f.GetBlock(2)->FreeData();
  EXPECT_FALSE(f.GetBlock(2)->released);
  EXPECT_TRUE(f.Save(path));
}

// In a buffer large enough to be mapped, the pages of a released block go
// back to the system; its neighbours, which share its first and last pages,
// keep every byte.
TEST(BlockFile, ReleasingABlockOfALargeLoadKeepsItsNeighboursBytes) {
  auto pattern = [](size_t n, uint8_t seed) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + seed);
    return bytes;
  };
  ContainerBuilder b;
  const std::vector<uint8_t> first = pattern(3 * 1024 * 1024 + 123, 1);
  const std::vector<uint8_t> middle = pattern(2 * 1024 * 1024 + 4567, 2);
  const std::vector<uint8_t> last = pattern(3 * 1024 * 1024 + 89, 3);
  b.AddBlock("first", 0, first);
  b.AddBlock("middle", 0, middle);
  b.AddBlock("last", 0, last);
  BlockFile f;
  ASSERT_TRUE(LoadImage(f, b.Build()));
  ASSERT_TRUE(f.ReleaseLoadedData(1));
  EXPECT_EQ(BlockBytes(*f.GetBlock(0)), first);
  EXPECT_EQ(BlockBytes(*f.GetBlock(2)), last);
  EXPECT_EQ(f.GetBlock(1)->Bytes(), nullptr);
  ASSERT_TRUE(f.GetBlock(1)->SetData(middle));
  const std::string path = TestTempPath("large-released.grf");
  ASSERT_TRUE(f.Save(path));
  EXPECT_EQ(ReadWholeFile(path), b.Build());
}

TEST(Block, SetAndTakeData) {
  BlockFile f;
  Block* b = f.AddBlock("b");
  EXPECT_TRUE(b->SetData("abcd", 4));
  EXPECT_EQ(b->size, 4u);
  EXPECT_EQ(std::memcmp(b->Bytes(), "abcd", 4), 0);
  std::unique_ptr<uint8_t[]> buf(new uint8_t[2]{7, 8});
  EXPECT_TRUE(b->TakeData(std::move(buf), 2));
  EXPECT_EQ(b->size, 2u);
  EXPECT_EQ(b->Bytes()[1], 8);
  EXPECT_FALSE(b->SetData(nullptr, 3));
  EXPECT_EQ(b->size, 2u);
  EXPECT_TRUE(b->SetData(nullptr, 0));
  EXPECT_EQ(b->size, 0u);
  EXPECT_EQ(b->data, nullptr);
}

// --- the name index against a plain linear search --------------------------

// The answers the container must give, computed by linear search over its
// own lists exactly as the lookups are defined.
const Block* LinearFindBlock(const BlockFile& f, const std::string& name, uint32_t* handle) {
  *handle = kNoHandle;
  const BlockSymbol* sym = nullptr;
  for (const auto& s : f.Symbols())
    if (s->text == name) {
      sym = s.get();
      break;
    }
  if (!sym || sym->id == kNoSymbol) return nullptr;
  for (const auto& b : f.Blocks()) {
    if (b->nameId != sym->id) continue;
    *handle = b->handle;
    if (b->handle == kNoHandle) return nullptr;
    return f.GetBlock(b->handle);
  }
  return nullptr;
}

// Random edits of a container loaded with a symbol list that is unsorted
// ("n10" comes before "n2"; lookups scan it, then build an index) or sorted
// (zero-padded names; lookups bisect it), each with a repeated text.
void CheckLookupsThroughRandomEdits(bool sorted) {
  std::mt19937 rng(1234);
  auto text = [sorted](uint32_t k) {
    const std::string n = std::to_string(k);
    return "n" + (sorted && n.size() < 2 ? "0" + n : n);
  };
  ContainerBuilder b;
  for (int i = 0; i < 40; ++i) {
    b.AddBlock(text(i % 17), i % 3);
    // A duplicate text from the file: at the end of a sorted list, so that
    // the list stays sorted, and in the middle of an unsorted one.
    if (i == (sorted ? 16 : 3)) b.AddSymbolWithId(0x700, text(sorted ? 16 : 3));
  }
  BlockFile f;
  ASSERT_TRUE(LoadImage(f, b.Build()));
  auto name = [&] { return text(rng() % 25); };
  for (int step = 0; step < 3000; ++step) {
    const uint32_t op = rng() % 6;
    const uint32_t pick = f.BlockCount() ? uint32_t(rng() % f.BlockCount()) : 0;
    if (op == 0)
      f.AddBlock(name().c_str());
    else if (op == 1)
      f.DeleteBlock(pick);
    else if (op == 2 && f.BlockCount())
      f.GetBlock(pick)->RenameBlock(name().c_str());
    else if (op == 3)
      f.AddSymbol(name().c_str());
    else if (op == 4)
      f.ReleaseSymbol(name().c_str());
    else if (op == 5 && f.SymbolCount())
      f.ReleaseSymbol(f.Symbols()[rng() % f.SymbolCount()]->id);
    for (uint32_t k = 0; k < 25; ++k) {
      const std::string n = text(k);
      uint32_t h;
      const Block* expect = LinearFindBlock(f, n, &h);
      ASSERT_EQ(f.FindBlock(n.c_str()), expect) << "step " << step << " " << n;
      ASSERT_EQ(f.FindHandle(n.c_str()), h) << "step " << step << " " << n;
      uint32_t id = kNoSymbol;
      for (const auto& s : f.Symbols())
        if (s->text == n) {
          id = s->id;
          break;
        }
      ASSERT_EQ(f.SymbolId(n.c_str()), id) << "step " << step;
      if (id != kNoSymbol) {
        ASSERT_STREQ(f.SymbolName(id), n.c_str());
      }
    }
  }
}

TEST(BlockFile, IndexedLookupsMatchLinearSearchThroughRandomEdits) {
  for (bool sorted : {false, true}) {
    SCOPED_TRACE(sorted ? "sorted symbol list" : "unsorted symbol list");
    CheckLookupsThroughRandomEdits(sorted);
  }
}

// The first lookups of an unsorted list scan it, later ones use an index:
// both give the first match, before and after the switch.
TEST(BlockFile, FirstMatchHoldsAcrossTheSwitchToAnIndex) {
  ContainerBuilder b;
  b.AddBlock("zeta", 0);
  b.AddBlock("alpha", 0);
  b.AddSymbolWithId(0x900, "zeta");  // a second "zeta"
  BlockFile f;
  ASSERT_TRUE(LoadImage(f, b.Build()));
  const uint32_t firstZeta = f.Symbols()[0]->id;
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(f.SymbolId("zeta"), firstZeta) << "lookup " << i;
    ASSERT_EQ(f.FindBlock("zeta"), f.GetBlock(0)) << "lookup " << i;
    ASSERT_EQ(f.SymbolId("missing"), kNoSymbol) << "lookup " << i;
  }
  // Releasing the first "zeta" leaves the second as the first match.
  f.ReleaseSymbol(firstZeta);
  EXPECT_EQ(f.SymbolId("zeta"), 0x900u);
}

TEST(BlockFile, DirectNameIdChangeIsPickedUpAfterInvalidate) {
  BlockFile f;
  f.AddBlock("a");
  Block* b = f.AddBlock("b");
  const uint32_t aId = f.SymbolId("a");
  b->nameId = aId;  // behind the container's back
  f.InvalidateIndex();
  EXPECT_EQ(f.FindBlock("a"), f.GetBlock(0));
  f.GetBlock(0)->nameId = f.SymbolId("b");
  // A stale hit is noticed even without InvalidateIndex.
  EXPECT_EQ(f.FindBlock("a"), b);
}

}  // namespace
}  // namespace qe

namespace qe {
namespace {

// Symbol lists in file order, unsorted, with and without a text that comes
// twice; what HasDuplicateSymbols answers, and again after the list changes.
struct TwinCase {
  const char* label;
  std::vector<std::string> texts;  // ids 16, 32, 48, ... in this order
  bool twins;
};

TEST(BlockFileTwins, DuplicateTextsAreSeenInUnsortedListsAndAfterChanges) {
  const TwinCase cases[] = {
      {"no twins", {"zeta", "alpha", "mid", "beta"}, false},
      {"twins apart", {"zeta", "alpha", "zeta", "beta"}, true},
      {"twins side by side", {"zeta", "mid", "mid", "alpha"}, true},
      {"empty texts twice", {"b", "", "a", ""}, true},
      {"one symbol", {"only"}, false},
  };
  for (const TwinCase& c : cases) {
    SCOPED_TRACE(c.label);
    ContainerBuilder b;
    uint32_t id = 16;
    for (const std::string& t : c.texts) b.AddSymbolWithId(id += 16, t);
    BlockFile f;
    ASSERT_TRUE(LoadImage(f, b.Build()));
    EXPECT_EQ(f.HasDuplicateSymbols(), c.twins);
    EXPECT_EQ(f.HasDuplicateSymbols(), c.twins);  // asked twice, same answer
    // A new text makes no twin.
    f.AddSymbol("brand new");
    EXPECT_EQ(f.HasDuplicateSymbols(), c.twins);
    // A record that repeats an existing text, written directly, is seen
    // once the index is invalidated.
    f.Symbols().back()->text = f.Symbols().front()->text;
    f.InvalidateIndex();
    EXPECT_TRUE(f.HasDuplicateSymbols());
  }
}

TEST(BlockFileTwins, RemovingOneOfTwoEqualTextsLeavesNoTwins) {
  ContainerBuilder b;
  b.AddSymbolWithId(48, "twin");
  b.AddSymbolWithId(16, "other");
  b.AddSymbolWithId(32, "twin");
  BlockFile f;
  ASSERT_TRUE(LoadImage(f, b.Build()));
  ASSERT_TRUE(f.HasDuplicateSymbols());
  f.ReleaseSymbol(32u);
  EXPECT_FALSE(f.HasDuplicateSymbols());
}

}  // namespace
}  // namespace qe

namespace qe {
namespace {

// Symbol ids on the saved files' grid of 16 and off it, small and huge,
// repeated: every lookup by id answers with the first record of that id,
// before and after records come and go.
TEST(BlockFileIds, LookupsByIdOnAndOffTheGridGiveTheFirstRecord) {
  struct Sym {
    uint32_t id;
    const char* text;
  };
  const std::vector<Sym> syms = {{16, "a"},        {32, "b"},
                                 {7, "off grid"},  {0, "zero"},
                                 {32, "b again"},  {0xFFFFFFF0u, "huge"},
                                 {7, "off again"}, {0x7FFFFFF0u, "far"},
                                 {48, "c"}};
  ContainerBuilder b;
  for (const Sym& s : syms) b.AddSymbolWithId(s.id, s.text);
  BlockFile f;
  ASSERT_TRUE(LoadImage(f, b.Build()));
  const std::pair<uint32_t, const char*> first[] = {{16, "a"},           {32, "b"},
                                                    {7, "off grid"},     {0, "zero"},
                                                    {48, "c"},           {0xFFFFFFF0u, "huge"},
                                                    {0x7FFFFFF0u, "far"}};
  for (const auto& [id, text] : first) {
    SCOPED_TRACE(id);
    ASSERT_NE(f.SymbolName(id), nullptr);
    EXPECT_STREQ(f.SymbolName(id), text);
  }
  EXPECT_EQ(f.SymbolName(64), nullptr);
  EXPECT_EQ(f.SymbolName(8), nullptr);
  EXPECT_TRUE(f.HasDuplicateSymbols());  // ids repeat

  // A new text takes an id that no record holds, found past the highest.
  const uint32_t added = f.AddSymbol("new");
  EXPECT_STREQ(f.SymbolName(added), "new");
  for (const Sym& s : syms) EXPECT_NE(added, s.id);

  // The first record of an id goes: the next one of that id answers.
  f.ReleaseSymbol("b");
  ASSERT_NE(f.SymbolName(32), nullptr);
  EXPECT_STREQ(f.SymbolName(32), "b again");
  f.ReleaseSymbol("far");
  EXPECT_EQ(f.SymbolName(0x7FFFFFF0u), nullptr);
  f.ReleaseSymbol("zero");
  EXPECT_EQ(f.SymbolName(0), nullptr);
  EXPECT_STREQ(f.SymbolName(16), "a");
}

}  // namespace
}  // namespace qe
