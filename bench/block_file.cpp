// Block container loading and lookups.
//
// BM_LoadVsPlainRead: BlockFile::Load of a large container (200 MB unless
// QUORED_BENCH_MB says otherwise) against reading the same file into memory
// with one read, both in every iteration; the "ratio" counter is load time /
// read time over the whole run (goal: at most 1.3). The file is written once
// to the temporary directory and sits in the page cache for both.
//
// The "warm_read_ms" and "ratio_warm" counters compare with a read into a
// buffer that is already mapped, which leaves out the page faults of fresh
// memory that both the plain read and the loader pay.
//
// BM_FindBlock*: lookups by name in a container of 50,000 blocks (goal: under
// a microsecond per call). A hit is a handful of dependent memory accesses
// (name table, symbol, first-block table, block list, block), so the
// machine's memory latency, measured by BM_MemoryLatency in the same run,
// sets its floor.

#include "level/block_file.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_main.h"
#include "demo/container_builder.h"

namespace {

using Clock = std::chrono::steady_clock;

size_t BenchBytes() {
  const char* mb = std::getenv("QUORED_BENCH_MB");
  const long n = mb ? std::strtol(mb, nullptr, 10) : 200;
  return size_t(n > 0 ? n : 200) << 20;
}

// Blocks of 0 to 40 KB (about 10,000 of them for 200 MB) with names shared
// the way model, geometry and mapping blocks share theirs.
const std::string& BigContainerPath() {
  static std::string path;
  if (!path.empty()) return path;
  path = qe::TestTempPath("bench-big.grf");
  std::mt19937 rng(5);
  qe::ContainerBuilder b;
  size_t total = 0;
  const size_t target = BenchBytes();
  for (int i = 0; total < target; ++i) {
    std::vector<uint8_t> data(rng() % 40960);
    for (size_t k = 0; k < data.size(); k += 64) data[k] = uint8_t(k + i);
    total += data.size() + 32;
    const char* kinds[] = {"model", ".geometry", ".mapping", ".material"};
    b.AddBlock(i % 4 == 0 ? "model" + std::to_string(i) : kinds[i % 4],
               uint32_t(i % 4 == 0 ? 4 : 0), std::move(data));
  }
  if (!b.WriteFile(path)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
  return path;
}

// One read of the whole file into one new buffer: the floor for any loader.
size_t PlainRead(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  struct stat st {};
  ::fstat(fd, &st);
  const size_t size = size_t(st.st_size);
  std::unique_ptr<uint8_t[]> buf(new uint8_t[size]);
  size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, buf.get() + got, size - got);
    if (n <= 0) break;
    got += size_t(n);
  }
  ::close(fd);
  benchmark::DoNotOptimize(buf.get());
  return got;
}

void BM_LoadVsPlainRead(benchmark::State& state) {
  const std::string& path = BigContainerPath();
  PlainRead(path);  // warm the page cache
  double readSeconds = 0, loadSeconds = 0, warmSeconds = 0;
  size_t bytes = 0;
  std::unique_ptr<uint8_t[]> warm;
  bool odd = false;
  for (auto _ : state) {
    // Alternate the order so neither always runs on a cache the other warmed.
    auto timeRead = [&] {
      const auto t0 = Clock::now();
      bytes = PlainRead(path);
      readSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
    };
    auto timeLoad = [&] {
      qe::BlockFile f;
      const auto t0 = Clock::now();
      const bool ok = f.Load(path);
      loadSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
      if (!ok) state.SkipWithError("load failed");
      benchmark::DoNotOptimize(f.BlockCount());
      // Freeing the blocks happens outside the timed part, as for the read.
    };
    // The same read into memory that is already mapped: what is left of the
    // read once page faults are out of the picture.
    auto timeWarmRead = [&] {
      if (!warm) warm.reset(new uint8_t[bytes]);
      const int fd = ::open(path.c_str(), O_RDONLY);
      const auto t0 = Clock::now();
      size_t got = 0;
      while (got < bytes) {
        const ssize_t n = ::read(fd, warm.get() + got, bytes - got);
        if (n <= 0) break;
        got += size_t(n);
      }
      warmSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
      ::close(fd);
    };
    if (odd) {
      timeLoad();
      timeRead();
    } else {
      timeRead();
      timeLoad();
    }
    timeWarmRead();
    odd = !odd;
    state.SetIterationTime(0);  // manual time is set from the counters below
  }
  const double n = double(state.iterations());
  state.counters["MB"] = double(bytes) / (1 << 20);
  state.counters["read_ms"] = readSeconds / n * 1e3;
  state.counters["load_ms"] = loadSeconds / n * 1e3;
  state.counters["warm_read_ms"] = warmSeconds / n * 1e3;
  state.counters["ratio"] = readSeconds > 0 ? loadSeconds / readSeconds : 0;
  state.counters["ratio_warm"] = warmSeconds > 0 ? loadSeconds / warmSeconds : 0;
}
BENCHMARK(BM_LoadVsPlainRead)->Unit(benchmark::kMillisecond)->Iterations(6)->UseManualTime();

constexpr int kFindBlocks = 50000;

std::string ObjectName(const char* prefix, int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%05d", prefix, i);
  return buf;
}

qe::BlockFile& FindContainer() {
  static qe::BlockFile* file = nullptr;
  if (file) return *file;
  // Names in byte order, as the game keeps its symbol lists.
  qe::ContainerBuilder b;
  for (int i = 0; i < kFindBlocks; ++i) b.AddBlock(ObjectName("object_", i), 0, {uint8_t(i)});
  const std::vector<uint8_t> image = b.Build();
  file = new qe::BlockFile;
  file->LoadFromMemory(image.data(), image.size(), "bench");
  return *file;
}

std::vector<std::string> Names(int count, const char* prefix) {
  std::mt19937 rng(11);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(ObjectName(prefix, int(rng() % kFindBlocks)));
  return names;
}

void BM_FindBlockHit(benchmark::State& state) {
  qe::BlockFile& f = FindContainer();
  const std::vector<std::string> names = Names(4096, "object_");
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(f.FindBlock(names[i++ & 4095].c_str()));
  state.counters["blocks"] = double(f.BlockCount());
}
BENCHMARK(BM_FindBlockHit);

void BM_FindBlockMiss(benchmark::State& state) {
  qe::BlockFile& f = FindContainer();
  const std::vector<std::string> names = Names(4096, "absent_");
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(f.FindBlock(names[i++ & 4095].c_str()));
}
BENCHMARK(BM_FindBlockMiss);

// Alternating a new name with a lookup: the index is kept up to date
// instead of being rebuilt.
void BM_AddBlockThenFind(benchmark::State& state) {
  qe::BlockFile& f = FindContainer();
  int n = 0;
  for (auto _ : state) {
    const std::string name = ObjectName("added_", n++);
    f.AddBlock(name.c_str());
    benchmark::DoNotOptimize(f.FindBlock(name.c_str()));
  }
}
BENCHMARK(BM_AddBlockThenFind)->Iterations(20000);

// One dependent load per iteration from a random cycle through 64 MB.
void BM_MemoryLatency(benchmark::State& state) {
  const size_t n = (64u << 20) / sizeof(uint32_t);
  std::vector<uint32_t> next(n), order(n);
  for (size_t i = 0; i < n; ++i) order[i] = uint32_t(i);
  std::shuffle(order.begin(), order.end(), std::mt19937(3));
  for (size_t i = 0; i < n; ++i) next[order[i]] = order[(i + 1) % n];
  uint32_t at = order[0];
  for (auto _ : state) {
    at = next[at];
    benchmark::DoNotOptimize(at);
  }
}
BENCHMARK(BM_MemoryLatency);

}  // namespace

QE_BENCHMARK_MAIN()
