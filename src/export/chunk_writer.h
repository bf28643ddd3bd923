#pragma once
// ChunkWriter: writes a 3D Studio ".3ds" file chunk by chunk, straight to the
// file (no tree in memory).
//
// Every chunk is a u16 id and a u32 length (header 6 bytes + body + nested
// chunks), little-endian. A chunk is opened by writing its id and a zero
// length; closing it seeks back, fills in the length and returns to the end,
// so the output must be a seekable file.
//
// Chunks that hold others and are opened and closed by separate calls keep
// their start in a slot of their own (file 0x4D4D, mesh data 0x3D3D, named
// object 0x4000, triangle object 0x4100, face list 0x4120, material 0xAFFF,
// keyframer 0xB000, node 0xB002); every other chunk is complete when its call
// returns. The caller nests the calls strictly:
//
//   OpenFile
//     BeginMeshData
//       BeginMaterial ... EndMaterial               (per material)
//       BeginNamedObject BeginTriangleObject
//         Points TextureCoordinates
//         BeginFaces MaterialGroup... EndFaces
//         MeshMatrix
//       EndTriangleObject EndNamedObject            (per mesh)
//     EndMeshData
//     BeginKeyframer
//       BeginNode PositionKey ScaleKey RotationKey EndNode  (per instance)
//     EndKeyframer
//   CloseFile
//
// Counts and vertex indices are 16-bit fields in this format: the calls that
// take an array refuse (false, nothing written) more than kMax3dsCount
// entries, so a caller must leave such meshes out rather than write a file
// whose counts lie.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "math/vector3.h"

namespace qe {

// Chunk ids written.
namespace chunk3ds {
constexpr uint16_t kMain = 0x4D4D;
constexpr uint16_t kVersion = 0x0002;
constexpr uint16_t kColourBytes = 0x0011;
constexpr uint16_t kColourBytesGamma = 0x0012;
constexpr uint16_t kPercent = 0x0030;
constexpr uint16_t kMeshData = 0x3D3D;
constexpr uint16_t kMeshVersion = 0x3D3E;
constexpr uint16_t kNamedObject = 0x4000;
constexpr uint16_t kTriangleObject = 0x4100;
constexpr uint16_t kPoints = 0x4110;
constexpr uint16_t kFaces = 0x4120;
constexpr uint16_t kFaceMaterial = 0x4130;
constexpr uint16_t kTexCoords = 0x4140;
constexpr uint16_t kMeshMatrix = 0x4160;
constexpr uint16_t kMaterialName = 0xA000;
constexpr uint16_t kAmbient = 0xA010;
constexpr uint16_t kDiffuse = 0xA020;
constexpr uint16_t kSpecular = 0xA030;
constexpr uint16_t kTextureMap = 0xA200;
constexpr uint16_t kOpacityMap = 0xA210;
constexpr uint16_t kBumpMap = 0xA230;
constexpr uint16_t kMapFileName = 0xA300;
constexpr uint16_t kMaterial = 0xAFFF;
constexpr uint16_t kKeyframer = 0xB000;
constexpr uint16_t kNode = 0xB002;
constexpr uint16_t kSegment = 0xB008;
constexpr uint16_t kCurrentTime = 0xB009;
constexpr uint16_t kKeyframerHeader = 0xB00A;
constexpr uint16_t kNodeHeader = 0xB010;
constexpr uint16_t kInstanceName = 0xB011;
constexpr uint16_t kPositionTrack = 0xB020;
constexpr uint16_t kRotationTrack = 0xB021;
constexpr uint16_t kScaleTrack = 0xB022;
constexpr uint16_t kNodeId = 0xB030;
}  // namespace chunk3ds

constexpr size_t kChunkHeaderSize = 6;
// Largest vertex, face or face-index count a 16-bit field holds.
constexpr size_t kMax3dsCount = 0xFFFF;
// Face flags written for every face (all three edges visible).
constexpr uint16_t k3dsFaceFlags = 7;
// Printed to the standard error stream when a named object is begun while
// another is still open.
constexpr const char kNamedObjectOpenMessage[] =
    "ERROR: Must end object yourself before starting new one.\n";

class ChunkWriter {
 public:
  ChunkWriter() = default;
  // Closes a file that is still open (chunks still open are closed first, so
  // their lengths are right).
  ~ChunkWriter();
  ChunkWriter(const ChunkWriter&) = delete;
  ChunkWriter& operator=(const ChunkWriter&) = delete;

  // Creates or truncates `path`, opens 0x4D4D and writes 0x0002 (u32 3).
  // False when the file cannot be created (or another file is open); then
  // nothing else may be written.
  bool OpenFile(const std::string& path);
  bool IsOpen() const { return file_ != nullptr; }

  // Opens 0x3D3D and writes 0x3D3E (u32 3).
  void BeginMeshData();
  void EndMeshData();

  // Opens 0xAFFF and writes 0xA000 with the name.
  void BeginMaterial(const std::string& name);
  // 0xA010 / 0xA020 / 0xA030, each holding 0x0011 and 0x0012 with the colour.
  void AmbientColour(uint8_t r, uint8_t g, uint8_t b);
  void DiffuseColour(uint8_t r, uint8_t g, uint8_t b);
  void SpecularColour(uint8_t r, uint8_t g, uint8_t b);
  // 0xA200 / 0xA210 / 0xA230, each holding 0x0030 (u16 100) and 0xA300 with
  // the file name.
  void TextureMap(const std::string& fileName);
  void OpacityMap(const std::string& fileName);
  void BumpMap(const std::string& fileName);
  void EndMaterial();

  // Opens 0x4000 with the name as its body. With a named object already
  // open: kNamedObjectOpenMessage on stderr, nothing written, false.
  bool BeginNamedObject(const std::string& name);
  void EndNamedObject();
  // Opens 0x4100 and clears the matrix-written flag.
  void BeginTriangleObject();
  // Writes 0x4160 with identity and origin (0, 0, 0) first unless a mesh
  // matrix was written, then closes 0x4100.
  void EndTriangleObject();

  // 0x4110: u16 count, then x, y, z of each position.
  bool Points(const std::vector<Vector3>& positions);
  // 0x4140: u16 count, then u, v of each entry (`uv` holds 2 x count floats).
  bool TextureCoordinates(const std::vector<float>& uv);
  // Opens 0x4120: u16 count, then per face the low 16 bits of its three
  // corners and the flags 7 (`corners` holds 3 x count indices).
  bool BeginFaces(const std::vector<uint32_t>& corners);
  // 0x4130: material name, u16 k, k face indices.
  bool MaterialGroup(const std::string& materialName, const std::vector<uint16_t>& faces);
  void EndFaces();
  // 0x4160: the 3 x 3 identity then the origin; sets the matrix-written flag.
  void MeshMatrix(const Vector3& origin);

  // Opens 0xB000; writes 0xB00A (u16 5, "", u32 1), 0xB008 (u32 0, u32 1)
  // and 0xB009 (u32 0).
  void BeginKeyframer();
  void EndKeyframer();
  // Opens 0xB002; writes 0xB030 (u16 0), 0xB010 (object name, u16 0x4000,
  // u16 0, u16 0xFFFF) and 0xB011 (instance name).
  void BeginNode(const std::string& instanceName, const std::string& objectName);
  // Track chunks: the fixed one-key header, then the key's values.
  void PositionKey(const Vector3& position);
  void RotationKey(float angleRadians, const Vector3& axis);
  void ScaleKey(const Vector3& scale);
  void EndNode();

  // Closes any chunk still open (innermost first), then 0x4D4D, then the
  // file. False when any write, seek or the close itself failed since
  // OpenFile, or when no file was open.
  bool CloseFile();

  // True once a write or seek has failed in the current file.
  bool WriteFailed() const { return failed_; }

 private:
  // Positions of open chunks; -1 while a slot is empty.
  enum Slot {
    kFileSlot,
    kMeshDataSlot,
    kNamedObjectSlot,
    kTriangleSlot,
    kFaceSlot,
    kMaterialSlot,
    kKeyframerSlot,
    kNodeSlot,
    kSlotCount
  };

  long long Tell();
  void Bytes(const void* data, size_t n);
  void U8(uint8_t v);
  void U16(uint16_t v);
  void U32(uint32_t v);
  void F32(float v);
  void CString(const std::string& text);
  // Writes the header of a chunk with length 0 and returns its start.
  long long OpenChunk(uint16_t id);
  // Fills in the length of the chunk that starts at `start`.
  void CloseChunk(long long start);
  void OpenSlot(Slot slot, uint16_t id);
  void CloseSlot(Slot slot);
  void ColourChunk(uint16_t id, uint8_t r, uint8_t g, uint8_t b);
  void MapChunk(uint16_t id, const std::string& fileName);
  void TrackHeader();

  std::FILE* file_ = nullptr;
  long long slots_[kSlotCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
  bool matrixWritten_ = false;
  bool failed_ = false;
};

}  // namespace qe
