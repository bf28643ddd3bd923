// Loading a level in a fresh process against reading its files in a fresh
// process: what a user waits for when starting quored-tool (or the editor)
// on a level, with both sides in fresh memory.
//
// BM_ProcessLoadVsRead/<level>: every iteration runs `quored-tool check
// --no-decode LEVEL` and `bench_read_files` on the level's three files, each
// as a new process; the "ratio" counter is load time / read time over the
// whole run. Levels: 0 the generated benchmark level (bench_level.h), 1 the
// demo level with 50,000 objects over 2,000 models (`make-demo --objects
// 50000 --models 2000`). The files sit in the page cache for both sides.
// "load_rss_mb" and "read_rss_mb" are the peak resident sizes of one more,
// untimed run of each, taken through /usr/bin/time when it is there: a child
// forked from this process would report this process's own size as its peak.
//
// Every iteration also reads the files into memory mapped on huge pages
// (`bench_read_files --huge`, "read_huge_ms", "ratio_huge"), as the load
// maps its block data: the read the load gains nothing over by its memory
// alone. With QUORED_BENCH_OTHER_TOOL naming another build's quored-tool,
// every iteration runs that one too, side by side ("other_ms",
// "other_ratio", "other_rss_mb").

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_level.h"
#include "bench_main.h"
#include "demo/demo_level.h"

namespace {

using Clock = std::chrono::steady_clock;

struct LevelFiles {
  std::string swp, grf, pid;
};

const LevelFiles& DemoLevel() {
  static LevelFiles files;
  if (!files.swp.empty()) return files;
  qe::DemoOptions options;
  options.objects = bench::EnvCount("QUORED_BENCH_RECORDS", 50000);
  options.models = bench::EnvCount("QUORED_BENCH_MODELS", 2000);
  qe::DemoManifest m;
  std::string error;
  const std::string dir = qe::TestTempPath("demo");
  if (!qe::MakeDemoLevel(dir, options, m, &error)) {
    std::fprintf(stderr, "cannot write the demo level: %s\n", error.c_str());
    std::exit(1);
  }
  files = {m.swpPath, m.grfPath, m.pidPath};
  return files;
}

const LevelFiles& BenchLevelFiles() {
  static LevelFiles files;
  if (files.swp.empty()) {
    const bench::BenchLevel& level = bench::Level();
    files = {level.paths.swp, level.paths.grf, level.paths.pid};
  }
  return files;
}

// Runs `argv` with its output thrown away; the wall time in seconds, or a
// negative value when it did not exit with status 0.
double TimeProcess(const std::vector<std::string>& args) {
  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1.0;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The peak resident size in MB of one run of `args` under /usr/bin/time; 0
// when that cannot be measured.
double PeakMb(std::vector<std::string> args) {
  const char* kTime = "/usr/bin/time";
  if (access(kTime, X_OK) != 0) return 0.0;
  const std::string out = qe::TestTempPath("peak.txt");
  args.insert(args.begin(), {kTime, "-f", "%M", "-o", out});
  if (TimeProcess(args) < 0) return 0.0;
  double kb = 0.0;
  if (FILE* f = std::fopen(out.c_str(), "r")) {
    if (std::fscanf(f, "%lf", &kb) != 1) kb = 0.0;
    std::fclose(f);
  }
  std::remove(out.c_str());
  return kb / 1024.0;
}

void BM_ProcessLoadVsRead(benchmark::State& state) {
  const LevelFiles& files = state.range(0) == 0 ? BenchLevelFiles() : DemoLevel();
  const std::string tool = std::string(QE_BINARY_DIR) + "/src/quored-tool";
  const std::string reader = std::string(QE_BINARY_DIR) + "/bench/bench_read_files";
  const char* otherEnv = std::getenv("QUORED_BENCH_OTHER_TOOL");
  const std::string other = otherEnv != nullptr ? otherEnv : "";
  double load = 0.0, read = 0.0, readHuge = 0.0, otherLoad = 0.0;
  for (auto _ : state) {
    const double r = TimeProcess({reader, files.grf, files.pid, files.swp});
    const double l = TimeProcess({tool, "check", "--no-decode", files.swp});
    const double h = TimeProcess({reader, "--huge", files.grf, files.pid, files.swp});
    const double o = other.empty() ? 0.0 : TimeProcess({other, "check", "--no-decode", files.swp});
    if (r < 0 || l < 0 || h < 0 || o < 0) {
      state.SkipWithError("a process failed");
      return;
    }
    read += r;
    load += l;
    readHuge += h;
    otherLoad += o;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["read_ms"] = 1000.0 * read / n;
  state.counters["load_ms"] = 1000.0 * load / n;
  state.counters["ratio"] = read > 0 ? load / read : 0.0;
  state.counters["read_huge_ms"] = 1000.0 * readHuge / n;
  state.counters["ratio_huge"] = readHuge > 0 ? load / readHuge : 0.0;
  state.counters["load_rss_mb"] = PeakMb({tool, "check", "--no-decode", files.swp});
  state.counters["read_rss_mb"] = PeakMb({reader, files.grf, files.pid, files.swp});
  if (!other.empty()) {
    state.counters["other_ms"] = 1000.0 * otherLoad / n;
    state.counters["other_ratio"] = read > 0 ? otherLoad / read : 0.0;
    state.counters["other_rss_mb"] = PeakMb({other, "check", "--no-decode", files.swp});
  }
}
BENCHMARK(BM_ProcessLoadVsRead)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();

}  // namespace

QE_BENCHMARK_MAIN()
