#include "app/menu_state.h"

#include <string>

#include "app/commands.h"
#include "app/shell.h"
#include "platform/platform.h"
#include "resources/menu_resource.h"
#include "resources/resource_ids.h"

namespace qe {

namespace {

void ShowMenuHelp(const std::string& text) {
  Platform& p = Plat();
  p.SetStatusSimple(true);
  p.SetStatusSimpleText(text);
}

}  // namespace

void RefreshMenuChecks() {
  Platform& p = Plat();
  for (const auto& entry : gShell.hooks.commands.Rows()) {
    const CommandRow& row = entry.second;
    if (row.refreshCheck && row.checked) p.CheckMenuItem(row.id, row.checked());
  }
}

void InitMenuState() {
  Platform& p = Plat();
  // Each item asks its row; an item that no row handles is greyed, since
  // choosing it would do nothing.
  if (const MenuResource* menu = FindMenuResource(res::MainMenu)) {
    for (const MenuEntry* item : MenuItems(*menu)) {
      const CommandRow* row = gShell.hooks.commands.Find(item->id);
      if (!row)
        p.EnableMenuItem(item->id, false);
      else if (row->enabled)
        p.EnableMenuItem(item->id, row->enabled());
    }
  }
  RefreshMenuChecks();
}

void MenuSelectHelp(int id, unsigned flags) {
  Platform& p = Plat();
  if (flags == mf::Closed) {
    p.SetStatusSimple(false);
    return;
  }
  if (flags & (mf::Grayed | mf::Disabled)) {
    std::string text;
    if (!FindStringResource(res::BlankHelpString, text)) text = " ";
    ShowMenuHelp(text);
    return;
  }
  if (flags & mf::Popup) {
    // Popups have no help text of their own.
    ShowMenuHelp("");
    return;
  }
  // The row's help (the names of the next undo and redo steps), else the
  // string resource numbered like the command.
  ShowMenuHelp(CommandHelp(id));
}

}  // namespace qe
