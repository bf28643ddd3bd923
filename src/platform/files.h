#pragma once
// Plain POSIX file and path helpers: existence checks, the parts of a path,
// the current directory, a copy that never overwrites, writing a file through
// a temporary one, and the case-blind lookup that Windows-style names need on
// a case-sensitive file system.
//
// Paths use "/" as separator. Nothing here changes the current directory
// except SetCurrentDir.

#include <string>
#include <vector>

namespace qe {

// True when `path` names a regular file (a link to one counts) that can be
// opened for reading. FIFOs, devices, sockets and directories are not files
// here: the check never waits on them.
bool FileExists(const std::string& path);

// Opens `path` for reading when it is a regular file (a link to one counts)
// and returns the descriptor (close-on-exec), or -1. Anything else is
// refused before it is opened, and the open itself does not block, so a
// FIFO swapped in under the name cannot hang the caller either. The caller
// owns the descriptor.
int OpenRegularFile(const std::string& path);

// True when `path` is a directory the process could make its current
// directory (it exists and may be searched). The current directory is never
// changed by the check.
bool DirectoryExists(const std::string& path);

// Everything up to and including the last "/", or "" when there is none.
// The case is kept.
std::string DirectoryOfPath(const std::string& path);

// Everything after the last "/" (the whole path when there is none).
std::string FileNameOfPath(const std::string& path);

// The process's current directory without a trailing "/" (except for "/"
// itself), or "" when it cannot be read.
std::string GetCurrentDir();
// Makes `path` the current directory; false (and unchanged) on failure.
bool SetCurrentDir(const std::string& path);

// `path` when it is absolute; otherwise the current directory + "/" + path.
// Empty stays empty. No symbolic links are resolved.
std::string AbsolutePath(const std::string& path);

// ASCII comparison without regard to case.
bool EqualsIgnoreCase(const std::string& a, const std::string& b);

// `path` itself when it exists. Otherwise each component that does not exist
// as written is replaced by the single entry of its parent directory that
// matches it without regard to case (ASCII); the search stops at the first
// component with no match or with several matches, and the rest is kept as
// written. A trailing "/" is kept. Relative paths are looked up from the
// current directory.
std::string ResolvePathCase(const std::string& path);

// Why a file operation failed: a sentence naming the file and giving the
// system's reason, and the system's error number (0 when the failure is not
// one the system reported).
struct FileError {
  std::string text;
  int code = 0;
};

enum class CopyResult {
  Copied,        // `to` was created with the contents of `from`
  TargetExists,  // `to` exists already; nothing was touched
  Failed,        // `from` unreadable or not a regular file, or `to` not writable;
                 // no partial `to` is left
};

// Copies `from` to `to` only when `to` does not exist yet. The copy is
// written to a temporary file beside `to`, flushed to the disk and only then
// given its name, in a step that fails when `to` exists (also when it appeared
// meanwhile): `to` never exists half-written, even after a crash or a kill
// during the copy. The copy gets the source's permission bits and, where the
// process may set them, its owner and group. On failure `error` (when given)
// names the file and the system's reason.
CopyResult CopyFileIfAbsent(const std::string& from, const std::string& to,
                            FileError* error = nullptr);

// A new file beside a target, for writing the target safely: write the new
// contents to the temporary file, then put it in the target's place in one
// step, so a failed or interrupted write never leaves a half-written target.
//
// The file is named after its target (the target's path, ".tmp-" and six
// letters or digits) and held locked while this object owns it, so that
// RemoveStaleTemporaries, run by a later save, can tell a temporary file of a
// save in progress from one that a killed save left behind. Destroying the
// object before Replace deletes the file.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile() { Discard(); }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Creates the empty file beside `target` (readable and writable by its
  // owner only). False, with `error` set, when it cannot be created; an
  // object already holding a file discards it first.
  bool Create(const std::string& target, FileError* error = nullptr);
  bool IsOpen() const { return fd_ >= 0; }
  // The file's path; "" when none is held.
  const std::string& Path() const { return path_; }
  // The open descriptor, for writing the contents directly; -1 when none.
  int Descriptor() const { return fd_; }
  // Flushes the contents, however they were written, to the disk. False,
  // with `error` set, when the system reports a failure (a full disk shows
  // here at the latest).
  bool Sync(FileError* error = nullptr);
  // Puts the file in the place of `target` in one step, after flushing it to
  // the disk. When `target` exists its owner and group (where the process
  // may set them) and its permission bits go to the new file; a new target
  // gets the permissions of any newly created file (0666 less the umask).
  // On success the object no longer holds a file. False, with `error` set,
  // when the target is a directory or the rename fails; the temporary file
  // is kept until Discard.
  bool Replace(const std::string& target, FileError* error = nullptr);
  // Deletes the file when it still carries its temporary name, and lets it
  // go.
  void Discard();

 private:
  std::string path_;
  int fd_ = -1;
};

// Removes the temporary files of TemporaryFile's naming beside `target` that
// no TemporaryFile holds any more: those of a save that was killed or
// crashed. Only regular files named exactly `target` + ".tmp-" + six letters
// or digits are candidates. Returns the paths removed; paths that could not
// be removed are added to `failed` when given.
std::vector<std::string> RemoveStaleTemporaries(const std::string& target,
                                                std::vector<std::string>* failed = nullptr);

// Deletes a file; false when it could not be deleted.
bool RemoveFile(const std::string& path);

}  // namespace qe
