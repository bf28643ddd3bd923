/*
 * Changes which instances are selected and which one is primary. Clicks, jumps and the sub-object
 * command edit the set and then end in RefreshSelectionText, which repairs the primary, notifies
 * the subscribers and rewrites the summary in an open console. Insert and Erase skip that step, so
 * their caller has to refresh afterwards; RemoveOnDeletion and Clear notify but leave the console
 * text alone. Mouse picks and committed jumps call the edit mode seam before the set changes. The
 * name family functions at the end widen a one-instance pick to instances with similar names.
 */
#include "edit/selection.h"

#include <iterator>

#include "base/log.h"
#include "edit/name_index.h"
#include "edit/subobjects.h"
#include "level/scene_state.h"
#include "platform/platform.h"
#include "scene/instance.h"
#include "scene/mesh.h"

namespace qe {

namespace {

constexpr const char* kMessageTitle = "QuorEd";

void EnterSelectMode(const SelectionSeams& seams, bool skipIfSame) {
  if (seams.enterSelectMode) seams.enterSelectMode(skipIfSame);
}

const char* MeshName(const Instance& instance) {
  return instance.mesh ? instance.mesh->name.c_str() : "";
}

// The lines of the summary for more than one member, each printed through
// the console on its own so that no line is cut by the format buffer.
std::vector<std::string> MultipleSelectionLines(const Selection& selection) {
  // With 53 members this gives 52 lines: the header, 50 members in set order and " + 3 others".
  // With exactly 50 members the last line is left out.
  std::vector<std::string> lines;
  lines.push_back(FormatText(kSelectedCountFormat, static_cast<int>(selection.Count())));
  size_t listed = 0;
  for (Instance* member : selection.members) {
    if (listed == kSelectedListLimit) break;
    lines.push_back(FormatText(kSelectedLineFormat, member->name.c_str(), MeshName(*member)));
    ++listed;
  }
  if (selection.Count() > kSelectedListLimit) {
    lines.push_back(FormatText(kSelectedOthersFormat,
                               static_cast<int>(selection.Count() - kSelectedListLimit)));
  }
  return lines;
}

// Single member: the primary's values or information text, by mode.
void ShowSingle(const SelectionSeams& seams, Instance& primary, char mode) {
  if (mode == 'V' && seams.showValues) {
    seams.showValues(primary);
    return;
  }
  primary.WriteInfo();
}

}  // namespace

// --- Queries -------------------------------------------------------------------

bool Selection::Contains(const Instance* instance) const {
  // The set is keyed by non-const pointers, so const is cast away for the lookup only; the
  // instance is not touched.
  return members.count(const_cast<Instance*>(instance)) != 0;
}

Instance* Selection::First() const {
  return members.empty() ? nullptr : *members.begin();
}

std::vector<Instance*> Selection::List() const {
  return std::vector<Instance*>(members.begin(), members.end());
}

// --- Changes -------------------------------------------------------------------

void Selection::SelectOnly(Instance* instance) {
  primary = instance;
  pickedFace = -1;
  members.clear();
  if (instance) members.insert(instance);
  RefreshSelectionText();
}

void Selection::SelectOnlyCommitted(Instance* instance) {
  EnterSelectMode(seams, true);
  SelectOnly(instance);
}

void Selection::AddToSelection(Instance* instance, bool makePrimary) {
  if (!instance) return;
  if (makePrimary || !primary) primary = instance;
  members.insert(instance);
  RefreshSelectionText();
}

void Selection::Insert(Instance* instance) {
  if (instance) members.insert(instance);
}

// May leave primary pointing at the erased instance until the next RefreshSelectionText picks
// another.
void Selection::Erase(Instance* instance) {
  members.erase(instance);
}

void Selection::RemoveOnDeletion(Instance* instance) {
  // The instance leaves the set before First() is asked, so the new primary cannot be the one
  // about to be destroyed.
  members.erase(instance);
  if (primary == instance) {
    pickedFace = -1;
    primary = First();
  }
  NotifyChanged();
}

void Selection::Clear() {
  members.clear();
  primary = nullptr;
  pickedFace = -1;
  NotifyChanged();
}

void Selection::NotifyChanged() {
  if (observers_ != nullptr) observers_->Notify(&LevelObserver::selectionChanged);
}

void Selection::RefreshSelectionText() {
  // Has to come before the console part: with one member, ShowSingle gets *primary, and this
  // repair is what makes the pointer valid after plain Insert and Erase calls.
  if (!members.empty() && !Contains(primary)) {
    primary = First();
    pickedFace = -1;
  }
  // A toggle can leave a primary that is no longer selected in an empty
  // set; nothing is selected then.
  if (members.empty()) primary = nullptr;
  // Sent after the repair, so subscribers see a primary that belongs to the set (or null), and
  // before the console check, so they hear of the change with the console closed too.
  NotifyChanged();
  if (!ConsoleOpen()) return;
  ConsoleClear();
  if (members.size() == 1) {
    ShowSingle(seams, *primary, displayMode);
  } else if (members.size() > 1) {
    // Passed through "%s" so that a percent sign in an instance or mesh name is not read as a
    // format.
    for (const std::string& line : MultipleSelectionLines(*this)) ConsolePrint("%s", line.c_str());
    ConsoleScrollTop();
  } else {
    ConsolePrint("%s", kNoSelectionText);
  }
}

// --- Input ---------------------------------------------------------------------

void Selection::MouseRelease(const SelectionClick& click, const SelectionPickers& pickers,
                             const InstanceList& instances) {
  std::vector<Instance*> list;
  int face = 0;
  // A pending press released at another position is a rectangle pick, even one pixel away;
  // otherwise it is a point pick. face stays 0 unless a point pick hits.
  if (click.pressPending && (click.x != click.pressX || click.y != click.pressY)) {
    if (pickers.area) pickers.area(click.pressX, click.pressY, click.x, click.y, list);
  } else {
    Instance* hit = nullptr;
    int hitFace = 0;
    if (pickers.point && pickers.point(click.x, click.y, hit, hitFace) && hit) {
      list.push_back(hit);
      face = hitFace;
    }
  }

  // Shift frees the suffix, Alt strips the digits, and both may be held together. A rectangle that
  // caught exactly one instance is widened as well.
  if ((click.alt || click.shift) && list.size() == 1) {
    list = NameFamily(instances, *list.front(), click.shift, click.alt);
  }

  // Without Ctrl the pick replaces the whole selection, so a click that hits nothing empties it.
  if (!click.ctrl) {
    EnterSelectMode(seams, false);
    primary = list.empty() ? nullptr : list.front();
    pickedFace = face;
    members.clear();
    members.insert(list.begin(), list.end());
  } else {
    EnterSelectMode(seams, true);
    // Each picked instance is toggled by itself, so one rectangle can add some and drop others.
    // The last one added becomes primary; if the old primary was dropped and none added, the
    // refresh below picks the first member.
    for (Instance* instance : list) {
      if (Contains(instance)) {
        members.erase(instance);
      } else {
        members.insert(instance);
        primary = instance;
      }
    }
    if (members.empty()) primary = nullptr;
  }
  RefreshSelectionText();
}

void Selection::ShowValuesMode() {
  displayMode = 'V';
  if (primary || ConsoleOpen()) ConsoleClear();
  RefreshSelectionText();
}

// Writes the primary's text directly instead of through RefreshSelectionText, so subscribers are
// not notified, and with several members the primary's text appears rather than the list.
void Selection::ShowInfoMode() {
  displayMode = 'B';
  if (!primary && !ConsoleOpen()) {
    ConsolePrint("%s", kNoSelectionText);
    return;
  }
  ConsoleClear();
  if (primary) {
    primary->WriteInfo();
  } else {
    ConsolePrint("%s", kNoSelectionText);
  }
}

// The way to the main instance is the mesh name: with "Crate-4" of mesh "Crate" selected, the
// instance named "Crate" is looked up. That happens before the selection is emptied, because the
// lookup starts from primary.
void Selection::SelectSubobjects(const InstanceNameIndex& names, const SubobjectLinks& links) {
  if (members.size() != 1) {
    Plat().MessageBox(kSelectSingleObjectText, kMessageTitle, mb::Ok, true);
    return;
  }
  // Through the name index once a level has loaded, else the instance list.
  Instance* main = primary && primary->mesh ? names.Find(primary->mesh->name) : nullptr;
  if (!main) {
    Plat().MessageBox(kNoBaseInstanceText, kMessageTitle, mb::Ok, true);
    return;
  }
  SelectOnly(nullptr);
  if (main->values) {
    std::vector<Instance*> parts;
    // Collect reads the value tables, not the stored links, so a part is found even while another
    // object carries it.
    links.Collect(*main, parts);
    for (Instance* part : parts) Insert(part);
  }
  AddToSelection(main, true);
  RefreshSelectionText();
  if (seams.centreOnSelection) seams.centreOnSelection();
}

// --- Name families -------------------------------------------------------------

bool NameFamilyStem(const std::string& name, bool suffixFree, bool stripDigits, std::string& prefix,
                    std::string& suffix) {
  // "Door12-3" is cut at 6, giving "Door12" and "-3"; with stripDigits the cut moves back to 4 and
  // the prefix is "Door". "12-3" keeps "1". Without a dash the suffix is empty and matches any
  // name. "-3" has an empty prefix and returns false.
  const size_t dash = name.rfind('-');
  size_t cut = dash == std::string::npos ? name.size() : dash;
  suffix = suffixFree ? std::string() : name.substr(cut);
  if (stripDigits) {
    while (cut > 1 && name[cut - 1] >= '0' && name[cut - 1] <= '9') --cut;
  }
  prefix = name.substr(0, cut);
  return cut != 0;
}

std::vector<Instance*> NameFamily(const InstanceList& instances, const Instance& instance,
                                  bool suffixFree, bool stripDigits) {
  std::vector<Instance*> family;
  std::string prefix, suffix;
  if (!NameFamilyStem(instance.name, suffixFree, stripDigits, prefix, suffix)) return family;
  for (const auto& item : instances.Items()) {
    const std::string& name = item->name;
    if (item.get() == &instance) {
      family.push_back(item.get());
      continue;
    }
    // Prefix and suffix are tested separately and anything may stand between them: "Door" and "-3"
    // match both "Door7-3" and "Doorway-3".
    if (name.size() < prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    // The size test comes first because the unsigned subtraction would wrap for a name shorter
    // than the suffix and make compare throw.
    if (name.size() < suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
      continue;
    }
    family.push_back(item.get());
  }
  return family;
}

std::string MultipleSelectionText(const Selection& selection) {
  std::string text;
  for (const std::string& line : MultipleSelectionLines(selection)) text += line;
  return text;
}

}  // namespace qe
