#include "platform/files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <vector>

namespace qe {

namespace {

// Retries a call that a signal interrupted.
template <typename F>
auto NoIntr(F f) -> decltype(f()) {
  decltype(f()) r;
  do {
    r = f();
  } while (r < 0 && errno == EINTR);
  return r;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = NoIntr([&] { return ::write(fd, data, size); });
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The one entry of `directory` equal to `name` without regard to case;
// "" when there is none or more than one.
std::string FindEntryIgnoreCase(const std::string& directory, const std::string& name) {
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (!dir) return {};
  std::string found;
  int matches = 0;
  while (dirent* e = ::readdir(dir)) {
    const std::string entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    if (EqualsIgnoreCase(entry, name)) {
      found = entry;
      ++matches;
    }
  }
  ::closedir(dir);
  return matches == 1 ? found : std::string();
}

bool PathPresent(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

int OpenRegularFile(const std::string& path) {
  if (path.empty()) return -1;
  // Opening a FIFO for reading waits for a writer, and opening a device can
  // have effects of its own: only regular files are opened at all.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  // The name may change between the check and the open; O_NONBLOCK keeps
  // that open from waiting, and the descriptor is checked once more.
  const int fd =
      NoIntr([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); });
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  // Regular files ignore the flag; it is cleared so that readers get the
  // ordinary blocking semantics they expect.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

bool FileExists(const std::string& path) {
  const int fd = OpenRegularFile(path);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool DirectoryExists(const std::string& path) {
  if (path.empty()) return false;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // Entering a directory needs search permission, nothing else.
  return ::access(path.c_str(), X_OK) == 0;
}

std::string DirectoryOfPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileNameOfPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string GetCurrentDir() {
  std::vector<char> buffer(4096);
  // Deep directories need more than PATH_MAX; grow up to a sane limit.
  while (buffer.size() <= (1u << 20)) {
    if (::getcwd(buffer.data(), buffer.size())) return std::string(buffer.data());
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  return {};
}

bool SetCurrentDir(const std::string& path) {
  return !path.empty() && ::chdir(path.c_str()) == 0;
}

std::string AbsolutePath(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  const std::string cwd = GetCurrentDir();
  if (cwd.empty()) return path;
  return cwd == "/" ? "/" + path : cwd + "/" + path;
}

bool EqualsIgnoreCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::string ResolvePathCase(const std::string& path) {
  if (path.empty() || PathPresent(path)) return path;
  // Split into components, remembering whether the path is absolute and
  // whether it ends with a separator.
  const bool absolute = path[0] == '/';
  const bool trailing = path.back() == '/';
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t end = path.find('/', start);
    const std::string part =
        path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!part.empty()) parts.push_back(part);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  std::string resolved = absolute ? "/" : "";
  size_t i = 0;
  for (; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    std::string candidate = resolved + part;
    if (part == "." || part == ".." || PathPresent(candidate)) {
      resolved = candidate + "/";
      continue;
    }
    const std::string match = FindEntryIgnoreCase(resolved, part);
    if (match.empty()) break;
    resolved += match + "/";
  }
  // Whatever could not be matched is kept as written.
  for (; i < parts.size(); ++i) resolved += parts[i] + "/";
  if (!trailing && resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
  return resolved;
}

CopyResult CopyFileIfAbsent(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) return CopyResult::Failed;
  const int in = OpenRegularFile(from);
  if (in < 0) {
    // The target's presence still decides the answer when the source is
    // missing, so callers can tell "already backed up" from "cannot copy".
    return PathPresent(to) ? CopyResult::TargetExists : CopyResult::Failed;
  }
  struct stat st;
  if (::fstat(in, &st) != 0) {
    ::close(in);
    return CopyResult::Failed;
  }
  // O_EXCL makes "does it exist" and "create it" one step.
  const int out = NoIntr([&] {
    return ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
  });
  if (out < 0) {
    const int err = errno;
    ::close(in);
    return err == EEXIST ? CopyResult::TargetExists : CopyResult::Failed;
  }
  bool ok = true;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = NoIntr([&] { return ::read(in, buffer.data(), buffer.size()); });
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    if (!WriteAll(out, buffer.data(), static_cast<size_t>(n))) {
      ok = false;
      break;
    }
  }
  ::close(in);
  if (::close(out) != 0) ok = false;
  if (!ok) {
    // We created the target, so removing the partial copy touches nothing
    // that was there before.
    ::unlink(to.c_str());
    return CopyResult::Failed;
  }
  return CopyResult::Copied;
}

std::string CreateTemporaryBeside(const std::string& path) {
  if (path.empty() || path.back() == '/') return {};
  std::string pattern = path + ".tmp-XXXXXX";
  const int fd = ::mkstemp(&pattern[0]);
  if (fd < 0) return {};
  ::close(fd);
  return pattern;
}

bool ReplaceFile(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) return false;
  struct stat st;
  if (::stat(to.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return false;
    // A temporary file is private (0600); the replaced file keeps its mode.
    ::chmod(from.c_str(), st.st_mode & 07777);
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool RemoveFile(const std::string& path) {
  return !path.empty() && ::unlink(path.c_str()) == 0;
}

}  // namespace qe
