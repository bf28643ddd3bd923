// The demo level: deterministic files that load through the check with
// exactly the counts the generator recorded in its manifest.
#include "demo/demo_level.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "app/tool_check.h"
#include "demo/byte_writer.h"
#include "demo/container_builder.h"
#include "level/block_file.h"
#include "support/scratch_dir.h"

namespace qe {
namespace {

// A failed generation is recorded with EXPECT, because ASSERT cannot be used in a function that
// returns a value. The caller then goes on with whatever the manifest holds, so checks further
// down may fail as a consequence of this one.
DemoManifest MakeLevel(const ScratchDir& dir, DemoOptions options = {}) {
  DemoManifest manifest;
  std::string error;
  EXPECT_TRUE(MakeDemoLevel(dir.Path(), options, manifest, &error)) << error;
  return manifest;
}

// Every count of a check against what the generator says a load gives.
void ExpectMatches(const CheckSummary& s, const DemoLoadExpectation& e, bool bumps) {
  EXPECT_EQ(s.instances, e.instances);
  EXPECT_EQ(s.byDrawClass, e.byDrawClass);
  EXPECT_EQ(s.meshes, e.meshes);
  EXPECT_EQ(s.faces, e.faces);
  EXPECT_EQ(s.materials, e.materials);
  EXPECT_EQ(s.texturedMaterials, e.texturedMaterials);
  EXPECT_EQ(s.untexturedMaterials, e.untexturedMaterials);
  EXPECT_EQ(s.missingTextures, e.missingTextures);
  EXPECT_EQ(s.hiddenMaterials, e.hiddenMaterials);
  // The manifest counts bump materials whatever the load options are, so a load with bump maps off
  // is held to zero instead.
  EXPECT_EQ(s.bumpMaterials, bumps ? e.bumpMaterials : 0u);
  EXPECT_EQ(s.scrollingMeshes, e.scrollingMeshes);
  EXPECT_EQ(s.noTerrainFit, e.noTerrainFit);
  EXPECT_EQ(s.terrainLayers, e.terrainLayers);
  // These two do not come from the manifest. A missing texture is not a failure here:
  // ManifestCoversEveryFeature wants missingTextures above zero in the same level where
  // textureFailures has to be zero.
  EXPECT_EQ(s.textureFailures, 0u);
  EXPECT_EQ(s.texturesDecoded, s.texturesUsed);
}

TEST(DemoLevel, WritesTheFourFiles) {
  ScratchDir dir;
  const DemoManifest m = MakeLevel(dir);
  for (const char* name : {"sample.grf", "sample-130.pid", "sample-130.swp", "sample.scn"})
    EXPECT_TRUE(dir.Exists(name)) << name;
  EXPECT_EQ(m.grfPath, dir.File("sample.grf"));
  EXPECT_EQ(m.swpPath, dir.File("sample-130.swp"));
  size_t total = 0;
  // Adding up the sizes on disk ties bytesWritten to the files themselves, so a file left out of
  // the count or counted twice shows.
  for (const std::string& p : {m.grfPath, m.pidPath, m.swpPath, m.scnPath})
    total += ReadWholeFile(p).size();
  EXPECT_EQ(total, m.bytesWritten);
}

TEST(DemoLevel, SameSeedSameBytesOtherSeedOtherLevel) {
  ScratchDir a, b, c;
  MakeLevel(a);
  MakeLevel(b);
  DemoOptions other;
  other.seed = 77;
  MakeLevel(c, other);
  for (const char* name : {"sample.grf", "sample-130.pid", "sample-130.swp", "sample.scn"}) {
    EXPECT_EQ(ReadWholeFile(a.File(name)), ReadWholeFile(b.File(name))) << name;
  }
  // Only the .grf and the .swp are required to change with the seed; the test makes no claim about
  // the other two.
  EXPECT_NE(ReadWholeFile(a.File("sample.grf")), ReadWholeFile(c.File("sample.grf")));
  EXPECT_NE(ReadWholeFile(a.File("sample-130.swp")), ReadWholeFile(c.File("sample-130.swp")));
}

TEST(DemoLevel, ManifestCoversEveryFeature) {
  ScratchDir dir;
  const DemoManifest m = MakeLevel(dir);
  // This asks whether the class is present at all, not how many records it has.
  for (const char* cls : {"CTerrainObj", "CInstance", "CSky", "Player", "CLightDirectional",
                          "CStartTrigger", "CAnimal", "CGun", "CMagnet", "CTrigger", "CSound", ""})
    EXPECT_GT(m.recordsByClass.count(cls), 0u) << cls;
  const DemoLoadExpectation& e = m.loadAll;
  for (int32_t cls : {1, 4, 8, 16, 32, 256, 0x8000}) EXPECT_GT(e.byDrawClass.count(cls), 0u) << cls;
  for (int32_t h : {1, 2, 3}) EXPECT_GT(e.terrainLayers.count(h), 0u) << h;
  EXPECT_GT(e.missingTextures, 0u);
  EXPECT_GT(e.untexturedMaterials, 0u);
  EXPECT_GT(e.bumpMaterials, 0u);
  EXPECT_GT(e.hiddenMaterials, 0u);
  // The scrolling mesh and the unloadable record are expected exactly once, while the counts
  // around them only have to be above zero.
  EXPECT_EQ(e.scrollingMeshes, 1u);
  EXPECT_EQ(e.skippedUnloadable, 1u);
  EXPECT_GT(m.reducedCopies, 0u);
  EXPECT_GT(m.palettes, 3u);
  EXPECT_TRUE(m.hasSky);
  // The difference has to be strict, or the DemoLevelLoad cases with loadAll off could not tell
  // that the option did anything.
  EXPECT_LT(m.visibleOnly.instances, m.loadAll.instances);
}

// One row of the parameter table below. The name becomes the suffix of the test's name, so it must
// be unique and made of letters, digits and underscores.
struct LoadCase {
  const char* name;
  bool loadAll;
  bool bumps;
  // ExpectMatches is not told the detail, so the counts must come out the same at each level used
  // here.
  int detail;
};

class DemoLevelLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(DemoLevelLoad, CountsEqualTheManifest) {
  const LoadCase& c = GetParam();
  ScratchDir dir;
  const DemoManifest m = MakeLevel(dir);
  CheckOptions options;
  options.level = m.swpPath;
  options.loadAll = c.loadAll;
  options.bumpmaps = c.bumps;
  options.detail = c.detail;
  CheckSummary s;
  // Stops the test on a failed load, since the comparisons below would only add noise to the
  // failure text.
  ASSERT_TRUE(RunCheck(options, s)) << s.failure;
  EXPECT_EQ(s.files.levelName, "sample");
  EXPECT_EQ(s.records, m.records);
  EXPECT_EQ(s.blocks, m.blocks);
  EXPECT_EQ(s.valueRoots, m.valueRoots);
  EXPECT_EQ(s.valueEntries, m.valueNodes);
  EXPECT_EQ(s.descriptors, m.descriptors);
  EXPECT_EQ(s.palettes, m.palettes + 1);  // and the fallback
  // The manifest holds two expectations for the same files, and loadAll picks one. The case
  // "visible" is compared with visibleOnly and zero bump materials, "bumps_max" with visibleOnly
  // and its own bump count.
  ExpectMatches(s, c.loadAll ? m.loadAll : m.visibleOnly, c.bumps);
}

// The four rows cover each combination of loadAll and bumps once; the detail varies alongside and
// is not crossed with them.
INSTANTIATE_TEST_SUITE_P(Options, DemoLevelLoad,
                         ::testing::Values(LoadCase{"all", true, false, 2},
                                           LoadCase{"visible", false, false, 2},
                                           LoadCase{"bumps_low", true, true, 1},
                                           LoadCase{"bumps_max", false, true, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DemoLevel, LevelWideStateAsWritten) {
  ScratchDir dir;
  const DemoManifest m = MakeLevel(dir);
  CheckOptions options;
  // The directory is given instead of the .swp, which works because it holds a single level.
  options.level = dir.Path();
  CheckSummary s;
  ASSERT_TRUE(RunCheck(options, s)) << s.failure;
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(s.fogColour[i], m.fogColour[i], 1e-6) << i;
  EXPECT_TRUE(s.hasSky);
  ASSERT_TRUE(s.playerFound);
  EXPECT_FLOAT_EQ(s.playerStart.x, m.playerStart.x);
  EXPECT_FLOAT_EQ(s.playerStart.y, m.playerStart.y);
  EXPECT_FLOAT_EQ(s.playerStart.z, m.playerStart.z);
  EXPECT_NEAR(s.playerHeadingDegrees, m.playerHeadingDegrees, 1e-3);
  // Whatever the order of the three turns, (0, 0, 1) keeps cos x cos y as
  // its z part and stays a unit vector.
  const Vector3& d = s.sunDirection;
  EXPECT_NEAR(d.z, std::cos(m.sunEuler.x) * std::cos(m.sunEuler.y), 1e-3);
  EXPECT_NEAR(d.x * d.x + d.y * d.y + d.z * d.z, 1.0, 1e-3);
  // The loaded light goes where the record's rotation turns +z, and it
  // falls from above: the sun (drawn towards -d) stands over the horizon.
  EXPECT_NEAR(d.x, m.sunDirection.x, 2e-3);
  EXPECT_NEAR(d.y, m.sunDirection.y, 2e-3);
  EXPECT_NEAR(d.z, m.sunDirection.z, 2e-3);
  // For a unit vector a z below -0.5 means the light falls at more than 30 degrees to the
  // horizontal, as sin 30 is 0.5.
  EXPECT_LT(d.z, -0.5f);
  ASSERT_TRUE(s.terrainExtentSet);
  for (int k = 0; k < 3; ++k) {
    const float* got[2] = {&s.terrainMin.x, &s.terrainMax.x};
    const float* want[2] = {&m.terrainMin.x, &m.terrainMax.x};
    // The index b picks the corner, 0 for the minimum and 1 for the maximum, and k the axis, so a
    // failure marked "1 2" is about the highest z.
    for (int b = 0; b < 2; ++b) EXPECT_NEAR(got[b][k], want[b][k], 1e-3) << b << " " << k;
  }
  // The player stands above the ground it starts on.
  EXPECT_GT(m.playerStart.z,
            DemoGroundHeight(m.seed, m.areaSize, m.playerStart.x, m.playerStart.y));
}

TEST(DemoLevel, GroundFallsIntoTheSeaTowardsTheEast) {
  const float area = 768.0f;
  for (float y : {100.0f, 400.0f, 700.0f}) {
    // East is towards larger x: 748 of 768 has to lie under the sea level and 200 above it, in
    // three rows spread over y.
    EXPECT_LT(DemoGroundHeight(1, area, area - 20, y), kDemoSeaLevel) << y;
    EXPECT_GT(DemoGroundHeight(1, area, 200, y), kDemoSeaLevel) << y;
  }
  // The height must depend on the arguments alone. LevelWideStateAsWritten relies on this when it
  // recomputes the ground under the player from the manifest's seed and area size.
  EXPECT_EQ(DemoGroundHeight(5, area, 123, 45), DemoGroundHeight(5, area, 123, 45));
}

TEST(DemoLevel, SavedSceneHasBlocksToEmptyAndToKeep) {
  ScratchDir dir;
  const DemoManifest m = MakeLevel(dir);
  BlockFile scn;
  ASSERT_TRUE(scn.Load(m.scnPath));
  ASSERT_FALSE(m.scnBlocksEmptied.empty());
  ASSERT_FALSE(m.scnBlocksKept.empty());
  // The two lists must account for the whole file; a block the generator did not list would
  // otherwise go unnoticed, as the loops below look up listed names only.
  EXPECT_EQ(scn.BlockCount(), m.scnBlocksEmptied.size() + m.scnBlocksKept.size());
  // The save's rule: names beginning with a digit, A-F, T or P are emptied.
  auto emptied = [](const std::string& n) {
    // The ranges are case-sensitive: a name starting with F is emptied, one starting with G or f
    // is kept. An empty name yields the null character, which is in none of the ranges, and so
    // counts as kept.
    const char c = n.empty() ? '\0' : n[0];
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == 'T' || c == 'P';
  };
  for (const std::string& n : m.scnBlocksEmptied) {
    EXPECT_TRUE(emptied(n)) << n;
    const Block* b = scn.FindBlock(n.c_str());
    ASSERT_NE(b, nullptr) << n;
    // A block that was empty from the start could not show that a save empties it.
    EXPECT_GT(b->size, 0u);
  }
  for (const std::string& n : m.scnBlocksKept) {
    EXPECT_FALSE(emptied(n)) << n;
    EXPECT_NE(scn.FindBlock(n.c_str()), nullptr) << n;
  }
}

TEST(DemoLevel, SizeOptionsScaleTheLevel) {
  ScratchDir small, big;
  DemoOptions few;
  few.objects = 0;
  few.models = 4;
  DemoOptions many;
  many.objects = 3000;
  many.models = 60;
  const DemoManifest a = MakeLevel(small, few);
  const DemoManifest b = MakeLevel(big, many);
  // Greater than N - 1 means at least N: 3000 - 0 more objects, and 60 - 4 = 56 more models on the
  // next line. The area may grow with them but does not have to.
  EXPECT_GT(b.records, a.records + 3000 - 1);
  EXPECT_GT(b.modelBlocks, a.modelBlocks + 56 - 1);
  EXPECT_GE(b.areaSize, a.areaSize);
  for (const auto* m : {&a, &b}) {
    // The options stay at their defaults, so the comparison below relies on a default check
    // loading hidden objects and leaving bump maps off.
    CheckOptions options;
    options.level = m->swpPath;
    CheckSummary s;
    ASSERT_TRUE(RunCheck(options, s)) << s.failure;
    ExpectMatches(s, m->loadAll, false);
  }
}

TEST(DemoLevel, RefusesSizesOutOfRange) {
  ScratchDir dir;
  DemoOptions options;
  // One past the limit, so the bound itself is tested.
  options.objects = kDemoMaxObjects + 1;
  DemoManifest m;
  std::string error;
  EXPECT_FALSE(MakeDemoLevel(dir.Path(), options, m, &error));
  EXPECT_FALSE(error.empty());
  // Back to a valid count, so that the name is the only reason left for the refusals below.
  options.objects = 10;
  for (const char* name : {"../elsewhere", "a\\b", "", "demo", "it", "be", "testscene"}) {
    options.name = name;
    // Without this the message of the previous pass would satisfy the check at the end of this
    // one.
    error.clear();
    EXPECT_FALSE(MakeDemoLevel(dir.Path(), options, m, &error)) << name;
    EXPECT_FALSE(error.empty()) << name;
  }
  options.name = "island";
  // Only the name differs from the refused calls, and it becomes the stem of the file names.
  EXPECT_TRUE(MakeDemoLevel(dir.Path(), options, m, &error)) << error;
  EXPECT_TRUE(dir.Exists("island-130.swp"));
}

// The scene file packed by the platform's file compressor loads the same
// level as the plain one.
TEST(DemoLevel, PackedSceneFileLoadsIdentically) {
  if (FindMscompress().empty()) GTEST_SKIP() << "mscompress is not installed";
  ScratchDir plain, packed;
  const DemoManifest m = MakeLevel(plain);
  const std::string packedGrf = PackWithMscompress(m.grfPath);
  ASSERT_FALSE(packedGrf.empty());
  // If packing had left the bytes as they were, the loads below would prove nothing about reading
  // a packed file.
  EXPECT_NE(ReadWholeFile(packedGrf), ReadWholeFile(m.grfPath));
  std::error_code ec;
  // The packed file takes the plain name, because the check finds the .grf from the name of the
  // .swp beside it.
  std::filesystem::rename(packedGrf, packed.File("sample.grf"), ec);
  ASSERT_FALSE(ec) << ec.message();
  for (const char* f : {"sample-130.pid", "sample-130.swp", "sample.scn"})
    std::filesystem::copy_file(plain.File(f), packed.File(f), ec);

  CheckOptions options;
  CheckSummary a, b;
  options.level = m.swpPath;
  ASSERT_TRUE(RunCheck(options, a)) << a.failure;
  options.level = packed.File("sample-130.swp");
  ASSERT_TRUE(RunCheck(options, b)) << b.failure;
  // Paths and load times differ; everything else must not.
  b.files = a.files;
  b.loadSeconds = a.loadSeconds;
  EXPECT_EQ(FormatCheckSummary(a), FormatCheckSummary(b));
  // Two loads that are wrong in the same way would still print the same text, so one of them is
  // also held to the manifest.
  ExpectMatches(b, m.loadAll, false);
}

}  // namespace
}  // namespace qe
