/*
 * Works out from the value tables which instances are parts of which main instance, and stores the
 * result as links. CollectInto finds parts by name entry, magnet target or joint name; Recompute
 * drops a main instance's old links and makes new ones through LinkSubobject, which keeps the
 * part's carrier, the carrier mesh's subInstances and the part mesh's masterInstance in step. The
 * search reads the shared magnet list, so magnets must be registered before links are computed.
 * Level loads, creation, deletion and value edits each have an entry point that keeps this order.
 * CarryRoots only reads the finished links.
 */
#include "edit/subobjects.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "base/log.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "scene/value_table.h"

namespace qe {

namespace {

// The first entry of that name directly under the root; null when none.
const ValueNode* RootEntry(const ValueNode* root, const char* name) {
  if (root == nullptr) return nullptr;
  // The name alone decides, so callers check the kind themselves, and an entry of the wrong kind
  // hides a later one of the same name.
  for (const auto& child : root->children) {
    if (child && child->name == name) return child.get();
  }
  return nullptr;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The text from `at` on is digits only, at least one.
bool AllDigits(const std::string& text, size_t at) {
  if (at >= text.size()) return false;
  return std::all_of(text.begin() + static_cast<long>(at), text.end(), IsDigit);
}

// The parts of a magnet's values that tie it to an object: MasterObject when
// it has one, else SlaveObject. Null when it has neither (or the entry that
// decides is not a text).
const ValueText* MagnetTarget(const Instance& magnet) {
  // A MasterObject that is not a text still decides, so SlaveObject is not tried then. The result
  // points into the magnet's value table and lasts only as long as that entry.
  const ValueNode* master = RootEntry(magnet.values, "MasterObject");
  const ValueNode* decides = master != nullptr ? master : RootEntry(magnet.values, "SlaveObject");
  if (decides == nullptr || decides->kind != kValueString) return nullptr;
  return &decides->text;
}

// Only the presence of an integer NumJoints counts; its number is not read, so 0 passes too.
bool HasJoints(const Instance& instance) {
  const ValueNode* joints = RootEntry(instance.values, "NumJoints");
  return joints != nullptr && joints->kind == kValueInt;
}

void EraseFirst(std::vector<Instance*>& list, const Instance* item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it != list.end()) list.erase(it);
}

// Every instance a placement edit started on `start` changes, start first:
// the same walk as the instance edits make.
void CarriedFrom(Instance* start, std::vector<Instance*>& out) {
  // visited ends the walk when links form a loop and keeps an instance reached twice from being
  // listed twice.
  std::unordered_set<const Instance*> visited;
  std::vector<Instance*> work{start};
  while (!work.empty()) {
    Instance* inst = work.back();
    work.pop_back();
    if (inst == nullptr || !visited.insert(inst).second) continue;
    out.push_back(inst);
    if (!inst->IsMainInstance()) continue;
    const std::vector<Instance*>& subs = inst->mesh->subInstances;
    // Pushed in reverse so that the stack hands the parts back in list order.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) work.push_back(*it);
  }
}

bool CarriesAnything(const Instance* inst) {
  return inst != nullptr && inst->IsMainInstance() && !inst->mesh->subInstances.empty();
}

}  // namespace

// ---------------------------------------------------------------------------
// Names and classes

std::string InstanceClass(const Instance& instance) {
  // Unlike RootEntry, this passes over a "Class" entry that is not a text and tries the next one.
  if (instance.values == nullptr) return std::string();
  for (const auto& child : instance.values->children) {
    if (child && child->name == "Class" && child->kind == kValueString) return child->text;
  }
  return std::string();
}

// CollectInto tries the names in turn, so their order here sets the order of the parts found. The
// lists are static, which lets a search frame keep a pointer to one. An unknown class has no part
// names, yet its magnets and joints are still collected.
const std::vector<std::string>& PartNamesOfClass(const std::string& className) {
  static const std::vector<std::string> kInstance = {"Model%d", "Detail%d", "DetailShadow",
                                                     "Hand",    "A%d",      "_Model%d"};
  static const std::vector<std::string> kGun = {"Barrel",    "Detail%d", "DetailShadow",
                                                "MFlashOrg", "Model%d",  "RecoilOrg"};
  static const std::vector<std::string> kAnimal = {"DetailShadow", "Tail", "Body", "Head"};
  static const std::vector<std::string> kPlayer = {"A%d", "Body", "Foot", "Hand", "DetailShadow"};
  static const std::vector<std::string> kNone;
  if (className.empty() || className == "CInstance") return kInstance;
  if (className == "CGun") return kGun;
  if (className == "CAnimal") return kAnimal;
  if (className == "Player") return kPlayer;
  return kNone;
}

// "Model%d" takes "Model3", "Model-1" and also "Model3b", as only the first character after the
// optional sign has to be a digit; "Model" fails.
bool PartNameMatches(const std::string& partName, const std::string& entryName) {
  const size_t mark = partName.find("%d");
  if (mark == std::string::npos) return partName == entryName;
  if (entryName.compare(0, mark, partName, 0, mark) != 0 || entryName.size() < mark) return false;
  size_t at = mark;
  if (at < entryName.size() && (entryName[at] == '+' || entryName[at] == '-')) ++at;
  return at < entryName.size() && IsDigit(entryName[at]);
}

// For owner "Door" head is 6: "$JDoor12" matches on "12", while "$JDoor" has no digit left and
// fails. "$JDoor12" also matches an owner "Door1", with "2" as its digits.
bool IsJointName(const std::string& name, const std::string& owner) {
  const size_t head = 2 + owner.size();
  return name.size() > head && name.compare(0, 2, "$J") == 0 &&
         name.compare(2, owner.size(), owner) == 0 && AllDigits(name, head);
}

// ---------------------------------------------------------------------------
// Links

void LinkSubobject(Instance& x, Instance* m) {
  // A carrier that is x itself or not a main instance is treated as null, which unlinks x.
  if (m == &x || (m != nullptr && !m->IsMainInstance())) m = nullptr;
  Instance* old = x.Carrier();
  if (old == m) {
    if (m == nullptr) return;
    // The carrier is already right. If its list holds x too, only the mesh's master is refreshed;
    // otherwise the code goes on and enters x in the list.
    const std::vector<Instance*>& list = m->mesh->subInstances;
    if (std::find(list.begin(), list.end(), &x) != list.end()) {
      if (x.mesh != nullptr) x.mesh->masterInstance = m;
      return;
    }
  }
  // Taken out before the scan below, so that stillThere counts only other parts, and before the
  // final push, so that x is not listed twice when the old and new carrier share a mesh.
  if (old != nullptr && old->mesh != nullptr) EraseFirst(old->mesh->subInstances, &x);
  x.SetCarrier(m);
  if (x.mesh != nullptr) {
    if (m != nullptr) {
      x.mesh->masterInstance = m;
    } else if (x.mesh->masterInstance == old && old != nullptr) {
      // Another instance of the same mesh may still be a part of old.
      const std::vector<Instance*>& left = old->mesh->subInstances;
      const bool stillThere = std::any_of(left.begin(), left.end(), [&](const Instance* p) {
        return p != nullptr && p->mesh == x.mesh;
      });
      if (!stillThere) x.mesh->masterInstance = nullptr;
    }
  }
  if (m != nullptr) m->mesh->subInstances.push_back(&x);
}

void UnlinkAllParts(Instance& main) {
  if (main.mesh == nullptr) return;
  std::vector<Instance*>& list = main.mesh->subInstances;
  while (!list.empty()) {
    Instance* part = list.back();
    list.pop_back();
    if (part == nullptr) continue;
    // Its carrier held it in this list (another main instance of the same
    // mesh shares the list).
    Instance* carrier = part->Carrier();
    // Comparing meshes, not carriers, also releases parts held by another main instance of this
    // mesh, since their entries are popped here as well. A part now carried by an instance of a
    // different mesh keeps that link.
    if (carrier != nullptr && carrier->mesh == main.mesh) {
      if (part->mesh != nullptr && part->mesh->masterInstance == carrier)
        part->mesh->masterInstance = nullptr;
      part->SetCarrier(nullptr);
    }
  }
}

// Returns the members that no other member carries, in the given order, without nulls or repeats.
// For {B, A} where A carries B, the first pass keeps both, and the second finds B in A's reach and
// leaves {A}. For {A, B} the first pass already skips B.
std::vector<Instance*> CarryRoots(const std::vector<Instance*>& members) {
  // First the members not reached from an earlier kept one.
  std::unordered_set<const Instance*> covered;
  std::vector<Instance*> kept;
  std::vector<Instance*> reach;
  for (Instance* m : members) {
    if (m == nullptr || covered.count(m) != 0) continue;
    kept.push_back(m);
    covered.insert(m);
    if (!CarriesAnything(m)) continue;
    reach.clear();
    CarriedFrom(m, reach);
    covered.insert(reach.begin(), reach.end());
  }
  // Then those a later kept member carries. Two kept members never carry
  // each other (the later would not have been kept), so this leaves the
  // top of every chain.
  std::unordered_set<const Instance*> carried;
  for (Instance* k : kept) {
    if (!CarriesAnything(k)) continue;
    reach.clear();
    CarriedFrom(k, reach);
    for (Instance* r : reach) {
      if (r != k) carried.insert(r);
    }
  }
  std::vector<Instance*> roots;
  for (Instance* k : kept) {
    if (carried.count(k) == 0) roots.push_back(k);
  }
  return roots;
}

// ---------------------------------------------------------------------------
// SubobjectLinks

SubobjectLinks::SubobjectLinks(InstanceList& instances, Finder find)
    : instances_(instances), find_(std::move(find)) {}

void SubobjectLinks::Collect(Instance& x, std::vector<Instance*>& into) const {
  CollectInto(x, into, nullptr);
}

// When joints is given it replaces the scan of the instance list, so it must hold every "$J"
// instance and no nulls.
void SubobjectLinks::CollectInto(Instance& x, std::vector<Instance*>& into,
                                 const std::vector<Instance*>* joints) const {
  // Whatever into already holds counts as found and is not searched again. x is entered too, so
  // that parts naming each other in a circle cannot make it its own part.
  std::unordered_set<const Instance*> seen(into.begin(), into.end());
  seen.insert(&x);
  auto add = [&](Instance* found) {
    if (found == nullptr || !seen.insert(found).second) return false;
    into.push_back(found);
    return true;
  };

  // The recursion of the part search as an explicit stack, so a long chain
  // of parts cannot exhaust the call stack; each instance is entered once.
  struct Frame {
    Instance* instance;
    const std::vector<std::string>* partNames;
    size_t part = 0;
    size_t entry = 0;
  };
  std::vector<Frame> frames;
  auto enter = [&](Instance* inst) {
    // An instance without values gets no frame: it can be a part, but nothing is searched below
    // it.
    if (inst->values != nullptr) frames.push_back({inst, &PartNamesOfClass(InstanceClass(*inst))});
  };
  enter(&x);
  while (!frames.empty()) {
    Frame& f = frames.back();
    const auto& entries = f.instance->values->children;
    Instance* next = nullptr;
    // Part names are the outer step, entries the inner one. In a "CInstance" with Detail1 = "Lamp"
    // before Model1 = "Post", "Post" is found first because "Model%d" precedes "Detail%d".
    while (next == nullptr && f.part < f.partNames->size()) {
      if (f.entry >= entries.size()) {
        ++f.part;
        f.entry = 0;
        continue;
      }
      const ValueNode* e = entries[f.entry++].get();
      if (e == nullptr || e->kind != kValueString ||
          !PartNameMatches((*f.partNames)[f.part], e->name))
        continue;
      Instance* part = find_ ? find_(e->text) : nullptr;
      if (add(part)) next = part;
    }
    if (next != nullptr) {
      enter(next);  // f is not used after this
      continue;
    }

    // Copied because pop_back ends the life of f. Magnets and joints come after the named parts,
    // so those of an inner part precede those of the outer one; they are added but not entered, so
    // their own values are not followed.
    Instance* inst = f.instance;
    frames.pop_back();
    for (Instance* magnet : magnets_) {
      if (magnet == nullptr || magnet->values == nullptr) continue;
      const ValueText* target = MagnetTarget(*magnet);
      if (target != nullptr && *target == inst->name.view()) add(magnet);
    }
    if (HasJoints(*inst)) {
      if (joints != nullptr) {
        for (Instance* j : *joints) {
          if (IsJointName(j->name, inst->name)) add(j);
        }
      } else {
        for (const auto& item : instances_.Items()) {
          if (item && IsJointName(item->name, inst->name)) add(item.get());
        }
      }
    }
  }
}

// An x without values keeps the links it has. Parts of parts are linked to x directly, and
// LinkSubobject takes them from whatever carried them before.
void SubobjectLinks::Recompute(Instance& x) {
  if (x.values == nullptr || !x.IsMainInstance()) return;
  std::vector<Instance*> parts;
  CollectInto(x, parts, nullptr);
  UnlinkAllParts(x);
  for (Instance* part : parts) LinkSubobject(*part, &x);
}

void SubobjectLinks::RecalculateAll(bool showStatus) {
  if (showStatus) SetStatus(kRecalculatingSubobjectsText);
  // Nothing is made or destroyed meanwhile: the joints are looked for among
  // the "$J" names only.
  std::vector<Instance*> joints;
  for (const auto& item : instances_.Items()) {
    if (item && item->name.compare(0, 2, "$J") == 0) joints.push_back(item.get());
  }
  std::vector<Instance*> parts;
  for (size_t i = 0; i < instances_.Size(); ++i) {
    Instance* x = instances_.At(i);
    if (x == nullptr || x->values == nullptr || !x->IsMainInstance()) continue;
    // CollectInto skips what the list already holds, so the previous object's parts have to go
    // first.
    parts.clear();
    CollectInto(*x, parts, &joints);
    UnlinkAllParts(*x);
    // A later main instance takes parts over from an earlier one. If main instance X names P and
    // main instance P names Q, the list order X, P leaves Q with P, while P, X leaves Q with X.
    for (Instance* part : parts) LinkSubobject(*part, x);
  }
  if (showStatus) ResetStatus();
}

void SubobjectLinks::ClearAllLinks() {
  for (const auto& item : instances_.Items()) {
    if (!item) continue;
    item->SetCarrier(nullptr);
    if (item->mesh != nullptr) {
      item->mesh->subInstances.clear();
      item->mesh->masterInstance = nullptr;
    }
  }
}

void SubobjectLinks::RegisterMagnet(Instance& instance, bool keepExisting) {
  const bool listed = std::find(magnets_.begin(), magnets_.end(), &instance) != magnets_.end();
  // With keepExisting false a listed instance is taken out and its class checked again, so a
  // former magnet drops out and a current one moves to the end. With true it keeps its place.
  if (!keepExisting && listed) {
    EraseFirst(magnets_, &instance);
  } else if (listed) {
    return;
  }
  if (InstanceClass(instance) == kMagnetClass) magnets_.push_back(&instance);
}

// magnets_ holds plain pointers that CollectInto dereferences, so an instance must leave the list
// before it is destroyed.
void SubobjectLinks::UnregisterMagnet(const Instance& instance) {
  magnets_.erase(std::remove(magnets_.begin(), magnets_.end(), &instance), magnets_.end());
}

void SubobjectLinks::AfterValuesChanged(Instance& x) {
  if (x.values == nullptr) return;
  // Without a boolean entry of this name, noTerrainFit keeps its earlier value.
  const ValueNode* onTerrain = RootEntry(x.values, "_IsOnTerrain");
  if (onTerrain != nullptr && onTerrain->kind == kValueBool)
    x.noTerrainFit = !onTerrain->BoolValue();
  RegisterMagnet(x, false);
  if (InstanceClass(x) == kMagnetClass) {
    ClearAllLinks();
    RecalculateAll(false);
  }
  // Read after the full rebuild above, which may change the carrier, and before LinkSubobject
  // clears it.
  Instance* master = x.Carrier();
  // A copy, because Recompute empties and refills the list itself.
  const std::vector<Instance*> before =
      x.IsMainInstance() ? x.mesh->subInstances : std::vector<Instance*>();
  LinkSubobject(x, nullptr);
  Recompute(x);
  // Done after x, so that a part both of them collect ends up with the master. x returns to the
  // master only if the search from there still finds it.
  if (master != nullptr) Recompute(*master);
  // A part x no longer names goes back to the object whose values name it
  // (x may have taken it from there).
  for (Instance* part : before) {
    if (part == nullptr || part->Carrier() != nullptr) continue;
    if (Instance* owner = NamingMain(*part)) Recompute(*owner);
  }
}

// Tries the magnet target, then the joint name, then the first main instance in list order with a
// matching entry; a step that finds nothing falls through to the next.
Instance* SubobjectLinks::NamingMain(const Instance& x) const {
  if (InstanceClass(x) == kMagnetClass) {
    const ValueText* target = MagnetTarget(x);
    Instance* owner = target != nullptr && find_ ? find_(*target) : nullptr;
    if (owner != nullptr && owner != &x) return owner;
  }
  if (x.name.compare(0, 2, "$J") == 0) {
    // "$JDoor12" stops at 6 and gives "Door". "$J12" leaves no owner name and "$JDoor" no digits,
    // so neither is looked up.
    size_t end = x.name.size();
    while (end > 2 && IsDigit(x.name[end - 1])) --end;
    Instance* owner =
        end > 2 && end < x.name.size() && find_ ? find_(x.name.substr(2, end - 2)) : nullptr;
    if (owner != nullptr && owner != &x && HasJoints(*owner)) return owner;
  }
  for (const auto& item : instances_.Items()) {
    Instance* m = item.get();
    if (m == nullptr || m == &x || m->values == nullptr || !m->IsMainInstance()) continue;
    const std::vector<std::string>& names = PartNamesOfClass(InstanceClass(*m));
    for (const auto& e : m->values->children) {
      if (!e || e->kind != kValueString || e->text != x.name.view()) continue;
      for (const std::string& partName : names) {
        if (PartNameMatches(partName, e->name)) return m;
      }
    }
  }
  return nullptr;
}

void SubobjectLinks::AfterCreated(Instance& x) {
  // Comes first because the owner's search finds a magnet only through this list. x must also be
  // in the instance list by now, where a new joint is looked for.
  RegisterMagnet(x, true);
  Recompute(x);
  if (x.Carrier() == nullptr) {
    if (Instance* owner = NamingMain(x)) Recompute(*owner);
  }
}

void SubobjectLinks::BeforeDelete(Instance& x) {
  UnregisterMagnet(x);
  // For an x that is not a main instance, the mesh's list holds parts carried by others and is
  // left alone.
  if (x.IsMainInstance()) UnlinkAllParts(x);
  LinkSubobject(x, nullptr);
}

void SubobjectLinks::RebuildAfterLoad() {
  // Old entries are dropped unread, as they may point at instances already gone. The list is
  // filled again before RecalculateAll, which searches it.
  magnets_.clear();
  for (const auto& item : instances_.Items()) {
    if (item) RegisterMagnet(*item, true);
  }
  RecalculateAll(true);
}

// The links are cleared by walking the instance list, so this has to run while the instances are
// still in it.
void SubobjectLinks::Reset() {
  ClearAllLinks();
  magnets_.clear();
}

}  // namespace qe
