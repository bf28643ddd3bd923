#pragma once
// Runs the built quored-tool executable as a child process (no shell), with
// its standard output and error captured, for tests of exit statuses and
// printed output.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace qe {

struct RunResult {
  int status = -1;  // exit status; -1 when the tool did not exit normally
  std::string out;
  std::string err;
};

inline std::string ToolPath() {
  return std::string(QE_BINARY_DIR) + "/src/quored-tool";
}

// Runs the tool with `args`; the captured streams are kept in `dir`.
inline RunResult RunTool(const std::vector<std::string>& args, const ScratchDir& dir) {
  RunResult r;
  const std::string outPath = dir.File("tool.out"), errPath = dir.File("tool.err");
  const pid_t pid = fork();
  if (pid == 0) {
    FILE* out = std::freopen(outPath.c_str(), "w", stdout);
    FILE* err = std::freopen(errPath.c_str(), "w", stderr);
    if (!out || !err) _exit(127);
    std::vector<char*> argv;
    const std::string tool = ToolPath();
    argv.push_back(const_cast<char*>(tool.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(tool.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    r.status = WEXITSTATUS(status);
  r.out = dir.Read("tool.out");
  r.err = dir.Read("tool.err");
  return r;
}

}  // namespace qe
