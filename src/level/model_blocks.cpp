/*
 * Duplicates a model as new blocks in the scene container, and empties the blocks of a model that
 * is removed. Both directions first find the model block of a mesh, then follow its handles to the
 * geometry, mapping and material blocks. A copy adds its blocks, links them by handle and then has
 * an instance made whose mesh is looked up by the new model handle. A deletion settles which
 * blocks may go, empties them, and only then drops the mesh and its value root. The one state kept
 * between calls is the installed instance maker.
 */
#include "level/model_blocks.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "base/log.h"
#include "level/block_file.h"
#include "level/mesh_decoder.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "scene/mesh_cache.h"
#include "scene/value_table.h"

namespace qe {

namespace {

// Puts the word together byte by byte, so the result does not depend on the host's byte order. A
// word that is not wholly inside the block reads as 0: a block of 10 bytes has words 0 and 1, and
// word 2 gives 0.
uint32_t ReadWord(const Block* block, uint32_t word) {
  if (block == nullptr || block->Bytes() == nullptr || block->size / 4 <= word) return 0;
  const uint8_t* p = block->Bytes() + 4 * size_t(word);
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Tells a stored 0 from a missing word, which ReadWord cannot; that matters where 0 is a real
// handle.
bool HasWord(const Block* block, uint32_t word) {
  return block != nullptr && block->Bytes() != nullptr && block->size / 4 > word;
}

// Grows the buffer with zeros when the word lies past its end: word 2 written to 8 bytes makes 12.
void WriteWord(std::vector<uint8_t>& bytes, uint32_t word, uint32_t value) {
  const size_t at = 4 * size_t(word);
  if (bytes.size() < at + 4) bytes.resize(at + 4, 0);
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
  bytes[at + 2] = static_cast<uint8_t>(value >> 16);
  bytes[at + 3] = static_cast<uint8_t>(value >> 24);
}

std::vector<uint8_t> BytesOf(const Block* block) {
  if (block == nullptr || block->Bytes() == nullptr) return {};
  return std::vector<uint8_t>(block->Bytes(), block->Bytes() + block->size);
}

// A deleted block can still be reached by its handle and is known only by its type, so a handle
// left over from before the deletion must be checked here.
const Block* LiveBlock(const BlockFile& file, uint32_t handle) {
  const Block* block = file.GetBlock(handle);
  if (block == nullptr || block->type == kBlockTypeDeleted) return nullptr;
  return block;
}

// The model block a mesh was decoded from. The mesh's own handle names it
// exactly; the name is the fallback (two models may share a name, and a
// mesh keeps at most 64 characters of it). A model whose block was already
// deleted has none: looking it up by name could find another model.
const Block* ModelBlockOf(const BlockFile& file, const Mesh& mesh) {
  const Block* byHandle = file.GetBlock(mesh.modelHandle);
  if (byHandle != nullptr && byHandle->type == kBlockTypeModel) return byHandle;
  if (byHandle != nullptr && byHandle->type == kBlockTypeDeleted) return nullptr;
  // Reached when the handle names no block or one of another type. The type is checked again
  // because the name may belong to a block that is not a model.
  const Block* byName = file.FindBlock(mesh.name.c_str());
  if (byName != nullptr && byName->type == kBlockTypeModel) return byName;
  return nullptr;
}

// The parts a model block refers to: geometry, mapping and the mapping's
// material block, each null when absent.
struct ModelParts {
  const Block* geometry = nullptr;
  const Block* mapping = nullptr;
  const Block* material = nullptr;
};

// The parts are not checked for type, so with damaged handles a part can be another model, the
// model itself or the same block twice; deletion filters these cases. The pointers belong to the
// file.
ModelParts PartsOf(const BlockFile& file, const Block* model) {
  ModelParts parts;
  if (!HasWord(model, 1)) return parts;
  parts.geometry = LiveBlock(file, ReadWord(model, 1));
  // A mapping handle of 0 says that there is no mapping block; the mapping's
  // material handle has no such value (0 is the container's first block).
  const uint32_t mapping = ReadWord(model, 2);
  if (mapping != 0) parts.mapping = LiveBlock(file, mapping);
  // Without the HasWord test an empty mapping block would read as handle 0 and claim the
  // container's first block as its material.
  if (HasWord(parts.mapping, 0)) parts.material = LiveBlock(file, ReadWord(parts.mapping, 0));
  return parts;
}

// The file owns the new block and the returned pointer only observes it. Empty bytes serve to
// obtain a handle before the contents are known.
Block* AddCopy(BlockFile& file, const char* name, const Block* source,
               const std::vector<uint8_t>& bytes) {
  Block* copy = file.AddBlock(name);
  copy->type = source->type;
  copy->SetData(bytes);
  return copy;
}

// Made on first use and never freed, so it stays usable while other static objects are destroyed
// at exit.
CopiedModelInstanceMaker& InstanceMaker() {
  static CopiedModelInstanceMaker* maker = new CopiedModelInstanceMaker;
  return *maker;
}

// Until the object record decoder installs its own: a visible instance of
// the copied model at the record's placement, without values.
Instance* PlainInstance(MeshCache& meshes, InstanceList& instances,
                        const CopiedModelRecord& record) {
  Mesh* mesh = meshes.GetMesh(record.modelHandle, 1.0f);
  // Checked before NewInstance, so a model without a mesh leaves no half-filled instance in the
  // list.
  if (mesh == nullptr) return nullptr;
  BlockFile* file = MeshSourceFile(meshes);
  const char* name = file != nullptr ? file->SymbolName(record.nameId) : nullptr;
  Instance* inst = instances.NewInstance();
  inst->mesh = mesh;
  inst->name = name != nullptr ? name : "";
  inst->SetPosition(record.position);
  inst->SetScale(record.scale);
  inst->SetRotationEuler(record.euler);
  inst->castsShadow = true;
  inst->index = 0;
  // -1 stands for no values; 0 would be a valid row.
  inst->valueIndex = -1;
  inst->drawClass = mesh->HasOnlyHiddenMaterial() ? kDrawOcclusion : kDrawNormal;
  // Comes last because the bounds depend on the mesh and the placement set above.
  inst->UpdateBounds();
  return inst;
}

}  // namespace

bool CopyModelBlocks(BlockFile& file, const Mesh& mesh, const std::string& newName,
                     CopiedModelBlocks& out) {
  // Cleared first, so a failed call leaves zero handles and not those of an earlier copy.
  out = CopiedModelBlocks();
  const Block* model = ModelBlockOf(file, mesh);
  if (model == nullptr) {
    LogMessage("\nCopyModel: no model block for '%s'", mesh.name.c_str());
    return false;
  }
  if (!HasWord(model, 1)) {
    LogMessage("\nCopyModel: model block of '%s' is too short (%u bytes)", mesh.name.c_str(),
               model->size);
    return false;
  }
  const ModelParts parts = PartsOf(file, model);
  if (parts.geometry == nullptr) {
    LogMessage("\nCopyModel: model '%s' names no geometry block", mesh.name.c_str());
    return false;
  }

  // Take the bytes first: everything below adds blocks.
  std::vector<uint8_t> modelBytes = BytesOf(model);
  std::vector<uint8_t> geometryBytes = BytesOf(parts.geometry);
  std::vector<uint8_t> mappingBytes = BytesOf(parts.mapping);
  const std::vector<uint8_t> materialBytes = BytesOf(parts.material);

  // The blocks refer to each other by handle, and a handle exists only once its block is added. So
  // model, geometry and mapping are added empty, their link words are patched in the byte buffers,
  // and the data is set at the end. The material block holds no handles and gets its bytes at
  // once.
  Block* modelCopy = AddCopy(file, newName.c_str(), model, {});
  Block* geometryCopy = AddCopy(file, kCopiedGeometryName, parts.geometry, {});
  Block* mappingCopy = nullptr;
  Block* materialCopy = nullptr;
  if (parts.mapping != nullptr) {
    mappingCopy = AddCopy(file, kCopiedMappingName, parts.mapping, {});
    if (parts.material != nullptr) {
      materialCopy = AddCopy(file, kCopiedMaterialName, parts.material, materialBytes);
      WriteWord(mappingBytes, 0, materialCopy->handle);
    }
  }

  WriteWord(modelBytes, 0, modelCopy->nameId);
  WriteWord(modelBytes, 1, geometryCopy->handle);
  // A source model block of only 8 bytes passes the length check above; this write extends the
  // copy to 12.
  WriteWord(modelBytes, 2, mappingCopy != nullptr ? mappingCopy->handle : 0);
  if (mesh.geometryType == 2) {
    // Type-2 geometry records its own material block, and with word 1 = 1
    // says that it has none (how a copy without mapping stays type 2).
    WriteWord(geometryBytes, 0, materialCopy != nullptr ? materialCopy->handle : 0);
    WriteWord(geometryBytes, 1, materialCopy != nullptr ? 0 : 1);
  }
  modelCopy->SetData(modelBytes);
  geometryCopy->SetData(geometryBytes);
  if (mappingCopy != nullptr) mappingCopy->SetData(mappingBytes);

  out.model = modelCopy->handle;
  out.geometry = geometryCopy->handle;
  out.mapping = mappingCopy != nullptr ? mappingCopy->handle : 0;
  out.material = materialCopy != nullptr ? materialCopy->handle : 0;
  return true;
}

// Replaces the maker for the whole program; an empty function brings back the plain instance.
void SetCopiedModelInstanceMaker(CopiedModelInstanceMaker maker) {
  InstanceMaker() = std::move(maker);
}

Instance* CopyModel(MeshCache& meshes, InstanceList& instances, const Instance& instance,
                    const std::string& newName) {
  BlockFile* file = MeshSourceFile(meshes);
  if (file == nullptr) {
    LogMessage("\nCopyModel: no scene container loaded");
    return nullptr;
  }
  if (instance.mesh == nullptr) {
    LogMessage("\nCopyModel: instance '%s' has no mesh", instance.name.c_str());
    return nullptr;
  }
  CopiedModelBlocks blocks;
  if (!CopyModelBlocks(*file, *instance.mesh, newName, blocks)) return nullptr;

  CopiedModelRecord record;
  // The mesh is decoded from the copied blocks through this handle, so the copying has to come
  // first. The record takes the source's placement but has no field for its values.
  record.modelHandle = blocks.model;
  record.nameId = file->AddSymbol(newName.c_str());
  record.position = instance.position;
  record.euler = instance.GetEuler();
  record.scale = instance.scale;
  const CopiedModelInstanceMaker& maker = InstanceMaker();
  Instance* made = maker ? maker(record) : PlainInstance(meshes, instances, record);
  if (made == nullptr)
    LogMessage("\nCopyModel: the copied model '%s' gives no instance", newName.c_str());
  return made;
}

// The return value speaks only of the mesh: blocks are deleted and the root is destroyed even when
// the cache does not hold the mesh.
bool DeleteModelBlocks(BlockFile& file, MeshCache& meshes, Mesh* mesh, ValueStore* store,
                       ValueNode* root) {
  if (mesh == nullptr) return false;
  const Block* model = ModelBlockOf(file, *mesh);
  if (model != nullptr) {
    const ModelParts parts = PartsOf(file, model);
    // A damaged or shared model graph must not take other data with it:
    // parts that are model blocks themselves, the level's object list and
    // value table, and parts another model still refers to are kept.
    std::set<const Block*> usedElsewhere;
    for (const auto& other : file.Blocks()) {
      // The model itself is left out, otherwise its own parts would all count as used elsewhere
      // and nothing but the model block would go.
      if (other.get() == model || other->type != kBlockTypeModel) continue;
      const ModelParts p = PartsOf(file, other.get());
      // Null parts may enter the set; they do no harm, since the loop below skips null before it
      // looks anything up.
      usedElsewhere.insert({p.geometry, p.mapping, p.material});
    }
    // Handles are gathered first and deleted after the loop, so the type and name tests still see
    // every block as it was.
    std::vector<uint32_t> doomed{model->handle};
    for (const Block* part : {parts.geometry, parts.mapping, parts.material}) {
      if (part == nullptr || part == model || part->type == kBlockTypeModel) continue;
      const char* name = part->BlockName();
      if (name != nullptr &&
          (std::strcmp(name, ".region") == 0 || std::strcmp(name, ".valuetable") == 0))
        continue;
      if (usedElsewhere.count(part) != 0) {
        TraceMessage("\nDeleteModelBlocks '%s': block %x is shared with another model, kept",
                     mesh->name.c_str(), part->handle);
        continue;
      }
      // One block may fill two roles in a damaged graph: with model 3 and both geometry and
      // mapping 5, the list is 3, 5 and block 5 is deleted once.
      if (std::find(doomed.begin(), doomed.end(), part->handle) == doomed.end())
        doomed.push_back(part->handle);
    }
    for (uint32_t handle : doomed) file.DeleteBlock(handle);
  } else {
    TraceMessage("\nDeleteModelBlocks: no model block for '%s'", mesh->name.c_str());
  }

  // From here on the mesh may be destroyed, so its name and handle are used only above.
  const bool removed = meshes.Remove(mesh);
  if (!removed) TraceMessage("\nDeleteModelBlocks: mesh not in the mesh list");

  if (store != nullptr && root != nullptr) {
    auto& roots = store->roots;
    // The root is found by address and not read, so one that is not in this store is left alone.
    auto it = std::find_if(roots.begin(), roots.end(),
                           [root](const std::unique_ptr<ValueNode>& r) { return r.get() == root; });
    if (it != roots.end()) {
      // Ownership is taken out of the slot before the erase; DestroyNode then receives the whole
      // node, no longer listed among the roots.
      std::unique_ptr<ValueNode> node = std::move(*it);
      roots.erase(it);
      DestroyNode(std::move(node));
    }
  }
  return removed;
}

bool DeleteModelBlocks(MeshCache& meshes, Mesh* mesh, ValueStore* store, ValueNode* root) {
  BlockFile* file = MeshSourceFile(meshes);
  // Without a container nothing at all is deleted: the mesh and the value root stay as they are
  // too.
  if (file == nullptr) {
    LogMessage("\nDeleteModelBlocks: no scene container loaded");
    return false;
  }
  return DeleteModelBlocks(*file, meshes, mesh, store, root);
}

}  // namespace qe
