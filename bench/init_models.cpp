// The whole level load against the raw read of its files.
//
// BM_InitModelsVsRawRead: a generated level of 50,000 object records over
// 2,000 models of 512 triangles each (about a million triangles when every
// model is decoded once) with 64 textures, written once to the temporary
// directory. Every iteration reads its three files (.grf, .pid, .swp) into
// memory and then runs InitModels on them (the previous level's KillModels
// runs outside the timed parts); the "ratio" counter is load time / read time over the whole run (goal: at most 4).
// The files sit in the page cache for both. Meshes are shared through the
// mesh cache and no texel is decoded during the load, so the load should
// scale with the records and the geometry, not with the instances' meshes.
//
// QUORED_BENCH_RECORDS and QUORED_BENCH_MODELS change the size.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "level/level_load.h"
#include "level/scene_state.h"
#include "render/load_options.h"
#include "scene/instance.h"
#include "scene/mesh_cache.h"
#include "support/container_builder.h"
#include "support/model_builder.h"
#include "support/region_builder.h"
#include "support/texture_files.h"

namespace {

using Clock = std::chrono::steady_clock;

int EnvCount(const char* name, int fallback) {
  const char* v = std::getenv(name);
  const long n = v ? std::strtol(v, nullptr, 10) : fallback;
  return n > 0 ? static_cast<int>(n) : fallback;
}

constexpr int kGrid = 16;      // 16 x 16 quads: 512 triangles per model
constexpr int kTextures = 64;

// A kGrid x kGrid sheet of quadrilaterals, gently curved, with two materials
// chosen from the shared textures.
qe::fixture::ModelSpec GridModel(int index) {
  qe::fixture::ModelSpec s;
  s.name = "model" + std::to_string(index);
  s.geometryType = 2;
  const int n = kGrid + 1;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const float z = 0.05f * static_cast<float>((x * y + index) % 7);
      s.positions.push_back(qe::Vector3(static_cast<float>(x), static_cast<float>(y), z));
      qe::fixture::Type2VertexSpec v;
      v.position = static_cast<uint32_t>(y * n + x);
      v.normal = qe::Vector3(0, 0, 1);
      v.u = static_cast<float>(x) / kGrid;
      v.v = static_cast<float>(y) / kGrid;
      s.vertices.push_back(v);
    }
  }
  for (int y = 0; y < kGrid; ++y) {
    for (int x = 0; x < kGrid; ++x) {
      qe::fixture::PolygonSpec p;
      const uint32_t a = static_cast<uint32_t>(y * n + x);
      p.corners = {a, a + 1, a + 1 + n, a + static_cast<uint32_t>(n)};
      p.material = (x + y) % 2;
      s.polygons.push_back(p);
    }
  }
  s.materials.push_back({"tex" + std::to_string(index % kTextures), "", ""});
  s.materials.push_back({"tex" + std::to_string((index * 7 + 3) % kTextures), "", ""});
  return s;
}

qe::ValueSpec ObjectValues(int i) {
  using qe::ValueSpec;
  if (i % 100 == 0)
    return ValueSpec::Group("obj", {ValueSpec::String("Class", "CTerrainObj"),
                                    ValueSpec::Int("Height", 1 + (i / 100) % 3)});
  return ValueSpec::Group("obj", {ValueSpec::String("Class", "CInstance"),
                                  ValueSpec::Bool("Visible", i % 9 != 0),
                                  ValueSpec::Bool("Shadow", i % 5 != 0),
                                  ValueSpec::Float("Diffuse", 1.0f), ValueSpec::Int("Id", i)});
}

struct BenchLevel {
  qe::fixture::LevelFilePaths paths;
  int records = 0;
  int models = 0;
};

const BenchLevel& Level() {
  static BenchLevel level;
  if (!level.paths.grf.empty()) return level;
  level.records = EnvCount("QUORED_BENCH_RECORDS", 50000);
  level.models = EnvCount("QUORED_BENCH_MODELS", 2000);

  qe::ContainerBuilder scene;
  std::vector<uint32_t> handles;
  for (int m = 0; m < level.models; ++m)
    handles.push_back(qe::fixture::AddModel(scene, GridModel(m)).model);
  qe::fixture::RegionBuilder region;
  for (int i = 0; i < level.records; ++i) {
    const qe::Vector3 at(static_cast<float>(i % 250) * 8.0f, static_cast<float>(i / 250) * 8.0f,
                         0.0f);
    qe::fixture::RegionObject o(handles[i % level.models], "obj" + std::to_string(i), at,
                                qe::Vector3(0, 0, 0.01f * static_cast<float>(i % 628)), 1.0f);
    // Two records in three carry script values, like a real level.
    if (i % 3 == 2)
      region.Add(o);
    else
      region.Add(o, ObjectValues(i));
  }
  region.AddBlocks(scene);

  qe::fixture::TextureSetSpec textures;
  qe::fixture::PaletteSpec palette;
  for (int c = 0; c < 256; ++c)
    palette.colours.push_back({static_cast<uint8_t>(c), static_cast<uint8_t>(255 - c), 90});
  textures.palettes.push_back(palette);
  for (int t = 0; t < kTextures; ++t) {
    qe::fixture::TextureSpec tex = qe::fixture::SolidTexture(
        "tex" + std::to_string(t), "", 128, 128, static_cast<uint16_t>(1 + t));
    tex.reduced.push_back({64, 64, {}});
    textures.textures.push_back(tex);
  }
  const std::string dir = qe::TestTempPath("");
  if (!qe::fixture::WriteLevelFiles(dir, "bench", scene, textures, &level.paths)) {
    std::fprintf(stderr, "cannot write the benchmark level to %s\n", dir.c_str());
    std::exit(1);
  }
  return level;
}

// Reads a whole file into memory the plain way: one buffer, one read.
size_t ReadWhole(const std::string& path, std::vector<uint8_t>& buffer) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  buffer.resize(size > 0 ? static_cast<size_t>(size) : 0);
  const size_t got = std::fread(buffer.data(), 1, buffer.size(), f);
  std::fclose(f);
  return got;
}

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

void BM_InitModelsVsRawRead(benchmark::State& state) {
  const BenchLevel& level = Level();
  qe::LevelInputs& in = qe::Level().inputs;
  in.levelName = "bench";
  in.grfPath = level.paths.grf;
  in.pidPath = level.paths.pid;
  in.swpPath = level.paths.swp;
  in.dataDirectory.clear();
  qe::gLoadOptions = qe::LoadOptions();
  qe::gLoadOptions.maxTexDim = 64;

  double readSeconds = 0.0, loadSeconds = 0.0;
  size_t bytes = 0;
  std::vector<uint8_t> grf, pid, swp;
  for (auto _ : state) {
    qe::KillModels();  // the previous iteration's level, outside both timings
    const Clock::time_point t0 = Clock::now();
    bytes = ReadWhole(level.paths.grf, grf) + ReadWhole(level.paths.pid, pid) +
            ReadWhole(level.paths.swp, swp);
    benchmark::DoNotOptimize(grf.data());
    const Clock::time_point t1 = Clock::now();
    qe::InitModels();
    const Clock::time_point t2 = Clock::now();
    readSeconds += Seconds(t0, t1);
    loadSeconds += Seconds(t1, t2);
    // The buffers are freed outside the timed parts.
    grf = std::vector<uint8_t>();
    pid = std::vector<uint8_t>();
    swp = std::vector<uint8_t>();
  }
  if (!qe::LastLoadSucceeded()) state.SkipWithError("the level did not load");
  size_t triangles = 0;
  for (const auto& mesh : qe::SceneMeshes().Meshes()) triangles += mesh->faces.size();
  state.counters["read_ms"] = 1000.0 * readSeconds / static_cast<double>(state.iterations());
  state.counters["load_ms"] = 1000.0 * loadSeconds / static_cast<double>(state.iterations());
  state.counters["ratio"] = readSeconds > 0 ? loadSeconds / readSeconds : 0.0;
  state.counters["MB"] = static_cast<double>(bytes) / (1 << 20);
  state.counters["instances"] = static_cast<double>(qe::SceneInstances().Size());
  state.counters["meshes"] = static_cast<double>(qe::SceneMeshes().Size());
  state.counters["triangles"] = static_cast<double>(triangles);
  qe::KillModels();
}
BENCHMARK(BM_InitModelsVsRawRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
