/*
 * Assembles a container image from symbols and data blocks, and supplies temporary paths and a
 * packing tool for tests that need files. Blocks refer to their names by symbol id, so adding a
 * block by name also adds or reuses a symbol. Build leaves the collected data unchanged and can be
 * repeated; it writes placeholders first and patches offsets and sizes once they are known.
 * PackWithMscompress runs the external tool as a child process and waits for it.
 */
#include "demo/container_builder.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "demo/byte_writer.h"

extern char** environ;

namespace qe {

uint32_t ContainerBuilder::AddSymbol(const std::string& text) {
  auto it = firstByText_.find(text);
  if (it != firstByText_.end()) {
    // A repeated text shares the first symbol's id and only raises its reference count.
    Symbol& s = symbols_[it->second];
    ++s.refCount;
    return s.id;
  }
  nextId_ += 16;
  firstByText_.emplace(text, symbols_.size());
  symbols_.push_back({nextId_, 1, text});
  return nextId_;
}

uint32_t ContainerBuilder::AddSymbolWithId(uint32_t id, const std::string& text,
                                           uint32_t refCount) {
  // When the text is already known, emplace keeps the older entry. Lookups go on finding the first
  // symbol, though the duplicate is still written to the table.
  firstByText_.emplace(text, symbols_.size());
  symbols_.push_back({id, refCount, text});
  // Later automatic ids continue above this one: after id 100 the next is 116. Ids from 0xFFFFFFF0
  // up are left out, since adding 16 would wrap round to zero or just above it.
  if (id >= nextId_ && id < 0xFFFFFFF0u) nextId_ = id;
  return id;
}

uint32_t ContainerBuilder::SymbolId(const std::string& text) const {
  auto it = firstByText_.find(text);
  return it == firstByText_.end() ? 0xFFFFFFFFu : symbols_[it->second].id;
}

uint32_t ContainerBuilder::AddBlock(const std::string& name, uint32_t type,
                                    std::vector<uint8_t> bytes) {
  return AddBlockWithNameId(AddSymbol(name), type, std::move(bytes));
}

uint32_t ContainerBuilder::AddBlockWithNameId(uint32_t nameId, uint32_t type,
                                              std::vector<uint8_t> bytes) {
  // The block's position doubles as its handle, which Build stores in the directory entry.
  const uint32_t pos = static_cast<uint32_t>(blocks_.size());
  blocks_.push_back({nameId, type, pos, std::move(bytes)});
  return pos;
}

std::vector<uint8_t> ContainerBuilder::Build(Layout* layout) const {
  Layout local;
  Layout& l = layout ? *layout : local;
  // Clears a reused Layout, whose offset lists would otherwise keep growing.
  l = Layout{};
  ByteWriter w;
  w.PutU32(0x0ACEBABE);
  const size_t fileLengthAt = w.PutU32(0);
  w.PutU32(static_cast<uint32_t>(blocks_.size()));
  w.PutU32(static_cast<uint32_t>(symbols_.size()));
  const size_t symLengthAt = w.PutU32(0);
  const size_t symOffsetAt = w.PutU32(0);
  for (uint32_t v : {0u, 12u, 10u, 0u, 0u, 0u}) w.PutU32(v);

  // Twelve 32-bit header fields put the directory at offset 48. With two blocks of 32-byte
  // entries, the data starts at 112.
  l.directoryOffset = w.Size();
  w.PutZeros(blocks_.size() * 32);
  for (const Block& b : blocks_) l.dataOffsets.push_back(w.PutBytes(b.bytes));

  l.symbolTableOffset = w.Size();
  for (const Symbol& s : symbols_) {
    l.symbolOffsets.push_back(w.PutU32(s.id));
    // The stored length counts the terminator: "abc" gives 4, and its whole record takes 16 bytes.
    w.PutU32(static_cast<uint32_t>(s.text.size() + 1));
    w.PutU32(s.refCount);
    w.PutString(s.text);
  }
  l.fileSize = w.Size();

  for (size_t i = 0; i < blocks_.size(); ++i) {
    const Block& b = blocks_[i];
    // Fields of the entry not patched here, at 0x04, 0x10 and 0x14, stay zero.
    const size_t e = l.directoryOffset + i * 32;
    w.PatchU32(e + 0x00, b.nameId);
    w.PatchU32(e + 0x08, static_cast<uint32_t>(l.dataOffsets[i]));
    w.PatchU32(e + 0x0C, static_cast<uint32_t>(b.bytes.size()));
    w.PatchU32(e + 0x18, b.type);
    w.PatchU32(e + 0x1C, b.handle);
  }
  w.PatchU32(fileLengthAt, static_cast<uint32_t>(l.fileSize));
  w.PatchU32(symLengthAt, static_cast<uint32_t>(l.fileSize - l.symbolTableOffset));
  w.PatchU32(symOffsetAt, static_cast<uint32_t>(l.symbolTableOffset));
  return w.Take();
}

bool ContainerBuilder::WriteFile(const std::string& path, Layout* layout) const {
  ByteWriter w;
  w.Bytes() = Build(layout);
  return w.WriteFile(path);
}

namespace {

std::string& TempDirectory() {
  static std::string dir;
  return dir;
}
pid_t gTempDirectoryOwner = 0;

// At exit the directory goes with everything in it; a forked child that
// exits leaves its parent's files alone.
void RemoveTempDirectory() {
  if (::getpid() != gTempDirectoryOwner || TempDirectory().empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(TempDirectory(), ec);
}

}  // namespace

std::string TestTempPath(const std::string& name) {
  std::string& dir = TempDirectory();
  if (dir.empty()) {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/quored-test-XXXXXX";
    // mkdtemp replaces the X characters in place, so tmpl then holds the real directory name.
    if (::mkdtemp(tmpl.data())) {
      dir = tmpl;
      gTempDirectoryOwner = ::getpid();
      // Registered after the static string was constructed, so the handler runs before that string
      // is destroyed. In the "." fallback nothing is registered, and the current directory is not
      // removed.
      std::atexit(RemoveTempDirectory);
    } else {
      dir = ".";
    }
  }
  return dir + "/" + name;
}

std::string FindMscompress() {
  const char* env = std::getenv("PATH");
  const std::string dirs = env && *env ? env : "/usr/bin:/bin";
  size_t start = 0;
  for (;;) {
    const size_t end = dirs.find(':', start);
    const std::string dir =
        dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // An empty PATH entry, as in "/bin::/usr/bin", means the current directory.
    const std::string candidate = (dir.empty() ? "." : dir) + "/mscompress";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (end == std::string::npos) return {};
    start = end + 1;
  }
}

std::string PackWithMscompress(const std::string& path) {
  const std::string tool = FindMscompress();
  if (tool.empty()) return {};
  // The result is expected beside the input, with "_" appended. Removing an older one first keeps
  // the final check from accepting a leftover.
  const std::string packed = path + "_";
  ::unlink(packed.c_str());
  char* argv[] = {const_cast<char*>(tool.c_str()), const_cast<char*>(path.c_str()), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv, environ) != 0) return {};
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    // A signal can interrupt the wait, which is then repeated; any other error gives up.
    if (errno != EINTR) return {};
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return ::access(packed.c_str(), R_OK) == 0 ? packed : std::string();
}

}  // namespace qe
