// Standalone driver for a libFuzzer target, used where libFuzzer is not
// available (any compiler) and as a short test in the suite.
//
//   fuzzsmoke_<parser> [options] [corpus-dir-or-file ...]
//
// Runs every file of the given corpus directories (missing directories are
// skipped) and the target's built-in seeds, then a fixed series of
// pseudo-random mutations of those inputs (of random bytes when there are
// none). The series is the same on every run, so a failure reproduces; each
// input lies in a heap block of exactly its size, so a sanitizer build
// catches reads past its end.
//
// Options:
//   --iterations N     mutations to run (default 4000)
//   --seconds S        stop the mutations early after S seconds (default 3)
//   --seed N           start of the pseudo-random series (default fixed)
//   --write-seeds DIR  write the built-in seeds to DIR and exit
//   --verbose          keep the target's standard output

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/fuzz_seeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));
void QeFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) __attribute__((weak));
// Present in sanitizer builds: lets us save the input before the report
// ends the process.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace {

using Input = std::vector<uint8_t>;

// splitmix64: small, fast and the same everywhere.
struct Rng {
  uint64_t state;
  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  size_t Below(size_t n) { return n ? static_cast<size_t>(Next() % n) : 0; }
};

bool ReadFile(const std::string& path, Input& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out.clear();
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return true;
}

void CollectCorpus(const std::string& path, std::vector<Input>& inputs,
                   std::vector<std::string>& names) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return;  // no corpus yet: fine
  if (S_ISREG(st.st_mode)) {
    Input in;
    if (ReadFile(path, in)) {
      inputs.push_back(std::move(in));
      names.push_back(path);
    }
    return;
  }
  if (!S_ISDIR(st.st_mode)) return;
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return;
  std::vector<std::string> files;
  while (dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    files.push_back(path + "/" + e->d_name);
  }
  ::closedir(dir);
  std::sort(files.begin(), files.end());  // same order on every run
  for (const std::string& f : files) {
    struct stat fs {};
    Input in;
    if (::stat(f.c_str(), &fs) == 0 && S_ISREG(fs.st_mode) && ReadFile(f, in)) {
      inputs.push_back(std::move(in));
      names.push_back(f);
    }
  }
}

// The input being run, saved to kCrashFile when the target crashes so the
// failure can be replayed: fuzzsmoke_<parser> fuzzsmoke-crash.
const char kCrashFile[] = "fuzzsmoke-crash";
const uint8_t* gCurrent = nullptr;
size_t gCurrentSize = 0;

void SaveCurrentInput() {
  // Only async-signal-safe calls: this also runs from a signal handler.
  const int fd = ::open(kCrashFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) {
    size_t done = 0;
    while (gCurrent && done < gCurrentSize) {
      const ssize_t n = ::write(fd, gCurrent + done, gCurrentSize - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::close(fd);
  }
  const char msg[] = "\nfuzzsmoke: the failing input was saved to ./fuzzsmoke-crash\n";
  (void)!::write(STDERR_FILENO, msg, sizeof msg - 1);
}

void OnCrashSignal(int sig) {
  SaveCurrentInput();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void InstallCrashHandlers() {
  for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) ::signal(sig, OnCrashSignal);
  if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(SaveCurrentInput);
}

// Hands the input to the target in a heap block of exactly its size.
void RunOne(const Input& in) {
  std::unique_ptr<uint8_t[]> exact(new uint8_t[in.size() ? in.size() : 1]);
  if (!in.empty()) std::memcpy(exact.get(), in.data(), in.size());
  gCurrent = exact.get();
  gCurrentSize = in.size();
  LLVMFuzzerTestOneInput(exact.get(), in.size());
  gCurrent = nullptr;
  gCurrentSize = 0;
}

const uint32_t kInteresting32[] = {0u,          1u,          2u,          16u,         48u,
                                   0x7Fu,       0x80u,       0xFFu,       0x100u,      0x7FFFu,
                                   0xFFFFu,     0x10000u,    0x0FFFFFFFu, 0x7FFFFFFFu, 0x80000000u,
                                   0xFFFFFFF0u, 0xFFFFFFFEu, 0xFFFFFFFFu};

void PutU32(Input& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4 && at + i < v.size(); ++i) v[at + i] = uint8_t(x >> (8 * i));
}

// One to four edits of the kinds that break binary parsers: flipped bits,
// boundary values in 8- and 32-bit fields (aligned, as the formats' fields
// are), sizes near the input's own size, cut, inserted, removed and
// repeated ranges, and splices with another input.
Input Mutate(const std::vector<Input>& pool, Rng& rng) {
  Input v;
  if (pool.empty() || rng.Below(16) == 0) {
    v.resize(rng.Below(512));
    for (auto& b : v) b = uint8_t(rng.Next());
    if (pool.empty()) return v;
  }
  v = pool[rng.Below(pool.size())];
  const size_t edits = 1 + rng.Below(4);
  for (size_t e = 0; e < edits; ++e) {
    const size_t n = v.size();
    switch (rng.Below(10)) {
      case 0:
        if (n) v[rng.Below(n)] ^= uint8_t(1u << rng.Below(8));
        break;
      case 1:
        if (n) v[rng.Below(n)] = uint8_t(rng.Next());
        break;
      case 2:
        if (n >= 4)
          PutU32(v, rng.Below(n / 4) * 4, kInteresting32[rng.Below(sizeof kInteresting32 / 4)]);
        break;
      case 3:  // a size or offset just around the input's length
        if (n >= 4) PutU32(v, rng.Below(n / 4) * 4, uint32_t(n + rng.Below(9) - 4));
        break;
      case 4:  // small change to a 32-bit field
        if (n >= 4) {
          const size_t at = rng.Below(n / 4) * 4;
          const uint32_t old = uint32_t(v[at]) | uint32_t(v[at + 1]) << 8 |
                               uint32_t(v[at + 2]) << 16 | uint32_t(v[at + 3]) << 24;
          PutU32(v, at, old + uint32_t(rng.Below(33)) - 16u);
        }
        break;
      case 5:
        v.resize(rng.Below(n + 1));
        break;
      case 6: {
        const size_t at = rng.Below(n + 1);
        Input extra(1 + rng.Below(64));
        for (auto& b : extra) b = uint8_t(rng.Next());
        v.insert(v.begin() + at, extra.begin(), extra.end());
        break;
      }
      case 7:
        if (n) {
          const size_t at = rng.Below(n);
          const size_t len = 1 + rng.Below(std::min<size_t>(n - at, 64));
          v.erase(v.begin() + at, v.begin() + at + len);
        }
        break;
      case 8:
        if (n && n < (1u << 20)) {
          const size_t at = rng.Below(n);
          const size_t len = 1 + rng.Below(std::min<size_t>(n - at, 256));
          Input chunk(v.begin() + at, v.begin() + at + len);
          v.insert(v.begin() + rng.Below(n + 1), chunk.begin(), chunk.end());
        }
        break;
      case 9: {
        const Input& other = pool[rng.Below(pool.size())];
        const size_t cut = rng.Below(n + 1);
        const size_t from = rng.Below(other.size() + 1);
        v.resize(cut);
        v.insert(v.end(), other.begin() + from, other.end());
        break;
      }
    }
  }
  return v;
}

// Keeps the target's chatter on standard output out of the test log.
class QuietStdout {
 public:
  explicit QuietStdout(bool quiet) {
    if (!quiet) return;
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    if (saved_ >= 0 && null >= 0) ::dup2(null, STDOUT_FILENO);
    if (null >= 0) ::close(null);
  }
  ~QuietStdout() {
    if (saved_ < 0) return;
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }

 private:
  int saved_ = -1;
};

bool WriteSeeds(const std::string& dir, const std::vector<Input>& seeds) {
  ::mkdir(dir.c_str(), 0755);
  for (size_t i = 0; i < seeds.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/seed-%03zu", i);
    std::FILE* f = std::fopen((dir + name).c_str(), "wb");
    if (!f) return false;
    const bool ok =
        seeds[i].empty() || std::fwrite(seeds[i].data(), 1, seeds[i].size(), f) == seeds[i].size();
    if (std::fclose(f) != 0 || !ok) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  long iterations = 4000;
  double seconds = 3.0;
  uint64_t seed = 0x51DE5EEDull;
  bool verbose = false;
  std::string writeSeeds;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--iterations" && i + 1 < argc)
      iterations = std::strtol(argv[++i], nullptr, 10);
    else if (a == "--seconds" && i + 1 < argc)
      seconds = std::strtod(argv[++i], nullptr);
    else if (a == "--seed" && i + 1 < argc)
      seed = std::strtoull(argv[++i], nullptr, 0);
    else if (a == "--write-seeds" && i + 1 < argc)
      writeSeeds = argv[++i];
    else if (a == "--verbose")
      verbose = true;
    else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    } else
      paths.push_back(a);
  }

  std::vector<Input> builtIn;
  if (QeFuzzSeeds) QeFuzzSeeds(builtIn);
  if (!writeSeeds.empty()) {
    if (!WriteSeeds(writeSeeds, builtIn)) {
      std::fprintf(stderr, "cannot write seeds to %s\n", writeSeeds.c_str());
      return 1;
    }
    std::printf("wrote %zu seeds to %s\n", builtIn.size(), writeSeeds.c_str());
    return 0;
  }

  std::vector<Input> pool;
  std::vector<std::string> names;
  for (const std::string& p : paths) CollectCorpus(p, pool, names);
  const size_t corpusFiles = pool.size();
  for (Input& s : builtIn) {
    pool.push_back(std::move(s));
    names.push_back("built-in seed");
  }

  InstallCrashHandlers();
  const auto start = std::chrono::steady_clock::now();
  long done = 0;
  {
    QuietStdout quiet(!verbose);
    for (const Input& in : pool) RunOne(in);
    Rng rng{seed};
    for (; done < iterations; ++done) {
      if ((done & 63) == 0) {
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        if (spent.count() > seconds) break;
      }
      RunOne(Mutate(pool, rng));
    }
  }
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  std::printf("%s: %zu corpus files, %zu built-in seeds, %ld mutations in %.2f s\n", argv[0],
              corpusFiles, pool.size() - corpusFiles, done, spent.count());
  return 0;
}
