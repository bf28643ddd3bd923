/*
 * Maps names to instances through a hash or tree lookup once Build has run, and by searching the
 * instance list until then. Add and Remove do nothing while it is unbuilt, as Build gathers the
 * whole list anyway.
 */
#include "edit/name_index.h"

#include "scene/instance.h"

namespace qe {

void InstanceNameIndex::Build() {
  byName_.clear();
  for (const auto& item : instances_.Items()) {
    // When names repeat, emplace keeps the instance listed first, matching what the search in Find
    // returns.
    if (item) byName_.emplace(item->name, item.get());
  }
  built_ = true;
}

void InstanceNameIndex::Clear() {
  byName_.clear();
  built_ = false;
}

Instance* InstanceNameIndex::Find(const std::string& name) const {
  if (!built_) {
    for (const auto& item : instances_.Items()) {
      if (item && item->name == name) return item.get();
    }
    return nullptr;
  }
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second;
}

void InstanceNameIndex::Add(Instance* instance) {
  if (instance == nullptr) return;
  Add(instance->name, instance);
}

void InstanceNameIndex::Add(const std::string& name, Instance* instance) {
  if (!built_ || instance == nullptr) return;
  byName_.emplace(name, instance);
}

void InstanceNameIndex::Remove(Instance* instance) {
  if (!built_ || instance == nullptr) return;
  auto it = byName_.find(instance->name);
  // The entry may belong to a namesake, which must stay findable.
  if (it == byName_.end() || it->second != instance) return;
  byName_.erase(it);
  // Another instance of the same name takes the entry over.
  for (const auto& item : instances_.Items()) {
    if (item && item.get() != instance && item->name == instance->name) {
      byName_.emplace(item->name, item.get());
      break;
    }
  }
}

}  // namespace qe
