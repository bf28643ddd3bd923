#pragma once
// The tests' short forms of the edit operations that take the document's
// parts: they work on the current document's (TheSelection()). The
// program's code hands the parts over itself.

#include "edit/selection.h"
#include "edit/transform.h"

namespace qe {

inline void DragStep(int dx, int dy, const DragKeys& keys, const TransformContext& context) {
  DragStep(TheSelection(), dx, dy, keys, context);
}
inline void KeypadScale(bool up) {
  KeypadScale(TheSelection(), up);
}
inline void Warp(const TransformContext& context) {
  Warp(TheSelection(), context);
}
inline bool ApplyInstanceProperties(const InstanceProperties& values) {
  return ApplyInstanceProperties(TheSelection(), values);
}
inline void EditInstance(const PropertiesDialog& dialog) {
  EditInstance(TheSelection(), dialog);
}

}  // namespace qe
