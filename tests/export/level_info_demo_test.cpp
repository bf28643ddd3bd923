// Level info of the generated demo level: the files' line counts and columns
// agree with what the generator says it wrote and what the load made.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "demo_export_fixture.h"
#include "export/level_info.h"
#include "scene/instance.h"
#include "support/current_level.h"

namespace qe {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

// The fields of a CSV line (no field of these files holds a comma except
// quoted names, which the demo level does not give commas).
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, ',')) out.push_back(field);
  if (!line.empty() && line.back() == ',') out.push_back("");
  return out;
}

using LevelInfoDemo = DemoExportTest;

TEST_F(LevelInfoDemo, FilesAgreeWithTheLevel) {
  ASSERT_TRUE(ExportLevelInfo(Level(), outDir.Path()));
  const std::vector<std::string>& statuses = platform.StatusHistory();
  const auto start = std::find(statuses.begin(), statuses.end(), "Exporting level info...");
  ASSERT_NE(start, statuses.end());
  EXPECT_NE(std::find(start, statuses.end(), "done."), statuses.end());

  // Region: one line per record; the loaded ones are the load's instances,
  // and the types follow their draw classes.
  const auto region = Lines(outDir.Read("isle_region.txt.csv"));
  ASSERT_EQ(region.size(), manifest.records + 1);
  size_t loaded = 0;
  std::map<std::string, size_t> loadedTypes;
  for (size_t i = 1; i < region.size(); ++i) {
    const auto f = Fields(region[i]);
    ASSERT_EQ(f.size(), 12u) << region[i];
    EXPECT_EQ(f[0], std::to_string(i - 1));
    if (f[8] == "1") {
      ++loaded;
      ++loadedTypes[f[7]];
    } else {
      EXPECT_EQ(f[7], "unknown") << region[i];
      EXPECT_EQ(f[10], "0");
      EXPECT_EQ(f[11], "");
    }
  }
  const DemoLoadExpectation& expect = manifest.loadAll;
  EXPECT_EQ(loaded, expect.instances);
  EXPECT_EQ(loaded, SceneInstances().Size());
  std::map<std::string, size_t> expectedTypes;
  for (const auto& [cls, n] : expect.byDrawClass) {
    const std::string type =
        cls == kDrawOcclusion ? "unknown(occlusion)" : std::string(DrawClassTypeName(cls));
    expectedTypes[type] += n;
  }
  EXPECT_EQ(loadedTypes, expectedTypes);

  // Models: one line per model block; the counts cover every loaded
  // instance's record and no more than all records.
  const auto models = Lines(outDir.Read("isle_models.txt.csv"));
  ASSERT_EQ(models.size(), manifest.modelBlocks + 1);
  size_t placed = 0;
  for (size_t i = 1; i < models.size(); ++i) placed += std::stoul(Fields(models[i]).back());
  EXPECT_LE(placed, manifest.records);
  EXPECT_GE(placed, expect.instances);

  // Textures: one line per full-size image.
  const auto pid = Lines(outDir.Read("isle_pid.txt.csv"));
  EXPECT_EQ(pid.size(), manifest.images + 1);

  // Values: one group per root group of the table.
  const std::string values = outDir.Read("isle_values.txt");
  size_t groups = 0;
  for (const std::string& line : Lines(values)) {
    // A top-level group opens at depth 0: "%5d    name = {" with no more indent.
    if (line.size() > 9 && line.compare(5, 4, "    ") == 0 && line[9] != ' ' && line.back() == '{')
      ++groups;
  }
  EXPECT_EQ(groups, manifest.valueRoots);
  EXPECT_EQ(
      outDir.Read("isle_other.txt")
          .rfind("\n\n\nTEXTURE NAMES IN GRF NOT USED BY MODELS (so location in PID unknown)\n", 0),
      0u);
}

TEST_F(LevelInfoDemo, UnwritableDirectoryIsReported) {
  EXPECT_FALSE(ExportLevelInfo(Level(), outDir.File("no/such/dir")));
  const std::vector<std::string>& statuses = platform.StatusHistory();
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.back(), "Level info: 5 of 5 files could not be written");
}

}  // namespace
}  // namespace qe
