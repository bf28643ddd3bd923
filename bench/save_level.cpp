// The level save against writing the same number of bytes, in one process.
//
// BM_SaveLevelVsRawWrite: the demo level with 50,000 objects over 2,000
// models (QUORED_BENCH_RECORDS and QUORED_BENCH_MODELS change the size),
// loaded once with every object. Every iteration runs SaveLevel, which
// writes the scene file and the saved-scene file (each through a temporary
// file that is flushed to the disk and renamed over it), and then writes
// as many bytes as the two files hold to two temporary files of its own,
// one write and one fsync each. The "ratio" counter is save time / write
// time over the whole run (the aim is 1.5 or less). The backups are made
// by a first save before the run, so the timed saves find them, as every
// save after the first does.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "bench_level.h"
#include "bench_main.h"
#include "demo/demo_level.h"
#include "level/level_load.h"
#include "level/level_save.h"
#include "level/scene_state.h"
#include "math/trig_tables.h"
#include "platform/platform.h"
#include "platform/scripted_platform.h"
#include "scene/instance.h"
#include "support/current_level.h"
#include "texture/load_options.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

uint64_t FileSize(const std::string& path) {
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  return ec ? 0 : static_cast<uint64_t>(size);
}

// The plain way to put `size` bytes on the disk: create, one write, fsync,
// close. False when any step fails.
bool WriteAndSync(const std::string& path, const std::vector<uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const bool ok = done == bytes.size() && ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

void BM_SaveLevelVsRawWrite(benchmark::State& state) {
  qe::ScriptedPlatform platform;
  qe::SetPlatform(&platform);
  qe::InitTrigTables();
  qe::gLoadOptions = qe::LoadOptions();
  qe::gLoadOptions.loadAllInsts = true;

  const std::string dir = qe::TestTempPath("save");
  qe::DemoOptions options;
  options.objects = bench::EnvCount("QUORED_BENCH_RECORDS", 50000);
  options.models = bench::EnvCount("QUORED_BENCH_MODELS", 2000);
  qe::DemoManifest manifest;
  std::string error;
  if (!qe::MakeDemoLevel(dir, options, manifest, &error)) {
    state.SkipWithError(("demo level: " + error).c_str());
    return;
  }
  qe::KillModels(qe::Level());
  qe::LevelInputs& in = qe::Level().inputs;
  in.levelName = manifest.name;
  in.grfPath = manifest.grfPath;
  in.pidPath = manifest.pidPath;
  in.swpPath = manifest.swpPath;
  in.dataDirectory = dir;
  qe::InitModels(qe::Level());
  if (!qe::LastLoadSucceeded()) {
    state.SkipWithError("the demo level did not load");
    return;
  }
  // The first save makes the backups; every later one finds them.
  if (!qe::SaveLevel(qe::Level())) {
    state.SkipWithError("the level was not saved");
    return;
  }
  const uint64_t grfSize = FileSize(manifest.grfPath);
  const uint64_t scnSize = FileSize(manifest.scnPath);
  const std::vector<uint8_t> grfBytes(grfSize, 0x5A), scnBytes(scnSize, 0xA5);
  const std::string grfCopy = dir + "/reference.grf", scnCopy = dir + "/reference.scn";

  double saveSeconds = 0.0, writeSeconds = 0.0;
  bool ok = true;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    ok = qe::SaveLevel(qe::Level()) && ok;
    const Clock::time_point t1 = Clock::now();
    ok = WriteAndSync(grfCopy, grfBytes) && WriteAndSync(scnCopy, scnBytes) && ok;
    const Clock::time_point t2 = Clock::now();
    saveSeconds += Seconds(t0, t1);
    writeSeconds += Seconds(t1, t2);
  }
  if (!ok) state.SkipWithError("a save or a reference write failed");
  const double iterations = static_cast<double>(state.iterations());
  state.counters["save_ms"] = 1000.0 * saveSeconds / iterations;
  state.counters["write_ms"] = 1000.0 * writeSeconds / iterations;
  state.counters["ratio"] = writeSeconds > 0 ? saveSeconds / writeSeconds : 0.0;
  state.counters["grf_MB"] = static_cast<double>(grfSize) / (1 << 20);
  state.counters["scn_KB"] = static_cast<double>(scnSize) / (1 << 10);
  state.counters["instances"] = static_cast<double>(qe::SceneInstances().Size());
  qe::KillModels(qe::Level());
  qe::SetPlatform(nullptr);
}
BENCHMARK(BM_SaveLevelVsRawWrite)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

QE_BENCHMARK_MAIN()
