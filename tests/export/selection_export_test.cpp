// Selection export: names, the chunk tree of a small export, images read
// from the texel source, the bump image, the names and values files, and
// the refusals.

#include "export/selection_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "chunk_tree.h"
#include "export/chunk_writer.h"
#include "level/bmp.h"
#include "platform/scripted_platform.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "scene/value_table.h"
#include "support/current_level.h"
#include "support/mesh_builder.h"
#include "support/scratch_dir.h"
#include "texture/texel_source.h"
#include "texture/texture_file.h"

namespace qe {
namespace {

using test3ds::Node;

MeshVertex Vertex(float x, float y, float z, float u, float v) {
  return MakeVertex(x, y, z, u, v);
}
MeshFace Face(uint32_t a, uint32_t b, uint32_t c, int32_t m) {
  return MakeFace(a, b, c, m);
}

TEST(SelectionExportNames, ShortAndFullNames) {
  Mesh mesh;
  mesh.name = "crate";
  mesh.modelHandle = 0x80000012u;  // flag bit and number 0x12
  Instance inst;
  inst.index = 3;
  inst.name = "crate_7";
  EXPECT_EQ(ExportObjectName(mesh, true), "o0012");
  EXPECT_EQ(ExportObjectName(mesh, false), "crate");
  EXPECT_EQ(ExportMaterialName(mesh, 3, true), "m0012-03");
  EXPECT_EQ(ExportMaterialName(mesh, 0x1a, false), "mat_crate_1a");
  EXPECT_EQ(ExportNodeName(inst, true), "i0003");
  EXPECT_EQ(ExportNodeName(inst, false), "crate_7");
  mesh.modelHandle = 0x0ABCDEF1u;  // only the low 24 bits name the mesh
  EXPECT_EQ(ExportObjectName(mesh, true), "obcdef1");
  EXPECT_EQ(ExportMaterialName(mesh, 0, true), "mbcdef1-00");
  EXPECT_EQ(ShortTextureMapName(7), "00007t2.bmp");
  EXPECT_EQ(ShortOpacityMapName(12345), "12345o8.bmp");
  EXPECT_EQ(ShortBumpMapName(0), "00000b8.bmp");
}

TEST(SelectionExportNames, Paths) {
  const std::pair<const char*, const char*> ext[] = {{"a", "a.3ds"},
                                                     {"a.3ds", "a.3ds"},
                                                     {"b.3DS", "b.3DS"},
                                                     {"c.3ds.bak", "c.3ds.bak.3ds"},
                                                     {"", ".3ds"}};
  for (const auto& c : ext) EXPECT_EQ(With3dsExtension(c.first), c.second) << c.first;
  EXPECT_EQ(ValuesPathFor("/out/scene.3ds"), "/out/scene.values.txt");
  Mesh mesh;
  mesh.name = "..\\props/crate";
  Instance primary;
  EXPECT_EQ(DefaultExportFileName(primary), "_.3ds");
  primary.mesh = &mesh;
  EXPECT_EQ(DefaultExportFileName(primary), ".._props_crate.3ds");
  EXPECT_EQ(ValuesPathFor("ab"), ".values.txt");
}

TEST(SelectionExportBump, FlatTexelIsTheMeanOfItsNeighbours) {
  // v = 0: b0 0, b1 0, so d = 240 and the angle 0: value = (above - 120 + left) / 2.
  // v = 15: b0 240, so d = 0: value = (above + left) / 2.
  const std::vector<uint8_t> out = BumpImage(2, 2, {0, 15, 0, 15});
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0], 68);  // (128 - 120 + 128) / 2
  EXPECT_EQ(out[1], 98);  // (128 + 68) / 2
  EXPECT_EQ(out[2], 38);  // (68 - 120 + 128) / 2
  EXPECT_EQ(out[3], 68);  // (98 + 38) / 2
}

TEST(SelectionExportBump, ValuesBelowZeroAreClamped) {
  // v = 768: b0 0, b1 192, an angle near three quarters of a turn: the
  // running value falls below zero in the second row.
  const std::vector<uint8_t> out = BumpImage(4, 2, std::vector<uint16_t>(8, 768));
  ASSERT_EQ(out.size(), 8u);
  EXPECT_GT(out[0], 0);
  EXPECT_GT(out[4], 0);
  for (int i = 5; i < 8; ++i) EXPECT_EQ(out[i], 0) << i;
  EXPECT_TRUE(BumpImage(0, 3, {}).empty());
}

// A small level's worth of export input:
//  textures  0 "floor" 8-bit 4x2 (row stride 6), 1 "crate" 16-bit 2x2 and
//            2 its reduced copy (same id), 3 transparent 8-bit 2x1 "glass";
//            two palettes of 3 and 2 entries;
//  meshes    crate (number 0x12): 4 vertices, 2 faces, material 0 textured
//            through the reduced copy 2, material 1 untextured and unused;
//            pane (number 0x3): 3 vertices, 1 face, glass with an opacity
//            name, and floor with a bump name;
//  instances two crates and one pane.
class SelectionExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.Ok());
    platform.SetHasStatusBar(true);
    textures.palettes = {{1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0}, {10, 11, 12, 0, 13, 14, 15, 0}};
    textures.paletteSizes = {3, 2};
    std::vector<uint8_t> texels = {// floor at 0: two rows of 4 bytes, stride 6
                                   0, 1, 2, 1, 0xEE, 0xEE, 2, 2, 1, 0, 0xEE, 0xEE,
                                   // crate at 12: two rows of two 16-bit texels; index = v >> 10
                                   0x0F, 0x04, 0x00, 0x08, 0x00, 0x00, 0x0F, 0x04,
                                   // glass at 20: one row
                                   0, 1};
    textures.texelSource = std::make_unique<MemoryTexelSource>(texels);
    auto desc = [](uint32_t offset, uint32_t w, uint32_t h, uint32_t stride, uint32_t bits,
                   uint32_t id, int32_t palette) {
      TextureDescriptor d;
      d.pixelOffset = offset;
      d.width = w;
      d.height = h;
      d.rowStride = stride;
      d.bitsPerTexel = bits;
      d.textureId = id;
      d.paletteIndex = palette;
      return d;
    };
    textures.descriptors = {desc(0, 4, 2, 6, 8, 100, 0), desc(12, 2, 2, 4, 16, 200, 1),
                            desc(12, 1, 1, 2, 16, 200, 1), desc(20, 2, 1, 2, 8, 300, 0)};
    textures.descriptors[2].reducedWidth = 1;
    textures.descriptors[3].transparent = 1;

    crate.name = "crate";
    crate.modelHandle = 0x80000012u;
    crate.vertices = {Vertex(0, 0, 0, 0, 0), Vertex(1, 0, 0, 1, 0), Vertex(1, 1, 0, 1, 1),
                      Vertex(0, 1, 0, 0, 1)};
    crate.faces = {Face(0, 1, 2, 0), Face(2, 3, 0, 0)};
    Material crateTex;
    crateTex.textured = true;
    crateTex.descriptorIndex = 2;
    crateTex.textureName = "art\\crate.tga";
    crate.materials = {crateTex, Material()};

    pane.name = "pane";
    pane.modelHandle = 3;
    pane.vertices = {Vertex(0, 0, 0, 0, 0), Vertex(2, 0, 0, 1, 0), Vertex(0, 0, 2, 0, 1)};
    pane.faces = {Face(0, 1, 2, 1)};
    Material glass;
    glass.textured = true;
    glass.descriptorIndex = 3;
    glass.textureName = "glass.bmp";
    glass.opacityName = "glass_o.bmp";
    Material floor;
    floor.textured = true;
    floor.descriptorIndex = 0;
    floor.textureName = "floor.bmp";
    floor.bumpName = "floor_b.bmp";
    pane.materials = {glass, floor};

    a = instances.NewInstance();
    a->index = 3;
    a->name = "crate";
    a->mesh = &crate;
    a->position = Vector3(10, 20, 30);
    a->scale = 2;
    b = instances.NewInstance();
    b->index = 8;
    b->name = "crate_2";
    b->mesh = &crate;
    b->position = Vector3(14, 20, 30);
    c = instances.NewInstance();
    c->index = 0x1f;
    c->name = "window";
    c->mesh = &pane;
    c->position = Vector3(12, 23, 36);
  }

  bool Export(const std::vector<Instance*>& which, const Export3dsOptions& o,
              Write3dsReport* report = nullptr) {
    return Write3ds(dir.File("out.3ds"), which, o, textures, report);
  }
  Node Root() {
    Node root;
    EXPECT_TRUE(test3ds::ParseFile(dir.Read("out.3ds"), root));
    return root;
  }
  // The pixel rows of an 8-bit BMP, without padding, as stored.
  std::vector<uint8_t> BmpPixels(const std::string& name, int w, int h) {
    const std::string s = dir.Read(name);
    std::vector<uint8_t> out;
    if (s.size() < kBmp8PixelOffset + BmpRowSize(w) * h) return out;
    for (int r = 0; r < h; ++r)
      for (int x = 0; x < w; ++x)
        out.push_back(static_cast<uint8_t>(s[kBmp8PixelOffset + r * BmpRowSize(w) + x]));
    return out;
  }
  std::vector<uint8_t> BmpPaletteEntry(const std::string& name, int i) {
    const std::string s = dir.Read(name);
    std::vector<uint8_t> out;
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(s.at(54 + 4 * i + k)));
    return out;
  }

  ScriptedPlatform platform;
  ScratchDir dir;
  TextureFile textures;
  Mesh crate, pane;
  InstanceList instances;
  Instance* a = nullptr;
  Instance* b = nullptr;
  Instance* c = nullptr;
};

TEST_F(SelectionExportTest, OneObjectPerMeshOneNodePerInstance) {
  Write3dsReport report;
  ASSERT_TRUE(Export({a, b, c}, Export3dsOptions(), &report));
  EXPECT_EQ(report.meshes, 2u);
  EXPECT_EQ(report.nodes, 3u);
  const std::string bytes = dir.Read("out.3ds");
  const Node root = Root();
  EXPECT_EQ(root.id, 0x4D4D);
  EXPECT_EQ(root.length, bytes.size());
  ASSERT_EQ(root.children.size(), 3u);
  EXPECT_EQ(root.children[0].id, 0x0002);

  const Node& mesh = root.children[1];
  ASSERT_EQ(mesh.id, 0x3D3D);
  // crate: two materials, then its object; pane: two materials, its object.
  std::vector<uint16_t> ids;
  for (const Node& n : mesh.children) ids.push_back(n.id);
  EXPECT_EQ(ids, (std::vector<uint16_t>{0x3D3E, 0xAFFF, 0xAFFF, 0x4000, 0xAFFF, 0xAFFF, 0x4000}));
  const auto objects = mesh.All(0x4000);
  EXPECT_EQ(objects[0]->Text(), "o0012");
  EXPECT_EQ(objects[1]->Text(), "o0003");
  const auto materials = mesh.All(0xAFFF);
  EXPECT_EQ(materials[0]->First(0xA000)->Text(), "m0012-00");
  EXPECT_EQ(materials[1]->First(0xA000)->Text(), "m0012-01");
  // The reduced copy 2 exports the full-size image 1.
  EXPECT_EQ(materials[0]->First(0xA200)->First(0xA300)->Text(), "00001t2.bmp");
  EXPECT_EQ(materials[1]->First(0xA200), nullptr);
  EXPECT_EQ(materials[2]->First(0xA210)->First(0xA300)->Text(), "00003o8.bmp");
  EXPECT_EQ(materials[3]->First(0xA230), nullptr);  // bump maps are off
  const Node* diffuse = materials[0]->First(0xA020);
  ASSERT_NE(diffuse, nullptr);
  EXPECT_EQ(diffuse->First(0x0011)->data, (std::vector<uint8_t>{255, 255, 255}));
  EXPECT_EQ(materials[0]->First(0xA030)->First(0x0012)->data, (std::vector<uint8_t>{0, 0, 0}));

  // The crate's triangle object: mesh-space points, uvs, faces by material.
  const Node* tri = objects[0]->First(0x4100);
  ASSERT_NE(tri, nullptr);
  const Node* points = tri->First(0x4110);
  ASSERT_NE(points, nullptr);
  EXPECT_EQ(points->U16(0), 4);
  EXPECT_EQ(points->F32(2 + 12 * 2 + 4), 1.0f);  // vertex 2, y
  EXPECT_EQ(tri->First(0x4140)->U16(0), 4);
  const Node* faces = tri->First(0x4120);
  ASSERT_NE(faces, nullptr);
  EXPECT_EQ(faces->U16(0), 2);
  EXPECT_EQ(faces->U16(2 + 8 + 2), 3);  // face 1, corner b
  EXPECT_EQ(faces->U16(2 + 8 + 6), 7);  // face 1, flags
  const auto groups = faces->All(0x4130);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0]->Text(), "m0012-00");
  EXPECT_EQ(groups[0]->U16(9), 2);
  EXPECT_EQ(groups[1]->Text(), "m0012-01");
  EXPECT_EQ(groups[1]->U16(9), 0);
  EXPECT_EQ(groups[1]->length, 6u + 9u + 2u);
  EXPECT_EQ(tri->All(0x4160).size(), 1u);

  // Keyframer: three nodes; both crates name one object.
  const Node& kf = root.children[2];
  ASSERT_EQ(kf.id, 0xB000);
  const auto nodes = kf.All(0xB002);
  ASSERT_EQ(nodes.size(), 3u);
  const char* objectsOf[] = {"o0012", "o0012", "o0003"};
  const char* namesOf[] = {"i0003", "i0008", "i001f"};
  // Centred: the mean position (12, 21, 32) moves to the origin.
  const Vector3 expected[] = {{-2, -1, -2}, {2, -1, -2}, {0, 2, 4}};
  const float scales[] = {2, 1, 1};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(nodes[i]->First(0xB010)->Text(), objectsOf[i]);
    EXPECT_EQ(nodes[i]->First(0xB011)->Text(), namesOf[i]);
    std::vector<uint16_t> order;
    for (const Node& n : nodes[i]->children) order.push_back(n.id);
    EXPECT_EQ(order, (std::vector<uint16_t>{0xB030, 0xB010, 0xB011, 0xB020, 0xB022, 0xB021}));
    const Node* pos = nodes[i]->First(0xB020);
    EXPECT_EQ(pos->length, 38u);
    EXPECT_FLOAT_EQ(pos->F32(20), expected[i].x);
    EXPECT_FLOAT_EQ(pos->F32(24), expected[i].y);
    EXPECT_FLOAT_EQ(pos->F32(28), expected[i].z);
    EXPECT_EQ(nodes[i]->First(0xB022)->F32(20), scales[i]);
    const Node* rot = nodes[i]->First(0xB021);
    EXPECT_EQ(rot->length, 42u);
    EXPECT_EQ(rot->F32(20), 0.0f);  // identity: angle 0 about z
    EXPECT_EQ(rot->F32(32), 1.0f);
  }
}

TEST_F(SelectionExportTest, NamesFileListsShortNamesInByteOrder) {
  Export3dsOptions o;
  o.textureNames = false;
  Write3dsReport report;
  ASSERT_TRUE(Export({a, b, c}, o, &report));
  EXPECT_EQ(dir.Read("out.names.txt"),
            "i0003           crate\n"
            "i0008           crate_2\n"
            "i001f           window\n"
            "o0003           pane\n"
            "o0012           crate\n");
  // With texture names, the map names are listed with the stored names.
  ASSERT_TRUE(Export({c}, Export3dsOptions(), &report));
  EXPECT_EQ(dir.Read("out.names.txt"),
            "00000t2.bmp     floor.bmp\n"
            "00003o8.bmp     glass_o.bmp\n"
            "00003t2.bmp     glass.bmp\n"
            "i001f           window\n"
            "o0003           pane\n");
}

TEST_F(SelectionExportTest, SingleCentredInstanceSitsAtTheOrigin) {
  ASSERT_TRUE(Export({c}, Export3dsOptions()));
  const Node root = Root();
  const Node* pos = root.children[2].All(0xB002)[0]->First(0xB020);
  EXPECT_EQ(pos->F32(20), 0.0f);
  EXPECT_EQ(pos->F32(24), 0.0f);
  EXPECT_EQ(pos->F32(28), 0.0f);
  Export3dsOptions o;
  o.centerObjects = false;
  ASSERT_TRUE(Export({c}, o));
  const Node again = Root();
  const Node* kept = again.children[2].All(0xB002)[0]->First(0xB020);
  EXPECT_EQ(kept->F32(20), 12.0f);
  EXPECT_EQ(kept->F32(28), 36.0f);
}

TEST_F(SelectionExportTest, RotationKeyIsAxisAndAngle) {
  c->rotation = Quaternion(0, 0, std::sin(0.25f), std::cos(0.25f));  // 0.5 rad about z
  ASSERT_TRUE(Export({c}, Export3dsOptions()));
  const Node root = Root();
  const Node* rot = root.children[2].All(0xB002)[0]->First(0xB021);
  EXPECT_NEAR(rot->F32(20), 0.5f, 1e-5);
  EXPECT_NEAR(rot->F32(32), 1.0f, 1e-6);
}

TEST_F(SelectionExportTest, ShortImageNamesAndTheirPixels) {
  Export3dsOptions o;
  o.textureNames = false;
  Write3dsReport report;
  ASSERT_TRUE(Export({a, c}, o, &report));
  // Images 0 (floor), 1 (crate, full size) and 3 (glass) plus glass's opacity.
  EXPECT_EQ(report.images, 4u);
  EXPECT_FALSE(dir.Exists("00002t2.bmp"));
  // Row stride 6 skips the two filler bytes of each floor row.
  EXPECT_EQ(BmpPixels("00000t2.bmp", 4, 2), (std::vector<uint8_t>{0, 1, 2, 1, 2, 2, 1, 0}));
  EXPECT_EQ(BmpPaletteEntry("00000t2.bmp", 2), (std::vector<uint8_t>{7, 8, 9, 0}));
  EXPECT_EQ(BmpPaletteEntry("00000t2.bmp", 3), (std::vector<uint8_t>{0, 0, 0, 0}));
  // 16-bit texels give their top six bits: 0x040F -> 1, 0x0800 -> 2.
  EXPECT_EQ(BmpPixels("00001t2.bmp", 2, 2), (std::vector<uint8_t>{1, 2, 0, 1}));
  EXPECT_EQ(BmpPaletteEntry("00001t2.bmp", 1), (std::vector<uint8_t>{13, 14, 15, 0}));
  // The transparent glass: its opacity image is 255 where the index is not 0.
  EXPECT_EQ(BmpPixels("00003t2.bmp", 2, 1), (std::vector<uint8_t>{0, 1}));
  EXPECT_EQ(BmpPixels("00003o8.bmp", 2, 1), (std::vector<uint8_t>{0, 255}));
  EXPECT_FALSE(dir.Exists("00001b8.bmp"));
}

TEST_F(SelectionExportTest, ImagesNamedAfterTheirTextures) {
  Export3dsOptions o;
  o.bumpmaps = true;
  ASSERT_TRUE(Export({a, c}, o));
  // The stored name's directory part is dropped: the file lands beside the .3ds.
  EXPECT_TRUE(dir.Exists("crate.tga.bmp"));
  EXPECT_TRUE(dir.Exists("floor.bmp"));
  EXPECT_TRUE(dir.Exists("glass.bmp"));
  EXPECT_TRUE(dir.Exists("glass_o.bmp"));
  // The .3ds keeps the short names: the same images are there under those.
  EXPECT_EQ(dir.Read("00001t2.bmp"), dir.Read("crate.tga.bmp"));
  EXPECT_EQ(dir.Read("00003o8.bmp"), dir.Read("glass_o.bmp"));
  // Floor is 8-bit: no bump image even with bump maps on, and so no reference.
  EXPECT_FALSE(dir.Exists("floor_b.bmp"));
  const Node root = Root();
  const auto materials = root.children[1].All(0xAFFF);
  EXPECT_EQ(materials[3]->First(0xA230), nullptr);
  // The crate's 16-bit image gets a bump image when it has a bump name.
  crate.materials[0].bumpName = "crate_b.bmp";
  ASSERT_TRUE(Export({a}, o));
  EXPECT_TRUE(dir.Exists("crate_b.bmp"));
  EXPECT_EQ(BmpPixels("crate_b.bmp", 2, 2).size(), 4u);
  EXPECT_EQ(dir.Read("00001b8.bmp"), dir.Read("crate_b.bmp"));
}

TEST_F(SelectionExportTest, FullNamesWithoutShortNames) {
  Export3dsOptions o;
  o.shortNames = false;
  ASSERT_TRUE(Export({a, c}, o));
  const Node root = Root();
  const auto materials = root.children[1].All(0xAFFF);
  EXPECT_EQ(materials[0]->First(0xA000)->Text(), "mat_crate_00");
  // The map names the image beside the .3ds, not the stored path.
  EXPECT_EQ(materials[0]->First(0xA200)->First(0xA300)->Text(), "crate.tga.bmp");
  EXPECT_EQ(root.children[1].All(0x4000)[0]->Text(), "crate");
  const auto nodes = root.children[2].All(0xB002);
  EXPECT_EQ(nodes[1]->First(0xB011)->Text(), "window");
  EXPECT_EQ(nodes[1]->First(0xB010)->Text(), "pane");
  EXPECT_TRUE(dir.Exists("crate.tga.bmp"));
  EXPECT_FALSE(dir.Exists("out.names.txt"));
}

TEST_F(SelectionExportTest, NamesCannotPlaceImagesElsewhere) {
  crate.materials[0].textureName = "..\\..\\evil.bmp";
  pane.materials[0].textureName = "..";
  pane.materials[0].opacityName = "sub/";
  ASSERT_TRUE(Export({a, c}, Export3dsOptions()));
  EXPECT_TRUE(dir.Exists("evil.bmp"));
  EXPECT_TRUE(dir.Exists("_...bmp"));
  EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/../evil.bmp"));
}

TEST_F(SelectionExportTest, MissingTextureIsLoggedAndTheRestWritten) {
  crate.materials[0].descriptorIndex = 40;
  Write3dsReport report;
  ASSERT_TRUE(Export({a}, Export3dsOptions(), &report));
  EXPECT_EQ(report.images, 0u);
  // No image can be made, so the material names no map.
  EXPECT_EQ(Root().children[1].All(0xAFFF)[0]->First(0xA200), nullptr);
  textures.texelSource.reset();  // no texel file: images are skipped too
  ASSERT_TRUE(Export({c}, Export3dsOptions(), &report));
  EXPECT_EQ(report.images, 0u);
}

TEST_F(SelectionExportTest, UncreatableFileWritesNothing) {
  EXPECT_FALSE(Write3ds(dir.File("no/dir/out.3ds"), {a, c}, Export3dsOptions(), textures));
  EXPECT_FALSE(dir.Exists("no/dir/out.names.txt"));
  EXPECT_FALSE(dir.Exists("crate.tga.bmp"));
  ASSERT_FALSE(platform.StatusHistory().empty());
  EXPECT_EQ(platform.StatusHistory().back(), "Cannot create '" + dir.File("no/dir/out.3ds") + "'");
}

TEST_F(SelectionExportTest, StatusTexts) {
  ASSERT_TRUE(Export({c}, Export3dsOptions()));
  const auto& s = platform.StatusHistory();
  std::vector<std::string> ours(s.end() - std::min<size_t>(s.size(), 4), s.end());
  EXPECT_EQ(ours,
            (std::vector<std::string>{"Exporting 3DS file '" + dir.File("out.3ds") + "'",
                                      "Exporting image '" + dir.File("floor.bmp") + "'",
                                      "Exporting image '" + dir.File("glass.bmp") + "'", "done."}));
}

// Every map the .3ds refers to is an image written beside it under exactly
// that name, whatever the naming and bump-map options.
TEST_F(SelectionExportTest, EveryMapNamesAnImageBesideTheFile) {
  crate.materials[0].bumpName = "crate_b.bmp";  // 16-bit: gets a bump image
  for (int bits = 0; bits < 8; ++bits) {
    Export3dsOptions o;
    o.shortNames = (bits & 1) != 0;
    o.textureNames = (bits & 2) != 0;
    o.bumpmaps = (bits & 4) != 0;
    SCOPED_TRACE(testing::Message() << "short " << o.shortNames << " texture names "
                                    << o.textureNames << " bump maps " << o.bumpmaps);
    const std::string sub = "run" + std::to_string(bits);
    ASSERT_TRUE(std::filesystem::create_directory(dir.File(sub)));
    Write3dsReport report;
    ASSERT_TRUE(Write3ds(dir.File(sub + "/out.3ds"), {a, b, c}, o, textures, &report));
    EXPECT_TRUE(report.failedFiles.empty());
    Node root;
    ASSERT_TRUE(test3ds::ParseFile(dir.Read(sub + "/out.3ds"), root));
    const std::vector<std::string> maps = test3ds::MapNames(root);
    // crate, glass with its opacity map, floor; crate's bump map with bump maps
    // on (floor's is 8-bit and has no bump image).
    const std::set<std::string> distinct(maps.begin(), maps.end());
    EXPECT_EQ(distinct.size(), o.bumpmaps ? 5u : 4u);
    for (const std::string& name : distinct) {
      EXPECT_EQ(name.find_first_of("/\\"), std::string::npos) << name;
      ASSERT_TRUE(dir.Exists(sub + "/" + name)) << name;
      EXPECT_EQ(dir.Read(sub + "/" + name).substr(0, 2), "BM") << name;
    }
    // With short and texture names each image has a copy named after its
    // texture as well.
    const bool copies = o.shortNames && o.textureNames;
    EXPECT_EQ(report.images, distinct.size() * (copies ? 2 : 1));
    for (const char* named : {"crate.tga.bmp", "floor.bmp", "glass.bmp", "glass_o.bmp"})
      EXPECT_EQ(dir.Exists(sub + "/" + named), copies || !o.shortNames) << named;
    EXPECT_EQ(dir.Exists(sub + "/crate_b.bmp"), o.bumpmaps && (copies || !o.shortNames));
  }
}

// Two textures whose stored names end in the same file name keep an image
// each: without short names the second falls back to its short name.
TEST_F(SelectionExportTest, TexturesSharingAFileNameKeepTheirOwnImages) {
  crate.materials[0].textureName = "a\\floor.bmp";
  Export3dsOptions o;
  o.shortNames = false;
  Write3dsReport report;
  ASSERT_TRUE(Export({a, c}, o, &report));
  const Node root = Root();
  const auto materials = root.children[1].All(0xAFFF);
  EXPECT_EQ(materials[0]->First(0xA200)->First(0xA300)->Text(), "floor.bmp");    // texture 1
  EXPECT_EQ(materials[3]->First(0xA200)->First(0xA300)->Text(), "00000t2.bmp");  // texture 0
  // Each file holds its own texture's pixels.
  EXPECT_EQ(BmpPixels("floor.bmp", 2, 2), (std::vector<uint8_t>{1, 2, 0, 1}));
  EXPECT_EQ(BmpPixels("00000t2.bmp", 4, 2), (std::vector<uint8_t>{0, 1, 2, 1, 2, 2, 1, 0}));
}

// An image that cannot be written (its name is longer than a file name may
// be) makes the export report failure; the rest is still written.
TEST_F(SelectionExportTest, ImageThatCannotBeWrittenFailsTheExport) {
  const std::string longName(300, 'x');
  crate.materials[0].textureName = longName + ".bmp";
  Write3dsReport report;
  EXPECT_FALSE(Export({a, c}, Export3dsOptions(), &report));
  EXPECT_TRUE(report.sceneWritten);
  EXPECT_EQ(report.failedFiles, std::vector<std::string>{dir.File(longName + ".bmp")});
  EXPECT_TRUE(dir.Exists("floor.bmp"));
  EXPECT_TRUE(dir.Exists("out.names.txt"));
  ASSERT_FALSE(platform.StatusHistory().empty());
  EXPECT_EQ(platform.StatusHistory().back(), "1 file(s) of the export could not be written");
}

TEST_F(SelectionExportTest, MeshTooLargeForTheFormatIsLeftOut) {
  Mesh big;
  big.name = "big";
  big.modelHandle = 9;
  big.vertices.resize(kMax3dsCount + 1);
  big.materials.resize(1);
  Instance* d = instances.NewInstance();
  d->mesh = &big;
  d->index = 9;
  Write3dsReport report;
  ASSERT_TRUE(Export({a, d, c}, Export3dsOptions(), &report));
  EXPECT_EQ(report.skippedMeshes, 1u);
  EXPECT_EQ(report.meshes, 2u);
  EXPECT_EQ(report.nodes, 2u);
  const Node root = Root();
  EXPECT_EQ(root.children[1].All(0x4000).size(), 2u);
  EXPECT_EQ(root.children[2].All(0xB002).size(), 2u);
}

TEST_F(SelectionExportTest, NoInstancesGiveAnEmptyScene) {
  Write3dsReport report;
  ASSERT_TRUE(Export({}, Export3dsOptions(), &report));
  const Node root = Root();
  ASSERT_EQ(root.children.size(), 3u);
  EXPECT_EQ(root.children[1].children.size(), 1u);  // the mesh version only
  EXPECT_EQ(root.children[2].children.size(), 3u);  // the keyframer header only
  EXPECT_EQ(dir.Read("out.names.txt"), "");
}

TEST_F(SelectionExportTest, ValuesFileHoldsEachSharedTableOnce) {
  ValueNode shared, own;
  shared.name = "shared";
  own.name = "own";
  a->values = &shared;
  b->values = &shared;
  c->values = &own;
  int printed = 0;
  const ValueTextPrinter printer = [&](const ValueNode& root) {
    ++printed;
    return root.name + " = {}";
  };
  const std::string path = dir.File("out.values.txt");
  ASSERT_TRUE(WriteValuesFile(path, {a, b, c}, printer));
  EXPECT_EQ(printed, 2);
  const std::string text = dir.Read("out.values.txt");
  const bool sharedFirst = &shared < &own;
  EXPECT_EQ(text, sharedFirst ? "shared = {}\nown = {}\n" : "own = {}\nshared = {}\n");
  c->values = nullptr;
  ASSERT_TRUE(WriteValuesFile(path, {a, b, c}, printer));
  EXPECT_EQ(dir.Read("out.values.txt"), "shared = {}\n");
  EXPECT_FALSE(WriteValuesFile(dir.File("no/dir/v.txt"), {a}, printer));
}

}  // namespace
}  // namespace qe

namespace qe {
namespace {

TEST_F(SelectionExportTest, ExportFilesWritesValuesOnlyAfterTheScene) {
  // The command works on the program's texture directory: lend it the
  // fixture's for the test.
  struct Lend {
    TextureFile& mine;
    explicit Lend(TextureFile& t) : mine(t) { std::swap(Level().textures.file, mine); }
    ~Lend() { std::swap(Level().textures.file, mine); }
  } lend(textures);
  ValueNode root;
  root.name = "crate";
  a->values = &root;
  Export3dsOptions o;
  o.values = true;
  const ValueTextPrinter printer = [](const ValueNode& n) { return n.name + " = {}"; };
  EXPECT_TRUE(
      ExportSelectionFiles(dir.File("scene.3ds"), {a, c}, o, Level().textures.file, printer));
  EXPECT_TRUE(dir.Exists("scene.3ds"));
  EXPECT_EQ(dir.Read("scene.values.txt"), "crate = {}\n");
  // A directory where the .3ds should go: nothing else is written.
  ASSERT_TRUE(std::filesystem::create_directory(dir.File("blocked.3ds")));
  EXPECT_FALSE(
      ExportSelectionFiles(dir.File("blocked.3ds"), {a, c}, o, Level().textures.file, printer));
  EXPECT_FALSE(dir.Exists("blocked.values.txt"));
  EXPECT_FALSE(dir.Exists("blocked.names.txt"));
  // Without the values option there is no values file.
  o.values = false;
  EXPECT_TRUE(ExportSelectionFiles(dir.File("plain.3ds"), {a}, o, Level().textures.file, printer));
  EXPECT_FALSE(dir.Exists("plain.values.txt"));
}

}  // namespace
}  // namespace qe
