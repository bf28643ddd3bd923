#pragma once
// The block side of copying and deleting a model: a copied model gets its
// own model, geometry, mapping and material blocks in the scene container
// (so that it is saved as a model of its own), and a deleted model's blocks
// are emptied.

#include <cstdint>
#include <functional>
#include <string>

#include "math/vector3.h"

namespace qe {

class BlockFile;
class InstanceList;
class MeshCache;
struct Instance;
struct Mesh;
struct ValueNode;
struct ValueStore;

// Names the copied blocks are added under (besides the model's new name).
constexpr const char kCopiedGeometryName[] = ".geometry";
constexpr const char kCopiedMappingName[] = ".mapping";
constexpr const char kCopiedMaterialName[] = ".material";

// Handles of the blocks a model copy added; 0 for a block that the source
// model does not have.
struct CopiedModelBlocks {
  uint32_t model = 0;
  uint32_t geometry = 0;
  uint32_t mapping = 0;
  uint32_t material = 0;
};

// Copies the model block of `mesh` (found by the mesh's name) under
// `newName`, its geometry block under ".geometry" and, when it has one, its
// mapping block under ".mapping" and that mapping's material block under
// ".material"; each copy keeps the source's type and bytes. The copies are
// linked to each other: model words 0..2 = new name id, geometry handle,
// mapping handle (or 0); mapping word 0 = the copied material's handle; with
// type-2 geometry, geometry word 0 = the material handle (0 without) and
// word 1 = 1 when there is no material block, else 0. False (log line,
// nothing added) when the model block is missing or too short, or names no
// geometry block.
bool CopyModelBlocks(BlockFile& file, const Mesh& mesh, const std::string& newName,
                     CopiedModelBlocks& out);

// What the main instance of a copied model is built from: the source
// instance's placement, the new name's symbol id and the copied model block.
struct CopiedModelRecord {
  uint32_t modelHandle = 0;
  uint32_t nameId = 0;
  Vector3 position;
  Vector3 euler;  // radians
  float scale = 1.0f;
};

// Builds the instance of a copied model from its record, for callers that
// build instances their own way; without one CopyModel makes a plain
// instance from the record.
using CopiedModelInstanceMaker = std::function<Instance*(const CopiedModelRecord& record)>;

// Copies the model of `instance` under `newName` into the installed scene
// container (InstallMeshDecoder) and returns the main instance of the new
// model, whose mesh is decoded from the copied blocks. Null (log line) when
// no container is installed, the instance has no mesh, the blocks cannot be
// copied or the new model yields no instance. `maker` (when given) builds
// the instance from the copy's record.
Instance* CopyModel(MeshCache& meshes, InstanceList& instances, const Instance& instance,
                    const std::string& newName, const CopiedModelInstanceMaker& maker = {});

// Deletes the model blocks of `mesh` (model, geometry, mapping and the
// mapping's material block, each that exists) from `file`, removes the mesh
// from `meshes` (list and cache) and destroys it; then, when `root` is
// given, removes it from the store's roots and destroys it with its subtree.
// Handles that name no block are not followed. The model block is the one
// the mesh's modelHandle names, else the one its name finds; parts that are
// model blocks themselves, the ".region" and ".valuetable" blocks and parts
// that another model still refers to are kept. Instances that show the mesh
// must be deleted first: `mesh` is dangling afterwards. False when `meshes` does not hold the mesh
// (its blocks are still deleted).
bool DeleteModelBlocks(BlockFile& file, MeshCache& meshes, Mesh* mesh, ValueStore* store,
                       ValueNode* root);
// The same on the installed scene container.
bool DeleteModelBlocks(MeshCache& meshes, Mesh* mesh, ValueStore* store, ValueNode* root);

}  // namespace qe
