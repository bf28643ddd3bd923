#pragma once
// Geometry decoding: turns a model's blocks in the scene container into a
// Mesh (vertices with normals and texture coordinates, triangles, one
// Material per material with its texture looked up in the texture directory).
//
// A model is a small graph of blocks, all arrays of 32-bit little-endian
// words (f32 marks floats, handles are block handles):
//
//   model block (type 4, named after the model)
//     0 name symbol id, 1 geometry handle, 2 mapping handle or 0
//   mapping block
//     0 material block handle (0 is a handle like any other: the first
//     block); exactly 4 bytes long with type-2 geometry.
//     Otherwise (type 1): 1 U pairs, 2 F faces, 3.. U (u, v) f32 pairs,
//     then 3F pair indices (one per face corner), then F material indices
//   material block
//     0 M, 1..M texture name ids, M+1..2M opacity name ids, 2M+1..3M bump
//     name ids, 3M+1..6M not read, 6M+1..6M+5 the five lighting values
//   geometry block, type 1
//     3 P positions, 4 F faces, 10.. P (x, y, z) f32 positions, then 3F
//     position indices, 3F words not read, 9F f32 corner normals
//   geometry block, type 2
//     0..2 not read (a model copy writes the material handle and a
//     no-material flag there), 3..5 pivot f32, 6 nv positions, 7 nn vertices,
//     8 fls corner-list words, 9 not used, 10 nf polygons, 11.. nv positions,
//     nn vertices of 8 words (position index, normal f32 x3, u, v f32, 2 not
//     read), fls corner vertex indices, nf polygons of 10 words (corner count,
//     first corner, plane x4, material index, 3 not used)
//
// Geometry type: with a mapping block, 2 when it is exactly 4 bytes, else 1;
// without one, 2 when geometry word 1 is 1, else 1.
//
// Everything read is outside input. Counts are checked against the block
// that holds them and every index against the array it names; a part that
// does not fit its block is dropped with a trace line, a bad element is
// skipped (or read as zero) with a trace line, and the rest of the model
// still decodes, so a slightly damaged level loads.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scene/mesh_cache.h"

namespace qe {

class BlockFile;
struct Mesh;
struct TextureFile;
class TextureStore;

constexpr size_t kMaxModelNameLength = 64;

// Words of the fixed parts of the blocks.
constexpr uint32_t kModelBlockWords = 3;
constexpr uint32_t kMappingHeaderWords = 3;  // material handle, U, F
constexpr uint32_t kMappingType2Size = 4;    // bytes: material handle only
constexpr uint32_t kGeometry1HeaderWords = 10;
constexpr uint32_t kGeometry2HeaderWords = 11;
constexpr uint32_t kGeometry2VertexWords = 8;
constexpr uint32_t kGeometry2PolygonWords = 10;
constexpr uint32_t kMaterialExtraWords = 3;  // per material, not read
constexpr uint32_t kLightingValues = 5;

// Colour of the single material of a model without a material block.
constexpr float kNoMaterialColour[4] = {1.0f, 0.0f, 0.5f, 1.0f};

// The pseudo-random generator that gives materials their colours: values
// 0 .. 32767, the classic linear congruential sequence (seed * 214013 +
// 2531011, bits 16..30), seeded with 1 when made. Every decoded material
// draws three values. A level keeps one for the program's run
// (LevelScene::materialColours), so the sequence goes on over its loads.
class MaterialColours {
 public:
  explicit MaterialColours(uint32_t seed = 1) : seed_(seed) {}
  void Seed(uint32_t seed) { seed_ = seed; }
  int Next() {
    seed_ = seed_ * 214013u + 2531011u;
    return static_cast<int>((seed_ >> 16) & 0x7FFFu);
  }

 private:
  uint32_t seed_;
};

// Fills an empty mesh from the model at `modelHandle` of `file`, its
// materials' colours drawn from `colours`.
// `diffuse` is the value its texture ids are made with. Parts of the model
// that are missing or damaged give a mesh with fewer vertices, faces or
// materials; false (with a trace line) only when the handle names no block,
// the block is not a model block (type 4) or it is too short to name its
// geometry. The mesh is finished (Mesh::Finish) on success. Its textures
// are looked up in (and cached by) `textures`. `copyPoints` is handed to
// Mesh::Finish.
bool DecodeMesh(const BlockFile& file, TextureStore& textures, Mesh& mesh, uint32_t modelHandle,
                float diffuse, MaterialColours& colours, bool copyPoints = true);

// The geometry of one scene container as a mesh cache's decoder, with the
// level's textures and the colour generator its materials draw from. All
// are observed, not owned.
class SceneFileDecoder final : public MeshDecoder {
 public:
  SceneFileDecoder(BlockFile& file, TextureStore& textures, MaterialColours& colours)
      : file_(file), textures_(textures), colours_(colours) {}
  BlockFile& File() const { return file_; }
  bool IsModelBlock(uint32_t handle) const override;
  bool Decode(Mesh& mesh, uint32_t handle, float diffuse) override;
  // Whether the meshes it decodes get their copy of the points (Mesh::Finish);
  // on at first.
  void SetCopyPoints(bool copy) { copyPoints_ = copy; }
  bool CopyPoints() const { return copyPoints_; }

 private:
  BlockFile& file_;
  TextureStore& textures_;
  MaterialColours& colours_;
  bool copyPoints_ = true;
};

// Makes the GetMesh of `meshes` decode from `sceneFile` with `textures` and
// `colours` (a SceneFileDecoder the cache keeps): the level load calls it at
// its start with the level's scene container, textures and colours. All are
// observed, not owned; a null container uninstalls the decoder.
void InstallMeshDecoder(BlockFile* sceneFile, TextureStore& textures, MeshCache& meshes,
                        MaterialColours& colours);
// The container the decoder of `meshes` reads, or null (no decoder, or one
// that is not a scene container's).
BlockFile* MeshSourceFile(const MeshCache& meshes);
// The scene container decoder of `meshes`, or null.
SceneFileDecoder* SceneDecoderOf(const MeshCache& meshes);

// True when `handle` names a live model block (type 4) of `file`.
bool IsModelBlock(const BlockFile& file, uint32_t handle);

// The geometry type of a model (1 or 2) from its mapping and geometry
// blocks as the rule above says; 1 when neither can be read.
uint32_t ModelGeometryType(const BlockFile& file, uint32_t modelHandle);

// The names of a model's materials as its material block (reached through
// its mapping block) gives them, in material order; a name id that names no
// symbol gives an empty name. Empty when the handle names no model block or
// the model has no usable material block. Used where a model's first
// material matters without decoding the whole mesh (the sky).
struct ModelMaterialNames {
  std::string texture;
  std::string opacity;
  std::string bump;
  bool sameIds = false;  // the three name ids are equal
};
std::vector<ModelMaterialNames> ReadModelMaterialNames(const BlockFile& file, uint32_t modelHandle);

// Zig-zag triangulation of a polygon with n corners: appends n - 2 triangles
// to `out` as positions 0 .. n-1 in the polygon's corner list, alternating
// from both ends (a quadrilateral gives (0,1,3), (1,2,3)). Nothing for n < 3.
void ZigZagTriangles(uint32_t n, std::vector<std::array<uint32_t, 3>>& out);

// Result of the texture lookup of one material.
struct MaterialTextureLookup {
  int descriptor = -1;       // texture directory index, -1 when none
  bool transparent = false;  // drawn with transparency
  int step = 0;              // 1 .. 4: which lookup found it; 0 when none
};

// The four-step lookup in `file` with its current MaxTexDim:
// TextureId(diffuse, texture, bump), then TextureId(diffuse, texture,
// opacity); when neither is held and `texture` is empty, none; else the
// scale-value searches FindTextureVariant(texture, bump) and (texture,
// opacity). Transparent: the descriptor's flag for steps 1 and 2, false for
// step 3, true for step 4.
MaterialTextureLookup LookupMaterialTexture(const TextureFile& file, float diffuse,
                                            const std::string& texture, const std::string& bump,
                                            const std::string& opacity);

}  // namespace qe
