/*
 * Builds terrain test inputs in memory. The square and the sea grid only work out points and faces
 * and leave the mesh itself to MakeFootprintMesh; instances then refer to a mesh by raw pointer,
 * so the caller must keep it alive. The grid helpers share one spacing, size divided by sample
 * count.
 */
#include "support/terrain_fixtures.h"

#include "support/current_level.h"

namespace qe {
namespace fixture {

std::unique_ptr<Mesh> MakeFootprintMesh(const std::vector<Vector3>& points,
                                        const std::vector<Tri>& faces, int materials,
                                        const std::vector<bool>& hidden) {
  auto mesh = std::make_unique<Mesh>();
  mesh->name = "footprint";
  mesh->geometryType = 2;
  for (const Vector3& p : points) {
    // Every normal points straight up, whatever the slope of the faces.
    MeshVertex v;
    v.normal = Vector3(0, 0, 1);
    v.position = p;
    mesh->vertices.push_back(v);
  }
  for (const Tri& t : faces) {
    MeshFace f;
    f.corner[0] = t.a;
    f.corner[1] = t.b;
    f.corner[2] = t.c;
    f.material = t.material;
    mesh->faces.push_back(f);
  }
  for (int i = 0; i < materials; ++i) {
    Material m;
    // The size test comes first, so a list shorter than the material count is never read past its
    // end.
    m.hidden = i < static_cast<int>(hidden.size()) && hidden[i];
    mesh->materials.push_back(m);
  }
  return mesh;
}

std::unique_ptr<Mesh> MakeFlatSquare(float half) {
  return MakeFootprintMesh({{-half, -half, 0}, {half, -half, 0}, {half, half, 0}, {-half, half, 0}},
                           {{0, 1, 2}, {0, 2, 3}});
}

std::unique_ptr<Mesh> MakeSeaGrid(int n, float cell) {
  std::vector<Vector3> points;
  std::vector<Tri> faces;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) points.emplace_back(i * cell, j * cell, 0.0f);
  const uint32_t w = static_cast<uint32_t>(n + 1);
  for (uint32_t j = 0; j < static_cast<uint32_t>(n); ++j)
    for (uint32_t i = 0; i < static_cast<uint32_t>(n); ++i) {
      // Lower-left corner of the square; a row holds n + 1 points. With n = 2, square (1, 1) has v
      // = 4 and faces 4, 5, 8 and 4, 8, 7.
      const uint32_t v = j * w + i;
      faces.push_back({v, v + 1, v + w + 1});
      faces.push_back({v, v + w + 1, v + w});
    }
  auto mesh = MakeFootprintMesh(points, faces);
  mesh->name = "sea";
  return mesh;
}

Instance* PlaceInstance(InstanceList& list, Mesh* mesh, const Vector3& position, float scale,
                        const std::string& name) {
  Instance* inst = list.NewInstance();
  inst->mesh = mesh;
  inst->name = name;
  inst->position = position;
  inst->scale = scale;
  inst->UpdateBounds();
  return inst;
}

TerrainMap SmallTerrain(int cols, int rows, float step, const Vector3& origin, float fill) {
  TerrainMap map;
  // 200 columns at step 2 span 400 units, so the last sample lies at 398, one step short of the
  // far edge.
  map.Configure(cols, rows, cols * step, rows * step);
  map.origin = origin;
  for (float& h : map.heights) h = fill;
  return map;
}

void CellOf(const TerrainMap& map, float x, float y, int& col, int& row) {
  // Grid coordinate 2.4 gives 2 and 2.5 gives 3; the cast truncates towards zero, so -1.2 gives 0.
  col = static_cast<int>(map.GridX(x) + 0.5f);
  row = static_cast<int>(map.GridY(y) + 0.5f);
}

Vector3 SamplePosition(const TerrainMap& map, int i, int j) {
  return Vector3(map.origin.x + i * map.sizeX / map.cols, map.origin.y + j * map.sizeY / map.rows,
                 0.0f);
}

}  // namespace fixture
}  // namespace qe
