#pragma once
// The one object of a kind that code without a reference to its owner
// reaches: the object an owner bound (the open editor document binds its
// level, instances, meshes, selection and history), or a stand-in of its own
// while none is bound (programs and tests that never make a document).
// Binding replaces the bound object; an owner unbinds only itself, so a
// document made to replace another may bind before the old one goes.

namespace qe {

template <class T>
class Current {
 public:
  static T& Get() {
    T* bound = Bound();
    return bound != nullptr ? *bound : Standby();
  }
  static void Bind(T* object) { Bound() = object; }
  static void Unbind(const T* object) {
    if (Bound() == object) Bound() = nullptr;
  }
  static bool IsBound(const T* object) { return Bound() == object; }

 private:
  static T*& Bound() {
    static T* bound = nullptr;
    return bound;
  }
  static T& Standby() {
    static T standby;
    return standby;
  }
};

}  // namespace qe
