// Decoding of both geometry layouts: vertex layout, normals, texture
// coordinates, the zig-zag triangulation, grouping by material, the
// geometry type rule and the load counters.

#include <array>
#include <set>

#include "geometry_fixture.h"
#include "support/current_level.h"

namespace qe {
namespace {

using Tri = std::array<uint32_t, 3>;

// --- Triangulation -------------------------------------------------------------

struct ZigZagCase {
  uint32_t corners;
  std::vector<Tri> triangles;
};

// Written out by hand from the rule: (m, m+1, n-1-m), then, while m+1 < h or
// n is even, (m+1, n-2-m, n-1-m), with h = (n-1) div 2.
const ZigZagCase kZigZag[] = {
    {0, {}},
    {1, {}},
    {2, {}},
    {3, {{0, 1, 2}}},
    {4, {{0, 1, 3}, {1, 2, 3}}},
    {5, {{0, 1, 4}, {1, 3, 4}, {1, 2, 3}}},
    {6, {{0, 1, 5}, {1, 4, 5}, {1, 2, 4}, {2, 3, 4}}},
    {7, {{0, 1, 6}, {1, 5, 6}, {1, 2, 5}, {2, 4, 5}, {2, 3, 4}}},
    {8, {{0, 1, 7}, {1, 6, 7}, {1, 2, 6}, {2, 5, 6}, {2, 3, 5}, {3, 4, 5}}},
};

// For n = 5, h is 2: m = 0 gives (0,1,4) and, since 1 < 2, (1,3,4); m = 1 gives (1,2,3) and stops,
// as 2 < 2 fails and n is odd. For n = 6, h is also 2, but n is even, so m = 1 adds (2,3,4) as
// well.
TEST(ZigZag, TableOfSmallPolygons) {
  for (const ZigZagCase& c : kZigZag) {
    std::vector<Tri> out;
    ZigZagTriangles(c.corners, out);
    EXPECT_EQ(out, c.triangles) << c.corners << " corners";
  }
}

TEST(ZigZag, LargerPolygonsGiveNMinusTwoTrianglesOverEveryCorner) {
  for (uint32_t n = 3; n <= 40; ++n) {
    std::vector<Tri> out;
    ZigZagTriangles(n, out);
    ASSERT_EQ(out.size(), n - 2) << n;
    std::set<uint32_t> used;
    for (const Tri& t : out) {
      for (uint32_t c : t) {
        ASSERT_LT(c, n);
        used.insert(c);
      }
      // Three different corners in each triangle. Without this check a list of the right length
      // could still contain triangles that cover nothing.
      EXPECT_TRUE(t[0] != t[1] && t[1] != t[2] && t[0] != t[2]) << n;
    }
    // Each index was checked to be below n, so n distinct values in the set mean that no corner
    // was left out.
    EXPECT_EQ(used.size(), n) << n;
  }
}

// --- Type 2 --------------------------------------------------------------------

// A polygon of n corners whose corner list names vertices 100 + k (so the
// test sees that corners go through the list), over 100 + n vertices.
fixture::ModelSpec PolygonModel(uint32_t n) {
  fixture::ModelSpec s;
  s.name = "poly";
  s.geometryType = 2;
  s.positions.push_back({0, 0, 0});
  // All vertices share position 0, because only indices matter here. 100 + n of them make the
  // highest corner, 99 + n, just valid.
  for (uint32_t i = 0; i < 100 + n; ++i) s.vertices.push_back({0, {0, 0, 1}, 0, 0});
  fixture::PolygonSpec p;
  // Corner k names vertex 100 + k. A decoder that took k itself as the vertex would give faces
  // starting at 0 instead of 100.
  for (uint32_t k = 0; k < n; ++k) p.corners.push_back(100 + k);
  s.polygons.push_back(p);
  s.materials.push_back({"", "", ""});
  return s;
}

// Runs the hand-written table through the whole decoder. Polygons of 0, 1 and 2 corners are
// included: the decode still succeeds, and the mesh has no faces.
TEST_F(GeometryTest, Type2PolygonsAreCutByTheZigZag) {
  for (const ZigZagCase& c : kZigZag) {
    ResetLevel();
    const fixture::ModelHandles h = LoadModel(PolygonModel(c.corners));
    Mesh mesh;
    ASSERT_TRUE(Decode(mesh, h.model));
    // Must be fatal, since the loop below indexes the faces by the length of the expected list.
    ASSERT_EQ(mesh.faces.size(), c.triangles.size()) << c.corners;
    for (size_t i = 0; i < c.triangles.size(); ++i)
      for (int k = 0; k < 3; ++k)
        EXPECT_EQ(mesh.faces[i].corner[k], 100 + c.triangles[i][k]) << c.corners << " face " << i;
    ExpectConsistent(mesh);
  }
}

// The vertices name positions 2, 0, 1, so vertex 0 must end up at (7, 8, 9). A decoder that used
// the vertex number as the position number would fail. Texture coordinates outside 0..1, here -1
// and 2, must come through unchanged, and exact float comparison works because the expected values
// are the inputs themselves.
TEST_F(GeometryTest, Type2VertexLayoutPivotAndLighting) {
  fixture::ModelSpec s;
  s.name = "crate";
  s.geometryType = 2;
  s.pivot = {1.5f, -2.0f, 0.25f};
  s.positions = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  // Vertices name positions out of order.
  s.vertices = {
      {2, {0, 0, 1}, 0.5f, 0.25f}, {0, {1, 0, 0}, 1.0f, 0.0f}, {1, {0, 1, 0}, -1.0f, 2.0f}};
  s.polygons.push_back({{0, 1, 2}, 0});
  s.materials.push_back({"", "", ""});
  const int32_t lighting[5] = {10, 20, 30, 40, 50};
  std::copy(lighting, lighting + 5, s.lighting);
  const fixture::ModelHandles h = LoadModel(s);

  Mesh mesh;
  ASSERT_TRUE(Decode(mesh, h.model));
  EXPECT_EQ(mesh.geometryType, 2u);
  EXPECT_EQ(mesh.modelHandle, h.model);
  EXPECT_EQ(mesh.name, "crate");
  EXPECT_EQ(mesh.pivot, s.pivot);
  ASSERT_EQ(mesh.vertices.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const fixture::Type2VertexSpec& v = s.vertices[i];
    EXPECT_EQ(mesh.vertices[i].position, s.positions[v.position]) << i;
    EXPECT_EQ(mesh.vertices[i].normal, v.normal) << i;
    EXPECT_EQ(mesh.vertices[i].uv[0], v.u) << i;
    EXPECT_EQ(mesh.vertices[i].uv[1], v.v) << i;
  }
  for (int k = 0; k < 5; ++k) EXPECT_EQ(mesh.lighting[k], lighting[k]);
  ASSERT_EQ(mesh.materials.size(), 1u);
}

// Polygons whose corners are vertices 4p .. 4p+3, so each face shows which
// polygon it came from.
fixture::ModelSpec MaterialPolygons(const std::vector<int32_t>& materials, size_t materialCount) {
  fixture::ModelSpec s;
  s.name = "grouped";
  s.geometryType = 2;
  s.positions.push_back({0, 0, 0});
  for (size_t p = 0; p < materials.size(); ++p) {
    fixture::PolygonSpec poly;
    for (uint32_t k = 0; k < 4; ++k) {
      // Takes the vertex count before the push, so the corner names the vertex added on the next
      // line. Polygon 2 gets corners 8 to 11.
      poly.corners.push_back(static_cast<uint32_t>(s.vertices.size()));
      s.vertices.push_back({0, {0, 0, 1}, 0, 0});
    }
    poly.material = materials[p];
    s.polygons.push_back(poly);
  }
  for (size_t m = 0; m < materialCount; ++m) s.materials.push_back({"", "", ""});
  return s;
}

// Lists the polygon behind each face in mesh order. Dividing by 4 works for both halves of a quad:
// the zig-zag cuts it into (0,1,3) and (1,2,3), so polygon 2 gives first corners 8 and 9, and both
// yield 2. A polygon that was kept therefore appears twice.
std::vector<uint32_t> SourcePolygons(const Mesh& mesh) {
  std::vector<uint32_t> out;
  for (const MeshFace& f : mesh.faces) out.push_back(f.corner[0] / 4);
  return out;
}

TEST_F(GeometryTest, Type2FacesAreGroupedByMaterial) {
  // Materials 1, 0, 1, 0 with M = 2: polygons 2 and 4 (indices 1 and 3)
  // first, then 1 and 3 (indices 0 and 2), two triangles each.
  const fixture::ModelHandles h = LoadModel(MaterialPolygons({1, 0, 1, 0}, 2));
  Mesh mesh;
  ASSERT_TRUE(Decode(mesh, h.model));
  EXPECT_EQ(SourcePolygons(mesh), (std::vector<uint32_t>{1, 1, 3, 3, 0, 0, 2, 2}));
  const std::vector<int32_t> materials = {0, 0, 0, 0, 1, 1, 1, 1};
  for (size_t i = 0; i < materials.size(); ++i) EXPECT_EQ(mesh.faces[i].material, materials[i]);
  // Six of the eight faces share their predecessor's material.
  EXPECT_EQ(gNeighbourTriTex.value, 6);
  // Four quads of two triangles each. Both counters start at zero in SetUp, so they agree after a
  // single decode.
  EXPECT_EQ(gVisibleTris.value, 8);
  EXPECT_EQ(gTotalTris.value, 8);
}

// With two materials only the numbers 0 and 1 are valid. The polygons with 5 and -1 are dropped
// whole, while the decode still succeeds. Type 1 differs: there a face with a bad material is kept
// and given material 0.
TEST_F(GeometryTest, Type2PolygonWithMaterialOutsideTheListYieldsNothing) {
  const fixture::ModelHandles h = LoadModel(MaterialPolygons({0, 5, -1, 1}, 2));
  Mesh mesh;
  ASSERT_TRUE(Decode(mesh, h.model));
  EXPECT_EQ(SourcePolygons(mesh), (std::vector<uint32_t>{0, 0, 3, 3}));
  ExpectConsistent(mesh);
}

TEST_F(GeometryTest, Type2WithoutMaterialsTakesEveryPolygonInOrder) {
  fixture::ModelSpec s = MaterialPolygons({3, 1, 2}, 0);
  // Without a mapping the model has no way to its material list, and the single fallback material
  // checked below takes its place.
  s.hasMapping = false;
  const fixture::ModelHandles h = LoadModel(s);
  Mesh mesh;
  ASSERT_TRUE(Decode(mesh, h.model));
  EXPECT_EQ(mesh.geometryType, 2u);
  // The polygons carry materials 3, 1, 2 but stay in file order, so no grouping takes place when
  // there is no material list.
  EXPECT_EQ(SourcePolygons(mesh), (std::vector<uint32_t>{0, 0, 1, 1, 2, 2}));
  ASSERT_EQ(mesh.materials.size(), 1u);
  const Material& m = mesh.materials[0];
  EXPECT_FALSE(m.textured);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(m.colour[k], kNoMaterialColour[k]);
  for (const MeshFace& f : mesh.faces) EXPECT_EQ(f.material, 0);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(mesh.lighting[k], kDefaultLighting[k]);
  // Neighbours are counted on the polygons' own material numbers.
  EXPECT_EQ(gNeighbourTriTex.value, 3);
}

TEST_F(GeometryTest, FourByteMappingMeansType2WhateverGeometryWord1Says) {
  fixture::ModelSpec s = fixture::QuadModel("quad", "stone");
  const fixture::ModelHandles h = LoadModel(s);
  // A mapping of four bytes has room for the material handle only, not for the pair and face
  // counts of a type 1 mapping. That size settles the type, so the 7 written here must have no
  // effect on either Decode or ModelGeometryType.
  PatchWord(h.geometry, 1, 7);
  Mesh mesh;
  ASSERT_TRUE(Decode(mesh, h.model));
  EXPECT_EQ(mesh.geometryType, 2u);
  EXPECT_EQ(mesh.faces.size(), 2u);
  EXPECT_EQ(ModelGeometryType(file, h.model), 2u);
}

TEST_F(GeometryTest, WithoutMappingGeometryWord1DecidesTheType) {
  fixture::ModelSpec s = fixture::QuadModel("quad", "");
  const fixture::ModelHandles h = LoadModel(s);
  EXPECT_EQ(ModelGeometryType(file, h.model), 2u);
  // The block keeps its type 2 contents and only the type word changes. The mesh is then read with
  // the other layout, so the test checks that decoding succeeds and which type results, not the
  // vertices or faces.
  PatchWord(h.geometry, 1, 0);
  EXPECT_EQ(ModelGeometryType(file, h.model), 1u);
  Mesh mesh;
  ASSERT_TRUE(Decode(mesh, h.model));
  EXPECT_EQ(mesh.geometryType, 1u);
}

// --- Type 1 --------------------------------------------------------------------

// Ten faces over P = 12 positions; face j uses positions j, j+1, j+2, pair
// indices (2j, 2j+1, 0) of 20 pairs, corner normals (j, k, 1) and material
// j % 3.
fixture::ModelSpec TenFaces() {
  // The counts fit exactly: face 9 uses positions 9, 10, 11, the last of 12, and pairs 18 and 19,
  // the last of 20. Neighbouring faces share positions but have different normals, which lets the
  // tests tell shared vertices from separate ones.
  fixture::ModelSpec s;
  s.name = "ten";
  s.geometryType = 1;
  for (int i = 0; i < 12; ++i) s.positions.push_back({float(i), float(2 * i), float(-i)});
  for (int i = 0; i < 20; ++i) s.uvs.push_back({i * 0.05f, 1.0f - i * 0.05f});
  for (uint32_t j = 0; j < 10; ++j) {
    fixture::Type1FaceSpec f;
    for (uint32_t k = 0; k < 3; ++k) {
      f.position[k] = j + k;
      f.normal[k] = {float(j), float(k), 1.0f};
    }
    f.uv[0] = 2 * j;
    f.uv[1] = 2 * j + 1;
    f.uv[2] = 0;
    f.material = static_cast<int32_t>(j % 3);
    s.faces.push_back(f);
  }
  for (int m = 0; m < 3; ++m) s.materials.push_back({"", "", ""});
  return s;
}

TEST_F(GeometryTest, Type1WithMappingGivesEveryCornerItsOwnVertex) {
  const fixture::ModelSpec s = TenFaces();
  const fixture::ModelHandles h = LoadModel(s);
  Mesh mesh;
  ASSERT_TRUE(Decode(mesh, h.model));
  EXPECT_EQ(mesh.geometryType, 1u);
  EXPECT_EQ(mesh.pivot, Vector3());
  ASSERT_EQ(mesh.vertices.size(), 30u);
  ASSERT_EQ(mesh.faces.size(), 10u);
  ASSERT_EQ(mesh.materials.size(), 3u);
  for (uint32_t j = 0; j < 10; ++j) {
    const fixture::Type1FaceSpec& f = s.faces[j];
    EXPECT_EQ(mesh.faces[j].material, f.material);
    for (uint32_t k = 0; k < 3; ++k) {
      // Ten faces give 30 vertices, and corner k of face j is vertex 3j + k even where faces share
      // a position, because texture coordinates and normals belong to the corner. Face 4, corner 1
      // is vertex 13, with position 5 and pair 9.
      ASSERT_EQ(mesh.faces[j].corner[k], 3 * j + k);
      const MeshVertex& v = mesh.vertices[3 * j + k];
      EXPECT_EQ(v.position, s.positions[f.position[k]]) << j << "," << k;
      EXPECT_EQ(v.normal, f.normal[k]);
      EXPECT_EQ(v.uv[0], s.uvs[f.uv[k]].first);
      EXPECT_EQ(v.uv[1], s.uvs[f.uv[k]].second);
    }
  }
  EXPECT_EQ(gVisibleTris.value, 10);
  EXPECT_EQ(gNeighbourTriTex.value, 0);  // materials 0, 1, 2, 0, ... never repeat
}

TEST_F(GeometryTest, Type1WithoutMappingSharesVertices) {
  fixture::ModelSpec s = TenFaces();
  s.hasMapping = false;
  const fixture::ModelHandles h = LoadModel(s);
  Mesh mesh;
  ASSERT_TRUE(Decode(mesh, h.model));
  EXPECT_EQ(mesh.geometryType, 1u);
  // The vertex list keeps its size of three per face, although the faces index it directly by
  // position number and so reach only the first 12.
  ASSERT_EQ(mesh.vertices.size(), 30u);
  ASSERT_EQ(mesh.faces.size(), 10u);
  for (uint32_t j = 0; j < 10; ++j)
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(mesh.faces[j].corner[k], j + k);
  // The first P vertices carry positions, the rest stay at zero.
  for (uint32_t i = 0; i < 30; ++i) {
    const Vector3 expected = i < 12 ? s.positions[i] : Vector3();
    EXPECT_EQ(mesh.vertices[i].position, expected) << i;
  }
  // A shared vertex keeps the normal of the last corner written: vertex i is
  // last written by face min(i, 9) at corner i - that face.
  for (uint32_t i = 0; i < 12; ++i) {
    // Faces are written in order and later ones overwrite earlier ones. Vertex 5 is touched by
    // faces 3, 4 and 5 and keeps the normal (5, 0, 1) of face 5, corner 0. Face 9 is the last, so
    // vertex 11 keeps its corner 2 normal, (9, 2, 1).
    const uint32_t j = std::min(i, 9u);
    EXPECT_EQ(mesh.vertices[i].normal, (Vector3{float(j), float(i - j), 1.0f})) << i;
  }
  ASSERT_EQ(mesh.materials.size(), 1u);
  for (const MeshFace& f : mesh.faces) EXPECT_EQ(f.material, 0);
  // Texture coordinates come from the mapping, so without one they stay at zero.
  for (const MeshVertex& v : mesh.vertices) EXPECT_EQ(v.uv[0], 0.0f);
}

TEST_F(GeometryTest, Type1FaceWithMaterialOutsideTheListStaysWithMaterial0) {
  fixture::ModelSpec s = TenFaces();
  // Cutting the list to two also puts faces 2 and 8, which carry material 2, outside it, so four
  // faces are corrected to material 0.
  s.materials.resize(2);
  s.faces[4].material = 5;
  s.faces[5].material = -3;
  const fixture::ModelHandles h = LoadModel(s);
  Mesh mesh;
  ASSERT_TRUE(Decode(mesh, h.model));
  ASSERT_EQ(mesh.faces.size(), 10u);
  EXPECT_EQ(mesh.faces[4].material, 0);
  EXPECT_EQ(mesh.faces[5].material, 0);
  EXPECT_EQ(mesh.faces[3].material, 0);  // 3 % 3
  ExpectConsistent(mesh);
  // Raw 0 1 2 0 5 -3 0 1 2 0, corrected 0 1 0 0 0 0 0 1 0 0: a face counts
  // when its raw number equals its predecessor's corrected one (faces 3, 6
  // and 9).
  EXPECT_EQ(gNeighbourTriTex.value, 3);
}

TEST_F(GeometryTest, Type1GeometryWithOtherFaceCountThanMappingIsNotUsed) {
  fixture::ModelSpec s = TenFaces();
  const fixture::ModelHandles h = LoadModel(s);
  // The mapping still says 10 faces. When the two counts differ, the mapping decides how many
  // faces and vertices there are, and the geometry is ignored as a whole: positions stay at zero
  // and normals at (0, 0, 1).
  PatchWord(h.geometry, 4, 9);  // geometry now claims 9 faces (and still fits)
  Mesh mesh;
  ASSERT_TRUE(Decode(mesh, h.model));
  ASSERT_EQ(mesh.vertices.size(), 30u);
  ASSERT_EQ(mesh.faces.size(), 10u);
  for (const MeshVertex& v : mesh.vertices) {
    EXPECT_EQ(v.position, Vector3());
    EXPECT_EQ(v.normal, (Vector3{0, 0, 1}));
  }
  // Vertex 3 is corner 0 of face 1, which uses pair 2 * 1 = 2.
  EXPECT_EQ(mesh.vertices[3].uv[0], s.uvs[2].first);  // the mapping still applies
  EXPECT_TRUE(TraceHas("geometry not used"));
}

TEST_F(GeometryTest, ModelNameIsCutTo64Characters) {
  fixture::ModelSpec s = fixture::QuadModel(std::string(80, 'n'), "");
  const fixture::ModelHandles h = LoadModel(s);
  Mesh mesh;
  ASSERT_TRUE(Decode(mesh, h.model));
  EXPECT_EQ(mesh.name, std::string(64, 'n'));
}

TEST_F(GeometryTest, CountersAddUpOverMeshes) {
  ContainerBuilder b;
  const fixture::ModelHandles box = fixture::AddModel(b, fixture::BoxModel("box", 1, 2, 3, ""));
  const fixture::ModelHandles tri = fixture::AddModel(b, fixture::TriangleModelType1("tri", "x"));
  Load(b);
  // Set after loading and before decoding, so the final 113 is 100 + 12 + 1 and shows that a
  // decode adds to the total instead of replacing it.
  gTotalTris.value = 100;  // keeps growing over loads
  Mesh a, c;
  ASSERT_TRUE(Decode(a, box.model));
  ASSERT_TRUE(Decode(c, tri.model));
  EXPECT_EQ(a.faces.size(), 12u);
  EXPECT_EQ(c.faces.size(), 1u);
  EXPECT_EQ(gVisibleTris.value, 13);
  EXPECT_EQ(gTotalTris.value, 113);
  // All from the box, whose twelve faces have eleven predecessors with the same material. The
  // triangle's only face is the first of its mesh and is not compared with the last face of the
  // box.
  EXPECT_EQ(gNeighbourTriTex.value, 11);
}

// --- Through the mesh cache ----------------------------------------------------

TEST_F(GeometryTest, GetMeshDecodesOnFirstUseAndShares) {
  ContainerBuilder b;
  const fixture::ModelHandles h = fixture::AddModel(b, fixture::BoxModel("box", 1, 1, 1, ""));
  const uint32_t other = b.AddBlock("notamodel", 7, {1, 2, 3, 4});
  Load(b);
  // ResetLevel in SetUp removed the decoder, so a handle that is valid in the container still
  // gives no mesh.
  EXPECT_EQ(GetMesh(h.model, 1.0f), nullptr);  // nothing installed yet
  InstallMeshDecoder(&file);
  EXPECT_EQ(MeshSourceFile(SceneMeshes()), &file);
  Mesh* first = GetMesh(h.model, 1.0f);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->faces.size(), 12u);
  // A different second argument does not produce another mesh: the handle alone finds the cached
  // one.
  EXPECT_EQ(GetMesh(h.model, 0.5f), first);
  EXPECT_EQ(gTotalTris.value, 12);  // decoded once
  EXPECT_EQ(GetMesh(other, 1.0f), nullptr);
  EXPECT_EQ(GetMesh(0x0FFFFFF0u, 1.0f), nullptr);
  // Failed lookups leave no entry behind. Only the box is cached after the requests for a block of
  // another type and for a handle past the blocks.
  EXPECT_EQ(SceneMeshes().Size(), 1u);
  InstallMeshDecoder(nullptr);
  EXPECT_EQ(MeshSourceFile(SceneMeshes()), nullptr);
}

TEST_F(GeometryTest, EachCacheReadsTheContainerItWasGiven) {
  ContainerBuilder b;
  const fixture::ModelHandles h = fixture::AddModel(b, fixture::BoxModel("box", 1, 1, 1, ""));
  Load(b);
  BlockFile empty;
  TextureStore textures;
  MeshCache mine, other;
  MaterialColours colours;
  InstallMeshDecoder(&file, textures, mine, colours);
  // The same handle is valid in one container and unknown in the other, so the two caches give
  // different answers only if each keeps to its own container.
  InstallMeshDecoder(&empty, textures, other, colours);
  EXPECT_EQ(MeshSourceFile(mine), &file);
  EXPECT_EQ(MeshSourceFile(other), &empty);
  EXPECT_NE(mine.GetMesh(h.model, 1.0f), nullptr);
  EXPECT_EQ(other.GetMesh(h.model, 1.0f), nullptr);
  // A decoder that is not a scene container's names none.
  struct NoFile final : MeshDecoder {
    bool IsModelBlock(uint32_t) const override { return false; }
    bool Decode(Mesh&, uint32_t, float) override { return false; }
  } noFile;
  // MeshSourceFile has to tell the scene container's decoder from other implementations of the
  // interface and return null for the latter.
  other.SetDecoder(&noFile);
  EXPECT_EQ(MeshSourceFile(other), nullptr);
}

TEST_F(GeometryTest, HandleFlagsAreMaskedEverywhere) {
  ContainerBuilder b;
  const fixture::ModelHandles h =
      fixture::AddModel(b, fixture::BoxModel("box", 1, 1, 1, "wood"), 0x80000000u);
  Load(b);
  // The flag bits given to AddModel must not disturb the handle lookups. The box comes out
  // complete, with 4 vertices and 2 triangles for each of its 6 polygons.
  Mesh mesh;
  ASSERT_TRUE(Decode(mesh, h.model));
  EXPECT_EQ(mesh.modelHandle, h.model);
  EXPECT_EQ(mesh.faces.size(), 12u);
  EXPECT_EQ(mesh.vertices.size(), 24u);
}

}  // namespace
}  // namespace qe
