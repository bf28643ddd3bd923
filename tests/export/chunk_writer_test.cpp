// ChunkWriter: byte-exact chunks for small cases, lengths of nested chunks,
// the slot rules and refusals.

#include "export/chunk_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "demo/byte_writer.h"
#include "support/scratch_dir.h"

namespace qe {
namespace {

using Bytes = std::vector<uint8_t>;

// Turns the file's characters into unsigned bytes, so that they compare directly with the expected
// images built below.
Bytes ReadAll(const ScratchDir& dir, const std::string& name) {
  const std::string s = dir.Read(name);
  return Bytes(s.begin(), s.end());
}

// Expected chunk images, built independently of the writer: a chunk is its
// id, its length (6 + body) and the body.
Bytes Chunk(uint16_t id, const Bytes& body) {
  ByteWriter w;
  w.PutU16(id);
  // The length counts the six header bytes and the entire body. Nested images are therefore built
  // from the inside out: a finished sub-chunk is passed in as part of its parent's body, and the
  // parent's length covers it.
  w.PutU32(static_cast<uint32_t>(6 + body.size()));
  w.PutBytes(body);
  return w.Take();
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  // The parts are joined without padding or alignment, just as sibling chunks follow each other in
  // the file.
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes U16(uint16_t v) {
  ByteWriter w;
  w.PutU16(v);
  return w.Take();
}
Bytes U32(uint32_t v) {
  ByteWriter w;
  w.PutU32(v);
  return w.Take();
}
Bytes F32s(std::initializer_list<float> fs) {
  ByteWriter w;
  for (float f : fs) w.PutF32(f);
  return w.Take();
}
Bytes Str(const std::string& s) {
  ByteWriter w;
  // PutString adds the terminating zero, so an eight-character name takes nine bytes.
  w.PutString(s);
  return w.Take();
}
Bytes Rgb(uint8_t r, uint8_t g, uint8_t b) {
  return Bytes{r, g, b};
}

const Bytes kVersionChunk = Chunk(0x0002, U32(3));

// The whole file: 0x4D4D holding the version and then `inner`.
Bytes MainChunk(const Bytes& inner) {
  // With an empty inner part this is 16 bytes: a 6-byte header and the 10-byte version chunk.
  // Other offsets in these tests build on that 16.
  return Chunk(0x4D4D, Cat({kVersionChunk, inner}));
}

Bytes TrackHeader() {
  // These fields take 20 bytes. A position or scale key of three floats thus makes a chunk of 6 +
  // 20 + 12 = 38 bytes, and a rotation key of four floats one of 42.
  return Cat({U16(0), U32(0), U32(0), U32(1), U32(0), U16(0)});
}

class ChunkWriterTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir.File("out.3ds"); }
  Bytes Written() const { return ReadAll(dir, "out.3ds"); }
  // Members are destroyed in reverse order, so the writer goes first and can finish an open file
  // while dir still exists. Keep dir declared ahead of w.
  ScratchDir dir;
  ChunkWriter w;
};

TEST_F(ChunkWriterTest, EmptyFileIsMainChunkWithVersion) {
  ASSERT_TRUE(w.OpenFile(Path()));
  EXPECT_TRUE(w.IsOpen());
  EXPECT_TRUE(w.CloseFile());
  EXPECT_FALSE(w.IsOpen());
  EXPECT_EQ(Written(), MainChunk({}));
  EXPECT_EQ(Written().size(), 16u);
}

TEST_F(ChunkWriterTest, MaterialChunksAreByteExact) {
  ASSERT_TRUE(w.OpenFile(Path()));
  // BeginMeshData also writes the 0x3D3E chunk that the expected image places ahead of the
  // material.
  w.BeginMeshData();
  w.BeginMaterial("m0001-00");
  w.AmbientColour(255, 254, 253);
  w.DiffuseColour(1, 2, 3);
  w.SpecularColour(0, 0, 0);
  w.TextureMap("00007t2.bmp");
  w.OpacityMap("00007o8.bmp");
  w.BumpMap("00007b8.bmp");
  w.EndMaterial();
  w.EndMeshData();
  ASSERT_TRUE(w.CloseFile());

  // One colour call writes the same three bytes twice, in two sub-chunks with different ids.
  auto colour = [](uint16_t id, uint8_t r, uint8_t g, uint8_t b) {
    return Chunk(id, Cat({Chunk(0x0011, Rgb(r, g, b)), Chunk(0x0012, Rgb(r, g, b))}));
  };
  // One map call writes two sub-chunks, the fixed value 100 first and then the file name.
  auto map = [](uint16_t id, const std::string& name) {
    return Chunk(id, Cat({Chunk(0x0030, U16(100)), Chunk(0xA300, Str(name))}));
  };
  const Bytes material = Chunk(
      0xAFFF, Cat({Chunk(0xA000, Str("m0001-00")), colour(0xA010, 255, 254, 253),
                   colour(0xA020, 1, 2, 3), colour(0xA030, 0, 0, 0), map(0xA200, "00007t2.bmp"),
                   map(0xA210, "00007o8.bmp"), map(0xA230, "00007b8.bmp")}));
  const Bytes expected = MainChunk(Chunk(0x3D3D, Cat({Chunk(0x3D3E, U32(3)), material})));
  EXPECT_EQ(Written(), expected);
  // A colour chunk: 6 + two 9-byte sub-chunks.
  EXPECT_EQ(colour(0xA010, 0, 0, 0).size(), 24u);
}

TEST_F(ChunkWriterTest, TriangleObjectIsByteExact) {
  ASSERT_TRUE(w.OpenFile(Path()));
  w.BeginMeshData();
  ASSERT_TRUE(w.BeginNamedObject("o0012"));
  w.BeginTriangleObject();
  ASSERT_TRUE(w.Points({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {-1, 0, 0.5f}}));
  // The floats are taken in pairs, so these eight give a stored count of 4, matching the four
  // points.
  ASSERT_TRUE(w.TextureCoordinates({0, 0, 1, 0, 1, 1, 0.25f, 0.75f}));
  // Corners above 16 bits keep their low 16 bits.
  ASSERT_TRUE(w.BeginFaces({0, 1, 2, 2, 3, 0x10000}));
  ASSERT_TRUE(w.MaterialGroup("m0012-00", {0, 1}));
  // A material without faces still gets its group, with a count of 0, instead of being dropped.
  ASSERT_TRUE(w.MaterialGroup("m0012-01", {}));
  w.EndFaces();
  w.MeshMatrix({0, 0, 0});
  w.EndTriangleObject();
  w.EndNamedObject();
  w.EndMeshData();
  ASSERT_TRUE(w.CloseFile());

  const Bytes points = Chunk(0x4110, Cat({U16(4), F32s({1, 2, 3, 4, 5, 6, 7, 8, 9, -1, 0, 0.5f})}));
  const Bytes uv = Chunk(0x4140, Cat({U16(4), F32s({0, 0, 1, 0, 1, 1, 0.25f, 0.75f})}));
  const Bytes group0 = Chunk(0x4130, Cat({Str("m0012-00"), U16(2), U16(0), U16(1)}));
  const Bytes group1 = Chunk(0x4130, Cat({Str("m0012-01"), U16(0)}));
  // The count is in faces, not corners: six corners make 2. The writer adds a 7 after the three
  // corners of each face. The material groups lie inside this chunk, which is why they are written
  // before EndFaces.
  const Bytes faces = Chunk(0x4120, Cat({U16(2), U16(0), U16(1), U16(2), U16(7), U16(2), U16(3),
                                         U16(0), U16(7), group0, group1}));
  // Nine floats of an identity matrix come first and the position passed to MeshMatrix last: 6 +
  // 12 * 4 = 54 bytes.
  const Bytes matrix = Chunk(0x4160, F32s({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
  const Bytes object =
      Chunk(0x4000, Cat({Str("o0012"), Chunk(0x4100, Cat({points, uv, faces, matrix}))}));
  EXPECT_EQ(Written(), MainChunk(Chunk(0x3D3D, Cat({Chunk(0x3D3E, U32(3)), object}))));
  // An unused material's group: 6 + name and zero + u16 0.
  EXPECT_EQ(group1.size(), 6u + 9u + 2u);
  EXPECT_EQ(matrix.size(), 54u);
}

TEST_F(ChunkWriterTest, KeyframerAndNodeAreByteExact) {
  ASSERT_TRUE(w.OpenFile(Path()));
  w.BeginKeyframer();
  // The arguments are the node's own name and then the object it refers to. The file has them the
  // other way round: the object name in 0xB010 comes before the node name in 0xB011.
  w.BeginNode("i0003", "o0012");
  w.PositionKey({1.5f, -2, 3});
  w.ScaleKey({2, 2, 2});
  w.RotationKey(0.5f, {0, 0, 1});
  w.EndNode();
  w.EndKeyframer();
  ASSERT_TRUE(w.CloseFile());

  // These three chunks come from BeginKeyframer alone; no call in the test asks for them.
  const Bytes header = Cat({Chunk(0xB00A, Cat({U16(5), Str(""), U32(1)})),
                            Chunk(0xB008, Cat({U32(0), U32(1)})), Chunk(0xB009, U32(0))});
  const Bytes position = Chunk(0xB020, Cat({TrackHeader(), F32s({1.5f, -2, 3})}));
  const Bytes scale = Chunk(0xB022, Cat({TrackHeader(), F32s({2, 2, 2})}));
  // The angle is stored ahead of the axis, in the order of RotationKey's arguments. The key chunks
  // follow the order of the calls, so this one comes after the scale although its id is lower.
  const Bytes rotation = Chunk(0xB021, Cat({TrackHeader(), F32s({0.5f, 0, 0, 1})}));
  const Bytes node =
      Chunk(0xB002, Cat({Chunk(0xB030, U16(0)),
                         Chunk(0xB010, Cat({Str("o0012"), U16(0x4000), U16(0), U16(0xFFFF)})),
                         Chunk(0xB011, Str("i0003")), position, scale, rotation}));
  EXPECT_EQ(Written(), MainChunk(Chunk(0xB000, Cat({header, node}))));
  EXPECT_EQ(position.size(), 38u);
  EXPECT_EQ(scale.size(), 38u);
  EXPECT_EQ(rotation.size(), 42u);
}

TEST_F(ChunkWriterTest, TriangleObjectWithoutMatrixGetsIdentityAtOrigin) {
  ASSERT_TRUE(w.OpenFile(Path()));
  // Without BeginMeshData the object lands directly in the main chunk, so the expected image has
  // no 0x3D3D around it.
  ASSERT_TRUE(w.BeginNamedObject("a"));
  w.BeginTriangleObject();
  // Ending the triangle object is what adds the missing matrix, so the call must come before the
  // object is ended.
  w.EndTriangleObject();
  w.EndNamedObject();
  ASSERT_TRUE(w.CloseFile());
  const Bytes matrix = Chunk(0x4160, F32s({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(Written(), MainChunk(Chunk(0x4000, Cat({Str("a"), Chunk(0x4100, matrix)}))));
}

TEST_F(ChunkWriterTest, MatrixAlreadyWrittenIsNotRepeated) {
  ASSERT_TRUE(w.OpenFile(Path()));
  ASSERT_TRUE(w.BeginNamedObject("a"));
  w.BeginTriangleObject();
  w.MeshMatrix({4, 5, 6});
  w.EndTriangleObject();
  w.EndNamedObject();
  // The flag belongs to one triangle object: the next one gets its own.
  ASSERT_TRUE(w.BeginNamedObject("b"));
  w.BeginTriangleObject();
  w.EndTriangleObject();
  w.EndNamedObject();
  ASSERT_TRUE(w.CloseFile());
  // The position given to MeshMatrix fills the last three floats. The second object must show
  // zeros there, not values left over from the first.
  const Bytes own = Chunk(0x4160, F32s({1, 0, 0, 0, 1, 0, 0, 0, 1, 4, 5, 6}));
  const Bytes fill = Chunk(0x4160, F32s({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(Written(), MainChunk(Cat({Chunk(0x4000, Cat({Str("a"), Chunk(0x4100, own)})),
                                      Chunk(0x4000, Cat({Str("b"), Chunk(0x4100, fill)}))})));
}

TEST_F(ChunkWriterTest, SecondNamedObjectIsRefusedWithMessage) {
  ASSERT_TRUE(w.OpenFile(Path()));
  ASSERT_TRUE(w.BeginNamedObject("first"));
  ::testing::internal::CaptureStderr();
  // The refusal leaves the first object open and writes nothing of the second, so a single
  // EndNamedObject is enough and the file holds "first" alone.
  EXPECT_FALSE(w.BeginNamedObject("second"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "ERROR: Must end object yourself before starting new one.\n");
  w.EndNamedObject();
  ASSERT_TRUE(w.CloseFile());
  EXPECT_EQ(Written(), MainChunk(Chunk(0x4000, Str("first"))));
}

TEST_F(ChunkWriterTest, RootLengthEqualsFileSize) {
  ASSERT_TRUE(w.OpenFile(Path()));
  w.BeginMeshData();
  w.BeginMaterial("m");
  w.TextureMap("t.bmp");
  w.EndMaterial();
  w.EndMeshData();
  w.BeginKeyframer();
  w.BeginNode("i", "o");
  w.PositionKey({1, 2, 3});
  w.EndNode();
  w.EndKeyframer();
  ASSERT_TRUE(w.CloseFile());
  const Bytes file = Written();
  ASSERT_GE(file.size(), 6u);
  EXPECT_EQ(file[0] | file[1] << 8, 0x4D4D);
  // The top byte is widened to unsigned before the shift. As a plain int, a value of 0x80 or more
  // would be moved into the sign bit.
  const uint32_t length = file[2] | file[3] << 8 | file[4] << 16 | uint32_t(file[5]) << 24;
  EXPECT_EQ(length, file.size());
}

TEST_F(ChunkWriterTest, EmptyNameIsOneZeroByte) {
  ASSERT_TRUE(w.OpenFile(Path()));
  w.BeginMaterial("");
  w.EndMaterial();
  ASSERT_TRUE(w.CloseFile());
  // The name chunk is 7 bytes long: the header and the terminator. An empty name does not leave
  // its chunk out.
  EXPECT_EQ(Written(), MainChunk(Chunk(0xAFFF, Chunk(0xA000, Bytes{0}))));
}

TEST_F(ChunkWriterTest, CloseFileClosesOpenChunksInnermostFirst) {
  ASSERT_TRUE(w.OpenFile(Path()));
  w.BeginMeshData();
  ASSERT_TRUE(w.BeginNamedObject("x"));
  w.BeginTriangleObject();
  // An empty face list is accepted and stored as a count of 0. This leaves four nested chunks open
  // inside the main chunk when the file is closed.
  ASSERT_TRUE(w.BeginFaces({}));
  ASSERT_TRUE(w.CloseFile());
  // Closing the triangle object on behalf of the caller still adds the missing matrix. It must
  // follow the faces chunk and not land inside it, which holds only if the faces are closed first.
  const Bytes matrix = Chunk(0x4160, F32s({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
  const Bytes object =
      Chunk(0x4000, Cat({Str("x"), Chunk(0x4100, Cat({Chunk(0x4120, U16(0)), matrix}))}));
  EXPECT_EQ(Written(), MainChunk(Chunk(0x3D3D, Cat({Chunk(0x3D3E, U32(3)), object}))));
}

TEST_F(ChunkWriterTest, CountsBeyondSixteenBitsAreRefused) {
  ASSERT_TRUE(w.OpenFile(Path()));
  ASSERT_TRUE(w.BeginNamedObject("big"));
  w.BeginTriangleObject();
  // Counts are stored in 16 bits, and the largest accepted one fills the field with 0xFFFF, so one
  // more would wrap to 0.
  EXPECT_FALSE(w.Points(std::vector<Vector3>(kMax3dsCount + 1)));
  // A refused call does not use up the place of the points, so a valid call after it still
  // succeeds.
  EXPECT_TRUE(w.Points(std::vector<Vector3>(1)));
  // The limit applies to pairs here and to faces of three corners below, hence the factors 2 and
  // 3.
  EXPECT_FALSE(w.TextureCoordinates(std::vector<float>(2 * (kMax3dsCount + 1))));
  EXPECT_FALSE(w.TextureCoordinates(std::vector<float>(3)));  // not whole pairs
  EXPECT_FALSE(w.BeginFaces(std::vector<uint32_t>(3 * (kMax3dsCount + 1))));
  EXPECT_FALSE(w.BeginFaces(std::vector<uint32_t>(4)));  // not whole faces
  EXPECT_FALSE(w.MaterialGroup("m", std::vector<uint16_t>(kMax3dsCount + 1)));
  w.EndTriangleObject();
  w.EndNamedObject();
  ASSERT_TRUE(w.CloseFile());
  // Only the one accepted points chunk and the filled-in matrix were written.
  const Bytes points = Chunk(0x4110, Cat({U16(1), F32s({0, 0, 0})}));
  const Bytes matrix = Chunk(0x4160, F32s({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(Written(),
            MainChunk(Chunk(0x4000, Cat({Str("big"), Chunk(0x4100, Cat({points, matrix}))}))));
}

TEST_F(ChunkWriterTest, LargestCountsAreWritten) {
  ASSERT_TRUE(w.OpenFile(Path()));
  ASSERT_TRUE(w.Points(std::vector<Vector3>(kMax3dsCount)));
  ASSERT_TRUE(w.CloseFile());
  const Bytes b = Written();
  // The 16 bytes of an empty file, the header of the points chunk, its 16-bit count and three
  // 4-byte floats for each point.
  ASSERT_EQ(b.size(), 16u + 6u + 2u + 12u * kMax3dsCount);
  // The count sits right after the main chunk's 16 bytes and the 6-byte header of the points
  // chunk, at offset 22, low byte first.
  EXPECT_EQ(b[22] | b[23] << 8, 0xFFFF);
}

TEST_F(ChunkWriterTest, FileThatCannotBeCreatedFails) {
  // OpenFile does not create missing directories, so the path fails and the writer stays closed.
  EXPECT_FALSE(w.OpenFile(dir.File("missing/dir/out.3ds")));
  EXPECT_FALSE(w.IsOpen());
  EXPECT_FALSE(w.CloseFile());
  // Calls without a file write nothing and do not crash.
  w.BeginMeshData();
  EXPECT_FALSE(w.BeginNamedObject("x"));
  EXPECT_FALSE(w.Points({{1, 2, 3}}));
  w.PositionKey({1, 2, 3});
  EXPECT_FALSE(dir.Exists("missing/dir/out.3ds"));
}

TEST_F(ChunkWriterTest, SecondOpenWhileOpenIsRefused) {
  ASSERT_TRUE(w.OpenFile(Path()));
  // The refusal comes before the second path is touched: no file appears there, and the first one
  // stays open and can be finished normally.
  EXPECT_FALSE(w.OpenFile(dir.File("other.3ds")));
  EXPECT_FALSE(dir.Exists("other.3ds"));
  ASSERT_TRUE(w.CloseFile());
  EXPECT_EQ(Written(), MainChunk({}));
}

TEST_F(ChunkWriterTest, DestructorFinishesAnOpenFile) {
  {
    // The inner block ends the writer's life before the file is read. Its destructor has to close
    // the open mesh chunk and fill in the lengths, as CloseFile would.
    ChunkWriter scoped;
    ASSERT_TRUE(scoped.OpenFile(dir.File("scoped.3ds")));
    scoped.BeginMeshData();
  }
  EXPECT_EQ(ReadAll(dir, "scoped.3ds"), MainChunk(Chunk(0x3D3D, Chunk(0x3D3E, U32(3)))));
}

TEST_F(ChunkWriterTest, EmbeddedZeroEndsAName) {
  ASSERT_TRUE(w.OpenFile(Path()));
  // The explicit length of 5 keeps the zero and the letters after it in the string; built from the
  // bare literal, it would already end at "ab" and test nothing.
  w.BeginMaterial(std::string("ab\0cd", 5));
  w.EndMaterial();
  ASSERT_TRUE(w.CloseFile());
  EXPECT_EQ(Written(), MainChunk(Chunk(0xAFFF, Chunk(0xA000, Str("ab")))));
}

}  // namespace
}  // namespace qe

namespace qe {
namespace {

TEST(ChunkWriterErrors, FailedWritesAreReportedAtClose) {
  // /dev/full accepts the open and refuses every byte when it is flushed.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  ChunkWriter w;
  ASSERT_TRUE(w.OpenFile("/dev/full"));
  w.BeginMeshData();
  // The call succeeds although the device takes no bytes, because its result only says whether the
  // chunk was acceptable. The 2000 points come to about 24000 bytes, so a flush can fail long
  // before the file is closed, and that error has to be remembered.
  ASSERT_TRUE(w.Points(std::vector<Vector3>(2000)));  // more than one stdio buffer
  w.EndMeshData();
  EXPECT_FALSE(w.CloseFile());
  // The failure can still be queried after the file has been closed.
  EXPECT_TRUE(w.WriteFailed());
}

}  // namespace
}  // namespace qe
