// BlockReader: the four-operation read interface of the container loader.

#include "level/block_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo/byte_writer.h"
#include "demo/container_builder.h"

namespace qe {
namespace {

// Byte i holds i * 3, so the file runs 0, 3, 6 up to 27 and a value read back tells which offset
// it came from.
std::string TenBytesFile() {
  const std::string path = TestTempPath("ten.bin");
  ByteWriter w;
  for (uint8_t i = 0; i < 10; ++i) w.PutU8(uint8_t(i * 3));
  EXPECT_TRUE(w.WriteFile(path));
  return path;
}

TEST(BlockReader, AcceptsOnlyReadingModes) {
  const std::string path = TenBytesFile();
  struct Case {
    const char* mode;
    bool opens;
  } cases[] = {{"rb", true}, {"r", true}, {"br", true},    {"wb", false},
               {"a", false}, {"", false}, {nullptr, false}};
  // Each mode gets a fresh reader, so the open state and error text checked below can't be left
  // over from an earlier case.
  for (const Case& c : cases) {
    BlockReader r;
    // The null mode is swapped for a word because streaming a null char pointer is undefined
    // behaviour.
    EXPECT_EQ(r.Open(path, c.mode), c.opens) << (c.mode ? c.mode : "null");
    EXPECT_EQ(r.IsOpen(), c.opens);
    if (!c.opens) {
      EXPECT_FALSE(r.LastError().empty());
    }
  }
}

TEST(BlockReader, ReadsAndSeeksFileAndMemoryAlike) {
  const std::string path = TenBytesFile();
  const std::vector<uint8_t> image = ReadWholeFile(path);
  BlockReader file, memory;
  ASSERT_TRUE(file.Open(path, "rb"));
  ASSERT_TRUE(memory.OpenMemory(image.data(), image.size()));
  for (BlockReader* r : {&file, &memory}) {
    EXPECT_EQ(r->Size(), 10u);
    uint8_t b[4] = {};
    ASSERT_TRUE(r->Read(b, 2));
    EXPECT_EQ(b[1], 3);
    // The rows run in order on one reader, so a Current row depends on the row before it: 4 + 2
    // gives 6, then End with -3 gives 10 - 3 = 7. A refused seek must leave the position alone,
    // which is why the last three rows all stay at 10.
    struct Case {
      int64_t offset;
      int origin;
      bool ok;
      uint64_t pos;  // where the reader is afterwards
    } cases[] = {
        {4, BlockReader::Begin, true, 4},     {2, BlockReader::Current, true, 6},
        {-3, BlockReader::End, true, 7},      {5, 99, true, 5},  // unknown origin: from the start
        {0, BlockReader::End, true, 10},      {-11, BlockReader::End, false, 10},
        {1, BlockReader::Current, false, 10}, {-1, BlockReader::Begin, false, 10},
    };
    for (const Case& c : cases) {
      EXPECT_EQ(r->Seek(c.offset, c.origin), c.ok) << c.offset << "/" << c.origin;
      EXPECT_EQ(r->Tell(), c.pos) << c.offset << "/" << c.origin;
    }
    // Offsets 7 to 9 hold 21, 24 and 27, and reading them lands exactly on the size, so one more
    // byte must fail.
    ASSERT_TRUE(r->Seek(7, BlockReader::Begin));
    ASSERT_TRUE(r->Read(b, 3));
    EXPECT_EQ(b[0], 21);
    EXPECT_EQ(b[2], 27);
    EXPECT_FALSE(r->Read(b, 1));  // at the end
    // Only two bytes remain from offset 8, so asking for four fails, while a zero-length read
    // still succeeds.
    ASSERT_TRUE(r->Seek(8, BlockReader::Begin));
    EXPECT_FALSE(r->Read(b, 4));  // fewer than asked remain
    EXPECT_TRUE(r->Read(b, 0));
    r->Close();
    EXPECT_FALSE(r->IsOpen());
    EXPECT_FALSE(r->Read(b, 1));
    EXPECT_FALSE(r->Seek(0, BlockReader::Begin));
  }
}

TEST(BlockReader, MissingFileFails) {
  BlockReader r;
  EXPECT_FALSE(r.Open(TestTempPath("nothing-here.grf"), "rb"));
  // Matching just a fragment lets the rest of the message change freely.
  EXPECT_NE(r.LastError().find("cannot open"), std::string::npos);
}

}  // namespace
}  // namespace qe
