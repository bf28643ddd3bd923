// LZ-expanding file reading: plain files as they are, SZDD files packed by
// Debian's mscompress byte for byte like the originals, damaged packed data
// refused.

#include "platform/lz_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "demo/byte_writer.h"
#include "demo/container_builder.h"
#include "support/fifo_guard.h"

namespace qe {
namespace {

std::string Pack(const std::string&, const std::string& path) {
  return PackWithMscompress(path);
}

// Test contents: empty, tiny, long runs (the longest LZ matches), noise (no
// matches), text, a container image, and one larger than the read buffer.
struct Content {
  const char* name;
  std::vector<uint8_t> bytes;
};

// The generator has a fixed seed, so each call gives the same bytes in the same order. Tests pick
// entries by place: Contents()[4] is the text and back() is the big one. A new entry before the
// text or after the big one changes what they test.
std::vector<Content> Contents() {
  std::mt19937 rng(42);
  std::vector<Content> out;
  out.push_back({"empty", {}});
  out.push_back({"one-byte", {0x5A}});
  out.push_back({"run", std::vector<uint8_t>(70000, 0x20)});
  std::vector<uint8_t> noise(50000);
  for (auto& b : noise) b = uint8_t(rng());
  out.push_back({"noise", noise});
  std::string text;
  // 37 and 1001 share no factor, so the line numbers repeat only after 1001 lines; i = 28 gives
  // 1036 % 1001 = 35. Lines are at least 20 bytes long, which makes the text more than 100000
  // bytes.
  for (int i = 0; i < 5000; ++i)
    text += "line " + std::to_string(i * 37 % 1001) + " of the level\n";
  out.push_back({"text", std::vector<uint8_t>(text.begin(), text.end())});
  ContainerBuilder c;
  // The 50 blocks share 20 names, and a repeated name brings its old number back: i = 3 and i = 23
  // both add "block3" with 3. The size may come out as 0, so an empty block is possible too.
  for (int i = 0; i < 50; ++i) {
    std::vector<uint8_t> data(size_t(rng() % 3000));
    for (auto& b : data) b = uint8_t(rng() % 7);
    c.AddBlock("block" + std::to_string(i % 20), uint32_t(i % 5), data);
  }
  out.push_back({"container", c.Build()});
  std::vector<uint8_t> big(700000);
  // The pattern repeats every 251 bytes, which fits no power of two, so data read from the wrong
  // buffer shows. Offset 0 holds 0 to 3, while offset 4096 holds 80 to 83 because 4096 % 251 = 80.
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t((i % 251) ^ (rng() % 4));
  out.push_back({"big", big});
  return out;
}

// The suffix becomes part of the file name, so "text" with "-damaged" gives text-damaged.bin and
// tests do not write over each other's input.
std::string WriteContent(const Content& c, const std::string& suffix = "") {
  const std::string path = TestTempPath(std::string(c.name) + suffix + ".bin");
  ByteWriter w;
  w.PutBytes(c.bytes);
  // ASSERT_TRUE cannot be used in a function that returns a value. A failed write is therefore
  // only recorded, and the path is returned all the same.
  EXPECT_TRUE(w.WriteFile(path));
  return path;
}

// Reads the whole file through LzFile in pieces of varying sizes.
std::vector<uint8_t> ReadInPieces(LzFile& f, std::mt19937& rng) {
  std::vector<uint8_t> out;
  // The odd sizes move the read position off round boundaries, and the large ones ask for more
  // than several of the contents hold.
  const size_t sizes[] = {1, 3, 12, 4095, 70000, 300000};
  for (;;) {
    std::vector<uint8_t> piece(sizes[rng() % 6]);
    const int64_t n = f.Read(piece.data(), piece.size());
    EXPECT_GE(n, 0);
    // Zero is the end and a negative count is a failure. Both must leave the loop here, since n is
    // used as an iterator offset just below.
    if (n <= 0) break;
    out.insert(out.end(), piece.begin(), piece.begin() + n);
  }
  return out;
}

TEST(LzFile, PlainFilesReadAsTheyAre) {
  std::mt19937 rng(7);
  for (const Content& c : Contents()) {
    const std::string path = WriteContent(c);
    std::vector<uint8_t> whole;
    std::string error;
    ASSERT_TRUE(ReadLzFile(path, whole, error)) << c.name << ": " << error;
    EXPECT_EQ(whole, c.bytes) << c.name;

    LzFile f;
    ASSERT_TRUE(f.Open(path, error)) << error;
    EXPECT_FALSE(f.IsPacked());
    EXPECT_EQ(f.Size(), c.bytes.size());
    EXPECT_EQ(ReadInPieces(f, rng), c.bytes) << c.name;
    // For the empty content, whole has no room for even one byte. The call relies on Read
    // returning 0 at the end without touching the buffer.
    EXPECT_EQ(f.Read(whole.data(), 1), 0) << "at the end";
  }
}

TEST(LzFile, SzddFilesPackedByMscompressReadByteIdentically) {
  const std::string tool = FindMscompress();
  if (tool.empty()) GTEST_SKIP() << "mscompress not installed";
  std::mt19937 rng(8);
  for (const Content& c : Contents()) {
    // Debian's mscompress writes zeros in place of the data of files shorter
    // than 16 bytes (its own msexpand gives zeros back too), so those cannot
    // be packed for this test; an empty file packs correctly.
    if (!c.bytes.empty() && c.bytes.size() < 16) continue;
    const std::string path = WriteContent(c, "-packed");
    const std::string packed = Pack(tool, path);
    ASSERT_FALSE(packed.empty()) << c.name;
    const std::vector<uint8_t> packedBytes = ReadWholeFile(packed);
    // Confirms that the tool really wrote the SZDD form, so that a later mismatch points at the
    // reader and not at the input.
    ASSERT_TRUE(IsSzdd(packedBytes.data(), packedBytes.size())) << c.name;

    std::vector<uint8_t> whole;
    std::string error;
    ASSERT_TRUE(ReadLzFile(packed, whole, error)) << c.name << ": " << error;
    EXPECT_EQ(whole, c.bytes) << c.name;

    LzFile f;
    ASSERT_TRUE(f.Open(packed, error)) << error;
    EXPECT_TRUE(f.IsPacked());
    EXPECT_EQ(f.Size(), c.bytes.size());
    EXPECT_EQ(ReadInPieces(f, rng), c.bytes) << c.name;

    LzFile m;
    // packedBytes is declared before m and so outlives it, which holds whether or not OpenMemory
    // keeps the pointer.
    ASSERT_TRUE(m.OpenMemory(packedBytes.data(), packedBytes.size(), error)) << error;
    EXPECT_TRUE(m.IsPacked());
    EXPECT_EQ(ReadInPieces(m, rng), c.bytes) << c.name;
  }
}

TEST(LzFile, SeeksLandWhereAsked) {
  // This has to be a copy: the vector returned by Contents() is gone at the end of the statement,
  // and a reference into it would dangle.
  const Content big = Contents().back();
  const std::string path = WriteContent(big, "-seek");
  std::string error;
  LzFile disk, memory;
  ASSERT_TRUE(disk.Open(path, error));
  ASSERT_TRUE(memory.OpenMemory(big.bytes.data(), big.bytes.size(), error));
  const int64_t size = int64_t(big.bytes.size());
  std::mt19937 rng(9);
  for (LzFile* f : {&disk, &memory}) {
    for (int i = 0; i < 300; ++i) {
      const int origin = int(rng() % 4);  // 3 is no origin: counts as Begin
      // Works out the start the origin stands for, so the offset can be given relative to it. With
      // Tell() at 500000 and a target of 200000, Current gets Seek(-300000) and must answer
      // 200000.
      const int64_t base = origin == LzFile::Current ? int64_t(f->Tell())
                           : origin == LzFile::End   ? size
                                                     : 0;
      // The + 1 lets the target be the size itself: standing right at the end is a valid position,
      // and a read there gives 0 bytes.
      const int64_t target = int64_t(rng() % uint32_t(size + 1));
      ASSERT_EQ(f->Seek(target - base, origin), target);
      ASSERT_EQ(int64_t(f->Tell()), target);
      std::vector<uint8_t> piece(rng() % 2 ? rng() % 4000 : rng() % 400000);
      const int64_t n = f->Read(piece.data(), piece.size());
      // A read that runs over the end is cut, not refused: 3999 bytes asked for at 698000 of
      // 700000 give 2000.
      const int64_t expected = std::min<int64_t>(int64_t(piece.size()), size - target);
      ASSERT_EQ(n, expected);
      ASSERT_TRUE(std::equal(piece.begin(), piece.begin() + n, big.bytes.begin() + target));
    }
    const uint64_t before = f->Tell();
    EXPECT_EQ(f->Seek(-1, LzFile::Begin), -1);
    EXPECT_EQ(f->Seek(1, LzFile::End), -1);
    // The size plus INT64_MAX does not fit in an int64_t, and neither does INT64_MIN negated
    // below. Both must come back as -1, with the position left where it was.
    EXPECT_EQ(f->Seek(INT64_MAX, LzFile::End), -1);
    EXPECT_EQ(f->Seek(INT64_MIN, LzFile::Current), -1);
    EXPECT_EQ(f->Tell(), before);
    EXPECT_EQ(f->Seek(0, LzFile::End), size);
  }
}

TEST(LzFile, DamagedPackedDataIsRefused) {
  const std::string tool = FindMscompress();
  if (tool.empty()) GTEST_SKIP() << "mscompress not installed";
  const Content text = Contents()[4];
  const std::string packed = Pack(tool, WriteContent(text, "-damaged"));
  ASSERT_FALSE(packed.empty());
  const std::vector<uint8_t> good = ReadWholeFile(packed);
  ASSERT_GT(good.size(), 100u);

  // Takes the vector by value, so the good bytes stay intact for the next case. The declared
  // length is at bytes 10 to 13, lowest byte first: 0x00012345 is stored as 45 23 01 00.
  auto setLength = [](std::vector<uint8_t> v, uint32_t n) {
    for (int i = 0; i < 4; ++i) v[10 + i] = uint8_t(n >> (8 * i));
    return v;
  };
  // The cut at 12 bytes falls inside the length field. Halved data and the huge length must be
  // refused as claiming too much, while a shortfall of a few bytes must be reported as data
  // shorter than declared.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* reason;
  } cases[] = {
      {"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 12),
       "header is damaged"},
      {"data cut short", std::vector<uint8_t>(good.begin(), good.end() - 5),
       "shorter than its declared length"},
      {"data cut in half", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2),
       "claims more data"},
      {"length claims too much", setLength(good, 0xFFFFFFF0u), "claims more data"},
      {"length one too long", setLength(good, uint32_t(text.bytes.size() + 1)),
       "shorter than its declared length"},
  };
  for (const Case& c : cases) {
    // Starts filled, so the check for an empty vector proves that a failed expansion clears the
    // output.
    std::vector<uint8_t> out{1, 2, 3};
    std::string error;
    EXPECT_FALSE(ExpandSzdd(c.bytes.data(), c.bytes.size(), out, error)) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    EXPECT_TRUE(out.empty()) << c.what;

    const std::string path = TestTempPath("damaged.bin_");
    ByteWriter w;
    w.PutBytes(c.bytes);
    ASSERT_TRUE(w.WriteFile(path));
    LzFile f;
    // The damage has to show in Open itself, not in some later Read.
    EXPECT_FALSE(f.Open(path, error)) << c.what;
    EXPECT_FALSE(f.IsOpen());
    EXPECT_FALSE(ReadLzFile(path, out, error)) << c.what;
  }
}

TEST(LzFile, DeclaredLengthIsWhatAPackedFileHolds) {
  const std::string tool = FindMscompress();
  if (tool.empty()) GTEST_SKIP() << "mscompress not installed";
  const Content text = Contents()[4];
  const std::vector<uint8_t> good = ReadWholeFile(Pack(tool, WriteContent(text, "-short")));
  // Bytes 10 to 13 are overwritten below, so the file must reach past them.
  ASSERT_GT(good.size(), 14u);
  // A length smaller than the packed data gives is no damage: expansion stops there and the output
  // is the start of the text. Zero is valid too and gives an empty result.
  for (uint32_t length : {0u, 1u, 100u, uint32_t(text.bytes.size() / 2)}) {
    std::vector<uint8_t> v = good;
    for (int i = 0; i < 4; ++i) v[10 + i] = uint8_t(length >> (8 * i));
    std::vector<uint8_t> out;
    std::string error;
    ASSERT_TRUE(ExpandSzdd(v.data(), v.size(), out, error)) << length << ": " << error;
    EXPECT_EQ(out, std::vector<uint8_t>(text.bytes.begin(), text.bytes.begin() + length));
  }
}

TEST(LzFile, OpenFailures) {
  std::string error;
  LzFile f;
  EXPECT_FALSE(f.Open(TestTempPath("missing.bin"), error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
  // If the directory is left from an earlier run, mkdir fails and the one already there serves as
  // well.
  const std::string dir = TestTempPath("a-directory");
  ::mkdir(dir.c_str(), 0700);
  EXPECT_FALSE(f.Open(dir, error));
  EXPECT_EQ(error, "not a regular file");
  // The address only has to be valid. A closed file must give -1 before anything is stored, or the
  // string object would be overwritten.
  EXPECT_EQ(f.Read(&error, 1), -1);  // closed
  EXPECT_EQ(f.Seek(0, LzFile::Begin), -1);
  std::vector<uint8_t> out;
  EXPECT_FALSE(ReadLzFile(dir, out, error));
}

TEST(LzFile, FifoIsRefusedWithoutWaiting) {
  const std::string fifo = TestTempPath("a-fifo.grf");
  ::unlink(fifo.c_str());
  ASSERT_TRUE(fixture::MakeFifo(fifo));
  std::string error;
  // Starts as true, so the check below fails if the function never gets to store its result.
  bool opened = true;
  // A plain open of a FIFO for reading waits until some process opens it for writing. Nobody does
  // here, so Open has to find out what the path is without such a wait.
  ASSERT_TRUE(fixture::FinishesWithoutWaitingOn(fifo, [&] {
    LzFile f;
    opened = f.Open(fifo, error);
  }));
  EXPECT_FALSE(opened);
  EXPECT_EQ(error, "not a regular file");
  ::unlink(fifo.c_str());
}

}  // namespace
}  // namespace qe
