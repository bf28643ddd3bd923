#include "scene/mesh_cache.h"

#include <algorithm>
#include <utility>

#include "base/log.h"

namespace qe {

MeshCache::~MeshCache() {
  // Display lists are not deleted here: by the time a cache goes away the GL
  // context may be gone. Clear() is the level-close path that deletes them.
  cache_.clear();
  ClearMemo();
  meshes_.clear();
}

void MeshCache::SetDecoder(MeshDecoder* decoder) {
  decoder_ = decoder;
  if (decoder != ownedDecoder_.get()) ownedDecoder_.reset();
}

void MeshCache::KeepDecoder(std::unique_ptr<MeshDecoder> decoder) {
  ownedDecoder_ = std::move(decoder);
  decoder_ = ownedDecoder_.get();
}

void MeshCache::ClearMemo() {
  memo_.clear();
}

Mesh* MeshCache::GetMesh(uint32_t modelHandle, float diffuse) {
  if (!memo_.empty()) {
    const MemoSlot& slot = memo_[MemoIndex(modelHandle)];
    if (slot.mesh != nullptr && slot.handle == modelHandle) return slot.mesh;
  }
  auto found = cache_.find(modelHandle);
  if (found != cache_.end()) {
    if (memo_.empty()) memo_.resize(kMemoSlots);
    memo_[MemoIndex(modelHandle)] = {modelHandle, found->second};
    return found->second;
  }

  if (decoder_ == nullptr) {
    TraceMessage("\nGetMesh: no geometry decoder for model 0x%08x", modelHandle);
    return nullptr;
  }
  if (!decoder_->IsModelBlock(modelHandle)) return nullptr;

  auto mesh = std::make_unique<Mesh>();
  if (!decoder_->Decode(*mesh, modelHandle, diffuse)) {
    TraceMessage("\nGetMesh: model 0x%08x could not be decoded", modelHandle);
    mesh->Destroy();
    return nullptr;
  }
  Mesh* result = mesh.get();
  meshes_.push_back(std::move(mesh));
  cache_[modelHandle] = result;
  return result;
}

Mesh* MeshCache::Find(uint32_t modelHandle) const {
  auto found = cache_.find(modelHandle);
  return found != cache_.end() ? found->second : nullptr;
}

Mesh* MeshCache::Adopt(std::unique_ptr<Mesh> mesh) {
  if (!mesh) return nullptr;
  Mesh* result = mesh.get();
  meshes_.push_back(std::move(mesh));
  cache_.emplace(result->modelHandle, result);
  return result;
}

bool MeshCache::Remove(Mesh* mesh) {
  auto it = std::find_if(meshes_.begin(), meshes_.end(),
                         [mesh](const std::unique_ptr<Mesh>& m) { return m.get() == mesh; });
  if (it == meshes_.end()) return false;
  // The cache may hold the mesh under a handle other than its own (a decoder
  // that changed modelHandle), so look for the pointer, not the key.
  for (auto c = cache_.begin(); c != cache_.end();) {
    if (c->second == mesh) {
      c = cache_.erase(c);
    } else {
      ++c;
    }
  }
  for (MemoSlot& slot : memo_)
    if (slot.mesh == mesh) slot = MemoSlot();
  (*it)->Destroy();
  meshes_.erase(it);
  return true;
}

void MeshCache::Clear() {
  cache_.clear();
  ClearMemo();
  for (auto& m : meshes_) m->Destroy();
  meshes_.clear();
}

bool MeshCache::Contains(const Mesh* mesh) const {
  return std::any_of(meshes_.begin(), meshes_.end(),
                     [mesh](const std::unique_ptr<Mesh>& m) { return m.get() == mesh; });
}

}  // namespace qe
