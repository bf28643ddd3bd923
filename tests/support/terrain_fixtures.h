#pragma once
// Meshes, instances and small height grids for the terrain tests. Every
// shape is given by its vertices, so the heights a test expects follow from
// what it put in.

#include <memory>
#include <string>
#include <vector>

#include "math/vector3.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "terrain/height_field.h"

namespace qe {
namespace fixture {

// One triangle of a fixture mesh: three vertex indices and a material.
struct Tri {
  uint32_t a, b, c;
  int32_t material = 0;
};

// A mesh over `points` with the given faces and `materials` materials
// (material i hidden when hidden[i] is set; missing entries are visible).
std::unique_ptr<Mesh> MakeFootprintMesh(const std::vector<Vector3>& points,
                                        const std::vector<Tri>& faces, int materials = 1,
                                        const std::vector<bool>& hidden = {});

// A flat square in the x-y plane from (-half, -half, 0) to (half, half, 0),
// two faces (0: -,- / +,- / +,+ and 1: -,- / +,+ / -,+) of material 0.
std::unique_ptr<Mesh> MakeFlatSquare(float half);

// A sea surface: `n` x `n` squares of side `cell` (two faces each, in row
// order) at z 0, from (0, 0) to (n cell, n cell), material 0.
std::unique_ptr<Mesh> MakeSeaGrid(int n, float cell);

// Appends an instance of `mesh` to `list` at `position` with `scale` and
// identity rotation, named `name`, with its bounds computed.
Instance* PlaceInstance(InstanceList& list, Mesh* mesh, const Vector3& position, float scale = 1.0f,
                        const std::string& name = "object");

// A configured grid of cols x rows samples, one sample per `step` world
// units, with its origin at `origin` and every sample set to `fill`.
TerrainMap SmallTerrain(int cols, int rows, float step, const Vector3& origin, float fill);

// Grid sample (col, row) that a world point stamps: grid coordinates + 0.5,
// truncated (the caller keeps the point on the grid).
void CellOf(const TerrainMap& map, float x, float y, int& col, int& row);

// World position of grid sample (i, j).
Vector3 SamplePosition(const TerrainMap& map, int i, int j);

}  // namespace fixture
}  // namespace qe
