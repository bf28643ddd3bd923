#pragma once
// The tests' short ways to the level they work on: the current level
// (Level(): the one a test bound, else the test program's default, else a
// stand-in; see test_current.h) and its parts, and the one-argument forms
// of the level calls that take the level or its meshes. The program's code
// is handed the level by reference instead.

#include <cstdint>
#include <string>
#include <utility>

#include "level/mesh_decoder.h"
#include "level/model_blocks.h"
#include "level/object_records.h"
#include "level/scene_state.h"
#include "scene/instance.h"
#include "scene/mesh_cache.h"
#include "support/test_current.h"

namespace qe {

inline LevelScene& Level() {
  return TestCurrent<LevelScene>::Get();
}
inline void BindLevel(LevelScene* level) {
  TestCurrent<LevelScene>::Bind(level);
}
inline void UnbindLevel(const LevelScene* level) {
  TestCurrent<LevelScene>::Unbind(level);
}

inline InstanceList& SceneInstances() {
  return Level().instances;
}
inline MeshCache& SceneMeshes() {
  return Level().meshes;
}
inline Instance* NewInstance() {
  return Level().instances.NewInstance();
}
inline Mesh* GetMesh(uint32_t modelHandle, float diffuse) {
  return Level().meshes.GetMesh(modelHandle, diffuse);
}
inline void SetMeshDecoder(MeshDecoder* decoder) {
  Level().meshes.SetDecoder(decoder);
}
inline bool LastLoadSucceeded() {
  return Level().lastLoadSucceeded;
}
inline void ResetLevelScene() {
  ResetLevelScene(Level());
}
inline bool AddToObjectList(Instance* instance) {
  return AddToObjectList(Level(), instance);
}
inline bool RemoveFromObjectList(Instance* instance) {
  return RemoveFromObjectList(Level(), instance);
}
inline void InstallMeshDecoder(BlockFile* sceneFile) {
  InstallMeshDecoder(sceneFile, Level().textures, Level().meshes, Level().materialColours);
}
inline Instance* CopyModel(const Instance& instance, const std::string& newName) {
  return CopyModel(Level().meshes, Level().instances, instance, newName);
}
inline bool DeleteModelBlocks(Mesh* mesh, ValueStore* store, ValueNode* root) {
  return DeleteModelBlocks(Level().meshes, mesh, store, root);
}
inline Instance* CloneInstance(const Instance& instance, const std::string& newName) {
  return CloneInstance(Level(), instance, newName);
}

}  // namespace qe
