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
// "other_ratio", "other_rss_mb"); the two builds take turns at coming right
// after the plain read, the place that costs most.
//
// On a shared machine the wall times move with its load, so each side's
// processor time (program and system, from the child's resource usage) is
// reported too ("read_cpu_ms", "load_cpu_ms", "cpu_ratio", "other_cpu_ms",
// "other_cpu_ratio"), with the median over the iterations of each
// iteration's wall-time ratio ("ratio_median", "other_ratio_median") and
// each side's minor page faults ("read_faults", "load_faults",
// "other_faults": the same in every run).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// What one process took: wall time and processor time (program and system)
// in seconds, and its minor page faults. A negative wall time when it did
// not exit with status 0.
struct ProcessRun {
  double wall = -1.0;
  double cpu = 0.0;
  double faults = 0.0;
};

double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
}

// Runs `argv` with its output thrown away.
ProcessRun RunProcess(const std::vector<std::string>& args) {
  ProcessRun run;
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
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return run;
  run.wall = std::chrono::duration<double>(Clock::now() - start).count();
  run.cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  run.faults = static_cast<double>(usage.ru_minflt);
  return run;
}

double TimeProcess(const std::vector<std::string>& args) {
  return RunProcess(args).wall;
}

// The median of `values` (0 when empty).
double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// One side's runs over the iterations.
struct Side {
  double wall = 0.0, cpu = 0.0, faults = 0.0;
  std::vector<double> walls, cpus;
  void Add(const ProcessRun& r) {
    wall += r.wall;
    cpu += r.cpu;
    faults = r.faults;  // the same in every run
    walls.push_back(r.wall);
    cpus.push_back(r.cpu);
  }
};

// The median over the iterations of `a`'s time over `b`'s in the same
// iteration (wall time, or processor time with `cpu`).
double MedianRatio(const Side& a, const Side& b, bool cpu) {
  const std::vector<double>& x = cpu ? a.cpus : a.walls;
  const std::vector<double>& y = cpu ? b.cpus : b.walls;
  std::vector<double> ratios;
  for (size_t i = 0; i < x.size() && i < y.size(); ++i)
    if (y[i] > 0) ratios.push_back(x[i] / y[i]);
  return Median(ratios);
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
  Side load, read, readHuge, otherLoad;
  const std::vector<std::string> loadArgs = {tool, "check", "--no-decode", files.swp};
  const std::vector<std::string> otherArgs = {other, "check", "--no-decode", files.swp};
  bool loadFirst = true;
  for (auto _ : state) {
    // The two builds take turns at the place right after the plain read.
    const ProcessRun r = RunProcess({reader, files.grf, files.pid, files.swp});
    const ProcessRun first = RunProcess(loadFirst || other.empty() ? loadArgs : otherArgs);
    const ProcessRun h = RunProcess({reader, "--huge", files.grf, files.pid, files.swp});
    ProcessRun second;
    if (!other.empty()) {
      second = RunProcess(loadFirst ? otherArgs : loadArgs);
    } else {
      second.wall = 0.0;
    }
    const ProcessRun& l = loadFirst || other.empty() ? first : second;
    const ProcessRun& o = loadFirst || other.empty() ? second : first;
    if (r.wall < 0 || l.wall < 0 || h.wall < 0 || o.wall < 0) {
      state.SkipWithError("a process failed");
      return;
    }
    read.Add(r);
    load.Add(l);
    readHuge.Add(h);
    otherLoad.Add(o);
    loadFirst = !loadFirst;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["read_ms"] = 1000.0 * read.wall / n;
  state.counters["load_ms"] = 1000.0 * load.wall / n;
  state.counters["ratio"] = read.wall > 0 ? load.wall / read.wall : 0.0;
  state.counters["ratio_median"] = MedianRatio(load, read, false);
  state.counters["read_cpu_ms"] = 1000.0 * read.cpu / n;
  state.counters["load_cpu_ms"] = 1000.0 * load.cpu / n;
  state.counters["cpu_ratio"] = read.cpu > 0 ? load.cpu / read.cpu : 0.0;
  state.counters["read_faults"] = read.faults;
  state.counters["load_faults"] = load.faults;
  state.counters["read_huge_ms"] = 1000.0 * readHuge.wall / n;
  state.counters["ratio_huge"] = readHuge.wall > 0 ? load.wall / readHuge.wall : 0.0;
  state.counters["load_rss_mb"] = PeakMb(loadArgs);
  state.counters["read_rss_mb"] = PeakMb({reader, files.grf, files.pid, files.swp});
  if (!other.empty()) {
    state.counters["other_ms"] = 1000.0 * otherLoad.wall / n;
    state.counters["other_ratio"] = read.wall > 0 ? otherLoad.wall / read.wall : 0.0;
    state.counters["other_ratio_median"] = MedianRatio(otherLoad, read, false);
    state.counters["other_cpu_ms"] = 1000.0 * otherLoad.cpu / n;
    state.counters["other_cpu_ratio"] = read.cpu > 0 ? otherLoad.cpu / read.cpu : 0.0;
    state.counters["other_faults"] = otherLoad.faults;
    state.counters["other_rss_mb"] = PeakMb(otherArgs);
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
