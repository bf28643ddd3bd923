// glTF export: the document's nodes, meshes, materials and buffers for a
// small scene, placements of parts under their main instance, values that
// are not finite, and failures that must leave nothing behind.

#include "export/gltf_export.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

#include "math/quaternion.h"
#include "platform/scripted_platform.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "support/mesh_builder.h"
#include "support/scratch_dir.h"
#include "texture/texel_source.h"
#include "texture/texture_file.h"

namespace qe {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// Vertices with a normal that is not unit length: the export must
// normalise it.
MeshVertex Vertex(float x, float y, float z, float u, float v) {
  MeshVertex m = MakeVertex(x, y, z, u, v);
  m.normal = Vector3(0, 0, 2);
  return m;
}

// A .glb split into its JSON document and binary chunk.
struct Glb {
  json doc;
  std::vector<uint8_t> bin;
};

uint32_t U32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int k = 0; k < 4; ++k) v |= uint32_t(static_cast<uint8_t>(s[at + k])) << (8 * k);
  return v;
}

bool ReadGlb(const std::string& bytes, Glb& out) {
  if (bytes.size() < 20 || U32(bytes, 0) != 0x46546C67u || U32(bytes, 4) != 2 ||
      U32(bytes, 8) != bytes.size())
    return false;
  const uint32_t jsonLength = U32(bytes, 12);
  if (U32(bytes, 16) != 0x4E4F534Au || 20 + jsonLength > bytes.size()) return false;
  out.doc = json::parse(bytes.substr(20, jsonLength));
  const size_t binAt = 20 + jsonLength;
  if (binAt + 8 <= bytes.size()) {
    const uint32_t binLength = U32(bytes, binAt);
    if (U32(bytes, binAt + 4) != 0x004E4942u || binAt + 8 + binLength > bytes.size()) return false;
    out.bin.assign(bytes.begin() + binAt + 8, bytes.begin() + binAt + 8 + binLength);
  }
  return true;
}

// The values of accessor `a` as doubles (floats or unsigned indices).
std::vector<double> AccessorValues(const Glb& g, int a) {
  const json& acc = g.doc["accessors"][a];
  const json& view = g.doc["bufferViews"][acc["bufferView"].get<int>()];
  const size_t offset = view.value("byteOffset", size_t(0)) + acc.value("byteOffset", size_t(0));
  const int type = acc["componentType"];
  const size_t width = acc["type"] == "VEC3" ? 3 : acc["type"] == "VEC2" ? 2 : 1;
  const size_t count = acc["count"].get<size_t>() * width;
  std::vector<double> out;
  for (size_t i = 0; i < count; ++i) {
    if (type == 5126) {
      float f;
      std::memcpy(&f, &g.bin[offset + i * 4], 4);
      out.push_back(f);
    } else if (type == 5123) {
      out.push_back(g.bin[offset + i * 2] | g.bin[offset + i * 2 + 1] << 8);
    } else {
      uint32_t v;
      std::memcpy(&v, &g.bin[offset + i * 4], 4);
      out.push_back(v);
    }
  }
  return out;
}

// The scene: "crate" (4 vertices; material 0 textured from an opaque 4x2
// image, material 1 hidden with one face of its own), "pane" (3 vertices,
// one face textured from a transparent 2x1 image). Instances: two crates
// sharing the mesh, and a pane that is a part of the first crate.
class GltfExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.Ok());
    SetPlatform(&platform);
    textures.palettes = {{10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0}};
    textures.paletteSizes = {3};
    textures.texelSource =
        std::make_unique<MemoryTexelSource>(std::vector<uint8_t>{0, 1, 2, 1, 2, 2, 1, 0, 0, 1});
    auto desc = [](uint32_t offset, uint32_t w, uint32_t h, uint32_t id) {
      TextureDescriptor d;
      d.pixelOffset = offset;
      d.width = w;
      d.height = h;
      d.rowStride = w;
      d.bitsPerTexel = 8;
      d.textureId = id;
      return d;
    };
    textures.descriptors = {desc(0, 4, 2, 100), desc(8, 2, 1, 300)};
    textures.descriptors[1].transparent = 1;

    crate.name = "crate";
    crate.vertices = {Vertex(0, 0, 0, 0, 0), Vertex(1, 0, 0, 1, 0), Vertex(1, 1, 0, 1, 1),
                      Vertex(0, 1, 0, 0, 1)};
    crate.faces = {MakeFace(0, 1, 2, 0), MakeFace(2, 3, 0, 0), MakeFace(0, 2, 1, 1)};
    Material wood;
    wood.textured = true;
    wood.descriptorIndex = 0;
    wood.textureName = "art\\wood.tga";
    Material trigger;
    trigger.hidden = true;
    crate.materials = {wood, trigger};

    pane.name = "pane";
    pane.vertices = {Vertex(0, 0, 0, 0, 0), Vertex(2, 0, 0, 1, 0), Vertex(0, 0, 2, 0, 1)};
    pane.faces = {MakeFace(0, 1, 2, 0)};
    Material glass;
    glass.textured = true;
    glass.descriptorIndex = 1;
    glass.textureName = "glass.bmp";
    pane.materials = {glass};

    a.name = "crate";
    a.mesh = &crate;
    a.position = Vector3(10, 20, 30);
    a.rotation = QuaternionFromAxisAngle(Vector3(0, 0, 1), 0.5f);
    a.scale = 2.0f;
    b.name = "crate-01";
    b.mesh = &crate;
    b.position = Vector3(-4, 0, 1);
    part.name = "pane-00";
    part.mesh = &pane;
    part.position = Vector3(12, 21, 33);
    part.rotation = QuaternionFromAxisAngle(Vector3(1, 0, 0), 0.25f);
    part.scale = 0.5f;
    crate.masterInstance = &a;
    crate.subInstances = {&part};
  }
  void TearDown() override { SetPlatform(nullptr); }

  bool Export(const std::string& name, Glb& out, bool center = false) {
    GltfOptions options;
    options.binary = true;
    options.centerObjects = center;
    if (!WriteGltf(dir.File(name), {&a, &b, &part}, options, textures, &report)) return false;
    return ReadGlb(dir.Read(name), out);
  }

  ScriptedPlatform platform;
  ScratchDir dir;
  TextureFile textures;
  Mesh crate, pane;
  Instance a, b, part;
  GltfReport report;
};

TEST_F(GltfExportTest, NodesMeshesAndMaterials) {
  Glb g;
  ASSERT_TRUE(Export("scene.glb", g));
  const json& nodes = g.doc["nodes"];
  ASSERT_EQ(nodes.size(), 4u);  // root + three instances
  EXPECT_EQ(report.nodes, 3u);
  // The root turns z-up into y-up and holds the two crates; the pane is the
  // first crate's child.
  EXPECT_EQ(g.doc["scenes"][0]["nodes"], json::array({0}));
  EXPECT_EQ(nodes[0]["children"], json::array({1, 2}));
  EXPECT_EQ(nodes[1]["name"], "crate");
  EXPECT_EQ(nodes[1]["children"], json::array({3}));
  EXPECT_EQ(nodes[3]["name"], "pane-00");
  EXPECT_NEAR(nodes[0]["rotation"][0].get<double>(), -std::sqrt(0.5), 1e-6);
  EXPECT_NEAR(nodes[0]["rotation"][3].get<double>(), std::sqrt(0.5), 1e-6);

  // One mesh per model: both crates share it; the hidden material's face is
  // not drawn, so the crate has one primitive.
  ASSERT_EQ(g.doc["meshes"].size(), 2u);
  EXPECT_EQ(nodes[1]["mesh"], nodes[2]["mesh"]);
  const json& crateMesh = g.doc["meshes"][nodes[1]["mesh"].get<int>()];
  ASSERT_EQ(crateMesh["primitives"].size(), 1u);
  const json& prim = crateMesh["primitives"][0];
  EXPECT_EQ(AccessorValues(g, prim["indices"]), (std::vector<double>{0, 1, 2, 2, 3, 0}));
  const std::vector<double> normals = AccessorValues(g, prim["attributes"]["NORMAL"]);
  for (size_t i = 0; i < normals.size(); i += 3) EXPECT_DOUBLE_EQ(normals[i + 2], 1.0);
  const json& posAccessor = g.doc["accessors"][prim["attributes"]["POSITION"].get<int>()];
  EXPECT_EQ(posAccessor["min"], json::array({0.0, 0.0, 0.0}));
  EXPECT_EQ(posAccessor["max"], json::array({1.0, 1.0, 0.0}));

  // Materials: the wood is opaque, the glass image has transparent texels.
  const json& wood = g.doc["materials"][prim["material"].get<int>()];
  EXPECT_FALSE(wood.contains("alphaMode"));
  EXPECT_TRUE(wood["pbrMetallicRoughness"].contains("baseColorTexture"));
  const json& paneMesh = g.doc["meshes"][nodes[3]["mesh"].get<int>()];
  const json& glass = g.doc["materials"][paneMesh["primitives"][0]["material"].get<int>()];
  EXPECT_EQ(glass["alphaMode"], "MASK");
  EXPECT_EQ(glass["alphaCutoff"], 0.5);

  // Two images, embedded as PNG with the texture's size.
  ASSERT_EQ(g.doc["images"].size(), 2u);
  const json& image = g.doc["images"][0];
  EXPECT_EQ(image["mimeType"], "image/png");
  const json& view = g.doc["bufferViews"][image["bufferView"].get<int>()];
  const size_t at = view["byteOffset"];
  ASSERT_GE(view["byteLength"].get<size_t>(), 24u);
  EXPECT_EQ(std::memcmp(&g.bin[at], "\x89PNG", 4), 0);
  const auto be32 = [&](size_t o) {
    return uint32_t(g.bin[o]) << 24 | uint32_t(g.bin[o + 1]) << 16 | uint32_t(g.bin[o + 2]) << 8 |
           g.bin[o + 3];
  };
  EXPECT_EQ(be32(at + 16), 4u);  // IHDR width
  EXPECT_EQ(be32(at + 20), 2u);  // IHDR height
}

TEST_F(GltfExportTest, APartsLocalPlacementComposesToItsWorldPlacement) {
  Glb g;
  ASSERT_TRUE(Export("scene.glb", g));
  const json& parent = g.doc["nodes"][1];
  const json& child = g.doc["nodes"][3];
  auto vec = [](const json& j, const char* key, Vector3 fallback) {
    return j.contains(key) ? Vector3(j[key][0], j[key][1], j[key][2]) : fallback;
  };
  auto quat = [](const json& j) {
    return j.contains("rotation")
               ? Quaternion(j["rotation"][0], j["rotation"][1], j["rotation"][2], j["rotation"][3])
               : Quaternion();
  };
  const Vector3 pt = vec(parent, "translation", Vector3());
  const float ps = vec(parent, "scale", Vector3(1, 1, 1)).x;
  const Quaternion pr = quat(parent);
  // world = parent.T + parent.R * (parent.S * child.T); rotation parent.R * child.R.
  Vector3 local = vec(child, "translation", Vector3());
  local *= ps;
  Vector3 world = Rotate(pr, local);
  world += pt;
  EXPECT_NEAR(world.x, part.position.x, 1e-4);
  EXPECT_NEAR(world.y, part.position.y, 1e-4);
  EXPECT_NEAR(world.z, part.position.z, 1e-4);
  const Quaternion r = pr * quat(child);
  const Quaternion want = Normalised(part.rotation);
  const float dot = r.x * want.x + r.y * want.y + r.z * want.z + r.w * want.w;
  EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5);
  EXPECT_NEAR(vec(child, "scale", Vector3(1, 1, 1)).x * ps, part.scale, 1e-6);
}

TEST_F(GltfExportTest, CentringMovesTheTopLevelNodesOnly) {
  Glb g;
  ASSERT_TRUE(Export("scene.glb", g, true));
  const json& nodes = g.doc["nodes"];
  // The mean of the three positions is (6, 41/3, 64/3).
  EXPECT_NEAR(nodes[1]["translation"][0].get<double>(), 10 - 6.0, 1e-4);
  EXPECT_NEAR(nodes[2]["translation"][1].get<double>(), 0 - 41.0 / 3, 1e-4);
  Glb plain;
  ASSERT_TRUE(Export("plain.glb", plain, false));
  EXPECT_EQ(nodes[3]["translation"], plain.doc["nodes"][3]["translation"]);
}

TEST_F(GltfExportTest, LinksThatLoopOrRepeatGiveEachInstanceOneNode) {
  // The pane's mesh names the first crate as its part, and the crate's mesh
  // names the pane: a loop. The second crate is named twice.
  pane.masterInstance = &part;
  pane.subInstances = {&a, &b};
  crate.subInstances = {&part, &b, &part};
  Glb g;
  ASSERT_TRUE(Export("loop.glb", g));
  std::multiset<int> placed;
  for (const json& n : g.doc["nodes"])
    if (n.contains("children"))
      for (int c : n["children"]) placed.insert(c);
  EXPECT_EQ(placed, (std::multiset<int>{1, 2, 3}));
}

TEST_F(GltfExportTest, ValuesThatAreNotFiniteBecomeZero) {
  b.position = Vector3(NAN, 1, INFINITY);
  crate.vertices[3].position.y = NAN;
  Glb g;
  ASSERT_TRUE(Export("nan.glb", g));
  EXPECT_EQ(report.nonFinite, 3u);
  EXPECT_EQ(g.doc["nodes"][2]["translation"], json::array({0.0, 1.0, 0.0}));
  EXPECT_TRUE(json::parse(g.doc.dump()).is_object());
}

TEST_F(GltfExportTest, NamesThatAreNotUtf8AreWrittenAsReplacementCharacters) {
  // Level names are bytes; a Latin-1 "e acute" is not UTF-8.
  b.name = "caf\xe9 \"1\"";
  crate.name = "m\xff";
  Glb g;
  ASSERT_TRUE(Export("names.glb", g));
  EXPECT_EQ(g.doc["nodes"][2]["name"], "caf\xef\xbf\xbd \"1\"");
  EXPECT_EQ(g.doc["meshes"][0]["name"], "m\xef\xbf\xbd");
}

TEST_F(GltfExportTest, TextFormWritesTheBufferAndImagesBeside) {
  GltfOptions options;
  options.centerObjects = false;
  ASSERT_TRUE(WriteGltf(dir.File("my scene.gltf"), {&a, &b, &part}, options, textures, &report));
  const json doc = json::parse(dir.Read("my scene.gltf"));
  EXPECT_EQ(doc["buffers"][0]["uri"], "my%20scene.bin");
  EXPECT_TRUE(dir.Exists("my scene.bin"));
  ASSERT_EQ(doc["images"].size(), 2u);
  EXPECT_EQ(doc["images"][0]["uri"], "my%20scene_wood.tga.png");
  EXPECT_TRUE(dir.Exists("my scene_wood.tga.png"));
  EXPECT_TRUE(dir.Exists("my scene_glass.bmp.png"));
  EXPECT_EQ(report.files.size(), 4u);
  EXPECT_EQ(fs::file_size(dir.File("my scene.bin")), doc["buffers"][0]["byteLength"].get<size_t>());
}

TEST_F(GltfExportTest, AFailedExportLeavesNothingBehind) {
  // The buffer's name is taken by a directory: the scene file was complete
  // by then, and must go too.
  fs::create_directory(dir.File("scene.bin"));
  GltfOptions options;
  std::string error;
  EXPECT_FALSE(
      WriteGltf(dir.File("scene.gltf"), {&a, &b, &part}, options, textures, &report, &error));
  EXPECT_NE(error.find("scene.bin"), std::string::npos) << error;
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.Path())) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"scene.bin"});
  // A directory that does not exist.
  EXPECT_FALSE(WriteGltf(dir.File("missing/scene.glb"), {&a}, options, textures, &report, &error));
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

TEST(GltfPaths, Extensions) {
  bool binary = true;
  EXPECT_TRUE(IsGltfPath("a.gltf", &binary));
  EXPECT_FALSE(binary);
  EXPECT_TRUE(IsGltfPath("b.GLB", &binary));
  EXPECT_TRUE(binary);
  EXPECT_FALSE(IsGltfPath("c.3ds"));
  EXPECT_FALSE(IsGltfPath("gltf"));
}

}  // namespace
}  // namespace qe
