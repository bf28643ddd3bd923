#pragma once
// Sub-objects: many objects of the game are made of several instances (a
// visible model with physics boxes, details, shadows, joints, magnets). The
// script values of the main instance name its parts; this finds them and
// links them to the main instance's mesh (its subInstances), so that moving,
// turning or scaling the main instance carries them along (the carrying
// itself is the instance edits' business, scene/instance.h).
//
// Links: a part x is in the subInstances list of at most one main instance,
// at most once, and x.Carrier() names that instance (null when it is in no
// list). The mesh's masterInstance is the main instance its instances were
// last linked to (the "Parent:" read-out). An instance is never linked as its
// own part. A chain of parts is carried through the parts' own lists;
// instances whose values name each other make a loop of links, which the
// carrying walks once per instance.
//
// SubobjectLinks works on the instance list and the name lookup it is given,
// and owns the list of magnets.

#include <functional>
#include <string>
#include <vector>

namespace qe {

struct Instance;
class InstanceList;

constexpr const char* kRecalculatingSubobjectsText = "Recalculating sub-objects...";
constexpr const char* kMagnetClass = "CMagnet";

// The value of the string entry "Class" directly under the instance's root
// group; empty without a table or such an entry.
std::string InstanceClass(const Instance& instance);
// The names of the root entries that hold a part's name for a class, in
// search order ("CInstance" also for the empty class; none for classes
// without parts).
const std::vector<std::string>& PartNamesOfClass(const std::string& className);
// A part name with "%d" matches every name that begins with the text before
// it followed by a decimal integer (digits, optionally signed); one without
// must be equal.
bool PartNameMatches(const std::string& partName, const std::string& entryName);
// The name is "$J", then `owner`, then digits only.
bool IsJointName(const std::string& name, const std::string& owner);

// Makes m (or none) the main instance that carries x: x leaves the list it
// was in and is appended to m's mesh's list. Nothing when that is so
// already; linking x to itself or to an instance without a mesh links it to
// none.
void LinkSubobject(Instance& x, Instance* m);
// Empties the main instance's list (the parts it carried are carried by
// nothing then).
void UnlinkAllParts(Instance& main);

// Of the given instances, those a placement edit must start on so that each
// of them, and each instance they carry, changes once: a member carried by
// another member is left out (of members that carry each other, the first
// stays). Order kept.
std::vector<Instance*> CarryRoots(const std::vector<Instance*>& members);

class SubobjectLinks {
 public:
  using Finder = std::function<Instance*(const std::string& name)>;

  SubobjectLinks(InstanceList& instances, Finder find);

  // Adds x's parts to `into` (each once, x itself never): the parts its
  // class names, recursively; the magnets tied to it; its joints.
  void Collect(Instance& x, std::vector<Instance*>& into) const;
  // Relinks the parts of x (a main instance with values) to x.
  void Recompute(Instance& x);
  // Recompute for every instance in list order; with showStatus the status
  // bar says "Recalculating sub-objects..." meanwhile (then "Ready").
  void RecalculateAll(bool showStatus);
  // Empties every list and link.
  void ClearAllLinks();

  // The magnet list: instances of class "CMagnet" in registration order.
  const std::vector<Instance*>& Magnets() const { return magnets_; }
  // Unless keepExisting, the instance leaves the magnet list first; then it
  // joins it when it is a magnet (never twice).
  void RegisterMagnet(Instance& instance, bool keepExisting);
  void UnregisterMagnet(const Instance& instance);

  // After the values of x changed: its on-terrain switch, its magnet entry,
  // all links when it is a magnet, its own links and its carrier's; a part
  // it let go goes back to a main instance whose values name it.
  void AfterValuesChanged(Instance& x);
  // A new instance (a clone, or a deleted one brought back): its magnet
  // entry, its own parts, and the main instance whose values name it, so
  // that it is carried again.
  void AfterCreated(Instance& x);
  // Before x is destroyed: it carries nothing and nothing carries it, and it
  // leaves the magnet list.
  void BeforeDelete(Instance& x);
  // Once a level has loaded (the name lookup indexed): the magnet list from
  // the instance list, then every link.
  void RebuildAfterLoad();
  // The level is closed: no links, no magnets.
  void Reset();

 private:
  void CollectInto(Instance& x, std::vector<Instance*>& into,
                   const std::vector<Instance*>* joints) const;
  Instance* NamingMain(const Instance& x) const;

  InstanceList& instances_;
  Finder find_;
  std::vector<Instance*> magnets_;
};

}  // namespace qe
