#pragma once
// Menu commands, keys, mouse handlers and console buttons as tables.
//
// Every menu command is one `CommandRow`: its id, what it does, when it is
// enabled, whether it carries a check mark, and its help text in the status
// bar. The shell's own commands (options, Load, Close, Exit, ...) are rows of
// `ShellCommandRows()` (shell_commands.cpp); each subsystem's hooks file adds
// the rows of the commands it owns (undo_hooks.cpp adds Undo and Redo, and
// so on). `HandleCommand` looks the id up and runs the row; `InitMenuState`
// and `MenuSelectHelp` read the same rows. An id is added once: a second
// row for it is refused and remembered in `Duplicates()`.
//
// The keys, mouse handlers and console buttons that belong to other
// subsystems are `HandlerTable`s keyed by virtual key, by `MouseStage` and by
// control id. A mouse message runs every mouse handler in stage order,
// whatever order they were added in.

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qe {

struct Message;

struct CommandRow {
  int id = 0;
  // What the command does. Empty: nothing (the command exists but its work
  // is done elsewhere, such as the viewer speed keys).
  std::function<void()> run;
  // Whether the menu item is enabled when the menu opens. Empty: always.
  std::function<bool()> enabled;
  // The state of the item's check mark. Empty: the item has none.
  std::function<bool()> checked;
  // True when the menu's opening sets the check mark from `checked`; false
  // for toggles whose mark is set only when they are chosen.
  bool refreshCheck = false;
  // The status-bar help while the item is highlighted. Empty: the string
  // resource numbered like the command (none: an empty text).
  std::function<std::string()> help;
};

// A row that runs `run`, enabled while `enabled` says so (always when empty).
CommandRow Command(int id, std::function<void()> run, std::function<bool()> enabled = nullptr);

// A command that flips the flag `flag()` refers to and sets its check mark to
// the new value at once. `refreshCheck` as in `CommandRow`.
CommandRow ToggleRow(int id, std::function<bool&()> flag, bool refreshCheck);

class CommandTable {
 public:
  CommandTable() = default;
  explicit CommandTable(std::vector<CommandRow> rows);

  // Adds `row`; false, with the table unchanged and the id remembered in
  // `Duplicates()`, when the id already has a row.
  bool Add(CommandRow row);
  // The row of `id`, or null.
  const CommandRow* Find(int id) const;
  // Every row, by ascending id.
  const std::map<int, CommandRow>& Rows() const { return rows_; }
  // Ids that were added more than once (a programming error).
  const std::vector<int>& Duplicates() const { return duplicates_; }

 private:
  std::map<int, CommandRow> rows_;
  std::vector<int> duplicates_;
};

// Handlers keyed by an int (a virtual key, a control id, a mouse stage). One
// handler per key; a second is refused and remembered in `Duplicates()`.
template <typename Signature>
class HandlerTable {
 public:
  using Handler = std::function<Signature>;

  bool Add(int key, Handler handler) {
    if (handlers_.count(key) != 0) {
      duplicates_.push_back(key);
      return false;
    }
    handlers_.emplace(key, std::move(handler));
    return true;
  }
  // The handler of `key`, or null.
  const Handler* Find(int key) const {
    auto it = handlers_.find(key);
    return it == handlers_.end() ? nullptr : &it->second;
  }
  // Every handler, by ascending key.
  const std::map<int, Handler>& All() const { return handlers_; }
  const std::vector<int>& Duplicates() const { return duplicates_; }

 private:
  std::map<int, Handler> handlers_;
  std::vector<int> duplicates_;
};

// The order in which the mouse handlers see each mouse message (after the
// shell's own bookkeeping).
enum MouseStage : int {
  kMouseSelection = 10,  // left release picks, double click shows values
  kMouseCamera = 20,     // moves: drag the selection, look, pan
};

// The shell's own commands: Load, Close, Save, Exit, the option toggles, the
// geometry types, the display and help commands and the sub-object
// commands.
std::vector<CommandRow> ShellCommandRows();

// Runs the row of menu command `id`; false when `id` has no row (a row
// without work, such as the viewer speed item, counts as handled).
bool RunCommand(int id);

// The help text of menu command `id` as the status bar shows it while the
// item is highlighted and enabled.
std::string CommandHelp(int id);

}  // namespace qe
