/*
 * Finds a value that Windows would keep in its registry, first in a profile file and then in the
 * text of a Wine prefix's system.reg. The Wine text is fed line by line to a scanner that tracks
 * the current section, joins continued hex values and decodes a match to UTF-8; scanning stops
 * once the main key has answered. Text search and file search share that scanner. Results are cut
 * to a fixed length, and drive paths are then mapped to Unix paths through the prefix's drive
 * links.
 */
#include "platform/registry.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/files.h"
#include "platform/platform.h"
#include "platform/profile.h"

namespace qe {

namespace {

// Lines longer than this (huge binary blobs) are skipped: the values we want
// are short strings.
constexpr size_t kMaxLineBytes = 1u << 20;
// A hex value may continue over many lines; the joined text is bounded too.
constexpr size_t kMaxJoinedBytes = 4u << 20;

// Folds case byte by byte; the cast matters because tolower is undefined for negative values,
// which bytes from 0x80 up may have as plain char.
std::string Lower(const std::string& s) {
  std::string out = s;
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Picks one to four bytes by the size of the code point and spreads its bits over them, six per
// trailing byte. U+20AC, for example, takes the three-byte branch and gives E2 82 AC. Surrogates
// are not rejected here; Utf16Builder replaces them before calling.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Collects UTF-16 code units (from escapes or hex data) and plain bytes into
// UTF-8, pairing surrogates; a lone surrogate becomes U+FFFD.
class Utf16Builder {
 public:
  // A high surrogate is held back until the next unit shows whether its partner follows. D83D then
  // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
  void Unit(uint32_t u) {
    if (u >= 0xD800 && u <= 0xDBFF) {
      FlushHigh();
      high_ = u;
      return;
    }
    if (u >= 0xDC00 && u <= 0xDFFF) {
      if (high_) {
        AppendUtf8(out_, 0x10000 + ((high_ - 0xD800) << 10) + (u - 0xDC00));
        high_ = 0;
      } else {
        AppendUtf8(out_, 0xFFFD);
      }
      return;
    }
    FlushHigh();
    AppendUtf8(out_, u);
  }
  void Byte(char c) {
    FlushHigh();
    out_ += c;
  }
  // Must come last: a high surrogate at the very end is still held and would otherwise be lost.
  std::string Take() {
    FlushHigh();
    return out_;
  }

 private:
  void FlushHigh() {
    if (high_) AppendUtf8(out_, 0xFFFD);
    high_ = 0;
  }
  std::string out_;
  // 0 means that nothing is held; it cannot be mistaken for a high surrogate, since those start at
  // 0xD800.
  uint32_t high_ = 0;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes the escaped text that starts at `pos` up to the unescaped
// `terminator`. Returns false when the terminator is missing; `pos` then
// points after it.
bool Unescape(const std::string& s, size_t& pos, char terminator, std::string& out) {
  Utf16Builder b;
  while (pos < s.size()) {
    const char c = s[pos++];
    if (c == terminator) {
      // `out` is written only here, so the caller's string is unchanged when the text turns out to
      // be unterminated.
      out = b.Take();
      return true;
    }
    if (c != '\\') {
      b.Byte(c);
      continue;
    }
    if (pos >= s.size()) return false;
    const char e = s[pos++];
    switch (e) {
      case 'n':
        b.Unit('\n');
        break;
      case 'r':
        b.Unit('\r');
        break;
      case 't':
        b.Unit('\t');
        break;
      case 'a':
        b.Unit('\a');
        break;
      case 'b':
        b.Unit('\b');
        break;
      case 'f':
        b.Unit('\f');
        break;
      case 'v':
        b.Unit('\v');
        break;
      case 'e':
        b.Unit(0x1B);
        break;
      case 'x': {
        uint32_t u = 0;
        int digits = 0;
        // Takes at most four digits, one UTF-16 unit, so `\x00e9` gives U+00E9 and a further hex
        // digit is plain text. Two such escapes in a row can form a surrogate pair.
        while (digits < 4 && pos < s.size() && HexDigit(s[pos]) >= 0) {
          u = u * 16 + static_cast<uint32_t>(HexDigit(s[pos++]));
          ++digits;
        }
        if (digits == 0) {
          b.Byte('x');
        } else {
          b.Unit(u);
        }
        break;
      }
      default:
        if (e >= '0' && e <= '7') {
          uint32_t u = static_cast<uint32_t>(e - '0');
          // Up to three octal digits, counting the one already read: `\101` is 1*64 + 0*8 + 1 =
          // 65, the letter A.
          for (int digits = 1; digits < 3 && pos < s.size() && s[pos] >= '0' && s[pos] <= '7';
               ++digits) {
            u = u * 8 + static_cast<uint32_t>(s[pos++] - '0');
          }
          // Goes through Unit and not Byte, so a value from 128 up is encoded as UTF-8 rather than
          // added as a single raw byte.
          b.Unit(u);
        } else {
          // "\\", "\"", "\[", "\]" and anything unknown stand for themselves.
          b.Byte(e);
        }
        break;
    }
  }
  return false;
}

// Strings stop at their first NUL, as the registry's readers see them.
std::string CutAtNul(const std::string& s) {
  const size_t nul = s.find('\0');
  return nul == std::string::npos ? s : s.substr(0, nul);
}

// "aa,bb,cc" (blanks and a trailing comma allowed) as UTF-16LE text.
bool DecodeHexUtf16(const std::string& data, std::string& out) {
  std::vector<uint8_t> bytes;
  size_t i = 0;
  while (i < data.size()) {
    while (i < data.size() && (data[i] == ' ' || data[i] == '\t' || data[i] == ',')) ++i;
    if (i >= data.size()) break;
    if (i + 1 >= data.size()) return false;
    const int hi = HexDigit(data[i]), lo = HexDigit(data[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
    i += 2;
  }
  Utf16Builder b;
  // Pairs the bytes low byte first, so `41,00,e9,00` gives U+0041 and U+00E9. An odd byte at the
  // end is ignored.
  for (size_t k = 0; k + 1 < bytes.size(); k += 2) {
    const uint32_t u = bytes[k] | (static_cast<uint32_t>(bytes[k + 1]) << 8);
    if (u == 0) break;
    b.Unit(u);
  }
  out = b.Take();
  return true;
}

// Malformed is a string type whose data does not decode; NotString is any other type. ValueLine
// rejects both, with different trace texts.
enum class ValueKind { String, NotString, Malformed };

// The data after '=' of a value line.
ValueKind DecodeValueData(const std::string& data, std::string& out) {
  if (!data.empty() && data[0] == '"') {
    size_t pos = 1;
    if (!Unescape(data, pos, '"', out)) return ValueKind::Malformed;
    out = CutAtNul(out);
    return ValueKind::String;
  }
  // Eight characters are enough to compare the seven-character type prefixes without folding the
  // whole value, which can be megabytes of hex.
  const std::string lower = Lower(data.substr(0, 8));
  for (const char* prefix : {"str(1):", "str(2):"}) {
    const std::string p = prefix;
    if (lower.compare(0, p.size(), p) == 0) {
      size_t pos = p.size();
      if (pos >= data.size() || data[pos] != '"') return ValueKind::Malformed;
      ++pos;
      if (!Unescape(data, pos, '"', out)) return ValueKind::Malformed;
      out = CutAtNul(out);
      return ValueKind::String;
    }
  }
  for (const char* prefix : {"hex(1):", "hex(2):"}) {
    const std::string p = prefix;
    if (lower.compare(0, p.size(), p) == 0) {
      return DecodeHexUtf16(data.substr(p.size()), out) ? ValueKind::String : ValueKind::Malformed;
    }
  }
  return ValueKind::NotString;
}

// Feeds a registry file line by line and keeps what it finds for the two
// places the key may be at.
class RegistryScanner {
 public:
  RegistryScanner(const std::string& key, const std::string& value) : value_(Lower(value)) {
    std::string k = key;
    while (!k.empty() && k[0] == '\\') k.erase(0, 1);
    while (!k.empty() && k.back() == '\\') k.pop_back();
    primary_ = Lower(k);
    // 32-bit programs on a 64-bit prefix write below Software\Wow6432Node.
    const size_t sep = primary_.find('\\');
    // Only a key whose first part is exactly `software` gets a second place: `software\foo`
    // becomes `software\wow6432node\foo`. Otherwise redirected_ stays empty and Line does not
    // compare with it.
    if (sep != std::string::npos && primary_.compare(0, sep, "software") == 0) {
      redirected_ = primary_.substr(0, sep) + "\\wow6432node" + primary_.substr(sep);
    }
  }

  // False once the answer cannot change any more.
  bool Line(const std::string& raw) {
    std::string line = raw;
    // A carriage return left from a CRLF line end would hide a final backslash from the
    // continuation test.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!pending_.empty()) {
      // Continuation of a hex value: leading blanks are indentation.
      size_t i = 0;
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
      // Gives up on the value. The rest of its continuation lines then arrive as ordinary lines
      // and are passed over unless they begin with a quote or a bracket.
      if (pending_.size() + line.size() > kMaxJoinedBytes) {
        pending_.clear();
        return true;
      }
      pending_ += line.substr(i);
      if (!pending_.empty() && pending_.back() == '\\') {
        pending_.pop_back();
        return true;
      }
      std::string whole;
      whole.swap(pending_);
      ValueLine(whole);
      return !Done();
    }
    if (line.empty()) return true;
    if (line[0] == '[') {
      size_t pos = 1;
      std::string name;
      // Reset first, so that a header that is malformed or names another key ends the previous
      // section. Text after the `]` is ignored.
      section_ = None;
      if (Unescape(line, pos, ']', name)) {
        while (!name.empty() && name.back() == '\\') name.pop_back();
        const std::string lower = Lower(name);
        if (lower == primary_) {
          section_ = Primary;
        } else if (!redirected_.empty() && lower == redirected_) {
          section_ = Redirected;
        }
      }
      return !Done();
    }
    if (section_ == None || line[0] != '"') return true;
    // Only hex data is joined over lines. pending_ starts with a quote and so is not empty, which
    // is what marks a continuation for the next call.
    if (line.back() == '\\' && line.find("=hex") != std::string::npos) {
      line.pop_back();
      pending_ = line;
      return true;
    }
    ValueLine(line);
    return !Done();
  }

  // The main key wins over the redirected one whatever their order in the file; that is why
  // finding the redirected value does not end the scan.
  bool Result(std::string& out) const {
    if (foundPrimary_) {
      out = primaryValue_;
      return true;
    }
    if (foundRedirected_) {
      out = redirectedValue_;
      return true;
    }
    return false;
  }

 private:
  enum Section { None, Primary, Redirected };

  // A main-key value that was seen but is no usable string also ends the scan.
  bool Done() const { return foundPrimary_ || seenPrimary_; }

  // Expects a complete line that starts with a quote, hence position 1. Lines without a closed
  // name or an `=` are dropped silently, and the data is decoded only once the name matches.
  void ValueLine(const std::string& line) {
    size_t pos = 1;
    std::string name;
    if (!Unescape(line, pos, '"', name)) return;
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    if (pos >= line.size() || line[pos] != '=') return;
    ++pos;
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    if (Lower(name) != value_) return;
    std::string text;
    const ValueKind kind = DecodeValueData(line.substr(pos), text);
    if (kind != ValueKind::String) {
      Plat().Trace(kind == ValueKind::NotString ? "\nRegistry value '" + name + "' is not a string"
                                                : "\nRegistry value '" + name + "' is malformed");
      // Counts as seen: a later copy of the key does not override it.
      if (section_ == Primary) seenPrimary_ = true;
      return;
    }
    if (section_ == Primary && !foundPrimary_) {
      foundPrimary_ = true;
      primaryValue_ = text;
    } else if (section_ == Redirected && !foundRedirected_) {
      foundRedirected_ = true;
      redirectedValue_ = text;
    }
  }

  std::string primary_, redirected_, value_;
  Section section_ = None;
  std::string pending_;
  bool foundPrimary_ = false, foundRedirected_ = false, seenPrimary_ = false;
  std::string primaryValue_, redirectedValue_;
};

// Remembers which place answered, because only text from Wine needs its drive path translated.
enum class Source { None, Settings, Wine };

// Cuts by bytes, not characters. If the cut would fall inside a sequence, it moves back to that
// sequence's lead byte, which is dropped too, so the result may be a few bytes shorter.
std::string CutValue(std::string s) {
  if (s.size() <= kRegistryValueChars) return s;
  size_t n = kRegistryValueChars;
  // Do not leave half a UTF-8 sequence behind.
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  s.resize(n);
  return s;
}

std::string PrefixOf(const RegistrySources& sources) {
  return sources.winePrefix.empty() ? DefaultWinePrefix() : sources.winePrefix;
}

std::string Lookup(const RegistrySources& sources, const std::string& key, const std::string& value,
                   Source& source) {
  source = Source::None;
  if (!sources.settingsPath.empty() && !sources.section.empty()) {
    // A line break can never be a stored value, so it marks "absent".
    static const std::string kAbsent = "\n";
    const std::string v = ProfileGetString(sources.settingsPath, sources.section, value, kAbsent);
    // Any answer but the marker ends the search, even an empty one, without a look at Wine.
    if (v != kAbsent) {
      source = Source::Settings;
      return CutValue(v);
    }
  }
  if (sources.useWine) {
    const std::string prefix = PrefixOf(sources);
    std::string v;
    if (!prefix.empty() && FindRegistryValueInFile(prefix + "/system.reg", key, value, v)) {
      source = Source::Wine;
      return CutValue(v);
    }
  }
  return {};
}

// Joins a/b lexically: "." and ".." steps are applied to the text.
std::string NormalizeLexically(const std::string& path) {
  // Works on the text alone because the target may not exist: `/p/dosdevices/../drive_c` drops
  // `dosdevices` at the `..` and gives `/p/drive_c`. Surplus `..` steps stop at the root.
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

// A drive path without its long-path or NT lead ("\\?\C:\x" is "C:\x").
std::string WithoutLongPathLead(const std::string& windowsPath) {
  for (const char* lead : {"\\\\?\\", "\\??\\", "//?/"}) {
    const std::string l = lead;
    if (windowsPath.compare(0, l.size(), l) == 0) return windowsPath.substr(l.size());
  }
  return windowsPath;
}

bool HasDriveLetter(const std::string& path) {
  return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

}  // namespace

std::string DefaultWinePrefix() {
  const char* prefix = std::getenv("WINEPREFIX");
  if (prefix && *prefix) return prefix;
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.wine";
  return {};
}

bool FindRegistryValue(const std::string& regText, const std::string& key, const std::string& value,
                       std::string& out) {
  RegistryScanner scanner(key, value);
  size_t start = 0;
  while (start < regText.size()) {
    size_t end = regText.find('\n', start);
    if (end == std::string::npos) end = regText.size();
    if (end - start <= kMaxLineBytes && !scanner.Line(regText.substr(start, end - start))) {
      break;
    }
    start = end + 1;
  }
  return scanner.Result(out);
}

bool FindRegistryValueInFile(const std::string& regPath, const std::string& key,
                             const std::string& value, std::string& out) {
  const int fd = ::open(regPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  RegistryScanner scanner(key, value);
  std::string line;
  bool skipping = false;  // inside an over-long line
  std::vector<char> buffer(1 << 16);
  bool more = true;
  while (more) {
    ssize_t n;
    // A read interrupted by a signal is repeated; another failure ends the loop like the end of
    // the file, and Result still reports what was found so far.
    do {
      n = ::read(fd, buffer.data(), buffer.size());
    } while (n < 0 && errno == EINTR);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n && more; ++i) {
      const char c = buffer[static_cast<size_t>(i)];
      if (c == '\n') {
        if (!skipping) more = scanner.Line(line);
        line.clear();
        skipping = false;
      } else if (!skipping) {
        // Reached only when one more byte arrives at a full line, so a line of exactly
        // kMaxLineBytes is accepted, as in FindRegistryValue. The rest is discarded up to the next
        // newline.
        if (line.size() >= kMaxLineBytes) {
          skipping = true;
          line.clear();
        } else {
          line += c;
        }
      }
    }
  }
  // Hands over a last line that has no newline, unless the answer is already settled or the line
  // was too long.
  if (more && !skipping && !line.empty()) scanner.Line(line);
  ::close(fd);
  return scanner.Result(out);
}

// Follows the drive link, then appends the remaining parts. With prefix `/p` whose `c:` leads to
// `/p/drive_c`, `C:\Games\Q\` becomes `/p/drive_c/Games/Q/` before it goes to ResolvePathCase.
std::string WindowsPathToUnix(const std::string& prefix, const std::string& windowsPath) {
  const std::string path = WithoutLongPathLead(windowsPath);
  if (prefix.empty() || !HasDriveLetter(path)) return {};
  const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(path[0])));
  const std::string devices = prefix + "/dosdevices/";
  const std::string link = devices + letter + ":";

  std::string root;
  char resolved[PATH_MAX];
  if (::realpath(link.c_str(), resolved)) {
    root = resolved;
  } else if (errno == ELOOP) {
    Plat().Trace("\nDrive " + std::string(1, letter) + ": in " + devices + " links in a loop");
    return {};
  } else {
    // The drive's target may be missing right now (an unmounted CD); the
    // link text still tells where it would be.
    std::vector<char> target(PATH_MAX + 1);
    const ssize_t n = ::readlink(link.c_str(), target.data(), PATH_MAX);
    if (n <= 0) {
      Plat().Trace("\nNo drive " + std::string(1, letter) + ": in " + devices);
      return {};
    }
    // readlink adds no terminating NUL, so the length has to come from n.
    std::string t(target.data(), static_cast<size_t>(n));
    // A relative target counts from the directory that holds the link, not from the working
    // directory.
    root = NormalizeLexically(t[0] == '/' ? t : devices + t);
  }

  // The rest of the Windows path, with "/" separators and no empty parts.
  std::string rest;
  const bool trailing = path.size() > 2 && (path.back() == '\\' || path.back() == '/');
  size_t start = 2;
  while (start < path.size()) {
    size_t end = path.find_first_of("\\/", start);
    if (end == std::string::npos) end = path.size();
    if (end > start) {
      if (!rest.empty()) rest += '/';
      rest += path.substr(start, end - start);
    }
    start = end + 1;
  }
  // A drive linked to `/` would otherwise lead to a double slash at the front.
  std::string unix = root == "/" ? std::string() : root;
  if (!rest.empty()) unix += "/" + rest;
  // With no parts left the result is the drive's root, written as a directory even for a bare
  // `C:`.
  if (trailing || rest.empty()) unix += "/";
  return ResolvePathCase(unix);
}

std::string ReadRegistryString(const RegistrySources& sources, const std::string& key,
                               const std::string& value) {
  Source source;
  return Lookup(sources, key, value, source);
}

std::string ReadRegistryPath(const RegistrySources& sources, const std::string& key,
                             const std::string& value, std::string* unmappedDrive) {
  if (unmappedDrive) unmappedDrive->clear();
  Source source;
  std::string v = Lookup(sources, key, value, source);
  // Returns before the separator is added below, which would turn a missing value into `/`, the
  // root directory.
  if (v.empty()) return v;
  if (source == Source::Wine) {
    const std::string prefix = PrefixOf(sources);
    std::string unix = WindowsPathToUnix(prefix, v);
    // A drive path that did not map: the prefix has no such drive (yet).
    if (unix.empty() && unmappedDrive && !prefix.empty() && HasDriveLetter(WithoutLongPathLead(v)))
      *unmappedDrive = v;
    return unix;
  }
  // Paths are joined by plain concatenation, so a directory needs its
  // separator.
  if (v.back() != '/') v += '/';
  return v;
}

}  // namespace qe
