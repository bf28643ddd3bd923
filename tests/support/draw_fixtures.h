#pragma once
// Meshes and instances for the drawing and scene-pass tests: rows of
// triangles whose materials are chosen per face (to check which faces each
// pass takes and where texture binds happen), and flat squares of one
// colour that a camera can find again in the picture.

#include <cstdint>
#include <memory>
#include <vector>

#include "scene/instance.h"
#include "scene/mesh.h"

namespace qe {

class Texture;

// What a fixture material is.
struct MaterialSpec {
  bool textured = false;
  bool hidden = false;
  bool bumped = false;
  float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  Texture* texture = nullptr;  // observed; set on textured materials
  Texture* bumpTexture = nullptr;
};

// One triangle per entry of `faceMaterials` (the material index of that
// face), each with its own three vertices, face i lying at x = 2i ... 2i+1
// in the plane z = 0, normals +z. One material per entry of `materials`.
// Finish() has run (clampUV, hasBumpMaps).
std::unique_ptr<Mesh> MakeFaceRowMesh(const std::vector<int32_t>& faceMaterials,
                                      const std::vector<MaterialSpec>& materials);

// A square of side `size` centred on the origin in the plane y = 0 (it
// faces -y, towards a viewer in front of it at negative y), two triangles
// wound counter-clockwise seen from -y, normals -y, uv 0..1. One material.
std::unique_ptr<Mesh> MakeSquareMesh(float size, const MaterialSpec& material);

// An instance of `mesh` (not in any list) at `position`, scale 1, identity
// rotation, bounds updated.
std::unique_ptr<Instance> MakeLooseInstance(Mesh* mesh, const Vector3& position);

}  // namespace qe
