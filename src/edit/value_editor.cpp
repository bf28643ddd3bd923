/*
 * Carries a value table out to the console as text and back in as parsed nodes. ShowValues prints
 * the table; the button handler later reads the whole text control, and UpdateValues parses the
 * part from "group " on into a local node, so a rejected text leaves the level untouched. An
 * accepted edit is recorded before the table is overwritten, because the undo command takes its
 * snapshot from the live table. Instances point at shared table nodes, so edits and undo steps
 * replace a node's contents and leave the node itself where it is.
 */
#include "edit/value_editor.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <string_view>
#include <utility>

#include "base/log.h"
#include "edit/selection.h"
#include "edit/subobjects.h"
#include "edit/value_text.h"
#include "level/scene_state.h"
#include "platform/platform.h"
#include "resources/resource_ids.h"
#include "scene/instance.h"
#include "scene/mesh.h"

namespace qe {

namespace {

// ConsolePrint cuts at its 4096-character buffer after turning every "\n"
// into "\r\n"; a table is printed in pieces small enough to fit even when
// every character is a line break.
constexpr size_t kConsolePiece = 2000;

// A failed parse highlights from this many characters before a stop that
// lies at the end of its line, so the highlight shows what came before.
constexpr size_t kHighlightBackoff = 5;

void ShowError(const char* text) {
  Plat().MessageBox(text, kValueErrorTitle, mb::Ok | mb::IconExclamation);
}

// The text goes in as an argument of "%s", so percent signs in names or strings are printed as
// they are. A text of 4500 characters goes out as 2000, 2000 and 500; an empty one prints nothing.
void PrintInPieces(const std::string& text) {
  for (size_t at = 0; at < text.size(); at += kConsolePiece) {
    ConsolePrint("%s", text.substr(at, kConsolePiece).c_str());
  }
}

// The last "group " (any case, then one blank) that ends at or before `end`;
// npos when there is none.
size_t FindGroupBefore(const std::string& text, size_t end) {
  constexpr std::string_view kWord = "group ";
  // Without this test the unsigned subtraction below would wrap around for an `end` under 6.
  if (end < kWord.size()) return std::string::npos;
  // Tries the latest possible start first. In "my group box {" the brace is at 13, so the search
  // begins at 7 and finds the word at 3.
  for (size_t i = end - kWord.size() + 1; i-- > 0;) {
    bool match = true;
    for (size_t k = 0; k < kWord.size() && match; ++k) {
      match = std::tolower(static_cast<unsigned char>(text[i + k])) == kWord[k];
    }
    if (match) return i;
  }
  return std::string::npos;
}

int ClampToInt(size_t v) {
  return v > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(v);
}

// Copies without recursion on the call stack: a work list of (source,
// destination) pairs, so trees of any depth are safe.
void CopyInto(const ValueNode& source, ValueNode& destination) {
  std::vector<std::pair<const ValueNode*, ValueNode*>> work;
  work.emplace_back(&source, &destination);
  while (!work.empty()) {
    // The pair is copied out before the pop, as the emplace_back calls below reuse or reallocate
    // the list's storage.
    const auto [from, to] = work.back();
    work.pop_back();
    to->children.clear();
    to->kind = from->kind;
    to->name = from->name;
    to->rowIndex = from->rowIndex;
    to->saveCounter = from->saveCounter;
    to->value = from->value;
    to->text = from->text;
    to->children.reserve(from->children.size());
    for (const std::unique_ptr<ValueNode>& child : from->children) {
      // Null children are left out, so a copy can have fewer children than its source.
      if (!child) continue;
      // The slot is appended now and filled later. Siblings therefore keep their order although
      // the work list takes the last one first, and the pointer stays good when the vector grows,
      // because the node is on the heap.
      to->children.push_back(std::make_unique<ValueNode>());
      work.emplace_back(child.get(), to->children.back().get());
    }
  }
}

}  // namespace

std::string ReadConsoleText() {
  Dialog* console = ConsoleDialog();
  return console ? console->GetText(kConsoleEditId) : std::string();
}

void SelectConsoleText(int start, int end) {
  if (Dialog* console = ConsoleDialog()) {
    console->SetSelection(kConsoleEditId, start, end);
    console->ScrollCaret(kConsoleEditId);
    console->SetFocus(kConsoleEditId);
  }
}

void SetUpdateButtonCaption(const std::string& caption) {
  if (Dialog* console = ConsoleDialog()) console->SetText(ctl::UpdateValues, caption);
}

void AfterValuesChanged(SubobjectLinks& links, LevelScene& level, Instance& instance) {
  links.AfterValuesChanged(instance);
  level.observers.Notify(&LevelObserver::valuesChanged, instance);
}

void CopyValueTree(const ValueNode& source, ValueNode& destination) {
  if (&source == &destination) return;
  // The source may lie inside the destination's subtree, which the copy
  // empties first: copy from a detached duplicate then.
  ValueNode duplicate;
  CopyInto(source, duplicate);
  // From here on `source` may be destroyed; only the duplicate is read.
  destination.children.clear();
  destination.kind = duplicate.kind;
  destination.name = std::move(duplicate.name);
  destination.rowIndex = duplicate.rowIndex;
  destination.saveCounter = duplicate.saveCounter;
  destination.value = duplicate.value;
  destination.text = std::move(duplicate.text);
  destination.children = std::move(duplicate.children);
}

// --- ValueEditCommand ----------------------------------------------------------

ValueEditCommand::ValueEditCommand(SubobjectLinks& links, LevelScene& level,
                                   const InstanceNameIndex& names, const Instance& instance)
    : links_(links),
      level_(level),
      names_(names),
      instanceName_(instance.name),
      savedTable_(std::make_unique<ValueNode>()) {
  if (instance.values) {
    CopyValueTree(*instance.values, *savedTable_);
  } else {
    savedTable_->kind = kValueGroup;
  }
}

std::string ValueEditCommand::commandName() const {
  return std::string(kEditValuesCommandPrefix) + "'" + instanceName_ + "'";
}

// Undo and redo are the same exchange. After an edit from A to B the table holds B and the command
// A; revert puts A back and keeps B, and the next apply does the opposite. If the name does not
// resolve or the instance has no table, the saved contents stay as they are.
void ValueEditCommand::Swap() {
  Instance* instance = FindEditInstance(names_, instanceName_);
  if (!instance || !instance->values) return;
  auto current = std::make_unique<ValueNode>();
  CopyValueTree(*instance->values, *current);
  CopyValueTree(*savedTable_, *instance->values);
  savedTable_ = std::move(current);
  AfterValuesChanged(links_, level_, *instance);
}

// --- Showing and editing ---------------------------------------------------------

void ShowValues(Instance& instance) {
  if (instance.values) {
    ConsolePrint(kValueTableHeaderFormat, static_cast<int>(instance.index), instance.name.c_str());
    PrintInPieces(ValueTableText(*instance.values));
    SetUpdateButtonCaption(kUpdateValuesCaption);
  } else {
    ConsolePrint(kNoValueTableFormat, static_cast<int>(instance.index), instance.name.c_str());
    SetUpdateButtonCaption(kAddNewValuesCaption);
  }
  ConsoleScrollTop();
}

void UpdateValuesButton(const EditParts& parts) {
  Selection& selection = parts.selection;
  if (selection.displayMode != 'V' || selection.Count() != 1 || !selection.primary) return;
  Instance& primary = *selection.primary;
  if (!primary.values) {
    AddNewValues(parts, primary);
    return;
  }
  Dialog* console = ConsoleDialog();
  // A closed console is told apart from an empty text here, since an empty text would bring up the
  // missing brace message.
  if (console == nullptr) {
    TraceMessage("\nUpdate Values: the console text cannot be read");
    return;
  }
  UpdateValues(parts, primary, console->GetText(kConsoleEditId));
}

void ParseErrorHighlight(const std::string& text, size_t groupOffset, size_t stop, int& start,
                         int& end) {
  const size_t s = std::min(groupOffset + stop, text.size());
  size_t e = text.find_first_of("\r\n", s);
  if (e == std::string::npos) e = text.size();
  size_t from = s;
  // For "group a {" followed by a line break, a stop at 9 is the line's end and gives the range 4
  // to 9, where 9 to 9 would show nothing. A stop at 3 leaves six characters and gives 3 to 9.
  if (e - s <= 1) from = s >= kHighlightBackoff ? s - kHighlightBackoff : 0;
  start = ClampToInt(from);
  end = ClampToInt(e);
}

bool UpdateValues(const EditParts& parts, Instance& instance, const std::string& consoleText) {
  if (!instance.values) return false;
  ValueTable& table = *instance.values;

  // The first brace, then the nearest "group " before it, mark where the table starts, so the
  // heading that ShowValues prints ahead of the table is passed over.
  const size_t brace = consoleText.find('{');
  if (brace == std::string::npos) {
    ShowError(kMissingBraceText);
    return false;
  }
  const size_t group = FindGroupBefore(consoleText, brace);
  if (group == std::string::npos) {
    ShowError(kMissingGroupText);
    return false;
  }

  ValueNode parsed;
  const ValueParse result = ParseValueNode(std::string_view(consoleText).substr(group), parsed);
  if (!result.ok) {
    LogMessage("\nUpdate Values of \"%s\": %s at character %zu", instance.name.c_str(),
               result.reason.c_str(), group + result.stop);
    // `result.stop` counts from the start of the group, so the group's offset goes along. The
    // selection is made before the message box opens because its text refers to the highlighted
    // line.
    int start = 0, end = 0;
    ParseErrorHighlight(consoleText, group, result.stop, start, end);
    SelectConsoleText(start, end);
    ShowError(kParseErrorText);
    return false;
  }
  // Only the root's name has to stay; names further down are not compared here.
  if (parsed.name != table.name) {
    ShowError(kRootRenamedText);
    return false;
  }

  // A pending drag becomes its own command first, so it lies below the value edit in the history
  // and is undone after it.
  SetEditMode(parts, EditMode::Idle, true);
  // Committing an idle mode marks nothing; a change of values is a change of
  // the level all the same.
  SetLevelModified(parts.history, true);
  // Must come before the copy below: the constructor saves the table as it is at this moment, and
  // saved any later it would hold the new values, leaving undo with nothing to restore.
  PushCommand(parts.history, std::make_unique<ValueEditCommand>(parts.subobjects, parts.level,
                                                                parts.nameIndex, instance));
  CopyValueTree(parsed, table);
  AfterValuesChanged(parts.subobjects, parts.level, instance);
  // ShowValues adds to what the console holds, so the typed text is cleared first. What appears
  // next is generated from the table.
  ConsoleClear();
  ShowValues(instance);
  return true;
}

bool AddNewValues(const EditParts& parts, Instance& instance) {
  LevelScene& level = parts.level;
  if (instance.values) return false;
  const std::string_view name =
      instance.mesh ? std::string_view(instance.mesh->name) : instance.name.view();
  // A node's name holds at most ValueText::kMaxSize bytes.
  if (name.size() > ValueText::kMaxSize) return false;
  auto root = std::make_unique<ValueNode>();
  root->kind = kValueGroup;
  root->name = name;
  root->rowIndex = -1;
  root->saveCounter = -1;
  // Taken before the move, which leaves `root` null. The level's list owns the node; the instances
  // get this plain pointer.
  ValueNode* table = root.get();
  level.values.roots.push_back(std::move(root));

  instance.values = table;
  // Without this test an instance with no mesh would match every other one without a mesh, null
  // being equal to null, and they would all share the table.
  if (instance.mesh) {
    for (const std::unique_ptr<Instance>& other : level.instances.Items()) {
      if (other && other->mesh == instance.mesh) other->values = table;
    }
  }
  // No command is pushed on this path, so the level is marked as modified directly.
  SetLevelModified(parts.history, true);
  SetUpdateButtonCaption(kUpdateValuesCaption);
  parts.selection.RefreshSelectionText();
  return true;
}

}  // namespace qe
