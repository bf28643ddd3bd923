/*
 * Builds menu command rows and keeps them in a table keyed by id, which the shell's dispatch and
 * help lookups consult.
 */
#include "app/commands.h"

#include "app/shell.h"
#include "platform/platform.h"
#include "resources/menu_resource.h"

namespace qe {

CommandRow Command(int id, std::function<void()> run, std::function<bool()> enabled) {
  CommandRow row;
  row.id = id;
  row.run = std::move(run);
  row.enabled = std::move(enabled);
  return row;
}

CommandRow ToggleRow(int id, std::function<bool&()> flag, bool refreshCheck) {
  CommandRow row;
  row.id = id;
  // The flag is fetched anew on each run, so the row holds no reference to a bool that may move.
  row.run = [id, flag] {
    bool& on = flag();
    on = !on;
    Plat().CheckMenuItem(id, on);
  };
  row.checked = [flag] { return flag(); };
  row.refreshCheck = refreshCheck;
  return row;
}

CommandTable::CommandTable(std::vector<CommandRow> rows) {
  for (CommandRow& row : rows) Add(std::move(row));
}

bool CommandTable::Add(CommandRow row) {
  const int id = row.id;
  // The first row for an id wins; a later one is dropped and its id recorded.
  if (rows_.count(id) != 0) {
    duplicates_.push_back(id);
    return false;
  }
  rows_.emplace(id, std::move(row));
  return true;
}

const CommandRow* CommandTable::Find(int id) const {
  auto it = rows_.find(id);
  return it == rows_.end() ? nullptr : &it->second;
}

bool RunCommand(int id) {
  const CommandRow* row = gShell.hooks.commands.Find(id);
  // A row without a handler still counts as found, so false means only an unknown id.
  if (!row || !row->run) return row != nullptr;
  row->run();
  return true;
}

std::string CommandHelp(int id) {
  const CommandRow* row = gShell.hooks.commands.Find(id);
  if (row && row->help) return row->help();
  std::string text;
  // Ids without a row or help function use the string resource of the same id.
  FindStringResource(id, text);
  return text;
}

}  // namespace qe
