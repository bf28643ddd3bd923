#pragma once
// The editor's selection: which instances of the loaded level the editing
// commands act on, which of them is the primary (transforms pivot on it,
// single-object commands act on it) and which face the last single-click
// pick hit on it. Every change rewrites the selection summary in the
// console window.
//
// The selection only observes instances; it never owns them. Instance
// deletion must call RemoveOnDeletion before the instance is destroyed.
//
// What the selection needs from other parts of the editor (the edit mode's
// commit, the value editor's display, centring the viewer) comes through
// its own SelectionSeams, which whoever owns the selection fills; each seam
// may be empty, and the selection then does the part it can do on its own. The operations that need
// the level's instances, the name index or the sub-object links are handed them; the selection
// tells its level's subscribers (the observers it is made with) when it changes.

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace qe {

struct Instance;
class InstanceList;
class InstanceNameIndex;
class LevelObservers;
class Selection;
class SubobjectLinks;

// What a left-button release in selection mode works with: the press
// position (when a press is pending), the release position and the
// modifier keys held at the release.
struct SelectionClick {
  bool pressPending = false;
  int pressX = 0, pressY = 0;
  int x = 0, y = 0;
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
};

// The picks a release may run (the renderer's point, alternate and area
// picks). Each is called only when it is needed; an empty one finds nothing.
struct SelectionPickers {
  // Point pick at (x, y): the instance and the face index hit.
  std::function<bool(int x, int y, Instance*& instance, int& face)> point;
  // Every instance wholly inside the rectangle; corners in any order.
  std::function<void(int x1, int y1, int x2, int y2, std::vector<Instance*>& hits)> area;
};

// Plain function pointers, each filled by one installer of the program
// that owns the selection.
struct SelectionSeams {
  // SetEditMode(Select, skipIfSame): commits a pending transform before the
  // selection changes.
  void (*enterSelectMode)(bool skipIfSame) = nullptr;
  // Shows the instance's value table in the console (after ConsoleClear).
  // Without it the instance's information text is shown instead.
  void (*showValues)(Instance& instance) = nullptr;
  // Moves the viewer to look at the whole selection.
  void (*centreOnSelection)() = nullptr;
};

constexpr const char* kNoSelectionText = "No selection";
constexpr const char* kSelectedCountFormat = "Selected %d instances:\n";
constexpr const char* kSelectedLineFormat = "\n\"%s\" instance of \"%s\"";
constexpr const char* kSelectedOthersFormat = "\n + %d others";
constexpr size_t kSelectedListLimit = 50;
constexpr const char* kSelectSingleObjectText = "Please select a single object.";
constexpr const char* kNoBaseInstanceText = "ERROR: could not find base instance.";

class Selection {
 public:
  // Members in their stable order (by instance identity); every walk over
  // the selection visits them in this order.
  using Members = std::set<Instance*>;

  // `observers` hear selectionChanged (null: nobody does).
  explicit Selection(LevelObservers* observers = nullptr) : observers_(observers) {}

  // --- State (read freely; change through the operations below) ---
  Members members;
  Instance* primary = nullptr;
  // Mesh face hit by the last single-click pick of the primary, -1 for
  // none; 0 after a rectangle pick.
  int pickedFace = -1;
  // What the console shows for a single selected instance: 'V' its value
  // table, 'B' its information text.
  char displayMode = 'V';
  // What the selection calls in other parts of the editor (each may be
  // empty); a clear keeps them.
  SelectionSeams seams;

  // --- Queries ---
  size_t Count() const { return members.size(); }
  bool Empty() const { return members.empty(); }
  bool Contains(const Instance* instance) const;
  // The first member in order, or null.
  Instance* First() const;
  // The members in order, as a list.
  std::vector<Instance*> List() const;

  // --- Changes ---
  // primary := instance, pickedFace := -1, members := {instance} (or none);
  // then RefreshSelectionText.
  void SelectOnly(Instance* instance);
  // Select-only that first commits a pending transform (edit mode Select,
  // skipping when already in it): the jump commands use it.
  void SelectOnlyCommitted(Instance* instance);
  // Inserts instance; it becomes the primary when makePrimary is set or
  // there is none yet; then RefreshSelectionText.
  void AddToSelection(Instance* instance, bool makePrimary);
  // Plain member changes without a refresh (undo and redo rebuild the
  // selection with these and refresh once at the end).
  void Insert(Instance* instance);
  void Erase(Instance* instance);
  // Before instance is destroyed: drops it; when it was the primary,
  // pickedFace := -1 and the first remaining member (or none) becomes it.
  void RemoveOnDeletion(Instance* instance);
  // Empties everything (closing the level); 'V' display mode is kept as it
  // is, like the rest of the editor's switches.
  void Clear();

  // Repairs the primary (first member when the primary is not a member,
  // pickedFace -1) and rewrites the console's summary when it is open.
  void RefreshSelectionText();

  // --- Input ---
  // Left-button release in selection mode: point or rectangle pick, name
  // families (among `instances`) with Shift / Alt, replace or (Ctrl)
  // toggle; then refresh.
  void MouseRelease(const SelectionClick& click, const SelectionPickers& pickers,
                    const InstanceList& instances);
  // Left double click and key V: values in the console.
  void ShowValuesMode();
  // Key B: information text in the console.
  void ShowInfoMode();
  // Menu "Select subobjects": the main instance found by `names`, with the
  // parts `links` collect for it.
  void SelectSubobjects(const InstanceNameIndex& names, const SubobjectLinks& links);

 private:
  // Tells the subscribers selectionChanged (after a change it shows, a
  // clear or a deletion).
  void NotifyChanged();

  LevelObservers* observers_;
};

// Instances whose names share a stem with instance's name (see the
// selection's Shift / Alt click), in the order of `instances`. The stem is
// the name up to its last "-"; the suffix from there on must match too
// unless suffixFree; stripDigits also drops the digits before the "-"
// (never the first character). An empty stem gives an empty list.
std::vector<Instance*> NameFamily(const InstanceList& instances, const Instance& instance,
                                  bool suffixFree, bool stripDigits);
// The prefix and suffix NameFamily matches with; false for an empty prefix.
bool NameFamilyStem(const std::string& name, bool suffixFree, bool stripDigits, std::string& prefix,
                    std::string& suffix);

// The summary lines the console shows for more than one member (without
// the console calls): "Selected %d instances:\n", one line per member up to
// 50, then the "others" line.
std::string MultipleSelectionText(const Selection& selection);

}  // namespace qe
