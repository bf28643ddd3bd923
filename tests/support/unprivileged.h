#pragma once
// Runs a check as an ordinary user, so that tests of permission bits mean
// something when the suite runs as root (as it does in CI): there the check
// runs in a child process that has dropped to the "nobody" user and group.
// Paths the check uses must be reachable by that user.

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace qe {

inline bool AsUnprivileged(const std::function<bool()>& check) {
  if (geteuid() != 0) return check();
  const pid_t pid = fork();
  if (pid == 0) {
    const gid_t nobody = 65534;
    if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) _exit(2);
    _exit(check() ? 0 : 1);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

}  // namespace qe
