/*
 * Builds a cube, a single triangle, and loose vertices and faces from which a test can put
 * together its own mesh. The two mesh makers fill vertices, faces and one material directly and
 * hand ownership to the caller. Neither calls Finish(), so a test that relies on what it derives
 * has to call it on the result.
 */
#include "support/mesh_builder.h"

namespace qe {

std::unique_ptr<Mesh> MakeCubeMesh(float size, const std::string& name, uint32_t modelHandle) {
  auto mesh = std::make_unique<Mesh>();
  mesh->name = name;
  mesh->modelHandle = modelHandle;
  mesh->geometryType = 2;
  const float h = size * 0.5f;
  // Vertex i has x from bit 0, y from bit 1, z from bit 2.
  for (int i = 0; i < 8; ++i) {
    MeshVertex v;
    // Each bit of i picks the sign of one axis: i = 5 (binary 101) gives the corner (h, -h, h).
    const float sx = (i & 1) ? 1.0f : -1.0f;
    const float sy = (i & 2) ? 1.0f : -1.0f;
    const float sz = (i & 4) ? 1.0f : -1.0f;
    v.position = Vector3(sx * h, sy * h, sz * h);
    // Made from the signs and not the position, so it has unit length even for size 0. Each
    // component is about 0.577 in magnitude, because a corner's normal is shared by three sides
    // and points along the diagonal.
    v.normal = Normalised(Vector3(sx, sy, sz));
    v.uv[0] = (i & 1) ? 1.0f : 0.0f;
    v.uv[1] = (i & 2) ? 1.0f : 0.0f;
    mesh->vertices.push_back(v);
  }
  // Two triangles per side, wound counter-clockwise seen from outside.
  const uint32_t quads[6][4] = {
      {0, 2, 3, 1},  // z-
      {4, 5, 7, 6},  // z+
      {0, 1, 5, 4},  // y-
      {2, 6, 7, 3},  // y+
      {0, 4, 6, 2},  // x-
      {1, 3, 7, 5},  // x+
  };
  // Splits each side along the diagonal from its first to its third corner, keeping the winding:
  // {0, 2, 3, 1} becomes 0, 2, 3 and 0, 3, 1. Reordering a row of the table can turn its side
  // inwards.
  for (const auto& q : quads) {
    MeshFace a;
    a.corner[0] = q[0];
    a.corner[1] = q[1];
    a.corner[2] = q[2];
    MeshFace b;
    b.corner[0] = q[0];
    b.corner[1] = q[2];
    b.corner[2] = q[3];
    mesh->faces.push_back(a);
    mesh->faces.push_back(b);
  }
  Material m;
  // Red, green and blue all differ, so a swapped channel shows up in a test.
  m.colour[0] = 1.0f;
  m.colour[1] = 0.0f;
  m.colour[2] = 0.5f;
  m.colour[3] = 1.0f;
  mesh->materials.push_back(m);
  return mesh;
}

std::unique_ptr<Mesh> MakeTriangleMesh(float u0, float v0, float u1, float v1, float u2, float v2,
                                       bool textured) {
  auto mesh = std::make_unique<Mesh>();
  mesh->name = "triangle";
  mesh->geometryType = 1;
  const float uv[3][2] = {{u0, v0}, {u1, v1}, {u2, v2}};
  const Vector3 pos[3] = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)};
  for (int i = 0; i < 3; ++i) {
    MeshVertex v;
    // Matches the winding: the corners run counter-clockwise seen from +z.
    v.normal = Vector3(0, 0, 1);
    v.uv[0] = uv[i][0];
    v.uv[1] = uv[i][1];
    v.position = pos[i];
    mesh->vertices.push_back(v);
  }
  MeshFace f;
  f.corner[0] = 0;
  f.corner[1] = 1;
  f.corner[2] = 2;
  mesh->faces.push_back(f);
  Material m;
  m.textured = textured;
  // Only the name and the flag are set; no texture object is attached here.
  m.textureName = textured ? "tex" : "";
  mesh->materials.push_back(m);
  return mesh;
}

MeshVertex MakeVertex(float x, float y, float z, float u, float v) {
  MeshVertex m;
  m.position = Vector3(x, y, z);
  m.uv[0] = u;
  m.uv[1] = v;
  return m;
}

// Indices are stored as given, so a test can also make faces that point outside a mesh.
MeshFace MakeFace(uint32_t a, uint32_t b, uint32_t c, int32_t material) {
  MeshFace f;
  f.corner[0] = a;
  f.corner[1] = b;
  f.corner[2] = c;
  f.material = material;
  return f;
}

}  // namespace qe
