#pragma once
// Reads a .3ds image back into a chunk tree for the export tests. Container
// chunks of the subset the writer produces are known by id, with the size of
// the data that comes before their sub-chunks; every other chunk is a leaf.
// Any length that does not fit its parent makes the parse fail.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qe {
namespace test3ds {

struct Node {
  uint16_t id = 0;
  uint32_t length = 0;
  std::vector<uint8_t> data;  // body bytes before the sub-chunks (all of a leaf's body)
  std::vector<Node> children;

  // Children with this id, in order.
  std::vector<const Node*> All(uint16_t childId) const {
    std::vector<const Node*> out;
    for (const Node& c : children)
      if (c.id == childId) out.push_back(&c);
    return out;
  }
  const Node* First(uint16_t childId) const {
    for (const Node& c : children)
      if (c.id == childId) return &c;
    return nullptr;
  }
  // The zero-terminated text at the start of data.
  std::string Text() const {
    const auto end = std::find(data.begin(), data.end(), uint8_t{0});
    return std::string(data.begin(), end);
  }
  uint16_t U16(size_t at) const {
    return static_cast<uint16_t>(data.at(at) | data.at(at + 1) << 8);
  }
  uint32_t U32(size_t at) const {
    return data.at(at) | data.at(at + 1) << 8 | data.at(at + 2) << 16 |
           static_cast<uint32_t>(data.at(at + 3)) << 24;
  }
  float F32(size_t at) const {
    const uint32_t bits = U32(at);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
};

// Bytes of data before the sub-chunks of a container, or -1 for a leaf.
inline long PrefixSize(uint16_t id, const uint8_t* body, size_t size) {
  switch (id) {
    case 0x4D4D:
    case 0x3D3D:
    case 0xAFFF:
    case 0xA010:
    case 0xA020:
    case 0xA030:
    case 0xA200:
    case 0xA210:
    case 0xA230:
    case 0x4100:
    case 0xB000:
    case 0xB002:
      return 0;
    case 0x4000: {
      const void* z = std::memchr(body, 0, size);
      return z ? static_cast<const uint8_t*>(z) - body + 1 : -2;
    }
    case 0x4120: {
      if (size < 2) return -2;
      return 2 + 8L * (body[0] | body[1] << 8);
    }
    default:
      return -1;
  }
}

inline bool Parse(const uint8_t* p, size_t size, std::vector<Node>& out) {
  size_t at = 0;
  while (at < size) {
    if (size - at < 6) return false;
    Node n;
    n.id = static_cast<uint16_t>(p[at] | p[at + 1] << 8);
    n.length =
        p[at + 2] | p[at + 3] << 8 | p[at + 4] << 16 | static_cast<uint32_t>(p[at + 5]) << 24;
    if (n.length < 6 || n.length > size - at) return false;
    const uint8_t* body = p + at + 6;
    const size_t bodySize = n.length - 6;
    const long prefix = PrefixSize(n.id, body, bodySize);
    if (prefix == -2 || prefix > static_cast<long>(bodySize)) return false;
    if (prefix < 0) {
      n.data.assign(body, body + bodySize);
    } else {
      n.data.assign(body, body + prefix);
      if (!Parse(body + prefix, bodySize - static_cast<size_t>(prefix), n.children)) return false;
    }
    at += n.length;
    out.push_back(std::move(n));
  }
  return true;
}

// The single root chunk of a whole file; false when the image is not exactly
// one well-formed chunk.
inline bool ParseFile(const std::string& bytes, Node& root) {
  std::vector<Node> top;
  if (!Parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), top)) return false;
  if (top.size() != 1) return false;
  root = std::move(top[0]);
  return true;
}

// The file names of every texture, opacity and bump map the materials of a
// parsed file refer to, in file order (repeats included).
inline std::vector<std::string> MapNames(const Node& root) {
  std::vector<std::string> out;
  const Node* mesh = root.First(0x3D3D);
  if (!mesh) return out;
  for (const Node* material : mesh->All(0xAFFF)) {
    for (uint16_t kind : {uint16_t{0xA200}, uint16_t{0xA210}, uint16_t{0xA230}}) {
      for (const Node* map : material->All(kind)) {
        if (const Node* name = map->First(0xA300)) out.push_back(name->Text());
      }
    }
  }
  return out;
}

}  // namespace test3ds
}  // namespace qe
