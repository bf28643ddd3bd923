// Building the program's 1024 x 1024 height grid.
//
// BM_BuildHeights: a level of N ordinary objects (cubes, point footprints)
// spread over a 1600 x 1600 terrain extent, plus a few large rocks
// (rectangles) and one sea object of 32 x 32 squares covering a quarter of
// the grid. Every iteration rebuilds the whole grid (start values, footprints,
// border, the fill with its pyramid and relaxation, absolute values): the
// work a re-centre does on the main thread. The pyramid is reused, so no
// iteration after the first allocates.
//
// BM_FillOnly: the interpolation alone on a grid with one known sample in
// every 64 x 64 block, to separate it from the footprints, with the map's
// scratch levels and run storage as a build uses them.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "scene/instance.h"
#include "support/mesh_builder.h"
#include "support/terrain_fixtures.h"
#include "terrain/height_field.h"

namespace {

using namespace qe;

void BM_BuildHeights(benchmark::State& state) {
  const int objects = static_cast<int>(state.range(0));
  auto cube = MakeCubeMesh(2.0f);
  auto sea = fixture::MakeSeaGrid(32, 16.0f);
  InstanceList list;
  // A fixed pseudo-random scatter (linear congruential), so runs compare.
  unsigned seed = 12345u;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<float>((seed >> 8) & 0xffff) / 65535.0f;
  };
  for (int i = 0; i < objects; ++i)
    fixture::PlaceInstance(list, cube.get(),
                           Vector3(next() * 1600 - 800, next() * 1600 - 800, 2 + next() * 40));
  for (int i = 0; i < 20; ++i)
    fixture::PlaceInstance(list, cube.get(), Vector3(next() * 1600 - 800, next() * 1600 - 800, 20),
                           6.0f, "rock");
  fixture::PlaceInstance(list, sea.get(), Vector3(-800, -800, 3), 1.0f, "tocean");

  TerrainMap map;
  map.Configure();
  TerrainSource source;
  source.instances = &list;
  source.extentMin = Vector3(-800, -800, 0);
  source.extentMax = Vector3(800, 800, 0);
  source.levelName = "bench";
  for (auto _ : state) {
    BuildHeights(map, source);
    benchmark::DoNotOptimize(map.heights.data());
  }
  state.counters["samples/s"] = benchmark::Counter(
      static_cast<double>(map.heights.size()) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BuildHeights)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_FillOnly(benchmark::State& state) {
  TerrainMap map;
  map.Configure();
  std::vector<float> start(map.heights.size(), kOpenSample);
  for (int j = 32; j < map.rows; j += 64)
    for (int i = 32; i < map.cols; i += 64) start[static_cast<size_t>(j) * map.cols + i] = -5.0f;
  for (auto _ : state) {
    state.PauseTiming();
    map.heights = start;
    state.ResumeTiming();
    FillOpenSamples(map.heights, map.cols, map.rows, 0, map.scratch, map.runs, false);
    benchmark::DoNotOptimize(map.heights.data());
  }
}
BENCHMARK(BM_FillOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
