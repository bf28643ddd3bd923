#pragma once
// Named statistics counters kept by loading and drawing (triangles, vertices
// and display lists drawn, raw texture data made, faces that share their
// predecessor's material). The level load dumps them all at its end.

#include <cstdint>
#include <string>
#include <vector>

namespace qe {

struct Counter {
  const char* name;
  int32_t value = 0;

  void Reset() { value = 0; }
  // Adds with 32-bit wrap-around: the memory counters only ever grow over a
  // run and must not overflow into undefined behaviour.
  void Add(int64_t amount) {
    value = static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(amount));
  }
  Counter& operator+=(int64_t amount) {
    Add(amount);
    return *this;
  }
  Counter& operator++() {
    Add(1);
    return *this;
  }
};

// The nine counters, registered in this order before any level loads.
extern Counter gVisibleVerts;
extern Counter gVisibleTris;
extern Counter gRawRGBTexMem;
extern Counter gRawRGBATexMem;
extern Counter gNeighbourTriTex;
extern Counter gTex256;
extern Counter gTexOther;
extern Counter gVisibleDisplayLists;
extern Counter gTotalTris;

// Appends a counter to the program-wide list (observed, not owned).
void RegisterCounter(Counter* counter);
// The registered counters in registration order; the nine above come first.
const std::vector<Counter*>& RegisteredCounters();
// "\n<name>: <value>" for every registered counter, in list order.
std::string FormatCounters();

}  // namespace qe
