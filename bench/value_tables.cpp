// Value tables of a large level: building the trees from a ".valuetable"
// block and writing them back (the save's share), against copying the
// block's bytes once, which is the least either could cost.
//
// The table: 50,000 objects (QUORED_BENCH_RECORDS) of six values each, with
// names shared the way real levels share them.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench_level.h"
#include "demo/value_table_builder.h"
#include "scene/value_table.h"

namespace {

const std::vector<uint8_t>& Block() {
  static std::vector<uint8_t> block;
  if (!block.empty()) return block;
  std::vector<qe::ValueSpec> roots;
  const int n = bench::EnvCount("QUORED_BENCH_RECORDS", 50000);
  for (int i = 0; i < n; ++i) roots.push_back(bench::ObjectValues(i));
  block = qe::BuildValueTableBlock(roots);
  return block;
}

void BM_SerializeValueTables(benchmark::State& state) {
  qe::ValueStore store;
  const std::vector<uint8_t>& block = Block();
  if (!qe::BuildTrees(store, block.data(), block.size())) state.SkipWithError("bad table");
  size_t bytes = 0;
  for (auto _ : state) {
    std::vector<uint8_t> out = qe::SerializeValueTables(store);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["MB"] = static_cast<double>(bytes) / (1 << 20);
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_SerializeValueTables)->Unit(benchmark::kMillisecond);

void BM_BuildTrees(benchmark::State& state) {
  const std::vector<uint8_t>& block = Block();
  for (auto _ : state) {
    qe::ValueStore store;
    benchmark::DoNotOptimize(qe::BuildTrees(store, block.data(), block.size()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(block.size()) * state.iterations());
}
BENCHMARK(BM_BuildTrees)->Unit(benchmark::kMillisecond);

void BM_CopyBlock(benchmark::State& state) {
  const std::vector<uint8_t>& block = Block();
  for (auto _ : state) {
    std::vector<uint8_t> copy(block.size());
    std::memcpy(copy.data(), block.data(), block.size());
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(block.size()) * state.iterations());
}
BENCHMARK(BM_CopyBlock)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
