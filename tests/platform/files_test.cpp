#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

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

TEST_F(FilesTest, TemporaryFileThenReplace) {
  const std::string target = MakeFile("be.grf", "old contents");
  ASSERT_EQ(chmod(target.c_str(), 0644), 0);
  const std::string temp = CreateTemporaryBeside(target);
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(DirectoryOfPath(temp), DirectoryOfPath(target));
  EXPECT_EQ(FileNameOfPath(temp).rfind("be.grf", 0), 0u);  // named after the target
  EXPECT_TRUE(FileExists(temp));
  EXPECT_NE(CreateTemporaryBeside(target), temp);  // unique each time
  dir_.Write(FileNameOfPath(temp), "new contents");
  ASSERT_TRUE(ReplaceFile(temp, target));
  EXPECT_EQ(dir_.Read("be.grf"), "new contents");
  EXPECT_FALSE(FileExists(temp));
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);  // the target's mode, not the temporary's
}

TEST_F(FilesTest, ReplaceAndRemoveFailures) {
  EXPECT_EQ(CreateTemporaryBeside(dir_.File("no/such/dir/be.grf")), "");
  EXPECT_EQ(CreateTemporaryBeside(""), "");
  EXPECT_EQ(CreateTemporaryBeside(dir_.Path() + "/"), "");
  const std::string target = MakeFile("be.grf", "kept");
  EXPECT_FALSE(ReplaceFile(dir_.File("missing.tmp"), target));
  EXPECT_EQ(dir_.Read("be.grf"), "kept");
  // A directory is never replaced.
  const std::string temp = MakeFile("x.tmp", "new");
  EXPECT_FALSE(ReplaceFile(temp, MakeDir("adir")));
  EXPECT_TRUE(FileExists(temp));
  EXPECT_FALSE(ReplaceFile("", target));
  EXPECT_TRUE(RemoveFile(temp));
  EXPECT_FALSE(FileExists(temp));
  EXPECT_FALSE(RemoveFile(temp));
  EXPECT_FALSE(RemoveFile(""));
}

}  // namespace
}  // namespace qe
