#pragma once
// Export of a set of instances as a glTF 2.0 scene, either as ".gltf" (JSON,
// with a ".bin" buffer and PNG images beside it) or as one ".glb" file.
//
// The scene has one root node that turns the level's z-up world into glTF's
// y-up one; under it one node per instance with its name, translation,
// rotation and uniform scale. A main instance's parts (its mesh's sub-object
// links) become its children when both are exported. Each model is one glTF
// mesh shared by its instances, with one primitive per material: positions,
// unit normals, texture coordinates and 16- or 32-bit indices. Materials
// carry the texture as a PNG image (alpha MASK for images with transparent
// texels, BLEND for meshes the game blends) or the untextured colour.
// Faces of hidden materials are left out, as the game does not draw them.
//
// Names, vertex and face counts have no limits. Values that are not finite
// (a damaged level) are written as 0 so that the file stays valid. Every file
// is written to a temporary beside it and renamed into place once all of
// them are complete: a failed export leaves no partial file behind.

#include <cstddef>
#include <string>
#include <vector>

namespace qe {

struct Instance;
struct TextureFile;

struct GltfOptions {
  bool centerObjects = true;  // mean position of the instances at (0, 0, 0)
  bool binary = false;        // one ".glb" file instead of ".gltf" + files
};

// What one WriteGltf produced.
struct GltfReport {
  size_t nodes = 0;   // instance nodes (the root not counted)
  size_t meshes = 0;  // glTF meshes (models with drawable faces)
  size_t primitives = 0;
  size_t materials = 0;
  size_t images = 0;               // PNG images (embedded or beside the file)
  size_t nonFinite = 0;            // values written as 0 because they were not finite
  std::vector<std::string> files;  // every file written, the scene file first
};

// True when `path` ends in ".gltf" or ".glb" (any case); `binary` tells which.
bool IsGltfPath(const std::string& path, bool* binary = nullptr);

// Writes `instances` (observed; those without a mesh become empty nodes) to
// `path`. False with `error` set (and a log line) when a file could not be
// written; nothing is left behind then.
bool WriteGltf(const std::string& path, const std::vector<Instance*>& instances,
               const GltfOptions& options, const TextureFile& textures,
               GltfReport* report = nullptr, std::string* error = nullptr);

}  // namespace qe
