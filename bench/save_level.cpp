// The level save against writing the same bytes, in one process.
//
// BM_SaveLevelVsRawWrite: the demo level with 50,000 objects over 2,000
// models (QUORED_BENCH_RECORDS and QUORED_BENCH_MODELS change the size),
// loaded once with every object. Every iteration runs SaveLevel, which
// writes the scene file and the saved-scene file (each through a temporary
// file that is flushed to the disk, renamed over it, and its directory
// flushed), and writes the bytes the two files hold to two files of its own
// in the same directory, each with one write, an fsync of the file and an
// fsync of the directory: the same bytes on the same file system with as
// many flushes as the save takes. Both sides replace a file of the same size
// written by the iteration before (the save by a rename, the reference by
// truncating it), and the two take turns at coming first, so neither always
// finds the other's writes still on their way to the disk. The "ratio"
// counter is save time / write time over the whole run (the aim is 1.5 or
// less); `ratio_median` is the median of the iterations' ratios;
// `save_cpu_ms` and `write_cpu_ms` the processor time of each side (in the
// program and the system, without the waits for the disk), which moves less
// with the machine's load than the times do. The backups
// are made by a first save before the run, so the timed saves find them, as
// every save after the first does.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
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

// The processor time of this thread so far (in the program and in the
// system for it, not the time it waits for the disk), in seconds.
double ThreadCpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

uint64_t FileSize(const std::string& path) {
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  return ec ? 0 : static_cast<uint64_t>(size);
}

// The whole content of `path` (empty when it cannot be read).
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::vector<uint8_t> bytes(FileSize(path));
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return {};
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  if (got != bytes.size()) return {};
  return bytes;
}

// The plain way to put bytes on the disk durably: create (or truncate), one
// write, fsync, close, then fsync the directory that names the file, as the
// save does after its rename. False when any step fails.
bool WriteAndSync(const std::string& path, const std::string& directory,
                  const std::vector<uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bool ok = done == bytes.size() && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  const int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return false;
  ok = ::fsync(dirFd) == 0 && ok;
  return ::close(dirFd) == 0 && ok;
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
  // The reference writes the very bytes the save wrote.
  const std::vector<uint8_t> grfBytes = ReadAll(manifest.grfPath);
  const std::vector<uint8_t> scnBytes = ReadAll(manifest.scnPath);
  if (grfBytes.size() != grfSize || scnBytes.size() != scnSize) {
    state.SkipWithError("the saved files could not be read back");
    return;
  }
  const std::string grfCopy = dir + "/reference.grf", scnCopy = dir + "/reference.scn";
  // A first reference write, so that every timed one replaces a file too.
  if (!WriteAndSync(grfCopy, dir, grfBytes) || !WriteAndSync(scnCopy, dir, scnBytes)) {
    state.SkipWithError("the reference files could not be written");
    return;
  }

  double saveSeconds = 0.0, writeSeconds = 0.0, saveCpu = 0.0, writeCpu = 0.0;
  std::vector<double> ratios;
  bool ok = true;
  bool saveFirst = true;
  for (auto _ : state) {
    double save = 0.0, write = 0.0;
    for (int side = 0; side < 2; ++side) {
      const double c0 = ThreadCpuSeconds();
      const Clock::time_point t0 = Clock::now();
      if ((side == 0) == saveFirst) {
        ok = qe::SaveLevel(qe::Level()) && ok;
        save = Seconds(t0, Clock::now());
        saveCpu += ThreadCpuSeconds() - c0;
      } else {
        ok = WriteAndSync(grfCopy, dir, grfBytes) && WriteAndSync(scnCopy, dir, scnBytes) && ok;
        write = Seconds(t0, Clock::now());
        writeCpu += ThreadCpuSeconds() - c0;
      }
    }
    saveFirst = !saveFirst;
    saveSeconds += save;
    writeSeconds += write;
    if (write > 0) ratios.push_back(save / write);
  }
  if (!ok) state.SkipWithError("a save or a reference write failed");
  std::sort(ratios.begin(), ratios.end());
  const double iterations = static_cast<double>(state.iterations());
  state.counters["save_ms"] = 1000.0 * saveSeconds / iterations;
  state.counters["write_ms"] = 1000.0 * writeSeconds / iterations;
  state.counters["ratio"] = writeSeconds > 0 ? saveSeconds / writeSeconds : 0.0;
  state.counters["save_cpu_ms"] = 1000.0 * saveCpu / iterations;
  state.counters["write_cpu_ms"] = 1000.0 * writeCpu / iterations;
  state.counters["ratio_median"] = ratios.empty() ? 0.0 : ratios[ratios.size() / 2];
  state.counters["grf_MB"] = static_cast<double>(grfSize) / (1 << 20);
  state.counters["scn_KB"] = static_cast<double>(scnSize) / (1 << 10);
  state.counters["instances"] = static_cast<double>(qe::SceneInstances().Size());
  qe::KillModels(qe::Level());
  qe::SetPlatform(nullptr);
}
BENCHMARK(BM_SaveLevelVsRawWrite)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

QE_BENCHMARK_MAIN()
