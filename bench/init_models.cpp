// The whole level load against the raw read of its files, in one process.
//
// BM_InitModelsVsRawRead: the generated benchmark level (bench_level.h).
// Every iteration reads its three files (.grf, .pid, .swp) into memory and
// then runs InitModels on them (the previous level's KillModels runs outside
// the timed parts); the "ratio" counter is load time / read time over the
// whole run. Both sides run in warm memory: the load reuses the heap the
// previous iteration's KillModels gave back, and the read goes into buffers
// kept from the previous iteration. Fresh memory on both sides is what
// bench_process_load measures, with a new process for every run.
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

#include "bench_level.h"
#include "bench_main.h"
#include "level/level_load.h"
#include "level/scene_state.h"
#include "scene/instance.h"
#include "scene/mesh_cache.h"
#include "support/current_level.h"
#include "texture/load_options.h"

namespace {

using Clock = std::chrono::steady_clock;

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
  const bench::BenchLevel& level = bench::Level();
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
    qe::KillModels(qe::Level());  // the previous iteration's level, outside both timings
    const Clock::time_point t0 = Clock::now();
    bytes = ReadWhole(level.paths.grf, grf) + ReadWhole(level.paths.pid, pid) +
            ReadWhole(level.paths.swp, swp);
    benchmark::DoNotOptimize(grf.data());
    const Clock::time_point t1 = Clock::now();
    qe::InitModels(qe::Level());
    const Clock::time_point t2 = Clock::now();
    readSeconds += Seconds(t0, t1);
    loadSeconds += Seconds(t1, t2);
    // The buffers keep their memory for the next read (warm, like the
    // loader's heap).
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
  qe::KillModels(qe::Level());
}
BENCHMARK(BM_InitModelsVsRawRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

QE_BENCHMARK_MAIN()
