#pragma once
// The tests' short forms of the edit operations that take the document's
// parts: they work on the current document's (TheSelection()). The
// program's code hands the parts over itself.

#include <string>

#include "edit/selection.h"
#include "edit/subobjects.h"
#include "edit/transform.h"
#include "edit/value_editor.h"
#include "level/scene_state.h"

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
inline bool AddNewValues(Instance& instance) {
  return AddNewValues(Level(), TheSelection(), instance);
}
inline void AfterValuesChanged(Instance& instance) {
  AfterValuesChanged(TheSubobjectLinks(), Level(), instance);
}
inline bool UpdateValues(Instance& instance, const std::string& consoleText) {
  return UpdateValues(TheSubobjectLinks(), Level(), instance, consoleText);
}
inline void UpdateValuesButton() {
  UpdateValuesButton(Level(), TheSelection(), TheSubobjectLinks());
}

}  // namespace qe
