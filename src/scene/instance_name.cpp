/*
 * Fills a fresh name from a text, in place or in a heap block, and prints a name to a stream.
 */
#include "scene/instance_name.h"

#include <cstdlib>
#include <limits>
#include <ostream>

namespace qe {

static_assert(sizeof(InstanceName) == 16, "InstanceName is 16 bytes");

// Overwrites bytes_ without freeing what they held, so only a constructor may call it.
void InstanceName::Assign(std::string_view text) {
  if (text.size() <= kSmall) {
    // An empty view may hold a null pointer, which memcpy must not get.
    if (!text.empty()) std::memcpy(bytes_, text.data(), text.size());
    SetSmall(text.size());
    return;
  }
  // Names come from the container's symbols, whose texts a 32-bit block
  // size bounds.
  if (text.size() > std::numeric_limits<uint32_t>::max()) std::abort();
  char* p = new char[text.size() + 1];
  std::memcpy(p, text.data(), text.size());
  p[text.size()] = 0;
  const uint32_t n = static_cast<uint32_t>(text.size());
  std::memcpy(bytes_, &p, sizeof(p));
  std::memcpy(bytes_ + sizeof(char*), &n, sizeof(n));
  bytes_[kSmall] = kLarge;
}

std::ostream& operator<<(std::ostream& out, const InstanceName& name) {
  return out << name.view();
}

}  // namespace qe
