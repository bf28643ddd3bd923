#pragma once
// Test stand-ins for the shell's function-pointer slots (gShell.hooks): assigning
// a function (a lambda with captures too) to a slot here keeps it and puts a
// pointer that calls it into gShell.hooks; assigning an empty one empties the slot.
#include <functional>
#include <utility>

#include "app/shell.h"

namespace qe {

template <int Tag, class R, class... A>
class FakeSlot {
 public:
  using Pointer = R (*)(A...);
  explicit FakeSlot(Pointer ShellHooks::*slot) : slot_(slot) {}
  void operator=(std::function<R(A...)> f) {
    Held() = std::move(f);
    gShell.hooks.*slot_ = Held() ? &Call : nullptr;
  }

 private:
  static std::function<R(A...)>& Held() {
    static std::function<R(A...)> held;
    return held;
  }
  static R Call(A... args) { return Held()(std::forward<A>(args)...); }
  Pointer ShellHooks::*slot_;
};

struct TestShellSlots {
  FakeSlot<0, bool> initModels{&ShellHooks::initModels};
  FakeSlot<1, void> saveLevel{&ShellHooks::saveLevel};
  FakeSlot<2, void> updateTerrain{&ShellHooks::updateTerrain};
  FakeSlot<3, void> updateShadowCandidates{&ShellHooks::updateShadowCandidates};
  FakeSlot<4, void, float&, float&, float&> sunDirection{&ShellHooks::sunDirection};
  FakeSlot<5, void, float&, float&, float&> fogColour{&ShellHooks::fogColour};
  FakeSlot<6, void> applyCameraView{&ShellHooks::applyCameraView};
  FakeSlot<7, void> drawScene{&ShellHooks::drawScene};
  FakeSlot<8, void> drawLevelReadouts{&ShellHooks::drawLevelReadouts};
  FakeSlot<9, void, float> moveByKeys{&ShellHooks::moveByKeys};
};

inline TestShellSlots& TestSlots() {
  static TestShellSlots fakes;
  return fakes;
}

}  // namespace qe
