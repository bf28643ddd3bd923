#include "edit/name_index.h"

#include <algorithm>
#include <functional>

#include "scene/instance.h"

namespace qe {

uint32_t InstanceNameIndex::HashOf(std::string_view name) {
  const uint64_t h = std::hash<std::string_view>()(name);
  return static_cast<uint32_t>(h ^ (h >> 32));
}

std::string_view InstanceNameIndex::KeyOf(const Slot& slot) const {
  if (slot.key != kOwnName) return ownedKeys_[slot.key];
  return slot.instance->name;
}

size_t InstanceNameIndex::Probe(std::string_view name, uint32_t hash) const {
  // The table is never full (Reserve keeps a quarter of it free), so the
  // walk ends at a free slot at the latest.
  size_t i = Home(hash);
  for (;;) {
    const Slot& slot = slots_[i];
    if (slot.instance == nullptr) return i;
    if (slot.hash == hash && KeyOf(slot) == name) return i;
    if (++i == slots_.size()) i = 0;
  }
}

void InstanceNameIndex::Reserve(size_t count) {
  // At most three quarters full: short probes, and always a free slot.
  const size_t wanted = count + count / 3 + 8;
  if (wanted <= slots_.size()) return;
  // Growing by half at least, so that entries added one by one cost a
  // rehash only now and then.
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(std::max(wanted, old.size() + old.size() / 2), Slot());
  for (const Slot& slot : old) {
    if (slot.instance == nullptr) continue;
    size_t i = Home(slot.hash);
    while (slots_[i].instance != nullptr) {
      if (++i == slots_.size()) i = 0;
    }
    slots_[i] = slot;
  }
}

void InstanceNameIndex::Insert(std::string_view name, uint32_t hash, Instance* instance,
                               uint32_t key) {
  Reserve(size_ + 1);
  const size_t i = Probe(name, hash);
  if (slots_[i].instance != nullptr) return;  // the name is taken
  slots_[i] = Slot{instance, hash, key};
  ++size_;
}

void InstanceNameIndex::EraseAt(size_t i) {
  // Linear probing without markers of removed entries: each later entry of
  // the run moves back into the gap unless its home lies after the gap (in
  // probe order), where a lookup starting at its home would never pass it.
  const size_t n = slots_.size();
  size_t gap = i;
  size_t j = i;
  for (;;) {
    if (++j == n) j = 0;
    if (slots_[j].instance == nullptr) break;
    const size_t home = Home(slots_[j].hash);
    const bool homeInGapToJ = gap <= j ? (gap < home && home <= j) : (gap < home || home <= j);
    if (homeInGapToJ) continue;
    slots_[gap] = slots_[j];
    gap = j;
  }
  slots_[gap] = Slot();
  --size_;
}

void InstanceNameIndex::Build() {
  slots_.clear();
  size_ = 0;
  ownedKeys_.clear();
  Reserve(instances_.Size());
  for (const auto& item : instances_.Items()) {
    if (!item) continue;
    const uint32_t hash = HashOf(item->name);
    const size_t i = Probe(item->name, hash);
    // The first of several instances of one name keeps the entry.
    if (slots_[i].instance != nullptr) continue;
    slots_[i] = Slot{item.get(), hash, kOwnName};
    ++size_;
  }
  built_ = true;
}

void InstanceNameIndex::Clear() {
  slots_.clear();
  slots_.shrink_to_fit();
  size_ = 0;
  ownedKeys_.clear();
  built_ = false;
}

Instance* InstanceNameIndex::Find(const std::string& name) const {
  if (!built_) {
    for (const auto& item : instances_.Items()) {
      if (item && item->name == name) return item.get();
    }
    return nullptr;
  }
  if (size_ == 0) return nullptr;
  return slots_[Probe(name, HashOf(name))].instance;
}

void InstanceNameIndex::Add(Instance* instance) {
  if (!built_ || instance == nullptr) return;
  Insert(instance->name, HashOf(instance->name), instance, kOwnName);
}

void InstanceNameIndex::Add(const std::string& name, Instance* instance) {
  if (!built_ || instance == nullptr) return;
  if (name == instance->name) {
    Add(instance);
    return;
  }
  const uint32_t hash = HashOf(name);
  if (size_ > 0 && slots_[Probe(name, hash)].instance != nullptr) return;  // taken
  ownedKeys_.push_back(name);
  Insert(name, hash, instance, static_cast<uint32_t>(ownedKeys_.size() - 1));
}

void InstanceNameIndex::Remove(Instance* instance) {
  if (!built_ || instance == nullptr || size_ == 0) return;
  const std::string_view name = instance->name;
  const uint32_t hash = HashOf(name);
  const size_t i = Probe(name, hash);
  if (slots_[i].instance != instance) return;
  EraseAt(i);
  // Another instance of the same name takes the entry over.
  for (const auto& item : instances_.Items()) {
    if (item && item.get() != instance && item->name == name) {
      Insert(item->name, hash, item.get(), kOwnName);
      break;
    }
  }
}

}  // namespace qe
