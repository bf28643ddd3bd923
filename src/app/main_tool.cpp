// quored-tool: the command-line companion of the editor. It needs no
// display: it runs the editor's libraries on the console platform.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/tool_check.h"
#include "app/tool_commands.h"
#include "demo/demo_level.h"
#include "platform/console_platform.h"
#include "platform/platform.h"

namespace {

constexpr const char* kToolVersion = "0.28";

// Printed to stdout when help is asked for, and to stderr when the command is missing or unknown,
// so that output piped from a successful run never carries an error's usage text.
const char* kUsage =
    "usage: quored-tool COMMAND [ARGS]\n"
    "\n"
    "Commands:\n"
    "  check LEVEL [options]   load a level headless and print what it holds\n"
    "  info LEVEL [-o DIR]     write the five level info files\n"
    "  list LEVEL [options]    one row per instance (text, csv or json)\n"
    "  export LEVEL -o FILE    export objects as .3ds, .gltf or .glb\n"
    "  resave LEVEL            load and save (with one-time .orig backups)\n"
    "  make-demo DIR [options] write the demo level into DIR\n"
    "\n"
    "  --help                  show this help (COMMAND --help for a command's options)\n"
    "  --version               show the version\n";

const char* kMakeDemoUsage =
    "usage: quored-tool make-demo DIR [--objects N] [--models N] [--seed N] [--name NAME]\n"
    "  Writes NAME.grf, NAME-130.pid, NAME-130.swp and NAME.scn (NAME: sample) into DIR.\n"
    "  --objects N  scattered trees, rocks, bushes and cottages (default 420)\n"
    "  --models N   distinct scattered models (default 24, at least 4)\n"
    "  --seed N     the random seed (default 1); the same seed gives the same files\n";

// A whole decimal number in [lo, hi].
bool ParseNumber(const std::string& text, long long lo, long long hi, long long& out) {
  // Without this test an empty string would pass as 0, because strtoll then leaves end on the
  // terminator.
  if (text.empty()) return false;
  char* end = nullptr;
  // strtoll sets errno on overflow but never clears it, so an old error would otherwise reject a
  // good number.
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  // Parsing must reach the terminator: "12x" stops at the x and fails. On failure out keeps its
  // old value.
  if (errno != 0 || end == nullptr || *end != '\0' || v < lo || v > hi) return false;
  out = v;
  return true;
}

// Returns 0 after success or help, 2 for a bad command line and 1 when the level could not be
// made. Arguments are read left to right, and the first bad one ends the command before
// MakeDemoLevel runs.
int MakeDemoCommand(const std::vector<std::string>& args) {
  qe::DemoOptions options;
  std::string dir;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Reads the number after the current option and steps i onto it, so the loop's own increment
    // then moves past both. The reference a stays bound to the option itself.
    auto value = [&](long long lo, long long hi, long long& out) {
      if (i + 1 >= args.size() || !ParseNumber(args[i + 1], lo, hi, out)) {
        std::fprintf(stderr, "quored-tool make-demo: %s needs a number from %lld to %lld\n",
                     a.c_str(), lo, hi);
        return false;
      }
      ++i;
      return true;
    };
    long long n = 0;
    if (a == "--objects") {
      if (!value(0, qe::kDemoMaxObjects, n)) return 2;
      options.objects = static_cast<int>(n);
    } else if (a == "--models") {
      if (!value(4, qe::kDemoMaxModels, n)) return 2;
      options.models = static_cast<int>(n);
    } else if (a == "--seed") {
      // The upper bound is the largest 32-bit value, so the cast below loses nothing; 4294967296
      // is refused instead of wrapping to 0.
      if (!value(0, 0xFFFFFFFFll, n)) return 2;
      options.seed = static_cast<uint32_t>(n);
    } else if (a == "--name") {
      // Path separators are refused, so "sub/x" cannot redirect the output to another directory.
      if (i + 1 >= args.size() || args[i + 1].empty() ||
          args[i + 1].find_first_of("/\\") != std::string::npos) {
        std::fprintf(stderr, "quored-tool make-demo: --name needs a plain file name\n");
        return 2;
      }
      options.name = args[++i];
    } else if (a == "--help" || a == "-h") {
      std::fputs(kMakeDemoUsage, stdout);
      return 0;
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "quored-tool make-demo: unknown option '%s'\n%s", a.c_str(),
                   kMakeDemoUsage);
      return 2;
    } else if (dir.empty()) {
      // An empty argument also lands here and leaves dir empty, so it counts as no DIR at all.
      dir = a;
    } else {
      std::fprintf(stderr, "quored-tool make-demo: more than one DIR given\n%s", kMakeDemoUsage);
      return 2;
    }
  }
  if (dir.empty()) {
    std::fprintf(stderr, "quored-tool make-demo: no DIR given\n%s", kMakeDemoUsage);
    return 2;
  }
  qe::DemoManifest manifest;
  std::string error;
  if (!qe::MakeDemoLevel(dir, options, manifest, &error)) {
    std::fprintf(stderr, "quored-tool make-demo: %s\n", error.c_str());
    return 1;
  }
  std::fputs(qe::FormatDemoManifest(manifest).c_str(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qe::ConsolePlatform platform(false);
  qe::SetPlatform(&platform);
  // Skips the program name: with argc 3 the range is argv+1 to argv+3, two arguments. With argc 0
  // both ends are argv and the list is empty.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
  int code = 0;
  if (args.empty()) {
    std::fputs(kUsage, stderr);
    code = 2;
  } else if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::fputs(kUsage, stdout);
  } else if (args[0] == "--version") {
    std::printf("quored-tool %s\n", kToolVersion);
  } else {
    // This must be a copy: the erase shifts the remaining arguments down, and a reference would
    // then read the command's first argument.
    const std::string command = args[0];
    args.erase(args.begin());
    if (command == "check") {
      code = qe::CheckCommand(args);
    } else if (command == "info") {
      code = qe::InfoCommand(args);
    } else if (command == "list") {
      code = qe::ListCommand(args);
    } else if (command == "export") {
      code = qe::ExportCommand(args);
    } else if (command == "resave") {
      code = qe::ResaveCommand(args);
    } else if (command == "make-demo") {
      code = MakeDemoCommand(args);
    } else {
      std::fprintf(stderr, "quored-tool: unknown command '%s'\n%s", command.c_str(), kUsage);
      code = 2;
    }
  }
  // Every branch sets code and falls through to here, so the global pointer is cleared before the
  // local platform is destroyed.
  qe::SetPlatform(nullptr);
  return code;
}
