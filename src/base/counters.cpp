#include "base/counters.h"

#include "base/log.h"

namespace qe {

Counter gVisibleVerts{"gVisibleVerts"};
Counter gVisibleTris{"gVisibleTris"};
Counter gRawRGBTexMem{"gRawRGBTexMem"};
Counter gRawRGBATexMem{"gRawRGBATexMem"};
Counter gNeighbourTriTex{"gNeighbourTriTex"};
Counter gTex256{"gTex256"};
Counter gTexOther{"gTexOther"};
Counter gVisibleDisplayLists{"gVisibleDisplayLists"};
Counter gTotalTris{"gTotalTris"};

namespace {

// Built on first use so the order does not depend on the order in which
// static objects of different files are initialised.
std::vector<Counter*>& CounterList() {
  static std::vector<Counter*> list = {&gVisibleVerts,  &gVisibleTris,         &gRawRGBTexMem,
                                       &gRawRGBATexMem, &gNeighbourTriTex,     &gTex256,
                                       &gTexOther,      &gVisibleDisplayLists, &gTotalTris};
  return list;
}

// Registers the nine counters while the program starts.
[[maybe_unused]] const bool gCountersRegistered = (CounterList(), true);

}  // namespace

void RegisterCounter(Counter* counter) {
  if (counter) CounterList().push_back(counter);
}

const std::vector<Counter*>& RegisteredCounters() {
  return CounterList();
}

std::string FormatCounters() {
  std::string text;
  for (const Counter* counter : CounterList())
    text += FormatText("\n%s: %d", counter->name, static_cast<int>(counter->value));
  return text;
}

}  // namespace qe
