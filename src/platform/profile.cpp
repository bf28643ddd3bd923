#include "platform/profile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace qe {

namespace {

struct ProfileLines {
  std::vector<std::string> lines;  // without their line ends
  std::string eol = "\n";          // the file's own line end, reused for new lines
};

// Settings files are small; anything larger than this is not one of ours
// and is neither read nor rewritten.
constexpr std::streamoff kMaxProfileBytes = 4 * 1024 * 1024;

enum class ReadResult { Ok, Missing, Unreadable };

// A file whose writes are held in memory (ProfileHoldWrites): what the file
// held when the hold began, with every write since applied to it.
struct HeldFile {
  ReadResult state = ReadResult::Missing;
  ProfileLines file;
  bool changed = false;
};

std::map<std::string, HeldFile>& HeldFiles() {
  static std::map<std::string, HeldFile> held;
  return held;
}

uint64_t gFileWrites = 0;

ReadResult ReadFileLines(const std::string& path, ProfileLines& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // A file that exists but cannot be opened must not be replaced by a
    // rewrite that would lose everything else in it.
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? ReadResult::Unreadable : ReadResult::Missing;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0 || size > kMaxProfileBytes) return ReadResult::Unreadable;
  in.seekg(0, std::ios::beg);
  std::string text(static_cast<size_t>(size), '\0');
  if (size > 0 && !in.read(&text[0], size)) return ReadResult::Unreadable;
  size_t start = 0;
  bool first = true;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    size_t end = nl == std::string::npos ? text.size() : nl;
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
      if (first) out.eol = "\r\n";
    }
    first = false;
    out.lines.push_back(std::move(line));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return ReadResult::Ok;
}

ReadResult ReadLines(const std::string& path, ProfileLines& out) {
  auto held = HeldFiles().find(path);
  if (held == HeldFiles().end()) return ReadFileLines(path, out);
  if (held->second.state == ReadResult::Ok) out = held->second.file;
  return held->second.state;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Replaces the file at `path` with `text` as a whole: the text goes to a new
// file beside it, which is then renamed over the old one. A full disk or a
// kill part-way leaves the old file as it was, never a cut or empty one.
bool ReplaceFile(const std::string& path, const std::string& text) {
  // A link is followed, so the file it names is replaced and the link stays.
  std::string target = path;
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return false;
    target = real;
    std::free(real);
  }
  mode_t mode = 0;
  if (stat(target.c_str(), &st) == 0) {
    // Only a regular file is a profile; a device, a pipe or a directory is
    // never replaced. A file the user may not write keeps its contents.
    if (!S_ISREG(st.st_mode) || access(target.c_str(), W_OK) != 0) return false;
    mode = st.st_mode & 07777;
  } else {
    if (errno != ENOENT) return false;
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  std::string temp = target + ".XXXXXX";
  const int fd = mkstemp(&temp[0]);
  if (fd < 0) return false;
  bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, text) && fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = std::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  ++gFileWrites;
  return true;
}

std::string FileText(const ProfileLines& file) {
  std::string text;
  for (const std::string& line : file.lines) {
    text += line;
    text += file.eol;
  }
  return text;
}

bool WriteLines(const std::string& path, const ProfileLines& file) {
  auto held = HeldFiles().find(path);
  if (held == HeldFiles().end()) return ReplaceFile(path, FileText(file));
  held->second.file = file;
  held->second.state = ReadResult::Ok;
  held->second.changed = true;
  return true;
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// A section or key name: not blank and on one line, without blanks at its
// ends (they would be lost when it is read back).
bool ValidName(const std::string& name) {
  return !name.empty() && name.find_first_of("\r\n") == std::string::npos && Trim(name) == name;
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// "[name]" lines: true with the trimmed name.
bool SectionName(const std::string& line, std::string& name) {
  std::string t = Trim(line);
  if (t.empty() || t[0] != '[') return false;
  size_t close = t.find(']');
  if (close == std::string::npos) return false;
  name = Trim(t.substr(1, close - 1));
  return true;
}

// "key=value" lines (comments starting with ';' are never keys).
bool KeyValue(const std::string& line, std::string& key, std::string& value) {
  std::string t = Trim(line);
  if (t.empty() || t[0] == ';' || t[0] == '[') return false;
  size_t eq = t.find('=');
  if (eq == std::string::npos) return false;
  key = Trim(t.substr(0, eq));
  value = Trim(t.substr(eq + 1));
  return true;
}

// Where a section's lines are: the header line and one past its last line.
struct SectionSpan {
  bool found = false;
  size_t header = 0;
  size_t end = 0;
};

SectionSpan FindSection(const ProfileLines& file, const std::string& section) {
  SectionSpan span;
  std::string name;
  for (size_t i = 0; i < file.lines.size(); ++i) {
    if (!SectionName(file.lines[i], name)) continue;
    if (span.found) {
      span.end = i;
      return span;
    }
    if (SameName(name, section)) {
      span.found = true;
      span.header = i;
    }
  }
  span.end = file.lines.size();
  return span;
}

bool FindValue(const std::string& path, const std::string& section, const std::string& key,
               std::string& value) {
  ProfileLines file;
  if (ReadLines(path, file) != ReadResult::Ok) return false;
  SectionSpan span = FindSection(file, section);
  if (!span.found) return false;
  std::string k, v;
  for (size_t i = span.header + 1; i < span.end; ++i) {
    if (KeyValue(file.lines[i], k, v) && SameName(k, key)) {
      if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) {
        v = v.substr(1, v.size() - 2);
      }
      value = v;
      return true;
    }
  }
  return false;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool ParseProfileInt(const std::string& text, int& value) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  long long v = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    v = v * 10 + (text[i] - '0');
    if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) v = -v;
  if (v > INT_MAX) v = INT_MAX;
  value = static_cast<int>(v);
  return true;
}

std::string EncodeProfileStruct(const std::vector<uint8_t>& data) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(data.size() * 2 + 2);
  unsigned sum = 0;
  for (uint8_t b : data) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
    sum += b;
  }
  sum &= 0xFF;
  out += kHex[sum >> 4];
  out += kHex[sum & 15];
  return out;
}

bool DecodeProfileStruct(const std::string& text, std::vector<uint8_t>& out, size_t size) {
  if (text.size() != 2 * (size + 1)) return false;
  std::vector<uint8_t> bytes(size + 1);
  for (size_t i = 0; i <= size; ++i) {
    int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  unsigned sum = 0;
  for (size_t i = 0; i < size; ++i) sum += bytes[i];
  if ((sum & 0xFF) != bytes[size]) return false;
  bytes.resize(size);
  out = std::move(bytes);
  return true;
}

std::string ProfileGetString(const std::string& path, const std::string& section,
                             const std::string& key, const std::string& def, size_t maxChars) {
  std::string value;
  if (!FindValue(path, section, key, value)) value = def;
  if (value.size() > maxChars) value.resize(maxChars);
  return value;
}

int ProfileGetInt(const std::string& path, const std::string& section, const std::string& key,
                  int def) {
  std::string text;
  // An absent value, or one that does not start with a number, reads as
  // the default.
  if (!FindValue(path, section, key, text)) return def;
  int value = def;
  if (!ParseProfileInt(text, value)) return def;
  return value;
}

bool ProfileWriteString(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value) {
  // Names and values are single lines; a line break (or a bracket or '=' in
  // a name) would turn a value into other sections and keys.
  if (!ValidName(section) || section.find(']') != std::string::npos || !ValidName(key) ||
      key.find('=') != std::string::npos || key[0] == '[' || key[0] == ';' ||
      value.find_first_of("\r\n") != std::string::npos) {
    return false;
  }
  ProfileLines file;
  if (ReadLines(path, file) == ReadResult::Unreadable) return false;  // a missing file starts empty
  const std::string line = key + "=" + value;
  SectionSpan span = FindSection(file, section);
  if (!span.found) {
    // A blank line between sections, as the file's other sections have.
    if (!file.lines.empty() && !Trim(file.lines.back()).empty()) file.lines.push_back("");
    file.lines.push_back("[" + section + "]");
    file.lines.push_back(line);
    return WriteLines(path, file);
  }
  std::string k, v;
  size_t lastContent = span.header;
  for (size_t i = span.header + 1; i < span.end; ++i) {
    if (KeyValue(file.lines[i], k, v) && SameName(k, key)) {
      // Keep the key as it was spelt in the file.
      file.lines[i] = k + "=" + value;
      return WriteLines(path, file);
    }
    if (!Trim(file.lines[i]).empty()) lastContent = i;
  }
  // New keys go after the section's last non-blank line, so the blank line
  // that separates it from the next section stays where it is.
  file.lines.insert(file.lines.begin() + static_cast<std::ptrdiff_t>(lastContent + 1), line);
  return WriteLines(path, file);
}

bool ProfileGetStruct(const std::string& path, const std::string& section, const std::string& key,
                      std::vector<uint8_t>& out, size_t size) {
  std::string text;
  if (!FindValue(path, section, key, text)) return false;
  return DecodeProfileStruct(text, out, size);
}

bool ProfileWriteStruct(const std::string& path, const std::string& section, const std::string& key,
                        const std::vector<uint8_t>& data) {
  return ProfileWriteString(path, section, key, EncodeProfileStruct(data));
}

void ProfileHoldWrites(const std::string& path) {
  if (HeldFiles().count(path)) return;
  HeldFile held;
  held.state = ReadFileLines(path, held.file);
  HeldFiles().emplace(path, std::move(held));
}

bool ProfileReleaseWrites(const std::string& path) {
  auto it = HeldFiles().find(path);
  if (it == HeldFiles().end()) return true;
  const HeldFile held = std::move(it->second);
  HeldFiles().erase(it);
  if (!held.changed) return true;
  return ReplaceFile(path, FileText(held.file));
}

bool ProfileWritesHeld(const std::string& path) {
  return HeldFiles().count(path) != 0;
}

uint64_t ProfileFileWrites() {
  return gFileWrites;
}

}  // namespace qe
