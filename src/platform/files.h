#pragma once
// Plain POSIX file and path helpers: existence checks, the parts of a path,
// the current directory, a copy that never overwrites, and the case-blind
// lookup that Windows-style names need on a case-sensitive file system.
//
// Paths use "/" as separator. Nothing here changes the current directory
// except SetCurrentDir.

#include <string>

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

enum class CopyResult {
  Copied,        // `to` was created with the contents of `from`
  TargetExists,  // `to` exists already; nothing was touched
  Failed,        // `from` unreadable or not a regular file, or `to` not writable;
                 // no partial `to` is left
};

// Copies `from` to `to` only when `to` does not exist yet (the check and the
// creation are one step, so a file appearing in between is not overwritten).
// The copy gets the source's permission bits.
CopyResult CopyFileIfAbsent(const std::string& from, const std::string& to);

// Writing a file safely: write the new contents to a temporary file beside
// the target, then put it in the target's place in one step, so a failed or
// interrupted write never leaves a half-written target.
//
// Creates an empty, uniquely named file in the directory of `path` (named
// after it) and returns its path; "" when it cannot be created.
std::string CreateTemporaryBeside(const std::string& path);
// Renames `from` over `to` in one step (same file system). When `to` exists
// its permission bits go to the new file first. False (nothing renamed)
// on failure.
bool ReplaceFile(const std::string& from, const std::string& to);
// Deletes a file; false when it could not be deleted.
bool RemoveFile(const std::string& path);

}  // namespace qe
