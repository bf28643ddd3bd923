#include "platform/files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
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
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;  // no progress and no reason given
      return false;
    }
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

// What stands between a temporary file's target name and its six random
// characters.
constexpr char kTemporaryMarker[] = ".tmp-";
constexpr size_t kTemporaryRandomChars = 6;

// True for `prefix` followed by exactly the six letters or digits that
// mkostemp puts in.
bool IsTemporaryName(const std::string& name, const std::string& prefix) {
  if (name.size() != prefix.size() + kTemporaryRandomChars) return false;
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

// True while `path` (not followed when a link) names the file open as `fd`.
bool SameFile(int fd, const std::string& path) {
  struct stat a, b;
  return ::fstat(fd, &a) == 0 && ::lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

void SetError(FileError* error, FileError e) {
  if (error) *error = std::move(e);
}
void SetError(FileError* error, std::string text) {
  SetError(error, FileError{std::move(text), 0});
}

// "what: the system's text for err", with err.
FileError SystemError(const std::string& what, int err) {
  return FileError{what + ": " + std::strerror(err), err};
}

// Makes a new or renamed name in the directory of `path` survive a power
// loss. Best effort: some file systems refuse to sync a directory.
void SyncDirectoryOf(const std::string& path) {
  const std::string directory = DirectoryOfPath(path);
  const int fd = NoIntr([&] {
    return ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  });
  if (fd < 0) return;
  if (::fsync(fd) != 0) {
    // Nothing more to do: the file itself is on the disk.
  }
  ::close(fd);
}

// Gives the file open as `fd` the owner, group and permission bits of
// `like`. Owner and group are only changed where they differ, and only as
// far as the process may (a user can give a file only a group of their own,
// a privileged user any owner); the mode comes last, as a change of owner
// clears the set-id bits.
void TakeOwnerAndMode(int fd, const struct stat& like) {
  struct stat st;
  if (::fstat(fd, &st) == 0 && (st.st_uid != like.st_uid || st.st_gid != like.st_gid)) {
    if (::fchown(fd, like.st_uid, like.st_gid) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), like.st_gid) != 0) {
      // Neither could be kept: the file stays the saver's.
    }
  }
  if (::fchmod(fd, like.st_mode & 07777) != 0) {
    // Left private: still a whole file, only less widely readable.
  }
}

}  // namespace

int OpenRegularFile(const std::string& path) {
  if (path.empty()) return -1;
  // Opening a FIFO for reading waits for a writer, and opening a device can
  // have effects of its own: only regular files are opened at all.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    // Said as the system would, for callers that report errno.
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  // The name may change between the check and the open; O_NONBLOCK keeps
  // that open from waiting, and the descriptor is checked once more.
  const int fd =
      NoIntr([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); });
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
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

CopyResult CopyFileIfAbsent(const std::string& from, const std::string& to, FileError* error) {
  if (from.empty() || to.empty()) {
    SetError(error, "No file name to copy from or to");
    return CopyResult::Failed;
  }
  const int in = OpenRegularFile(from);
  if (in < 0) {
    const int err = errno;
    // The target's presence still decides the answer when the source is
    // missing, so callers can tell "already backed up" from "cannot copy".
    if (PathPresent(to)) return CopyResult::TargetExists;
    SetError(error, SystemError("Cannot read '" + from + "'", err));
    return CopyResult::Failed;
  }
  struct stat st;
  if (::fstat(in, &st) != 0) {
    ::close(in);
    SetError(error, "'" + from + "' is not a file");
    return CopyResult::Failed;
  }
  // Answered before any temporary file is made; the final step below checks
  // again in the same step as it names the copy.
  if (PathPresent(to)) {
    ::close(in);
    return CopyResult::TargetExists;
  }
  TemporaryFile temp;
  if (!temp.Create(to, error)) {
    ::close(in);
    return CopyResult::Failed;
  }
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = NoIntr([&] { return ::read(in, buffer.data(), buffer.size()); });
    if (n < 0) {
      const int err = errno;
      SetError(error, SystemError("Cannot read '" + from + "'", err));
      ::close(in);
      return CopyResult::Failed;
    }
    if (n == 0) break;
    if (!WriteAll(temp.Descriptor(), buffer.data(), static_cast<size_t>(n))) {
      const int err = errno;
      SetError(error, SystemError("Writing '" + temp.Path() + "' failed", err));
      ::close(in);
      return CopyResult::Failed;
    }
  }
  ::close(in);
  TakeOwnerAndMode(temp.Descriptor(), st);
  // The copy is on the disk before it gets its name: a crash after this
  // point leaves either no `to` or a whole one.
  if (!temp.Sync(error)) return CopyResult::Failed;
  // A hard link names the copy only if nothing has that name yet, in one
  // step; the temporary name is then dropped when `temp` goes.
  if (::link(temp.Path().c_str(), to.c_str()) != 0) {
    const int err = errno;
    if (err == EEXIST) return CopyResult::TargetExists;
    if (err != EPERM && err != ENOTSUP && err != EOPNOTSUPP && err != ENOSYS) {
      SetError(error, SystemError("Cannot create '" + to + "'", err));
      return CopyResult::Failed;
    }
    // A file system without hard links: a rename after one more check.
    if (PathPresent(to)) return CopyResult::TargetExists;
    if (::rename(temp.Path().c_str(), to.c_str()) != 0) {
      const int renameErr = errno;
      SetError(error, SystemError("Cannot create '" + to + "'", renameErr));
      return CopyResult::Failed;
    }
  }
  SyncDirectoryOf(to);
  return CopyResult::Copied;
}

bool TemporaryFile::Create(const std::string& target, FileError* error) {
  Discard();
  if (target.empty() || target.back() == '/') {
    SetError(error, "No file name to write to");
    return false;
  }
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string pattern = target + kTemporaryMarker + "XXXXXX";
    const int fd = ::mkostemp(&pattern[0], O_CLOEXEC);
    if (fd < 0) {
      const int err = errno;
      SetError(error, SystemError("Cannot create a temporary file beside '" + target + "'", err));
      return false;
    }
    // Locked before it can be taken for a leftover. A cleanup that came in
    // between creation and lock has removed it; then it is made again. A
    // file system without locks gets an unlocked file, which a cleanup
    // leaves alone as well (it cannot lock it either).
    const int locked = NoIntr([&] { return ::flock(fd, LOCK_EX); });
    if (locked != 0 || SameFile(fd, pattern)) {
      fd_ = fd;
      path_ = pattern;
      return true;
    }
    ::close(fd);
  }
  SetError(error, "Cannot create a temporary file beside '" + target + "'");
  return false;
}

bool TemporaryFile::Sync(FileError* error) {
  if (fd_ < 0) {
    SetError(error, "No temporary file to write");
    return false;
  }
  if (NoIntr([&] { return ::fsync(fd_); }) != 0) {
    const int err = errno;
    SetError(error, SystemError("Writing '" + path_ + "' to the disk failed", err));
    return false;
  }
  return true;
}

bool TemporaryFile::Replace(const std::string& target, FileError* error) {
  if (fd_ < 0 || target.empty()) {
    SetError(error, "No temporary file or no file to replace");
    return false;
  }
  struct stat st;
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      SetError(error, FileError{"'" + target + "' is a directory", EISDIR});
      return false;
    }
    // The temporary file is private (0600) and the saver's own; the file
    // it replaces keeps its owner, group and mode, whoever saves.
    TakeOwnerAndMode(fd_, st);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd_, 0666 & ~mask) != 0) {
      // Left private: still a whole file, only less widely readable.
    }
  }
  if (!Sync(error)) return false;
  if (::rename(path_.c_str(), target.c_str()) != 0) {
    const int err = errno;
    SetError(error,
             SystemError("Cannot put '" + path_ + "' in the place of '" + target + "'", err));
    return false;
  }
  SyncDirectoryOf(target);
  ::close(fd_);
  fd_ = -1;
  path_.clear();
  return true;
}

void TemporaryFile::Discard() {
  if (fd_ < 0) return;
  // The name is only removed while it still names the file held here (it
  // may have been linked or renamed elsewhere).
  if (SameFile(fd_, path_)) ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
  path_.clear();
}

std::vector<std::string> RemoveStaleTemporaries(const std::string& target,
                                                std::vector<std::string>* failed) {
  std::vector<std::string> removed;
  if (target.empty() || target.back() == '/') return removed;
  const std::string directory = DirectoryOfPath(target);
  const std::string prefix = FileNameOfPath(target) + kTemporaryMarker;
  std::vector<std::string> candidates;
  if (DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str())) {
    while (dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      if (IsTemporaryName(name, prefix)) candidates.push_back(directory + name);
    }
    ::closedir(dir);
  }
  std::sort(candidates.begin(), candidates.end());
  for (const std::string& path : candidates) {
    const int fd = NoIntr(
        [&] { return ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); });
    if (fd < 0) {
      if (errno != ENOENT && errno != ELOOP && failed) failed->push_back(path);
      continue;
    }
    struct stat st;
    // Only a file nobody holds locked is a leftover: a save in progress
    // keeps its temporary file locked until it is renamed or deleted.
    const bool stale = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                       ::flock(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(fd, path);
    if (stale) {
      if (::unlink(path.c_str()) == 0)
        removed.push_back(path);
      else if (failed)
        failed->push_back(path);
    }
    ::close(fd);
  }
  return removed;
}

bool RemoveFile(const std::string& path) {
  return !path.empty() && ::unlink(path.c_str()) == 0;
}

}  // namespace qe
