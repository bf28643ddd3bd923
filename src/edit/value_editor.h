#pragma once
// The value editor: shows the primary's script value table as text in the
// console window, and on the console's "Update Values" button reads the
// edited text back and replaces the table's contents, recorded for undo as a
// ValueEditCommand. An instance without a table is given an empty one
// ("Add New Values"), shared by every instance of its mesh.
//
// The table keeps its identity through an edit (its contents are replaced
// in place), so every instance sharing it sees the new values.
//
// The editor works on the console window's text control (1003) and its
// "Update Values" button (1022); while the console is closed the button
// does nothing (trace line). After a change of values the sub-object links
// follow and the level's subscribers hear valuesChanged.

#include <memory>
#include <string>

#include "edit/undo.h"
#include "scene/value_table.h"

namespace qe {

struct Instance;
class InstanceNameIndex;
struct LevelScene;
class Selection;
class SubobjectLinks;

// Texts the editor shows.
constexpr const char* kValueTableHeaderFormat = "\nValueTable for instance %d \"%s\" :\n";
constexpr const char* kNoValueTableFormat = "\nNo valuetable entry for instance %d \"%s\".\n";
constexpr const char* kUpdateValuesCaption = "Update Values";
constexpr const char* kAddNewValuesCaption = "Add New Values";
constexpr const char* kValueErrorTitle = "ERROR";
constexpr const char* kMissingBraceText =
    "Failed to parse new values.\nMissing opening brace ('{')";
constexpr const char* kMissingGroupText =
    "Failed to parse new values.\nMissing \"group <ObjectName>\"";
constexpr const char* kParseErrorText =
    "Failed to parse new values.\nError was encountered on or just before\nthe highlighted "
    "line, or at the end of file.";
constexpr const char* kRootRenamedText =
    "Failed to parse new values.\nThere could be a missing '{', or the name of the\nmain group "
    "has changed, which it isn't allowed to.";
constexpr const char* kEditValuesCommandPrefix = "Edit Values of ";

// The console's text control (1003): its whole text with "\r\n" line ends
// (empty while the console is closed), and a selection [start, end) shown
// there; the caption of its "Update Values" button (1022). Nothing while
// the console is closed.
std::string ReadConsoleText();
void SelectConsoleText(int start, int end);
void SetUpdateButtonCaption(const std::string& caption);

// After an instance's values changed (an edit, its undo or redo): the
// sub-object links follow the new values (terrain flag, magnet entry,
// links), then the level's subscribers hear valuesChanged.
void AfterValuesChanged(SubobjectLinks& links, LevelScene& level, Instance& instance);

// Copies `source` into `destination`: the destination's children are
// destroyed, then kind, name, rowIndex, saveCounter, the value cell and the
// string text are copied, and a group's children copied recursively into new
// nodes. Copying a node into itself changes nothing.
void CopyValueTree(const ValueNode& source, ValueNode& destination);

// An instance's script values edited: swaps the instance's table contents
// with the saved version (in place) on every apply and revert. The
// instance is found again by name through `names`.
class ValueEditCommand final : public EditCommand {
 public:
  // Saves a deep copy of the instance's table as it is now (an empty node
  // when it has none).
  ValueEditCommand(SubobjectLinks& links, LevelScene& level, const InstanceNameIndex& names,
                   const Instance& instance);

  // "Edit Values of '<name>'".
  std::string commandName() const override;
  void apply() override { Swap(); }
  void revert() override { Swap(); }

  const std::string& instanceName() const { return instanceName_; }
  const ValueNode& savedTable() const { return *savedTable_; }

 private:
  void Swap();

  SubobjectLinks& links_;
  LevelScene& level_;
  const InstanceNameIndex& names_;
  std::string instanceName_;
  std::unique_ptr<ValueNode> savedTable_;
};

// The console shows the instance's values (or that it has none) and the
// button caption matching it, then scrolls to the top. The caller clears the
// console first when it wants only this.
void ShowValues(Instance& instance);

// The "Update Values" button: acts only when the console shows values
// (display mode 'V') and exactly one instance is selected; runs
// UpdateValues when the primary has a table, AddNewValues otherwise.
void UpdateValuesButton(const EditParts& parts);

// Reads the console text back into the instance's table (see the error
// messages above; on any failure nothing changes). True when the table was
// replaced and a ValueEditCommand pushed to the parts' history.
bool UpdateValues(const EditParts& parts, Instance& instance, const std::string& consoleText);

// Where a failed parse is highlighted in the console: `stop` is the offset
// where reading stopped within the text parsed from `groupOffset` on; the
// range runs to the end of that line, starting 5 characters earlier (not
// before 0) when the stop is within one character of the line's end.
void ParseErrorHighlight(const std::string& text, size_t groupOffset, size_t stop, int& start,
                         int& end);

// Gives the instance, and every other instance of its mesh, a new empty
// group named after its mesh (rowIndex and saveCounter -1), appended to the
// level's value roots. No undo command. False, and nothing changes, when the
// instance already has a table or when the name is longer than a node's name
// holds (ValueText::kMaxSize bytes).
bool AddNewValues(const EditParts& parts, Instance& instance);

}  // namespace qe
