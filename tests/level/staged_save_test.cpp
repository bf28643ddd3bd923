// BlockFile::Save with pending blocks: the blocks before the first pending
// one are written before `finish` makes the rest, and the file is the same,
// byte for byte, as a plain Save of the finished container.

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "demo/byte_writer.h"
#include "demo/container_builder.h"
#include "level/block_file.h"
#include "platform/scripted_platform.h"
#include "support/file_size_limit.h"

namespace qe {
namespace {

std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
  std::vector<uint8_t> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(seed + i * 7);
  return out;
}

// Five blocks of different sizes (one empty) and their names.
std::vector<uint8_t> FiveBlocks() {
  ContainerBuilder b;
  b.AddBlock("model", kBlockTypeModel, Bytes(3000, 1));
  b.AddBlock(".geometry", 0, Bytes(70000, 2));
  b.AddBlock("empty", 3);
  b.AddBlock(".valuetable", 0, Bytes(5000, 3));
  b.AddBlock(".region", 7, Bytes(48, 4));
  return b.Build();
}

bool Load(BlockFile& f) {
  const std::vector<uint8_t> image = FiveBlocks();
  return f.LoadFromMemory(image.data(), image.size(), "fixture");
}

// What `finish` does to the container.
enum class Change { None, SameSize, Grow, Shrink, EarlyGrows, EarlyShrinks };

void Apply(BlockFile& f, Change change, size_t firstPending) {
  const size_t last = f.BlockCount() - 1;
  switch (change) {
    case Change::None:
      break;
    case Change::SameSize:
      for (size_t i = firstPending; i < f.BlockCount(); ++i) {
        Block& b = *f.Blocks()[i];
        if (b.size > 0) b.data.get()[0] ^= 0xFF;  // in place, as a save does
      }
      break;
    case Change::Grow:
      ASSERT_TRUE(f.Blocks()[last]->SetData(Bytes(9000, 9)));
      break;
    case Change::Shrink:
      ASSERT_TRUE(f.Blocks()[last]->SetData(Bytes(4, 9)));
      break;
    case Change::EarlyGrows:
      ASSERT_TRUE(f.Blocks()[0]->SetData(Bytes(5000, 8)));
      break;
    case Change::EarlyShrinks:
      ASSERT_TRUE(f.Blocks()[1]->SetData(Bytes(10, 8)));
      break;
  }
}

struct Case {
  size_t firstPending;
  Change change;
};

TEST(StagedSave, WritesTheSameBytesAsAPlainSaveOfTheFinishedContainer) {
  const Case cases[] = {
      {0, Change::None},         {0, Change::Grow},         {3, Change::None},
      {3, Change::SameSize},     {3, Change::Grow},         {3, Change::Shrink},
      {4, Change::Grow},         {4, Change::Shrink},       {5, Change::None},
      {9, Change::None},         {1, Change::Grow},         {3, Change::EarlyGrows},
      {3, Change::EarlyShrinks}, {5, Change::EarlyShrinks},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "first pending " << c.firstPending << ", change "
                                    << static_cast<int>(c.change));
    BlockFile staged;
    ASSERT_TRUE(Load(staged));
    const std::string stagedPath = TestTempPath("staged.grf");
    int runs = 0;
    ASSERT_TRUE(staged.Save(stagedPath, c.firstPending, [&]() {
      ++runs;
      Apply(staged, c.change, std::min(c.firstPending, staged.BlockCount()));
      return true;
    }));
    EXPECT_EQ(runs, 1);

    BlockFile plain;
    ASSERT_TRUE(Load(plain));
    Apply(plain, c.change, std::min(c.firstPending, plain.BlockCount()));
    const std::string plainPath = TestTempPath("plain.grf");
    ASSERT_TRUE(plain.Save(plainPath));

    const std::vector<uint8_t> expected = ReadWholeFile(plainPath);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(ReadWholeFile(stagedPath), expected);
    for (size_t i = 0; i < plain.BlockCount(); ++i)
      EXPECT_EQ(staged.Blocks()[i]->fileOffset, plain.Blocks()[i]->fileOffset) << i;

    BlockFile back;
    EXPECT_TRUE(back.Load(stagedPath)) << back.LastError();
  }
}

TEST(StagedSave, FinishThatFailsStopsTheSave) {
  for (size_t firstPending : {size_t(0), size_t(3), size_t(5)}) {
    SCOPED_TRACE(firstPending);
    BlockFile f;
    ASSERT_TRUE(Load(f));
    const std::string path = TestTempPath("stopped.grf");
    EXPECT_FALSE(f.Save(path, firstPending, [] { return false; }));
    EXPECT_EQ(f.LastError(), "not saved");
  }
}

TEST(StagedSave, AFileThatCannotBeCreatedNeverRunsFinish) {
  BlockFile f;
  ASSERT_TRUE(Load(f));
  int runs = 0;
  EXPECT_FALSE(f.Save(TestTempPath("no-such-dir") + "/x/y.grf", 3, [&] {
    ++runs;
    return true;
  }));
  EXPECT_EQ(runs, 0);
  EXPECT_NE(f.LastError().find("cannot create the file"), std::string::npos) << f.LastError();
}

// Made in two steps: `make` beside the early write (on a second thread
// when there is an early part), `commit` after it here. The file is the
// same as a plain save of the finished container, and `make`'s log and
// trace lines come out after the save's own, in their order.
TEST(StagedSave, MadeBesideTheWriteAndCommittedAfterItGivesTheSameBytes) {
  const Case cases[] = {
      {0, Change::None},   {3, Change::None}, {3, Change::SameSize}, {3, Change::Grow},
      {3, Change::Shrink}, {4, Change::Grow}, {5, Change::None},     {1, Change::Grow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "first pending " << c.firstPending << ", change "
                                    << static_cast<int>(c.change));
    ScriptedPlatform platform;
    BlockFile staged;
    ASSERT_TRUE(Load(staged));
    const std::string stagedPath = TestTempPath("two-step.grf");
    const std::thread::id here = std::this_thread::get_id();
    std::thread::id madeOn;
    int makes = 0, commits = 0;
    TraceMessage("before;");
    ASSERT_TRUE(staged.Save(
        stagedPath, c.firstPending,
        [&]() {
          ++makes;
          madeOn = std::this_thread::get_id();
          TraceMessage("made %d;", 1);
          TraceMessage("made %d;", 2);
          // Beside the write they are held until it is done.
          if (madeOn != here) {
            EXPECT_EQ(platform.TraceText(), "before;");
          }
          return true;
        },
        [&]() {
          ++commits;
          EXPECT_EQ(std::this_thread::get_id(), here);
          Apply(staged, c.change, std::min(c.firstPending, staged.BlockCount()));
        }));
    EXPECT_EQ(makes, 1);
    EXPECT_EQ(commits, 1);
    // A container with blocks before the first pending one makes them beside
    // the write.
    EXPECT_EQ(madeOn != here, c.firstPending > 0);
    EXPECT_EQ(platform.TraceText(), "before;made 1;made 2;");

    BlockFile plain;
    ASSERT_TRUE(Load(plain));
    Apply(plain, c.change, std::min(c.firstPending, plain.BlockCount()));
    const std::string plainPath = TestTempPath("plain.grf");
    ASSERT_TRUE(plain.Save(plainPath));
    EXPECT_EQ(ReadWholeFile(stagedPath), ReadWholeFile(plainPath));
  }
}

// Nothing is committed when the save stops before it: `make` failed or
// threw, or the early blocks could not be written (a file size limit).
TEST(StagedSave, AStopBeforeTheCommitCommitsNothing) {
  BlockFile f;
  ASSERT_TRUE(Load(f));
  int commits = 0;
  auto commit = [&] { ++commits; };
  EXPECT_FALSE(f.Save(
      TestTempPath("stopped.grf"), 3, [] { return false; }, commit));
  EXPECT_EQ(f.LastError(), "not saved");
  EXPECT_THROW(f.Save(
                   TestTempPath("thrown.grf"), 3,
                   []() -> bool { throw std::runtime_error("no room"); }, commit),
               std::runtime_error);

  int makes = 0;
  // A limit inside the early blocks.
  const bool saved = WithFileSizeLimit(2000, [&] {
    return f.Save(
        TestTempPath("limited.grf"), 3,
        [&] {
          ++makes;
          return true;
        },
        commit);
  });
  EXPECT_FALSE(saved);
  EXPECT_NE(f.LastError().find("writing the file failed"), std::string::npos) << f.LastError();
  EXPECT_EQ(commits, 0);
}

}  // namespace
}  // namespace qe
