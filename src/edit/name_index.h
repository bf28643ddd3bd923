#pragma once
// The instance name index: instance by exact (case-sensitive) name for every
// lookup of an instance by name in the editor. It is built once a level has
// loaded and kept up to date by the edits that create and destroy
// instances; until it is built (and after it is cleared) a lookup searches
// the instance list from the start.
//
// The index works on the instance list it is made with; it does not own the
// instances.

#include <cstddef>
#include <map>
#include <string>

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
  size_t Size() const { return byName_.size(); }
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
  const InstanceList& instances_;
  bool built_ = false;
  std::map<std::string, Instance*> byName_;
};

}  // namespace qe
