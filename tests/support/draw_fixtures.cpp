/*
 * Builds small meshes with chosen materials, and instances that stand outside any level list. Both
 * mesh makers turn each MaterialSpec into a Material, add vertices and faces, and call Finish()
 * last. The caller owns what is returned, but meshes only point at their textures and instances at
 * their mesh, so those have to live longer.
 */
#include "support/draw_fixtures.h"

namespace qe {

namespace {

// Copies the two texture pointers, not the textures; Material fields that a spec lacks keep their
// defaults.
Material ToMaterial(const MaterialSpec& spec) {
  Material m;
  m.textured = spec.textured;
  m.texture = spec.texture;
  m.hidden = spec.hidden;
  m.bumped = spec.bumped;
  m.bumpTexture = spec.bumpTexture;
  for (int i = 0; i < 4; ++i) m.colour[i] = spec.colour[i];
  return m;
}

MeshVertex Vertex(float x, float y, float z, float u, float v, const Vector3& normal) {
  MeshVertex out;
  out.position = Vector3(x, y, z);
  out.uv[0] = u;
  out.uv[1] = v;
  out.normal = normal;
  return out;
}

}  // namespace

std::unique_ptr<Mesh> MakeFaceRowMesh(const std::vector<int32_t>& faceMaterials,
                                      const std::vector<MaterialSpec>& materials) {
  auto mesh = std::make_unique<Mesh>();
  mesh->name = "row";
  mesh->geometryType = 1;
  for (const MaterialSpec& spec : materials) mesh->materials.push_back(ToMaterial(spec));
  const Vector3 up(0.0f, 0.0f, 1.0f);
  for (size_t i = 0; i < faceMaterials.size(); ++i) {
    // The step of 2 leaves a gap one unit wide between neighbours, so no two triangles touch: face
    // 3 spans x = 6 to 7.
    const float x = 2.0f * static_cast<float>(i);
    // Taken before this face's vertices are added, so it is the index of the first of them: face 2
    // gets corners 6, 7 and 8.
    const uint32_t base = static_cast<uint32_t>(mesh->vertices.size());
    mesh->vertices.push_back(Vertex(x, 0.0f, 0.0f, 0.0f, 0.0f, up));
    mesh->vertices.push_back(Vertex(x + 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, up));
    mesh->vertices.push_back(Vertex(x, 1.0f, 0.0f, 0.0f, 1.0f, up));
    MeshFace f;
    f.corner[0] = base;
    f.corner[1] = base + 1;
    f.corner[2] = base + 2;
    // Not checked against `materials`; the caller keeps the index in range.
    f.material = faceMaterials[i];
    mesh->faces.push_back(f);
  }
  // Has to come after the vertices, faces and materials are in, since clampUV and hasBumpMaps
  // describe the complete mesh.
  mesh->Finish();
  return mesh;
}

std::unique_ptr<Mesh> MakeSquareMesh(float size, const MaterialSpec& material) {
  auto mesh = std::make_unique<Mesh>();
  mesh->name = "square";
  mesh->geometryType = 1;
  mesh->materials.push_back(ToMaterial(material));
  const float h = size * 0.5f;
  const Vector3 n(0.0f, -1.0f, 0.0f);
  // Seen from -y: x to the right, z up.
  mesh->vertices.push_back(Vertex(-h, 0.0f, -h, 0.0f, 0.0f, n));
  mesh->vertices.push_back(Vertex(h, 0.0f, -h, 1.0f, 0.0f, n));
  mesh->vertices.push_back(Vertex(h, 0.0f, h, 1.0f, 1.0f, n));
  mesh->vertices.push_back(Vertex(-h, 0.0f, h, 0.0f, 1.0f, n));
  // Both triangles share the diagonal from 0 to 2. In the first, the edges run along +x and then
  // +z, whose cross product is -y, so the winding agrees with the normal.
  const uint32_t tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
  for (const auto& t : tris) {
    MeshFace f;
    f.corner[0] = t[0];
    f.corner[1] = t[1];
    f.corner[2] = t[2];
    mesh->faces.push_back(f);
  }
  mesh->Finish();
  return mesh;
}

std::unique_ptr<Instance> MakeLooseInstance(Mesh* mesh, const Vector3& position) {
  auto instance = std::make_unique<Instance>();
  instance->mesh = mesh;
  // A null mesh gives an empty name here instead of being dereferenced.
  instance->name = mesh ? mesh->name : "";
  instance->SetPosition(position);
  // Bounds depend on the position, so this follows SetPosition; moving the instance later calls
  // for another update.
  instance->UpdateBounds();
  return instance;
}

}  // namespace qe
