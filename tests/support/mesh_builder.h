#pragma once
// In-memory meshes for tests of the scene model, drawing, terrain and export:
// small shapes whose vertices, faces and materials are known exactly, so that
// expected bounds, counts and texts can be derived from what was put in.

#include <cstdint>
#include <memory>
#include <string>

#include "scene/mesh.h"

namespace qe {

// An axis-aligned cube centred on the origin with sides of `size`: 8 shared
// vertices (normals point away from the centre, uv 0 or 1 by corner), 12
// faces of material 0, one untextured material. Named `name`, handle
// `modelHandle`, geometry type 2.
std::unique_ptr<Mesh> MakeCubeMesh(float size = 1.0f, const std::string& name = "cube",
                                   uint32_t modelHandle = 0x80000001u);

// One triangle with its own three vertices at (0,0,0), (1,0,0), (0,1,0),
// texture coordinates (u0, v0), (u1, v1), (u2, v2) and one material that is
// textured when `textured` is set.
std::unique_ptr<Mesh> MakeTriangleMesh(float u0, float v0, float u1, float v1, float u2, float v2,
                                       bool textured);

// A vertex at (x, y, z) with texture coordinates (u, v) and normal (0, 0, 0).
MeshVertex MakeVertex(float x, float y, float z, float u, float v);
// A face over corners a, b, c using material `material`.
MeshFace MakeFace(uint32_t a, uint32_t b, uint32_t c, int32_t material);

}  // namespace qe
