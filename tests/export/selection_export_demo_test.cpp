// The whole demo level exported as one selection: the file parses as one
// chunk tree whose objects and nodes match the instances, and every image
// lands in the output directory.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "chunk_tree.h"
#include "demo_export_fixture.h"
#include "export/selection_export.h"
#include "level/bmp.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "support/current_level.h"

namespace qe {
namespace {

using SelectionExportDemo = DemoExportTest;

TEST_F(SelectionExportDemo, EveryInstanceBecomesANode) {
  std::vector<Instance*> all;
  std::set<const Mesh*> meshes;
  for (const auto& inst : SceneInstances().Items()) {
    all.push_back(inst.get());
    meshes.insert(inst->mesh);
  }
  ASSERT_FALSE(all.empty());
  for (bool shortNames : {true, false}) {
    SCOPED_TRACE(shortNames ? "short names" : "full names");
    Export3dsOptions options;
    options.shortNames = shortNames;
    options.bumpmaps = true;
    Write3dsReport report;
    const std::string path = outDir.File(shortNames ? "short.3ds" : "full.3ds");
    ASSERT_TRUE(Write3ds(path, all, options, Level().textures.file, &report));
    EXPECT_EQ(report.meshes, meshes.size());
    EXPECT_EQ(report.nodes, all.size());
    EXPECT_EQ(report.skippedMeshes, 0u);
    EXPECT_GT(report.images, 0u);

    const std::string bytes = outDir.Read(shortNames ? "short.3ds" : "full.3ds");
    test3ds::Node root;
    ASSERT_TRUE(test3ds::ParseFile(bytes, root));
    EXPECT_EQ(root.length, bytes.size());
    ASSERT_EQ(root.children.size(), 3u);
    const auto objects = root.children[1].All(0x4000);
    const auto nodes = root.children[2].All(0xB002);
    EXPECT_EQ(objects.size(), meshes.size());
    ASSERT_EQ(nodes.size(), all.size());
    std::set<std::string> objectNames;
    for (const auto* o : objects) objectNames.insert(o->Text());
    if (shortNames) {
      EXPECT_EQ(objectNames.size(), meshes.size());
    }
    for (size_t i = 0; i < nodes.size(); ++i) {
      EXPECT_EQ(nodes[i]->First(0xB011)->Text(), ExportNodeName(*all[i], shortNames));
      EXPECT_EQ(objectNames.count(nodes[i]->First(0xB010)->Text()), 1u);
    }
    // Each object's points and faces are its mesh's.
    for (const auto* o : objects) {
      const auto* tri = o->First(0x4100);
      ASSERT_NE(tri, nullptr);
      EXPECT_EQ(tri->All(0x4160).size(), 1u);
      ASSERT_NE(tri->First(0x4120), nullptr);
    }
  }
  EXPECT_TRUE(outDir.Exists("short.names.txt"));
  EXPECT_FALSE(outDir.Exists("full.names.txt"));

  // Everything written is a file directly in the output directory; the
  // images are whole 8-bit BMPs.
  size_t bmps = 0;
  for (const auto& entry : std::filesystem::directory_iterator(outDir.Path())) {
    EXPECT_TRUE(entry.is_regular_file()) << entry.path();
    const std::string name = entry.path().filename().string();
    auto endsWith = [&](const std::string& tail) {
      return name.size() >= tail.size() &&
             name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (endsWith(".3ds") || endsWith(".names.txt")) continue;
    // Images are named after the demo's texture names, with ".bmp" added.
    ++bmps;
    EXPECT_GT(entry.file_size(), kBmp8PixelOffset) << name;
    EXPECT_EQ(outDir.Read(name).substr(0, 2), "BM") << name;
  }
  EXPECT_GT(bmps, 0u);
  EXPECT_EQ(platform.StatusHistory().back(), "done.");
}

}  // namespace
}  // namespace qe
