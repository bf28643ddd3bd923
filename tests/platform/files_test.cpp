#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/fifo_guard.h"
#include "support/scratch_dir.h"
#include "support/unprivileged.h"

namespace qe {
namespace {

namespace fs = std::filesystem;

// Each test works in its own scratch directory; MakeFile creates the parent
// directories it needs.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.Ok()); }

  std::string MakeFile(const std::string& rel, const std::string& text = "x") {
    const std::string path = dir_.File(rel);
    fs::create_directories(fs::path(path).parent_path());
    dir_.Write(rel, text);
    return path;
  }
  std::string MakeDir(const std::string& rel) {
    const std::string path = dir_.File(rel);
    fs::create_directories(path);
    return path;
  }

  ScratchDir dir_;
};

TEST_F(FilesTest, FileExistsOnlyForReadableNonDirectories) {
  const std::string file = MakeFile("a.grf");
  const std::string dir = MakeDir("sub");
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(FileExists(dir));
  EXPECT_FALSE(FileExists(dir_.File("missing.grf")));
  EXPECT_FALSE(FileExists(""));
  // A link to a file counts as the file, a dangling one as nothing.
  fs::create_symlink(file, dir_.File("link.grf"));
  fs::create_symlink(dir_.File("nowhere"), dir_.File("dangling.grf"));
  EXPECT_TRUE(FileExists(dir_.File("link.grf")));
  EXPECT_FALSE(FileExists(dir_.File("dangling.grf")));
}

// Only regular files are files: the checks and the open refuse FIFOs,
// devices, sockets and directories without waiting on any of them (a FIFO
// nobody writes to would block an ordinary open for ever).
TEST_F(FilesTest, OnlyRegularFilesExistAndOpen) {
  const std::string fifo = dir_.File("be-130.swp");
  ASSERT_TRUE(fixture::MakeFifo(fifo));
  const std::string socketPath = dir_.File("be.grf");
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, socketPath.c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  fs::create_symlink(fifo, dir_.File("link-130.swp"));

  const struct {
    const char* what;
    std::string path;
    bool regular;
  } cases[] = {
      {"regular file", MakeFile("be-130.pid"), true},
      {"FIFO", fifo, false},
      {"link to a FIFO", dir_.File("link-130.swp"), false},
      {"socket", socketPath, false},
      {"character device", "/dev/null", false},
      {"directory", MakeDir("be.dir"), false},
  };
  for (const auto& c : cases) {
    bool exists = !c.regular;
    int fd = c.regular ? -1 : 0;
    CopyResult copied = CopyResult::Copied;
    const std::string backup = dir_.File("backup.orig");
    ASSERT_TRUE(fixture::FinishesWithoutWaitingOn(fifo, [&] {
      exists = FileExists(c.path);
      fd = OpenRegularFile(c.path);
      copied = CopyFileIfAbsent(c.path, backup);
    })) << c.what;
    EXPECT_EQ(exists, c.regular) << c.what;
    EXPECT_EQ(fd >= 0, c.regular) << c.what;
    if (fd >= 0) {
      // An ordinary, blocking descriptor that reads the file.
      EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << c.what;
      char byte = 0;
      EXPECT_EQ(::read(fd, &byte, 1), 1) << c.what;
      EXPECT_EQ(byte, 'x') << c.what;
      ::close(fd);
    }
    EXPECT_EQ(copied, c.regular ? CopyResult::Copied : CopyResult::Failed) << c.what;
    EXPECT_EQ(dir_.Exists("backup.orig"), c.regular) << c.what;
    std::remove(backup.c_str());
  }
  ::close(sock);
}

TEST_F(FilesTest, UnreadableFileDoesNotExist) {
  const std::string file = MakeFile("locked.pid");
  const std::string open = MakeFile("open.pid");
  ASSERT_EQ(chmod(dir_.Path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(open.c_str(), 0644), 0);
  ASSERT_EQ(chmod(file.c_str(), 0), 0);
  EXPECT_TRUE(AsUnprivileged([&] { return FileExists(open); }));
  EXPECT_TRUE(AsUnprivileged([&] { return !FileExists(file); }));
}

TEST_F(FilesTest, DirectoryExistsOnlyForEnterableDirectories) {
  const std::string dir = MakeDir("data");
  EXPECT_TRUE(DirectoryExists(dir));
  EXPECT_TRUE(DirectoryExists(dir + "/"));
  EXPECT_FALSE(DirectoryExists(MakeFile("file")));
  EXPECT_FALSE(DirectoryExists(dir_.File("missing/")));
  EXPECT_FALSE(DirectoryExists(""));
  // The check leaves the current directory alone.
  const std::string before = GetCurrentDir();
  DirectoryExists(dir);
  EXPECT_EQ(GetCurrentDir(), before);
}

TEST_F(FilesTest, DirectoryWithoutSearchPermissionDoesNotExist) {
  const std::string dir = MakeDir("closed");
  const std::string open = MakeDir("open");
  ASSERT_EQ(chmod(dir_.Path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(open.c_str(), 0755), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0600), 0);
  EXPECT_TRUE(AsUnprivileged([&] { return DirectoryExists(open); }));
  EXPECT_TRUE(AsUnprivileged([&] { return !DirectoryExists(dir); }));
  chmod(dir.c_str(), 0755);
}

TEST(PathParts, DirectoryAndFileName) {
  struct Case {
    const char* path;
    const char* directory;
    const char* file;
  } cases[] = {
      {"/games/Quorvane/BE-130.SWP", "/games/Quorvane/", "BE-130.SWP"},
      {"/games/Quorvane/", "/games/Quorvane/", ""},
      {"be-130.swp", "", "be-130.swp"},
      {"/be.grf", "/", "be.grf"},
      {"", "", ""},
      {"rel/Dir/x.pid", "rel/Dir/", "x.pid"},
      // A backslash is an ordinary character of a Linux file name.
      {"/a/b\\c.swp", "/a/", "b\\c.swp"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DirectoryOfPath(c.path), c.directory) << c.path;
    EXPECT_EQ(FileNameOfPath(c.path), c.file) << c.path;
  }
}

TEST(PathParts, EqualsIgnoreCase) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"be", "BE", true},  {"Be", "bE", true},   {"", "", true},      {"be", "bee", false},
      {"be", "bf", false}, {"a-1", "A-1", true}, {"a_", "A-", false},
  };
  for (const Case& c : cases) EXPECT_EQ(EqualsIgnoreCase(c.a, c.b), c.equal) << c.a << " " << c.b;
}

TEST_F(FilesTest, CurrentDirectoryGetSetAndAbsolutePaths) {
  const std::string before = GetCurrentDir();
  ASSERT_FALSE(before.empty());
  const std::string target = fs::canonical(MakeDir("work")).string();
  ASSERT_TRUE(SetCurrentDir(target));
  EXPECT_EQ(GetCurrentDir(), target);
  EXPECT_EQ(AbsolutePath("be-130.swp"), target + "/be-130.swp");
  EXPECT_EQ(AbsolutePath("/x/y"), "/x/y");
  EXPECT_EQ(AbsolutePath(""), "");
  // A failed change keeps the directory.
  EXPECT_FALSE(SetCurrentDir(dir_.File("missing")));
  EXPECT_FALSE(SetCurrentDir(""));
  EXPECT_EQ(GetCurrentDir(), target);
  ASSERT_TRUE(SetCurrentDir(before));
  EXPECT_EQ(GetCurrentDir(), before);
}

TEST_F(FilesTest, ResolvePathCaseFindsTheSpellingOnDisk) {
  MakeFile("Games/Quorvane/DATA/be.grf");
  MakeFile("twins/Foo");
  MakeFile("twins/FOO");
  const std::string base = dir_.Path();
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      // Exact spellings are kept as they are.
      {base + "/Games/Quorvane/DATA/be.grf", base + "/Games/Quorvane/DATA/be.grf"},
      {base + "/games/quorvane/data/BE.GRF", base + "/Games/Quorvane/DATA/be.grf"},
      {base + "/GAMES/quorvane/data/", base + "/Games/Quorvane/DATA/"},
      // No match: the rest stays as written.
      {base + "/games/Other/be.grf", base + "/Games/Other/be.grf"},
      // Two candidates: no guess.
      {base + "/twins/foo", base + "/twins/foo"},
      {base + "/twins/Foo", base + "/twins/Foo"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolvePathCase(c.in), c.out) << c.in;
}

TEST_F(FilesTest, ResolvePathCaseOfRelativePaths) {
  MakeFile("Lvl/BE.grf");
  const std::string before = GetCurrentDir();
  ASSERT_TRUE(SetCurrentDir(dir_.Path()));
  EXPECT_EQ(ResolvePathCase("lvl/be.grf"), "Lvl/BE.grf");
  EXPECT_EQ(ResolvePathCase("./lvl/be.GRF"), "./Lvl/BE.grf");
  ASSERT_TRUE(SetCurrentDir(before));
}

TEST_F(FilesTest, CopyIfAbsentCopiesBytesAndMode) {
  // Larger than one copy buffer, with every byte value.
  std::string data;
  for (int i = 0; i < 200000; ++i) data += static_cast<char>((i * 7) & 0xFF);
  const std::string from = MakeFile("be.grf", data);
  ASSERT_EQ(chmod(from.c_str(), 0640), 0);
  const std::string to = dir_.File("be.grf.orig");
  EXPECT_EQ(CopyFileIfAbsent(from, to), CopyResult::Copied);
  EXPECT_EQ(dir_.Read("be.grf.orig"), data);
  struct stat st;
  ASSERT_EQ(stat(to.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(FilesTest, CopyIfAbsentNeverOverwrites) {
  const std::string from = MakeFile("be.grf", "new");
  const std::string to = MakeFile("be.grf.orig", "first backup");
  EXPECT_EQ(CopyFileIfAbsent(from, to), CopyResult::TargetExists);
  EXPECT_EQ(dir_.Read("be.grf.orig"), "first backup");
  // Even without a source the existing backup is reported as such.
  EXPECT_EQ(CopyFileIfAbsent(dir_.File("gone.grf"), to), CopyResult::TargetExists);
}

TEST_F(FilesTest, CopyIfAbsentFailures) {
  const std::string from = MakeFile("be.grf", "data");
  EXPECT_EQ(CopyFileIfAbsent(dir_.File("missing.grf"), dir_.File("x.orig")), CopyResult::Failed);
  EXPECT_FALSE(dir_.Exists("x.orig"));
  EXPECT_EQ(CopyFileIfAbsent(from, dir_.File("no/such/dir/be.orig")), CopyResult::Failed);
  EXPECT_EQ(CopyFileIfAbsent(MakeDir("adir"), dir_.File("adir.orig")), CopyResult::Failed);
  EXPECT_FALSE(dir_.Exists("adir.orig"));
  EXPECT_EQ(CopyFileIfAbsent("", dir_.File("y")), CopyResult::Failed);
  EXPECT_EQ(CopyFileIfAbsent(from, ""), CopyResult::Failed);
}

// Names in the scratch directory, for checking that nothing is left behind.
std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

TEST_F(FilesTest, CopyIfAbsentLeavesNoTemporaryFile) {
  const std::string from = MakeFile("be.grf", "data");
  ASSERT_EQ(CopyFileIfAbsent(from, dir_.File("be.grf.orig")), CopyResult::Copied);
  EXPECT_EQ(Names(dir_.Path()), (std::set<std::string>{"be.grf", "be.grf.orig"}));
  EXPECT_EQ(CopyFileIfAbsent(from, dir_.File("be.grf.orig")), CopyResult::TargetExists);
  EXPECT_EQ(Names(dir_.Path()), (std::set<std::string>{"be.grf", "be.grf.orig"}));
}

TEST_F(FilesTest, CopyIfAbsentFailureNamesTheCause) {
  const std::string from = MakeFile("be.grf", "data");
  FileError why;
  const std::string to = dir_.File("gone/be.grf.orig");
  EXPECT_EQ(CopyFileIfAbsent(from, to, &why), CopyResult::Failed);
  EXPECT_EQ(why.code, ENOENT);
  EXPECT_NE(why.text.find("'" + to + "'"), std::string::npos) << why.text;
  EXPECT_NE(why.text.find(std::strerror(ENOENT)), std::string::npos) << why.text;
  const std::string missing = dir_.File("missing.grf");
  EXPECT_EQ(CopyFileIfAbsent(missing, dir_.File("m.orig"), &why), CopyResult::Failed);
  EXPECT_EQ(why.code, ENOENT);
  EXPECT_NE(why.text.find("'" + missing + "'"), std::string::npos) << why.text;
}

// A backup copy killed at any moment leaves either no backup or a whole one,
// never a part: the copy only gets its name once it is complete. The kill
// comes while the copy is being written (as soon as a file of the backup's
// name or of its temporary name has grown); what the killed copy left under
// a temporary name is then removed as a leftover.
TEST_F(FilesTest, KilledBackupCopyLeavesNoPartialBackup) {
  std::string data(24 << 20, '\0');
  for (size_t i = 0; i < data.size(); i += 4096) data[i] = static_cast<char>(i >> 12);
  const std::string from = MakeFile("big.grf", data);
  const std::string to = dir_.File("big.grf.orig");
  for (int round = 0; round < 4; ++round) {
    std::error_code ec;
    fs::remove(to, ec);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::_exit(CopyFileIfAbsent(from, to) == CopyResult::Copied ? 0 : 1);
    }
    // Wait until some file of the backup's name has grown, then kill.
    bool growing = false;
    for (int spin = 0; spin < 200000 && !growing; ++spin) {
      for (const std::string& name : Names(dir_.Path())) {
        if (name.rfind("big.grf.orig", 0) != 0) continue;
        std::error_code sizeError;
        if (fs::file_size(dir_.File(name), sizeError) > 0 && !sizeError) growing = true;
      }
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (fs::exists(to)) {
      EXPECT_EQ(fs::file_size(to), data.size()) << "round " << round;
    }
    for (const std::string& left : RemoveStaleTemporaries(to)) EXPECT_FALSE(fs::exists(left));
    EXPECT_LE(Names(dir_.Path()).size(), 2u);
  }
}

TEST_F(FilesTest, TemporaryFileThenReplace) {
  const std::string target = MakeFile("be.grf", "old contents");
  ASSERT_EQ(chmod(target.c_str(), 0644), 0);
  TemporaryFile temp;
  ASSERT_TRUE(temp.Create(target));
  ASSERT_TRUE(temp.IsOpen());
  EXPECT_EQ(DirectoryOfPath(temp.Path()), DirectoryOfPath(target));
  EXPECT_EQ(FileNameOfPath(temp.Path()).rfind("be.grf.tmp-", 0), 0u);  // named after the target
  EXPECT_TRUE(FileExists(temp.Path()));
  TemporaryFile other;
  ASSERT_TRUE(other.Create(target));
  EXPECT_NE(other.Path(), temp.Path());  // unique each time
  const std::string otherPath = other.Path();
  other.Discard();
  EXPECT_FALSE(fs::exists(otherPath));
  const std::string tempPath = temp.Path();
  dir_.Write(FileNameOfPath(tempPath), "new contents");
  ASSERT_TRUE(temp.Replace(target));
  EXPECT_FALSE(temp.IsOpen());
  EXPECT_EQ(dir_.Read("be.grf"), "new contents");
  EXPECT_FALSE(fs::exists(tempPath));
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);  // the target's mode, not the temporary's
}

TEST_F(FilesTest, TemporaryFileGoesWithItsOwner) {
  std::string path;
  {
    TemporaryFile temp;
    ASSERT_TRUE(temp.Create(dir_.File("be.grf")));
    path = temp.Path();
    EXPECT_TRUE(fs::exists(path));
  }
  EXPECT_FALSE(fs::exists(path));
}

// A new target gets what any new file of the user would get, not the
// temporary file's private mode.
TEST_F(FilesTest, ReplaceOfANewTargetTakesTheUmask) {
  const mode_t mask = ::umask(027);
  TemporaryFile temp;
  ASSERT_TRUE(temp.Create(dir_.File("new.scn")));
  ASSERT_TRUE(temp.Replace(dir_.File("new.scn")));
  struct stat st;
  ASSERT_EQ(stat(dir_.File("new.scn").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  ::umask(mask);
}

// Replacing another user's file keeps its owner, group and mode (what a
// privileged user saving someone else's level needs).
TEST_F(FilesTest, ReplaceKeepsOwnerGroupAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "only a privileged user may give a file another owner";
  struct Case {
    uid_t uid;
    gid_t gid;
    mode_t mode;
  } cases[] = {{65534, 65534, 0640}, {1, 2, 0604}, {65534, 0, 0660}, {0, 65534, 0600}};
  for (const Case& c : cases) {
    const std::string target = MakeFile("be.grf", "old");
    ASSERT_EQ(::chown(target.c_str(), c.uid, c.gid), 0);
    ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
    TemporaryFile temp;
    ASSERT_TRUE(temp.Create(target));
    ASSERT_TRUE(temp.Replace(target));
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, c.uid);
    EXPECT_EQ(st.st_gid, c.gid);
    EXPECT_EQ(st.st_mode & 07777, c.mode);

    // A backup copy of such a file belongs to the file's owner as well.
    const std::string backup = dir_.File("be.grf.orig");
    std::error_code ec;
    fs::remove(backup, ec);
    ASSERT_EQ(CopyFileIfAbsent(target, backup), CopyResult::Copied);
    ASSERT_EQ(stat(backup.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, c.uid);
    EXPECT_EQ(st.st_gid, c.gid);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
  }
}

TEST_F(FilesTest, TemporaryFileFailuresNameTheCause) {
  TemporaryFile temp;
  FileError why;
  const std::string inMissingDir = dir_.File("no/such/dir/be.grf");
  EXPECT_FALSE(temp.Create(inMissingDir, &why));
  EXPECT_FALSE(temp.IsOpen());
  EXPECT_EQ(why.code, ENOENT);
  EXPECT_NE(why.text.find("'" + inMissingDir + "'"), std::string::npos) << why.text;
  EXPECT_NE(why.text.find(std::strerror(ENOENT)), std::string::npos) << why.text;
  EXPECT_FALSE(temp.Create(""));
  EXPECT_FALSE(temp.Create(dir_.Path() + "/"));
  EXPECT_FALSE(temp.Replace(dir_.File("be.grf")));  // nothing held
  EXPECT_FALSE(temp.Sync());

  // A directory is never replaced; the temporary file stays until discarded.
  ASSERT_TRUE(temp.Create(dir_.File("adir")));
  const std::string adir = MakeDir("adir");
  EXPECT_FALSE(temp.Replace(adir, &why));
  EXPECT_EQ(why.code, EISDIR);
  EXPECT_TRUE(FileExists(temp.Path()));
  EXPECT_TRUE(fs::is_directory(adir));
}

TEST_F(FilesTest, RemoveFile) {
  const std::string file = MakeFile("x.tmp", "new");
  EXPECT_TRUE(RemoveFile(file));
  EXPECT_FALSE(FileExists(file));
  EXPECT_FALSE(RemoveFile(file));
  EXPECT_FALSE(RemoveFile(""));
}

// Leftovers of a killed save are removed; a temporary file a save in
// progress holds, and every name that is not exactly of the temporary
// naming, are left alone.
TEST_F(FilesTest, RemoveStaleTemporariesTakesOnlyLeftovers) {
  const std::string target = MakeFile("lvl.grf", "level");
  const std::vector<std::string> leftovers = {"lvl.grf.tmp-AbC123", "lvl.grf.tmp-000000",
                                              "lvl.grf.tmp-zzzzzz"};
  const std::vector<std::string> kept = {
      "lvl.grf.tmp-AbC12",  "lvl.grf.tmp-AbC1234", "lvl.grf.tmp-AbC12!",
      "lvl.grf.tmp-",       "lvl.grf.orig",        "lvl.grf.tmpAbC123",
      "lvl.scn.tmp-AbC123", "xlvl.grf.tmp-AbC123", "lvl.grf.orig.tmp-AbC123"};
  for (const std::string& n : leftovers) MakeFile(n, "partial");
  for (const std::string& n : kept) MakeFile(n, "other");
  // A directory and a link of the naming are not files to remove.
  MakeDir("lvl.grf.tmp-dir000");
  fs::create_symlink(target, dir_.File("lvl.grf.tmp-link00"));
  TemporaryFile inProgress;
  ASSERT_TRUE(inProgress.Create(target));

  std::vector<std::string> failed;
  const std::vector<std::string> removed = RemoveStaleTemporaries(target, &failed);

  std::vector<std::string> expected;
  for (const std::string& n : leftovers) expected.push_back(dir_.File(n));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(removed, expected);
  EXPECT_TRUE(failed.empty());
  for (const std::string& n : leftovers) EXPECT_FALSE(dir_.Exists(n)) << n;
  for (const std::string& n : kept) EXPECT_EQ(dir_.Read(n), "other") << n;
  EXPECT_TRUE(fs::is_directory(dir_.File("lvl.grf.tmp-dir000")));
  EXPECT_TRUE(fs::is_symlink(dir_.File("lvl.grf.tmp-link00")));
  EXPECT_TRUE(FileExists(inProgress.Path()));
  EXPECT_EQ(dir_.Read("lvl.grf"), "level");

  // A save killed while it holds its temporary file leaves a leftover like
  // the others: the lock dies with the process.
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TemporaryFile killed;
    const bool ok = killed.Create(target);
    const std::string path = ok ? killed.Path() : std::string();
    if (::write(pipeFds[1], path.c_str(), path.size()) < 0) ::_exit(1);
    ::close(pipeFds[1]);
    ::raise(SIGKILL);
  }
  ::close(pipeFds[1]);
  char buffer[4096];
  ssize_t n = 0;
  std::string killedPath;
  while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) killedPath.append(buffer, n);
  ::close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_FALSE(killedPath.empty());
  EXPECT_TRUE(fs::exists(killedPath));
  EXPECT_EQ(RemoveStaleTemporaries(target), std::vector<std::string>{killedPath});
  EXPECT_TRUE(FileExists(inProgress.Path()));
  EXPECT_TRUE(RemoveStaleTemporaries("").empty());
}

}  // namespace
}  // namespace qe
