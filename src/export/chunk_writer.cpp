/*
 * Writes a 3DS file as nested chunks, each carrying its own length, straight to a stdio stream.
 * The integer, float and string helpers pass their output through Bytes, and OpenChunk and
 * CloseChunk wrap it in headers whose length is filled in afterwards. Chunks that finish within
 * one call keep their start in a local variable, while those spanning several calls keep it in
 * slots_. A failed write does not stop the sequence: it sets failed_, which CloseFile reports at
 * the end. Begin and End calls must nest properly, since lengths are computed from file positions.
 */
#include "export/chunk_writer.h"

#include <sys/types.h>

#include <cstring>

#include "base/log.h"

namespace qe {

namespace {

// The track header of every key chunk: flags, two unused words, one key at
// frame 0 without spline flags.
constexpr uint32_t kTrackKeyCount = 1;

}  // namespace

ChunkWriter::~ChunkWriter() {
  // The result is dropped here, so a caller that needs to know whether the file is complete must
  // call CloseFile itself.
  if (file_) CloseFile();
}

bool ChunkWriter::OpenFile(const std::string& path) {
  if (file_) {
    LogMessage("3DS writer: '%s' not opened, another file is still open\n", path.c_str());
    return false;
  }
  // Binary mode matters: a text mode that expands line breaks would change the data and shift
  // every later offset.
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) {
    LogMessage("3DS writer: cannot create '%s'\n", path.c_str());
    return false;
  }
  // Resetting the state lets one writer produce several files in turn. The slots must be empty
  // before OpenSlot runs, or it would try to close a chunk of the previous file.
  failed_ = false;
  matrixWritten_ = false;
  for (long long& s : slots_) s = -1;
  OpenSlot(kFileSlot, chunk3ds::kMain);
  // The file chunk's header takes offsets 0 to 5, so this chunk starts at 6 and ends at 16, with
  // length 10.
  const long long version = OpenChunk(chunk3ds::kVersion);
  U32(3);
  CloseChunk(version);
  // True means only that the file was created. Failed writes up to this point show in WriteFailed
  // and in CloseFile's result.
  return true;
}

long long ChunkWriter::Tell() {
  const off_t pos = ftello(file_);
  // The -1 is passed on as the chunk's start, and CloseChunk ignores a negative start.
  if (pos < 0) failed_ = true;
  return static_cast<long long>(pos);
}

void ChunkWriter::Bytes(const void* data, size_t n) {
  // Without a file this does nothing, so calls made after a failed OpenFile have no effect.
  if (!file_ || n == 0) return;
  if (std::fwrite(data, 1, n, file_) != n) failed_ = true;
}

void ChunkWriter::U8(uint8_t v) {
  Bytes(&v, 1);
}

void ChunkWriter::U16(uint16_t v) {
  // Shifting out the low byte first gives little-endian output on any host: 0x3D3E is written as
  // 3E 3D.
  const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  Bytes(b, 2);
}

void ChunkWriter::U32(uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                        static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
  Bytes(b, 4);
}

void ChunkWriter::F32(float v) {
  static_assert(sizeof(float) == 4, "floats are written as 32-bit IEEE");
  uint32_t bits = 0;
  // Copying the bytes is the well-defined way to get at the bit pattern. 1.0f becomes 0x3F800000,
  // written as 00 00 80 3F.
  std::memcpy(&bits, &v, 4);
  U32(bits);
}

void ChunkWriter::CString(const std::string& text) {
  // The characters up to the first zero byte, then the terminator: a text
  // with an embedded zero cannot shift the fields after it.
  Bytes(text.c_str(), std::strlen(text.c_str()));
  U8(0);
}

long long ChunkWriter::OpenChunk(uint16_t id) {
  if (!file_) return -1;
  const long long start = Tell();
  U16(id);
  // Placeholder that keeps the four bytes free until CloseChunk knows the length.
  U32(0);
  return start;
}

void ChunkWriter::CloseChunk(long long start) {
  if (!file_ || start < 0) return;
  const long long end = Tell();
  if (end < start) return;
  // The length field lies 2 bytes into the chunk, after the id.
  if (fseeko(file_, static_cast<off_t>(start + 2), SEEK_SET) != 0) {
    failed_ = true;
    return;
  }
  // The length includes the 6-byte header: a chunk from 6 to 16 gets 10.
  U32(static_cast<uint32_t>(end - start));
  // Without the return to the end, the next write would overwrite this chunk's body.
  if (fseeko(file_, static_cast<off_t>(end), SEEK_SET) != 0) failed_ = true;
}

void ChunkWriter::OpenSlot(Slot slot, uint16_t id) {
  if (!file_) return;
  if (slots_[slot] >= 0) {
    // A second chunk of the same kind while one is open would lose the
    // first one's start; close the open one so both lengths stay right.
    TraceMessage("3DS writer: chunk %04x opened while one was open\n", id);
    CloseSlot(slot);
  }
  slots_[slot] = OpenChunk(id);
}

void ChunkWriter::CloseSlot(Slot slot) {
  // An empty slot is ignored, so an End call without its Begin is harmless. Only this one slot is
  // closed: a chunk still open inside it would later get a length reaching past its parent's end.
  if (slots_[slot] < 0) return;
  CloseChunk(slots_[slot]);
  slots_[slot] = -1;
}

void ChunkWriter::BeginMeshData() {
  OpenSlot(kMeshDataSlot, chunk3ds::kMeshData);
  const long long version = OpenChunk(chunk3ds::kMeshVersion);
  U32(3);
  CloseChunk(version);
}

void ChunkWriter::EndMeshData() {
  CloseSlot(kMeshDataSlot);
}

void ChunkWriter::BeginMaterial(const std::string& name) {
  OpenSlot(kMaterialSlot, chunk3ds::kMaterial);
  const long long c = OpenChunk(chunk3ds::kMaterialName);
  CString(name);
  CloseChunk(c);
}

void ChunkWriter::ColourChunk(uint16_t id, uint8_t r, uint8_t g, uint8_t b) {
  const long long outer = OpenChunk(id);
  // The same three bytes go under both ids, with no gamma conversion. Each inner chunk takes 9
  // bytes, so the outer length is 6 + 2 * 9 = 24.
  for (uint16_t inner : {chunk3ds::kColourBytes, chunk3ds::kColourBytesGamma}) {
    const long long c = OpenChunk(inner);
    U8(r);
    U8(g);
    U8(b);
    CloseChunk(c);
  }
  CloseChunk(outer);
}

void ChunkWriter::AmbientColour(uint8_t r, uint8_t g, uint8_t b) {
  ColourChunk(chunk3ds::kAmbient, r, g, b);
}
void ChunkWriter::DiffuseColour(uint8_t r, uint8_t g, uint8_t b) {
  ColourChunk(chunk3ds::kDiffuse, r, g, b);
}
void ChunkWriter::SpecularColour(uint8_t r, uint8_t g, uint8_t b) {
  ColourChunk(chunk3ds::kSpecular, r, g, b);
}

// For the name "a.bmp" the percent chunk takes 8 bytes and the name chunk 6 + 6 = 12, so the outer
// length is 26.
void ChunkWriter::MapChunk(uint16_t id, const std::string& fileName) {
  const long long outer = OpenChunk(id);
  const long long percent = OpenChunk(chunk3ds::kPercent);
  U16(100);
  CloseChunk(percent);
  const long long name = OpenChunk(chunk3ds::kMapFileName);
  CString(fileName);
  CloseChunk(name);
  CloseChunk(outer);
}

void ChunkWriter::TextureMap(const std::string& fileName) {
  MapChunk(chunk3ds::kTextureMap, fileName);
}
void ChunkWriter::OpacityMap(const std::string& fileName) {
  MapChunk(chunk3ds::kOpacityMap, fileName);
}
void ChunkWriter::BumpMap(const std::string& fileName) {
  MapChunk(chunk3ds::kBumpMap, fileName);
}

void ChunkWriter::EndMaterial() {
  CloseSlot(kMaterialSlot);
}

bool ChunkWriter::BeginNamedObject(const std::string& name) {
  if (!file_) return false;
  // Unlike OpenSlot, which closes the earlier chunk and goes on, this refuses. The caller must
  // check the result, or what follows would land in the object that is still open.
  if (slots_[kNamedObjectSlot] >= 0) {
    std::fputs(kNamedObjectOpenMessage, stderr);
    return false;
  }
  slots_[kNamedObjectSlot] = OpenChunk(chunk3ds::kNamedObject);
  // The name is part of the chunk's own body, without a header, so it must come before any nested
  // chunk.
  CString(name);
  return true;
}

void ChunkWriter::EndNamedObject() {
  CloseSlot(kNamedObjectSlot);
}

void ChunkWriter::BeginTriangleObject() {
  OpenSlot(kTriangleSlot, chunk3ds::kTriangleObject);
  // The flag applies to one triangle object, so each starts without a matrix.
  matrixWritten_ = false;
}

void ChunkWriter::EndTriangleObject() {
  // Must come before the matrix test, or a call without an open triangle object would write a
  // stray matrix chunk.
  if (slots_[kTriangleSlot] < 0) return;
  if (!matrixWritten_) MeshMatrix(Vector3());
  CloseSlot(kTriangleSlot);
}

bool ChunkWriter::Points(const std::vector<Vector3>& positions) {
  if (!file_) return false;
  // Checked before the chunk is opened, so a refusal leaves the file unchanged. 65535 points pass;
  // 65536 would be stored as a count of 0.
  if (positions.size() > kMax3dsCount) {
    LogMessage("3DS writer: %zu points do not fit a 16-bit count\n", positions.size());
    return false;
  }
  const long long c = OpenChunk(chunk3ds::kPoints);
  U16(static_cast<uint16_t>(positions.size()));
  for (const Vector3& p : positions) {
    F32(p.x);
    F32(p.y);
    F32(p.z);
  }
  CloseChunk(c);
  return true;
}

bool ChunkWriter::TextureCoordinates(const std::vector<float>& uv) {
  if (!file_) return false;
  // 16 floats make 8 pairs. The count is not compared with that of Points, so keeping the two
  // equal is up to the caller.
  const size_t count = uv.size() / 2;
  if (uv.size() % 2 != 0 || count > kMax3dsCount) {
    LogMessage("3DS writer: %zu texture coordinates do not fit the format\n", uv.size());
    return false;
  }
  const long long c = OpenChunk(chunk3ds::kTexCoords);
  U16(static_cast<uint16_t>(count));
  for (float f : uv) F32(f);
  CloseChunk(c);
  return true;
}

bool ChunkWriter::BeginFaces(const std::vector<uint32_t>& corners) {
  if (!file_) return false;
  const size_t count = corners.size() / 3;
  if (corners.size() % 3 != 0 || count > kMax3dsCount) {
    LogMessage("3DS writer: %zu face corners do not fit the format\n", corners.size());
    return false;
  }
  // This chunk stays open after the call so that the MaterialGroup chunks nest inside it. EndFaces
  // then sets a length that covers them.
  OpenSlot(kFaceSlot, chunk3ds::kFaces);
  U16(static_cast<uint16_t>(count));
  for (size_t f = 0; f < count; ++f) {
    // Corners are not checked against the number of points. Only the low 16 bits are kept, so
    // 65537 would be written as 1.
    for (int k = 0; k < 3; ++k) U16(static_cast<uint16_t>(corners[f * 3 + k] & 0xFFFFu));
    U16(k3dsFaceFlags);
  }
  return true;
}

bool ChunkWriter::MaterialGroup(const std::string& materialName,
                                const std::vector<uint16_t>& faces) {
  if (!file_) return false;
  if (faces.size() > kMax3dsCount) {
    LogMessage("3DS writer: %zu faces of material '%s' do not fit a 16-bit count\n", faces.size(),
               materialName.c_str());
    return false;
  }
  // Nothing here checks that a face list is open. The group belongs to whichever chunk is open at
  // this position, so the call must fall between BeginFaces and EndFaces.
  const long long c = OpenChunk(chunk3ds::kFaceMaterial);
  CString(materialName);
  U16(static_cast<uint16_t>(faces.size()));
  for (uint16_t f : faces) U16(f);
  CloseChunk(c);
  return true;
}

void ChunkWriter::EndFaces() {
  CloseSlot(kFaceSlot);
}

void ChunkWriter::MeshMatrix(const Vector3& origin) {
  if (!file_) return;
  const long long c = OpenChunk(chunk3ds::kMeshMatrix);
  static const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (float f : kIdentity) F32(f);
  F32(origin.x);
  F32(origin.y);
  F32(origin.z);
  CloseChunk(c);
  // Keeps EndTriangleObject from adding a second, default matrix.
  matrixWritten_ = true;
}

void ChunkWriter::BeginKeyframer() {
  OpenSlot(kKeyframerSlot, chunk3ds::kKeyframer);
  if (!file_) return;
  long long c = OpenChunk(chunk3ds::kKeyframerHeader);
  U16(5);
  CString("");
  U32(1);
  CloseChunk(c);
  c = OpenChunk(chunk3ds::kSegment);
  U32(0);
  U32(1);
  CloseChunk(c);
  c = OpenChunk(chunk3ds::kCurrentTime);
  U32(0);
  CloseChunk(c);
}

void ChunkWriter::EndKeyframer() {
  CloseSlot(kKeyframerSlot);
}

void ChunkWriter::BeginNode(const std::string& instanceName, const std::string& objectName) {
  OpenSlot(kNodeSlot, chunk3ds::kNode);
  if (!file_) return;
  long long c = OpenChunk(chunk3ds::kNodeId);
  U16(0);
  CloseChunk(c);
  c = OpenChunk(chunk3ds::kNodeHeader);
  // The node refers to its mesh by `objectName`, while `instanceName` gets a chunk of its own
  // below, so several nodes can share one mesh under different names.
  CString(objectName);
  U16(0x4000);
  U16(0);
  U16(0xFFFF);
  CloseChunk(c);
  c = OpenChunk(chunk3ds::kInstanceName);
  CString(instanceName);
  CloseChunk(c);
}

// Writes body bytes only, 20 in all, so it must directly follow OpenChunk and be followed by the
// key's values. A position track is thus 6 + 20 + 12 = 38 bytes long.
void ChunkWriter::TrackHeader() {
  U16(0);
  U32(0);
  U32(0);
  U32(kTrackKeyCount);
  U32(0);  // frame number of the key
  U16(0);  // spline flags of the key
}

void ChunkWriter::PositionKey(const Vector3& position) {
  if (!file_) return;
  const long long c = OpenChunk(chunk3ds::kPositionTrack);
  TrackHeader();
  F32(position.x);
  F32(position.y);
  F32(position.z);
  CloseChunk(c);
}

void ChunkWriter::RotationKey(float angleRadians, const Vector3& axis) {
  if (!file_) return;
  const long long c = OpenChunk(chunk3ds::kRotationTrack);
  TrackHeader();
  // The angle comes before the axis, and both are written as given, without normalising the axis.
  F32(angleRadians);
  F32(axis.x);
  F32(axis.y);
  F32(axis.z);
  CloseChunk(c);
}

void ChunkWriter::ScaleKey(const Vector3& scale) {
  if (!file_) return;
  const long long c = OpenChunk(chunk3ds::kScaleTrack);
  TrackHeader();
  F32(scale.x);
  F32(scale.y);
  F32(scale.z);
  CloseChunk(c);
}

void ChunkWriter::EndNode() {
  CloseSlot(kNodeSlot);
}

bool ChunkWriter::CloseFile() {
  if (!file_) return false;
  // Innermost first, so every enclosing length counts what it holds.
  static const Slot kCloseOrder[] = {kFaceSlot,     kTriangleSlot, kNamedObjectSlot, kMaterialSlot,
                                     kMeshDataSlot, kNodeSlot,     kKeyframerSlot,   kFileSlot};
  for (Slot s : kCloseOrder) {
    // Goes through EndTriangleObject so that an object left open still gets its default matrix.
    // Slots that are already empty are passed over.
    if (s == kTriangleSlot) {
      EndTriangleObject();
    } else {
      CloseSlot(s);
    }
  }
  // Buffered data may reach the disk only now, so a full disk can first show up here.
  if (std::fclose(file_) != 0) failed_ = true;
  // The stream is gone even when fclose reports an error. Clearing the pointer keeps the
  // destructor from closing it again, while failed_ stays readable until the next successful
  // OpenFile.
  file_ = nullptr;
  if (failed_) LogMessage("3DS writer: writing the file failed\n");
  return !failed_;
}

}  // namespace qe
