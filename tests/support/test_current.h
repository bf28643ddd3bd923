#pragma once
// The tests' way to the object of a kind they work on without handing it
// around: the one a test bound (Bind), else the test program's default (a
// function the program registers, e.g. the shell's document), else a
// stand-in of the test program's own. The program's code never reaches
// anything this way: it is handed what it works on.
//
// Binding replaces the bound object; a test unbinds only what it bound.

namespace qe {

template <class T>
class TestCurrent {
 public:
  using Default = T* (*)();

  static T& Get() {
    if (T* bound = Bound()) return *bound;
    if (Default fallback = DefaultSource()) {
      if (T* object = fallback()) return *object;
    }
    return Standby();
  }
  static void Bind(T* object) { Bound() = object; }
  static void Unbind(const T* object) {
    if (Bound() == object) Bound() = nullptr;
  }
  static bool IsBound(const T* object) { return Bound() == object; }
  // What Get gives while nothing is bound (null: the stand-in).
  static void SetDefault(Default source) { DefaultSource() = source; }

  // The program's own object of the kind; specialised for kinds that are
  // made over other parts.
  static T& Standby();

 private:
  static T*& Bound() {
    static T* bound = nullptr;
    return bound;
  }
  static Default& DefaultSource() {
    static Default source = nullptr;
    return source;
  }
};

template <class T>
T& TestCurrent<T>::Standby() {
  static T standby;
  return standby;
}

}  // namespace qe
