#pragma once
// The level's meshes: the mesh list (every Mesh in creation order; it owns
// them) and the mesh cache (model block handle -> Mesh), through which all
// instances of one model share one decoded mesh.
//
// Decoding seam: the scene container and the geometry decoder live in the
// level library, which links this one, so the cache cannot call them
// directly. The level library installs a MeshDecoder instead (its scene
// container's). GetMesh asks `IsModelBlock` before it creates a mesh, and
// `Decode` fills the new, empty mesh (the decoder calls Mesh::Finish as its
// last step).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "scene/mesh.h"

namespace qe {

class MeshDecoder {
 public:
  virtual ~MeshDecoder() = default;
  // True when the handle designates a block of the scene container that is
  // a model block (type 4) and not deleted.
  virtual bool IsModelBlock(uint32_t handle) const = 0;
  // Fills an empty mesh from the model's blocks; false when it could not.
  virtual bool Decode(Mesh& mesh, uint32_t handle, float diffuse) = 0;
};

class MeshCache {
 public:
  MeshCache() = default;
  MeshCache(const MeshCache&) = delete;
  MeshCache& operator=(const MeshCache&) = delete;
  ~MeshCache();

  // The decoder (it must outlive its use; null: none).
  void SetDecoder(MeshDecoder* decoder);
  // The same with a decoder the cache keeps until another one is set.
  void KeepDecoder(std::unique_ptr<MeshDecoder> decoder);
  // The decoder in use, or null.
  MeshDecoder* Decoder() const { return decoder_; }

  // The shared mesh of a model block. A cached handle returns its mesh (the
  // diffuse value of the first request wins). Otherwise the handle must name
  // a model block; a new mesh is decoded, appended to the list, entered in
  // the cache and returned. Null (nothing entered) for a handle that names
  // no model block, when no decoder is installed, or when decoding fails.
  Mesh* GetMesh(uint32_t modelHandle, float diffuse);

  // The cached mesh of a handle, or null; never decodes.
  Mesh* Find(uint32_t modelHandle) const;

  // Takes a mesh that was built elsewhere: appends it to the list and, when
  // its handle is not cached yet, enters it under its modelHandle.
  Mesh* Adopt(std::unique_ptr<Mesh> mesh);

  // Removes the mesh from the list and from the cache and destroys it (model
  // deletion). False when the list does not hold it.
  bool Remove(Mesh* mesh);

  // Destroys every mesh (deleting display lists) and empties the list and
  // the cache (level close). Safe on an empty cache.
  void Clear();

  // The mesh list in creation order.
  const std::vector<std::unique_ptr<Mesh>>& Meshes() const { return meshes_; }
  size_t Size() const { return meshes_.size(); }
  size_t CachedCount() const { return cache_.size(); }
  bool Contains(const Mesh* mesh) const;

 private:
  // The memo slot of a handle.
  struct MemoSlot {
    uint32_t handle = 0;
    Mesh* mesh = nullptr;  // null: the slot is empty
  };
  static constexpr size_t kMemoSlots = 8192;  // a power of two
  static size_t MemoIndex(uint32_t handle) { return handle & (kMemoSlots - 1); }
  void ClearMemo();

  MeshDecoder* decoder_ = nullptr;
  std::unique_ptr<MeshDecoder> ownedDecoder_;  // decoder_ when the cache keeps it
  std::vector<std::unique_ptr<Mesh>> meshes_;
  std::unordered_map<uint32_t, Mesh*> cache_;  // looked up once per placed object
  // Direct-mapped copy of recent cache hits (every entry is also in cache_),
  // so most of a level's lookups cost one array read instead of a hash probe.
  std::vector<MemoSlot> memo_;
};

}  // namespace qe
