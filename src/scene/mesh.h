#pragma once
// The drawable geometry of one model: triangles over an interleaved vertex
// list, one material per triangle. A mesh is decoded once from its model's
// blocks (by the level library's geometry decoder, reached through the mesh
// cache) and shared by every instance of that model.
//
// GL objects are plain numbers here: the render library compiles the display
// list on first draw and leaves with the mesh the function that deletes it
// again (Mesh::listDeleter), so this library makes no GL calls.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "math/vector3.h"
#include "scene/material.h"
#include "scene/mesh_bounds.h"

namespace qe {

struct Instance;

// One vertex, interleaved so that drawing walks a single array:
// normal (x, y, z), texture coordinates (u, v), position (x, y, z), z up.
struct MeshVertex {
  Vector3 normal;
  float uv[2] = {0.0f, 0.0f};
  Vector3 position;
};
static_assert(sizeof(Vector3) == 12, "Vector3 must be three packed floats");
static_assert(sizeof(MeshVertex) == 32, "MeshVertex is 32 bytes");
static_assert(offsetof(MeshVertex, normal) == 0, "MeshVertex layout");
static_assert(offsetof(MeshVertex, uv) == 12, "MeshVertex layout");
static_assert(offsetof(MeshVertex, position) == 20, "MeshVertex layout");

// One triangle: three vertex indices in drawing order and its material.
struct MeshFace {
  uint32_t corner[3] = {0, 0, 0};
  int32_t material = 0;  // index into Mesh::materials; in range once decoded
};
static_assert(sizeof(MeshFace) == 16, "MeshFace is 16 bytes");

// The five lighting values of a mesh without a material block.
constexpr int32_t kDefaultLighting[5] = {50, 50, 50, 100, 0};

// Texture coordinates within this margin around 0 ... 1 let a material be
// drawn with clamped wrapping.
constexpr float kClampUVLow = -0.01f;
constexpr float kClampUVHigh = 1.01f;

// Deletes one GL display list.
using DisplayListDeleter = void (*)(uint32_t list);

struct Mesh {
  Mesh() = default;
  // Instances and the cache refer to a mesh by address: never copied.
  Mesh(const Mesh&) = delete;
  Mesh& operator=(const Mesh&) = delete;

  std::vector<MeshVertex> vertices;
  std::vector<MeshFace> faces;
  std::vector<Material> materials;  // at least one after decoding
  // Instances that move with this model's main instance (sub-object links,
  // kept by the editor). Observed, not owned.
  std::vector<Instance*> subInstances;
  // The main instance that this mesh's instances move with when they are
  // sub-objects of another object; null when there is none. Not owned.
  Instance* masterInstance = nullptr;
  int32_t lighting[5] = {50, 50, 50, 100, 0};  // values of the material block
  Vector3 pivot;                               // pivot offset of a type-2 geometry block
  bool decal = false;                          // drawn with a polygon offset
  bool blended = false;                        // drawn with alpha blending (set with decal)
  bool hasTransparency = false;                // some textured material has transparent texels
  bool hasBumpMaps = false;                    // some material is bumped
  bool scrolling = false;                      // texture coordinates move with time
  float scrollU = 0.0f;
  float scrollV = 0.0f;
  bool listBuilt = false;    // a display list has been compiled
  uint32_t displayList = 0;  // GL list name, valid when listBuilt
  // Deletes displayList; set by whoever compiled it (none: Destroy only
  // forgets the name).
  DisplayListDeleter listDeleter = nullptr;
  std::string name;           // the model block's name
  uint32_t modelHandle = 0;   // block handle of the model block
  uint32_t geometryType = 0;  // 1 or 2: layout of its geometry block
  // The vertex positions alone, for the bounds of every instance of this
  // mesh (Instance::UpdateBounds). Built by Finish; code that changes
  // vertex positions afterwards calls Finish again (a list that was resized
  // or reallocated is noticed and walked directly until then). A level load
  // uses it only while it bounds the instances and leaves it empty (the
  // walk over the vertices gives the same bounds).
  BoundsPoints boundsPoints;

  // Computes hasTransparency, hasBumpMaps and every material's clampUV from
  // the decoded materials and faces, and builds boundsPoints from the
  // vertices. The decoder's last step. Faces whose
  // material or corner indices are out of range are left out of the
  // clampUV test. `hasAlpha` says which textures are transparent; without
  // one every texture counts as opaque.
  // `copyPoints` false leaves boundsPoints empty (for a caller that bounds
  // its instances through a copy of its own).
  void Finish(TextureAlphaQuery hasAlpha = nullptr, bool copyPoints = true);

  // True when the mesh has exactly one material and that one is hidden
  // (occlusion geometry).
  bool HasOnlyHiddenMaterial() const;

  // Deletes the display list if one was built (through the installed
  // deleter) and releases the name and the four lists. Textures are not
  // touched: they belong to the texture caches. Safe to call twice.
  void Destroy();

  // Appends the mesh information text to the console window and scrolls it
  // to the top.
  void WriteInfo() const;
};

}  // namespace qe
