#pragma once
// The menu bar (resource 105) and the string table of status-bar help texts,
// as plain data. The platform builds its native menu from this; tests read
// it directly.

#include <string>
#include <vector>

namespace qe {

enum class MenuEntryKind { Item, Separator, Popup };

struct MenuEntry {
  MenuEntryKind kind = MenuEntryKind::Item;
  int id = 0;                       // command number (items only)
  std::string label;                // with '&' mnemonics and "\t" before the shortcut text
  bool checked = false;             // initial check mark
  bool grayed = false;              // initially greyed
  std::vector<MenuEntry> children;  // popups only
};

struct MenuResource {
  int id = 0;
  std::vector<MenuEntry> popups;  // the menu bar's popups, left to right
};

// The menu with resource number `id`, or null.
const MenuResource* FindMenuResource(int id);

// The item with command number `id` anywhere in `menu`, or null.
const MenuEntry* FindMenuEntry(const MenuResource& menu, int id);

// Every item (not separators or popups) of `menu`, depth first in menu order.
std::vector<const MenuEntry*> MenuItems(const MenuResource& menu);

// String-table text number `id`; false (and `out` untouched) when there is none.
bool FindStringResource(int id, std::string& out);
// All string-table numbers, ascending.
std::vector<int> StringResourceIds();

// A label without its mnemonic marks and shortcut text ("E&xit\tAlt+F4" ->
// "Exit"); "&&" stays as one '&'.
std::string MenuLabelPlainText(const std::string& label);

}  // namespace qe
