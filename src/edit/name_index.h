#pragma once
// The instance name index: instance by exact (case-sensitive) name for every
// lookup of an instance by name in the editor. It is built once a level has
// loaded and kept up to date by the edits that create and destroy
// instances; until it is built (and after it is cleared) a lookup searches
// the instance list from the start.
//
// The index works on the instance list it is made with; it does not own the
// instances.
//
// It is a hash table of instances built once per load, sized from the
// instance count: an entry holds the instance and the hash of its name, and
// the name itself is read from the instance when a lookup's hash matches, so
// the index copies no names. An instance therefore keeps its name while it
// is indexed (nothing renames one; a rename would be Remove, then Add). A
// name given to Add that is not the instance's own is kept as a copy.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qe {

struct Instance;
class InstanceList;

class InstanceNameIndex {
 public:
  explicit InstanceNameIndex(const InstanceList& instances) : instances_(instances) {}
  InstanceNameIndex(const InstanceNameIndex&) = delete;
  InstanceNameIndex& operator=(const InstanceNameIndex&) = delete;

  // Rebuilds the index from the instance list (after a level load). With
  // several instances of one name the first in list order is kept.
  void Build();
  // Empties the index; lookups then search the instance list again.
  void Clear();
  // Whether the index is built (lookups go through it).
  bool Built() const { return built_; }
  // Number of names indexed.
  size_t Size() const { return size_; }
  // The instance list the index is over.
  const InstanceList& Instances() const { return instances_; }

  // The instance of that name: the index when built, else the instance
  // list from the start. Null when none.
  Instance* Find(const std::string& name) const;

  // Upkeep (no-ops while the index is not built). Add enters the instance
  // under its name unless that name is taken; Remove drops its entry, and
  // another instance of the same name takes the entry over.
  void Add(Instance* instance);
  void Remove(Instance* instance);
  // Enters `instance` under `name` (which need not be its own) unless the
  // name is taken; a no-op while the index is not built.
  void Add(const std::string& name, Instance* instance);

 private:
  static constexpr uint32_t kOwnName = 0xFFFFFFFFu;
  struct Slot {
    Instance* instance = nullptr;  // null: the slot is free
    uint32_t hash = 0;             // of the name it is entered under
    uint32_t key = kOwnName;       // that name: the instance's own, or ownedKeys_[key]
  };

  static uint32_t HashOf(std::string_view name);
  std::string_view KeyOf(const Slot& slot) const;
  // Where a hash's probe sequence starts.
  size_t Home(uint32_t hash) const {
    return static_cast<size_t>((uint64_t(hash) * slots_.size()) >> 32);
  }
  // The slot that holds `name`, or the free slot where it would go.
  size_t Probe(std::string_view name, uint32_t hash) const;
  // Enters the instance under `name` unless that name is taken.
  void Insert(std::string_view name, uint32_t hash, Instance* instance, uint32_t key);
  // Room for `count` entries without a rehash; keeps what is entered.
  void Reserve(size_t count);
  // Frees slot `i`, shifting back the entries whose probe passed it.
  void EraseAt(size_t i);

  const InstanceList& instances_;
  bool built_ = false;
  std::vector<Slot> slots_;
  size_t size_ = 0;
  std::vector<std::string> ownedKeys_;
};

}  // namespace qe
