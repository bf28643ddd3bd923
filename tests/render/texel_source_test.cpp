// Positional reads from the texel file and from memory, at and past the end.
#include "texture/texel_source.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "demo/byte_writer.h"
#include "support/fifo_guard.h"
#include "support/scratch_dir.h"
#include "texture/texture_file.h"

namespace qe {
namespace {

template <typename Source>
void CheckReads(Source& source) {
  // The source holds the bytes 0, 1, ..., 9.
  const struct {
    uint64_t offset;
    size_t count;
    size_t expected;
  } cases[] = {{0, 4, 4},  {6, 4, 4},          {8, 4, 2}, {9, 1, 1},
               {10, 1, 0}, {1ull << 40, 4, 0}, {3, 0, 0}};
  for (const auto& c : cases) {
    uint8_t out[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    ASSERT_EQ(source.ReadAt(c.offset, out, c.count), c.expected) << c.offset;
    for (size_t i = 0; i < c.expected; ++i) EXPECT_EQ(out[i], c.offset + i);
    // Bytes past what was read are not touched.
    for (size_t i = c.expected; i < 8; ++i) EXPECT_EQ(out[i], 0xAA);
  }
}

TEST(TexelSourceTest, MemoryReads) {
  MemoryTexelSource source(std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  CheckReads(source);
}

TEST(TexelSourceTest, FileReads) {
  const std::string path = std::string(QE_BINARY_DIR) + "/texel_source_test.swp";
  ByteWriter w;
  for (uint8_t i = 0; i < 10; ++i) w.PutU8(i);
  ASSERT_TRUE(w.WriteFile(path));
  std::unique_ptr<FileTexelSource> source = FileTexelSource::Open(path);
  ASSERT_NE(source, nullptr);
  CheckReads(*source);
  source.reset();
  std::remove(path.c_str());
}

TEST(TexelSourceTest, MissingFileDoesNotOpen) {
  EXPECT_EQ(FileTexelSource::Open(""), nullptr);
  EXPECT_EQ(FileTexelSource::Open(std::string(QE_BINARY_DIR) + "/no-such-file.swp"), nullptr);
}

// A texel file or texture directory that is a FIFO is no file: it is refused
// at once instead of waiting for a writer.
TEST(TexelSourceTest, FifoIsNeitherTexelFileNorTextureDirectory) {
  TextureFile directory;
  ScratchDir dir;
  ASSERT_TRUE(dir.Ok());
  const std::string fifo = dir.File("be-130.swp");
  ASSERT_TRUE(fixture::MakeFifo(fifo));
  bool texelsOpened = true;
  bool directoryRead = true;
  ASSERT_TRUE(fixture::FinishesWithoutWaitingOn(fifo, [&] {
    texelsOpened = FileTexelSource::Open(fifo) != nullptr;
    directoryRead = ReadTextureDirectory(directory, fifo);
  }));
  EXPECT_FALSE(texelsOpened);
  EXPECT_FALSE(directoryRead);
}

}  // namespace
}  // namespace qe
