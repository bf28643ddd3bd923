/*
 * The last of a name's 16 bytes says how the others are read, and c_str() and size() branch on it.
 * view() joins the two, and the searches, comparisons and concatenations work on that view.
 * Copying a long name makes a second allocation, moving hands the allocation over, and assignment
 * from a text builds a temporary and moves it in. Pointers and views taken from a name last only
 * until it is assigned, moved from or destroyed.
 */
#pragma once
// An instance's name in 16 bytes instead of a std::string's 32: up to 15
// characters are held in place (nearly every name a level gives), a longer
// name in an allocation of its own. It reads as a zero-terminated text and a
// std::string_view, and compares with and converts to std::string, so its
// users treat it as the string it was.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string>
#include <string_view>

namespace qe {

class InstanceName {
 public:
  InstanceName() { SetSmall(0); }
  explicit InstanceName(std::string_view text) { Assign(text); }
  InstanceName(const std::string& text) : InstanceName(std::string_view(text)) {}  // NOLINT
  // text must not be null: its length is found by walking to the zero byte.
  InstanceName(const char* text) : InstanceName(std::string_view(text)) {}         // NOLINT
  InstanceName(const InstanceName& other) : InstanceName(other.view()) {}
  InstanceName(InstanceName&& other) noexcept {
    std::memcpy(bytes_, other.bytes_, sizeof(bytes_));
    // Both objects now hold the same bytes; turning the source into an empty small name leaves the
    // allocation with one owner, so it is freed once.
    other.SetSmall(0);
  }
  InstanceName& operator=(const InstanceName& other) {
    if (this != &other) *this = InstanceName(other.view());
    return *this;
  }
  InstanceName& operator=(InstanceName&& other) noexcept {
    // Without this test a self-move would free the text and then empty the name.
    if (this != &other) {
      Free();
      std::memcpy(bytes_, other.bytes_, sizeof(bytes_));
      other.SetSmall(0);
    }
    return *this;
  }
  // The temporary copies text before the old value is freed, so text may be a view into this very
  // name.
  InstanceName& operator=(std::string_view text) { return *this = InstanceName(text); }
  InstanceName& operator=(const std::string& text) { return *this = InstanceName(text); }
  InstanceName& operator=(const char* text) { return *this = InstanceName(text); }
  ~InstanceName() { Free(); }

  const char* c_str() const { return Large() ? LargeData() : bytes_; }
  const char* data() const { return c_str(); }
  // A small name of 10 characters has 5 in its last byte, and 15 - 5 gives the 10 back.
  size_t size() const { return Large() ? LargeSize() : size_t(kSmall - bytes_[kSmall]); }
  size_t length() const { return size(); }
  bool empty() const { return size() == 0; }
  char operator[](size_t i) const { return c_str()[i]; }
  const char* begin() const { return c_str(); }
  const char* end() const { return c_str() + size(); }

  std::string_view view() const { return std::string_view(c_str(), size()); }
  operator std::string_view() const { return view(); }          // NOLINT
  operator std::string() const { return std::string(view()); }  // NOLINT
  std::string str() const { return std::string(view()); }

  size_t find(char c, size_t from = 0) const { return view().find(c, from); }
  size_t find(std::string_view s, size_t from = 0) const { return view().find(s, from); }
  size_t rfind(char c, size_t from = std::string_view::npos) const { return view().rfind(c, from); }
  size_t rfind(std::string_view s, size_t from = std::string_view::npos) const {
    return view().rfind(s, from);
  }
  // Throws std::out_of_range when from is past size(); a count beyond the end is cut to what is
  // left.
  std::string substr(size_t from, size_t count = std::string::npos) const {
    return std::string(view().substr(from, count));
  }
  int compare(std::string_view other) const { return view().compare(other); }
  int compare(size_t from, size_t count, std::string_view other) const {
    return view().substr(from, count).compare(other);
  }

 private:
  static constexpr size_t kSmall = 15;  // the last byte: 15 - size, or kLarge
  // Small names store 0 to 15 in the last byte, so this value cannot be mistaken for one of
  // theirs.
  static constexpr char kLarge = char(0x7F);

  bool Large() const { return bytes_[kSmall] == kLarge; }
  const char* LargeData() const {
    const char* p;
    std::memcpy(&p, bytes_, sizeof(p));
    return p;
  }
  size_t LargeSize() const {
    uint32_t n;
    std::memcpy(&n, bytes_ + sizeof(char*), sizeof(n));
    return n;
  }
  // n must be at most 15; at 15 both writes hit the last byte and store 0. Frees nothing, so a
  // large name's allocation must already be freed or handed over.
  void SetSmall(size_t n) {
    bytes_[n] = 0;
    bytes_[kSmall] = static_cast<char>(kSmall - n);
  }
  void Assign(std::string_view text);
  // Leaves bytes_ unchanged, so the caller must overwrite them or be ending the object.
  void Free() {
    if (Large()) delete[] LargeData();
  }

  // Small: the characters, their zero byte and in the last byte 15 - size
  // (so a name of 15 characters ends on that byte's zero). Large: the
  // allocation's address and the 32-bit size, the last byte kLarge.
  char bytes_[16];
};

inline bool operator==(const InstanceName& a, const InstanceName& b) {
  return a.view() == b.view();
}
inline bool operator==(const InstanceName& a, std::string_view b) {
  return a.view() == b;
}
inline bool operator==(std::string_view a, const InstanceName& b) {
  return a == b.view();
}
// A std::string converts equally well to InstanceName and to std::string_view, so without an exact
// overload this comparison would be ambiguous. The same holds for const char*.
inline bool operator==(const InstanceName& a, const std::string& b) {
  return a.view() == b;
}
inline bool operator==(const std::string& a, const InstanceName& b) {
  return a == b.view();
}
inline bool operator==(const InstanceName& a, const char* b) {
  return a.view() == b;
}
inline bool operator==(const char* a, const InstanceName& b) {
  return a == b.view();
}
inline bool operator!=(const InstanceName& a, const InstanceName& b) {
  return !(a == b);
}
inline bool operator!=(const InstanceName& a, std::string_view b) {
  return !(a == b);
}
inline bool operator!=(std::string_view a, const InstanceName& b) {
  return !(a == b);
}
inline bool operator!=(const InstanceName& a, const std::string& b) {
  return !(a == b);
}
inline bool operator!=(const InstanceName& a, const char* b) {
  return !(a == b);
}
inline bool operator!=(const std::string& a, const InstanceName& b) {
  return !(a == b);
}
inline bool operator!=(const char* a, const InstanceName& b) {
  return !(a == b);
}
// Orders by character, and a name that begins another comes first: "wall" before "wall2".
inline bool operator<(const InstanceName& a, const InstanceName& b) {
  return a.view() < b.view();
}

inline std::string operator+(const std::string& a, const InstanceName& b) {
  return a + std::string(b.view());
}
inline std::string operator+(const char* a, const InstanceName& b) {
  return std::string(a) + std::string(b.view());
}
inline std::string operator+(const InstanceName& a, const std::string& b) {
  return std::string(a.view()) + b;
}
inline std::string operator+(const InstanceName& a, const char* b) {
  return std::string(a.view()) + b;
}

std::ostream& operator<<(std::ostream& out, const InstanceName& name);

}  // namespace qe
