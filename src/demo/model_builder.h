#pragma once
// Builds the blocks of a model (model, geometry, mapping and material
// blocks, both geometry types) into a ContainerBuilder from a readable
// description: positions, faces or polygons, texture coordinates and
// materials with their texture names. Used by the geometry tests, the
// object-record tests, the fuzz seeds and the demo level generator.
//
//   fixture::ModelSpec quad = fixture::QuadModel("floor", "stone");
//   ContainerBuilder b;
//   fixture::ModelHandles h = fixture::AddModel(b, quad);
//   BlockFile file;
//   fixture::LoadContainer(b, file);
//   Mesh mesh;
//   DecodeMesh(file, mesh, h.model, 1.0f, colours);
//
// Handles are the blocks' positions (ContainerBuilder's default), with
// `handleFlags` or-ed into every handle the blocks refer to each other by.
// The model block's mapping handle is the one handle the format gives a
// "none" value, 0, so a mapping must not land at position 0: AddModel puts a
// placeholder block there when the container is empty, unless the material
// block goes first. Every other handle, 0 included, names its block.

#include <cstdint>
#include <string>
#include <vector>

#include "level/block_file.h"
#include "math/vector3.h"

namespace qe {

class BlockFile;
class ContainerBuilder;

namespace fixture {

// One material: the names of its colour, opacity and bump textures, each
// added to the container's symbols (an empty name is the empty symbol).
// With `useRawIds` the three ids are written as given instead, for ids that
// name no symbol.
struct ModelMaterialSpec {
  std::string texture;
  std::string opacity;
  std::string bump;
  bool useRawIds = false;
  uint32_t rawIds[3] = {0, 0, 0};  // texture, opacity, bump
};

// A face of a type-1 geometry: three position indices, a normal per corner,
// and (with a mapping) an index into the texture coordinate pairs per corner
// and its material index.
struct Type1FaceSpec {
  uint32_t position[3] = {0, 0, 0};
  Vector3 normal[3];
  uint32_t uv[3] = {0, 0, 0};
  int32_t material = 0;
};

// A vertex of a type-2 geometry.
struct Type2VertexSpec {
  uint32_t position = 0;
  Vector3 normal;
  float u = 0.0f;
  float v = 0.0f;
};

// A polygon of a type-2 geometry: its corners (vertex indices, written to the
// corner list in order) and its material index. With `rawRange` the
// polygon's corner count and first corner are written as given, not from
// `corners` (which still go into the list), for bad-range fixtures.
struct PolygonSpec {
  std::vector<uint32_t> corners;
  int32_t material = 0;
  bool rawRange = false;
  uint32_t rawCount = 0;
  uint32_t rawFirst = 0;
};

struct ModelSpec {
  std::string name = "model";
  uint32_t geometryType = 2;  // 1 or 2
  // Type 1: a mapping block with the uvs, face corner pair indices and
  // material indices. Type 2: a 4-byte mapping block naming the material
  // block. Without it the model has no material block (and a type-2 geometry
  // carries the no-material flag in its word 1).
  bool hasMapping = true;
  // With a mapping; false writes a material handle that names no block.
  bool hasMaterialBlock = true;
  // The material block is written before the model's other blocks, so that
  // in an empty container it is block 0 (no placeholder then).
  bool materialBlockFirst = false;

  std::vector<Vector3> positions;
  // Type 1.
  std::vector<Type1FaceSpec> faces;
  std::vector<std::pair<float, float>> uvs;
  // Type 2.
  Vector3 pivot;
  std::vector<Type2VertexSpec> vertices;
  std::vector<PolygonSpec> polygons;

  std::vector<ModelMaterialSpec> materials;
  int32_t lighting[5] = {50, 50, 50, 100, 0};
};

// Handles of the blocks AddModel wrote; kNoHandle for blocks the model
// lacks (0 is the handle of the container's first block).
struct ModelHandles {
  uint32_t model = kNoHandle;
  uint32_t geometry = kNoHandle;
  uint32_t mapping = kNoHandle;
  uint32_t material = kNoHandle;
};

// The block images, for fixtures that damage or combine them.
std::vector<uint8_t> ModelBlockBytes(uint32_t nameId, uint32_t geometryHandle,
                                     uint32_t mappingHandle);
std::vector<uint8_t> GeometryBlockBytes(const ModelSpec& spec, uint32_t materialHandle);
// Type 1: the full mapping; type 2: the 4-byte one.
std::vector<uint8_t> MappingBlockBytes(const ModelSpec& spec, uint32_t materialHandle);
// Symbol ids of the material names are added to `b`.
std::vector<uint8_t> MaterialBlockBytes(ContainerBuilder& b, const ModelSpec& spec);

// Adds the model's blocks: geometry ("<name>.geometry"), material
// ("<name>.material"; first of all with `materialBlockFirst`), mapping
// ("<name>.mapping"), then the model block (type 4) named `spec.name`.
ModelHandles AddModel(ContainerBuilder& b, const ModelSpec& spec, uint32_t handleFlags = 0);

// Loads the built container into `file` (BlockFile::LoadFromMemory).
bool LoadContainer(const ContainerBuilder& b, BlockFile& file);

// Ready-made shapes.
// A unit square in the z = 0 plane as one type-2 quadrilateral (corners
// (0,0,0), (1,0,0), (1,1,0), (0,1,0), uvs 0/1, normals +z) with one material
// textured `texture` (no material block when `texture` is empty).
ModelSpec QuadModel(const std::string& name, const std::string& texture);
// A box from (0,0,0) to (sx,sy,sz) of six type-2 quadrilaterals, 24 vertices
// (4 per side, outward normals, uvs 0/1), one material textured `texture`.
ModelSpec BoxModel(const std::string& name, float sx, float sy, float sz,
                   const std::string& texture);
// One type-1 triangle over positions (0,0,0), (1,0,0), (0,1,0), normals +z,
// uvs (0,0), (1,0), (0,1), one material textured `texture`.
ModelSpec TriangleModelType1(const std::string& name, const std::string& texture);

}  // namespace fixture
}  // namespace qe
