// Damaged models: every count, size, index and handle the decoder reads is
// checked against the data it has. A damaged part is dropped or a bad element
// skipped with a trace line; the result is always a consistent mesh (or no
// mesh when the model block itself is unusable).

#include <functional>

#include "geometry_fixture.h"

namespace qe {
namespace {

// The largest 32-bit value. As a count it makes a size computed in 32 bits wrap around, so a fit
// check done that way could accept it.
constexpr uint32_t kHuge = 0xFFFFFFFFu;
constexpr uint32_t kNowhere = 0x0FFFFFF0u;  // a handle past any block

// What the damaged model still decodes to; -1 where the case does not care.
struct Expect {
  // The defaults let a case list only the leading members: {false} expects a failed decode and
  // leaves the three counts unchecked.
  bool ok = true;
  long vertices = -1;
  long faces = -1;
  long materials = -1;
};

class GeometryMalformedTest : public GeometryTest {
 public:
  using Damage = std::function<void(GeometryMalformedTest&, const fixture::ModelHandles&)>;
  // One row of the damage table. The model is built intact and loaded first; the damage function
  // then alters the loaded blocks through the handles, so each case differs from a good model by a
  // known change.
  struct Case {
    const char* what;
    fixture::ModelSpec spec;
    Damage damage;
    Expect expect;
    const char* trace;  // a part of the expected trace line, or null
  };

  // Order matters: the container and the trace are cleared before loading, so a trace line from an
  // earlier case cannot satisfy this one, and the damage comes between load and decode. Whenever
  // the decode succeeds the mesh must be consistent, whatever else the case leaves open.
  void Run(const Case& c) {
    SCOPED_TRACE(c.what);
    ResetLevel();
    file.Clear();
    platform.ClearTrace();
    const fixture::ModelHandles h = LoadModel(c.spec);
    c.damage(*this, h);
    Mesh mesh;
    const bool ok = Decode(mesh, h.model);
    EXPECT_EQ(ok, c.expect.ok);
    if (ok) ExpectConsistent(mesh);
    if (c.expect.vertices >= 0) {
      EXPECT_EQ(long(mesh.vertices.size()), c.expect.vertices);
    }
    if (c.expect.faces >= 0) {
      EXPECT_EQ(long(mesh.faces.size()), c.expect.faces);
    }
    if (c.expect.materials >= 0) {
      EXPECT_EQ(long(mesh.materials.size()), c.expect.materials);
    }
    // Null means that no trace line is demanded, not that the trace must be empty.
    if (c.trace != nullptr) {
      EXPECT_TRUE(TraceHas(c.trace)) << platform.TraceText();
    }
  }
};

// Small well-formed models the cases damage.
fixture::ModelSpec Box() {
  return fixture::BoxModel("box", 1, 1, 1, "wood");
}  // 24 v, 12 f
fixture::ModelSpec Tri1() {  // type 1 with mapping: 3 vertices, 1 face
  return fixture::TriangleModelType1("tri", "grass");
}
// Without the mapping, face and vertex counts have to come from the geometry block, so damage that
// the mapped triangle survives with 3 vertices and 1 face can empty this one.
fixture::ModelSpec Tri1Bare() {  // type 1 without mapping
  fixture::ModelSpec s = Tri1();
  s.hasMapping = false;
  return s;
}

// Word offsets inside the box's type-2 geometry block (8 positions, 24
// vertices, 24 corner words, 6 polygons).
constexpr uint32_t kBoxVertices = 11 + 3 * 8;
// With 8 words per vertex the offsets come to 35 for the vertices, 35 + 192 = 227 for the corner
// list and 227 + 24 = 251 for the polygons. A polygon takes 10 words, beginning with its corner
// count and its first corner.
constexpr uint32_t kBoxCorners = kBoxVertices + 8 * 24;
constexpr uint32_t kBoxPolygons = kBoxCorners + 24;
// Inside the type-1 triangle's geometry (3 positions, 1 face) and mapping
// (3 pairs, 1 face).
constexpr uint32_t kTriIndices = 10 + 9;
// The three header words are followed by 3 pairs of 2 words, so the face's pair indices start at
// word 9. In the geometry, 10 header words and 3 positions of 3 words put the position indices at
// word 19.
constexpr uint32_t kTriMapIndices = 3 + 6;

TEST_F(GeometryMalformedTest, DamagedModelsTable) {
  using H = const fixture::ModelHandles&;
  using T = GeometryMalformedTest&;
  // The counts show how far each kind of damage spreads. A type 2 geometry that does not fit is
  // dropped whole (0 vertices, 0 faces), while one bad polygon costs only its two triangles (12 to
  // 10). A mapped type 1 model keeps 3 vertices and 1 face even if its geometry is unusable. Where
  // a mesh results, one material remains, since a lost material list is replaced by a single
  // fallback.
  const Case cases[] = {
      // The model block itself.
      {"model block of 4 bytes",
       Box(),
       [](T t, H h) { t.Resize(h.model, 4); },
       {false},
       "names no geometry"},
      {"model block of 0 bytes", Box(), [](T t, H h) { t.Resize(h.model, 0); }, {false}, nullptr},
      {"model block of 8 bytes: no mapping word",
       Box(),
       [](T t, H h) { t.Resize(h.model, 8); },
       {true, -1, -1, 1},
       "no mapping word"},
      {"geometry handle names no block",
       Box(),
       [](T t, H h) { t.PatchWord(h.model, 1, kNowhere); },
       {true, 0, 0, 1},
       "names no block"},
      {"geometry handle names a deleted block",
       Box(),
       [](T t, H h) { t.file.DeleteBlock(h.geometry); },
       {true, 0, 0, 1},
       "names no block"},
      {"mapping handle names no block",
       Box(),
       [](T t, H h) { t.PatchWord(h.model, 2, kNowhere); },
       {true, -1, -1, 1},
       "mapping handle"},
      {"material handle names no block",
       Box(),
       [](T t, H h) { t.PatchWord(h.mapping, 0, kNowhere); },
       {true, 24, 12, 1},
       "material handle"},
      {"mapping block of 2 bytes",
       Box(),
       [](T t, H h) { t.Resize(h.mapping, 2); },
       {true, -1, -1, 1},
       "mapping block too short"},

      // Material block.
      {"material count past the block",
       Box(),
       [](T t, H h) { t.PatchWord(h.material, 0, kHuge); },
       {true, 24, 12, 1},
       "cannot hold"},
      {"material block without lighting values",
       Box(),
       [](T t, H h) { t.Resize(h.material, 4 * (1 + 6 + 2)); },
       {true, 24, 12, 1},
       "cannot hold"},
      {"empty material block",
       Box(),
       [](T t, H h) { t.Resize(h.material, 0); },
       {true, 24, 12, 1},
       "material block too short"},

      // Type-2 geometry.
      {"position count past the block",
       Box(),
       [](T t, H h) { t.PatchWord(h.geometry, 6, kHuge); },
       {true, 0, 0, 1},
       "does not fit"},
      {"vertex count past the block",
       Box(),
       [](T t, H h) { t.PatchWord(h.geometry, 7, 0x10000000); },
       {true, 0, 0, 1},
       "does not fit"},
      {"corner count past the block",
       Box(),
       [](T t, H h) { t.PatchWord(h.geometry, 8, kHuge); },
       {true, 0, 0, 1},
       "does not fit"},
      {"polygon count past the block",
       Box(),
       [](T t, H h) { t.PatchWord(h.geometry, 10, 0x40000000); },
       {true, 0, 0, 1},
       "does not fit"},
      {"geometry block cut short",
       Box(),
       [](T t, H h) { t.Resize(h.geometry, 40); },
       {true, 0, 0, 1},
       "geometry block too short"},
      {"geometry block of odd size",
       Box(),
       [](T t, H h) { t.Resize(h.geometry, 4 * (kBoxPolygons + 60) - 1); },
       {true, 0, 0, 1},
       "does not fit"},
      {"vertex names a position past the list",
       Box(),
       [](T t, H h) { t.PatchWord(h.geometry, kBoxVertices + 8 * 5, 8); },
       {true, 24, 12, 1},
       "vertices name positions past"},
      {"polygon range past the corner list",
       Box(),
       [](T t, H h) { t.PatchWord(h.geometry, kBoxPolygons + 10 * 5 + 1, 22); },
       {true, 24, 10, 1},
       "reach past"},
      {"polygon with a huge corner count",
       Box(),
       [](T t, H h) { t.PatchWord(h.geometry, kBoxPolygons + 10 * 2, kHuge); },
       {true, 24, 10, 1},
       "reach past"},
      {"first corner that wraps around",
       Box(),
       [](T t, H h) { t.PatchWord(h.geometry, kBoxPolygons + 10 * 2 + 1, kHuge - 1); },
       {true, 24, 10, 1},
       "reach past"},
      {"corner names a vertex past the list",
       Box(),
       [](T t, H h) { t.PatchWord(h.geometry, kBoxCorners + 7, 24); },
       {true, 24, 10, 1},
       "name vertices past"},
      {"polygons of 0, 1 and 2 corners yield nothing",
       Box(),
       [](T t, H h) {
         // Word 0 of a polygon is its corner count. Three of the six polygons lose their two
         // triangles each, so 12 - 6 = 6 faces remain. Such polygons are no error, hence no trace
         // line is expected.
         t.PatchWord(h.geometry, kBoxPolygons + 10 * 0, 0);
         t.PatchWord(h.geometry, kBoxPolygons + 10 * 1, 1);
         t.PatchWord(h.geometry, kBoxPolygons + 10 * 2, 2);
       },
       {true, 24, 6, 1},
       nullptr},
      {"polygons sharing the whole corner list are cut",
       Box(),
       [](T t, H h) {
         // Every polygon claims all 24 corners: 6 x 22 triangles from 24
         // corner words.
         for (uint32_t p = 0; p < 6; ++p) {
           // Each polygon is valid by itself, but together they claim 144 corners from a list of
           // 24. The expected 22 faces are what a single polygon of 24 corners yields (24 - 2), so
           // the output stays in proportion to the data in the block.
           t.PatchWord(h.geometry, kBoxPolygons + 10 * p, 24);
           t.PatchWord(h.geometry, kBoxPolygons + 10 * p + 1, 0);
         }
       },
       {true, 24, 22, 1},
       "cut to 24"},

      // Type-1 mapping and geometry.
      {"mapping pair count past the block",
       Tri1(),
       [](T t, H h) { t.PatchWord(h.mapping, 1, kHuge); },
       {true, 3, 1, 1},
       "mapping not read"},
      {"mapping face count past the block",
       Tri1(),
       [](T t, H h) { t.PatchWord(h.mapping, 2, 0x20000000); },
       {true, 3, 1, 1},
       "mapping not read"},
      {"mapping block of 8 bytes",
       Tri1(),
       [](T t, H h) { t.Resize(h.mapping, 8); },
       {true, 3, 1, 1},
       "mapping block too short"},
      {"corner names a pair past the list",
       Tri1(),
       [](T t, H h) { t.PatchWord(h.mapping, kTriMapIndices + 1, 3); },
       {true, 3, 1, 1},
       "texture coordinates past"},
      {"type-1 position count past the block",
       Tri1(),
       [](T t, H h) { t.PatchWord(h.geometry, 3, kHuge); },
       {true, 3, 1, 1},
       "geometry not used"},
      {"type-1 face count past the block",
       Tri1Bare(),
       [](T t, H h) { t.PatchWord(h.geometry, 4, 0x30000000); },
       {true, 0, 0, 1},
       "does not fit"},
      {"type-1 geometry cut to its header",
       Tri1Bare(),
       [](T t, H h) { t.Resize(h.geometry, 36); },
       {true, 0, 0, 1},
       "geometry block too short"},
      {"mapped corner names a position past the list",
       Tri1(),
       [](T t, H h) { t.PatchWord(h.geometry, kTriIndices + 2, 3); },
       {true, 3, 1, 1},
       "positions past"},
      {"shared corner names a position past the list",
       Tri1Bare(),
       [](T t, H h) { t.PatchWord(h.geometry, kTriIndices + 2, 3); },
       {true, 3, 0, 1},
       "skipped"},
  };
  for (const Case& c : cases) Run(c);

  // A handle past the last block.
  ResetLevel();
  // Several cases above also trace "names no block", so the old lines must go before the check at
  // the end.
  platform.ClearTrace();
  LoadModel(Box());
  Mesh mesh;
  // A model handle that names nothing fails the decode. A bad geometry handle inside a valid
  // model, by contrast, still gives an empty mesh and success.
  EXPECT_FALSE(Decode(mesh, kNowhere));
  EXPECT_TRUE(TraceHas("names no block"));
}

TEST_F(GeometryMalformedTest, SharedPositionIndexPastTheVertexListSkipsTheFace) {
  // Without a mapping a type-1 geometry has 3F vertices; with more positions
  // than that a face may name a position that has no vertex.
  fixture::ModelSpec s = Tri1Bare();
  // The triangle's own 3 positions and these 5 make 8.
  for (int i = 0; i < 5; ++i) s.positions.push_back({float(i), 0, 0});  // P = 8, 3F = 3
  // Index 6 passes a check against the 8 positions but not against the 3 vertices. Without a
  // mapping the position index serves as the vertex index too, so both limits apply, and the face
  // is skipped instead of pointing past the vertex list.
  s.faces[0].position[2] = 6;
  const fixture::ModelHandles h = LoadModel(s);
  Mesh mesh;
  ASSERT_TRUE(Decode(mesh, h.model));
  EXPECT_EQ(mesh.vertices.size(), 3u);
  EXPECT_TRUE(mesh.faces.empty());
  EXPECT_TRUE(TraceHas("skipped"));
}

TEST_F(GeometryMalformedTest, BlockOfAnotherTypeIsNoModel) {
  ContainerBuilder b;
  const fixture::ModelHandles h = fixture::AddModel(b, Box());
  // Changed in the builder, before loading, so the container is read with the other type from the
  // start. The contents remain those of a good model, and the type alone must rule it out.
  b.BlockAt(h.model).type = 5;
  Load(b);
  Mesh mesh;
  EXPECT_FALSE(Decode(mesh, h.model));
  EXPECT_TRUE(TraceHas("not a model"));
  EXPECT_FALSE(IsModelBlock(file, h.model));
  // A handle that names no block gets type 1 as the answer rather than an error.
  EXPECT_EQ(ModelGeometryType(file, kNowhere), 1u);
}

TEST_F(GeometryMalformedTest, SymbolIdsThatNameNothingGiveEmptyNames) {
  fixture::ModelSpec s = Box();
  fixture::ModelMaterialSpec m;
  // Puts the numbers below into the material as they are, so that it can carry ids for which the
  // container has no symbol.
  m.useRawIds = true;
  m.rawIds[0] = 0x12345;  // texture id naming no symbol; the other two differ
  m.rawIds[1] = 0x12346;
  m.rawIds[2] = 0x12347;
  s.materials = {m};
  const fixture::ModelHandles h = LoadModel(s);
  Mesh mesh;
  ASSERT_TRUE(Decode(mesh, h.model));
  // The material itself is kept. Only its texture is missing, so faces that refer to it stay
  // valid.
  ASSERT_EQ(mesh.materials.size(), 1u);
  EXPECT_FALSE(mesh.materials[0].textured);  // looked up, nothing found
}

}  // namespace
}  // namespace qe
