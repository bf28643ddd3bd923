/*
 * Checks the main menu and the string table against one hand-written table, kItems, which lists
 * the items with their popup path, command number, label and help text. Paths flattens the menu
 * tree so that it can be compared with the table row by row, while Shape reduces one level of it
 * to a string that shows separators and popups as well. The string table tests reuse the same
 * rows, because a help text is stored under the command number of its item. The last test stands
 * apart and covers turning a menu label into plain text.
 */
#include "resources/menu_resource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "resources/resource_ids.h"

namespace qe {
namespace {

// Every item of the menu bar: the popup path, command number, label and the
// status-bar help text ("" where the item has none).
struct ItemRow {
  // Labels of the enclosing popups from the outermost inwards, joined by "/" and with their "&"
  // marks kept, exactly as Paths builds them.
  const char* path;
  int id;
  const char* label;
  const char* help;
};

// The order of the rows matters, since the menu is compared with them index by index. Giving a row
// a help text also raises the number of strings that the string table must hold.
const ItemRow kItems[] = {
    {"&File", 40011, "&Load Level...\tCtrl+O", "Load level"},
    {"&File", 40045, "Close Level", "Close level"},
    {"&File", 40032, "&Save Level... (experimental)", "Save level"},
    {"&File", 40012, "&Export selection as .3ds...", "Export selected objects as a .3ds file"},
    {"&File", 40100, "Export selection as &glTF...",
     "Export selected objects as a glTF file (.gltf or .glb)"},
    {"&File", 40002, "E&xit\tAlt+F4", "Exit"},
    {"&Edit", 40043, "&Undo\tCtrl+Z", ""},
    {"&Edit", 40044, "&Redo\tCtrl+Y", ""},
    {"&Edit", 40036, "&Delete\tDel", "Delete selected objects"},
    {"&Edit", 40037, "&Clone\tCtrl+C", "Copy of selected objects"},
    {"&Edit", 40039, "&Warp\tCtrl+W", "Move selected objects to just in front of viewport"},
    {"&Edit", 40038, "Constrain to terrain", "When moving objects, make them sit on the terrain"},
    {"&Edit", 40013, "Highlight selection", "Highlight selected objects with wireframe"},
    {"&Edit", 40053, "ZBuffer selection",
     "Use ZBuffer when drawing selection highlight, lines will be occluded by other objects"},
    {"&Edit", 40048, "Next Bookmark\tF2", "Move viewport to next bookmark"},
    {"&Edit", 40041, "Toggle Bookmark\tCtrl+F2", "Toggle viewport bookmark at current position"},
    {"&Edit", 40059, "Rotate around local",
     "Rotate using local coordinate system (default is world)"},
    {"&Edit", 40051, "Edit &Instance\tCtrl+I",
     "Edit position, rotation and scale of primary selection (rest of selection updated as "
     "well)"},
    {"&View", 40050, "&Goto Location\tCtrl+G", "Enter coordinates to jump to"},
    {"&View", 40052, "Center on &Primary Selection", "Center viewport on primary selected object"},
    {"&View", 40046, "C&enter on Selection", "Center viewport on all selected objects"},
    {"&View", 40042, "Walking mode", "Viewport follows terrain"},
    {"&View", 40061, "Change viewer speed\tCtrl+[1,..,6]",
     "Change viewer speed, this menu item does nothing, use the hotkeys!"},
    {"&View", 40016, "Fullscreen Mode\tAlt+Enter", "Toggle fullscreen mode"},
    {"&View", 40017, "Toggle Menubar\tF11", "Toggle menubar when in fullscreen mode"},
    {"H&acking/Display geometry types", 40026, "Normal (visual objects)", ""},
    {"H&acking/Display geometry types", 40030, "Classes (triggers, sounds)", ""},
    {"H&acking/Display geometry types", 40028, "Invisible instances (physics, misc)", ""},
    {"H&acking/Display geometry types", 40029, "$ objects (physics)", ""},
    {"H&acking/Display geometry types", 40034, "Occlusion objects", ""},
    {"H&acking/Display geometry types", 40027, "Other (misc)", ""},
    {"H&acking", 40040, "Non-visible as wireframe", "Display non-visible objects as wireframe"},
    {"H&acking", 40058, "&Select subobjects",
     "Select base object and its sub-objects, useful for model export"},
    {"H&acking", 40062, "&Copy mesh", "Copy mesh, creating a new instance as well"},
    {"H&acking", 40064, "&Delete meshes\tShift+Ctrl+Del",
     "Delete selected meshes, and all instances of the meshes"},
    {"H&acking", 40056, "Auto- move subobjects",
     "Automatically move sub-objects (physics etc.) with visible object"},
    {"H&acking", 40057, "Recalculate subobjects",
     "Occationally the sub-objects may not work properly, this may fix them"},
    {"H&acking", 40054, "Re-generate terrain", "Re-generate the terrain"},
    {"H&acking", 40031, "Extract level info as text", ""},
    {"&Options/&Misc", 40014, "Display FPS", ""},
    {"&Options/&Misc", 40015, "Display Location", ""},
    {"&Options/&Renderer", 40005, "Fog", ""},
    {"&Options/&Renderer", 40006, "Terrain Shadows", ""},
    {"&Options/&Renderer", 40008, "Object Shadows", ""},
    {"&Options/&Renderer", 40004, "Freeze &Frustrum", ""},
    {"&Options/&Terrain", 40020, "Draw Terrain Objects", ""},
    {"&Options/&Terrain", 40003, "Draw &Outline", ""},
    {"&Options/&Terrain", 40001, "Freeze Update", ""},
    {"&Options/Troubleshooting", 40033,
     "Alternate selection (enable this this if clicking mouse button crashes QuorView)", ""},
    {"&Help", 40009, "Onscreen &Help\tF1", ""},
    {"&Help", 40018, "&About", ""},
};

// Items that carry a check mark in the resource itself.
const std::set<int> kInitiallyChecked = {40013, 40053, 40056, 40005, 40006};

// Uses EXPECT_NE because the fatal ASSERT macros contain a plain return and do not compile in a
// function that returns a value. If the menu is not found, callers get an empty one and can go on
// without a null check.
const MenuResource& MainMenu() {
  const MenuResource* m = FindMenuResource(res::MainMenu);
  EXPECT_NE(m, nullptr);
  // Static, so that the returned reference stays valid after the function ends.
  static MenuResource empty;
  return m ? *m : empty;
}

// Walks the menu and records each item's popup path.
void Paths(const std::vector<MenuEntry>& entries, const std::string& prefix,
           std::vector<std::pair<std::string, const MenuEntry*>>& out) {
  // Goes depth first, so items come out in the order in which they appear in the menu, nested ones
  // at the place of their popup. Separators add nothing. The pointers stored in the result point
  // into the entries, which must outlive it.
  for (const MenuEntry& e : entries) {
    if (e.kind == MenuEntryKind::Item) out.push_back({prefix, &e});
    // At the top level the prefix is empty and the label stands alone, which avoids a leading
    // slash. One level down, "H&acking" and "Display geometry types" become "H&acking/Display
    // geometry types".
    if (e.kind == MenuEntryKind::Popup)
      Paths(e.children, prefix.empty() ? e.label : prefix + "/" + e.label, out);
  }
}

TEST(MenuResource, OnlyMenu105Exists) {
  EXPECT_NE(FindMenuResource(105), nullptr);
  EXPECT_EQ(FindMenuResource(104), nullptr);
  EXPECT_EQ(FindMenuResource(0), nullptr);
}

// Compares the flattened menu with kItems position by position, so an item that is moved, even
// within its own popup, fails.
TEST(MenuResource, EveryItemInOrderWithPathIdAndLabel) {
  std::vector<std::pair<std::string, const MenuEntry*>> items;
  Paths(MainMenu().popups, "", items);
  // Fatal, because the loop indexes both lists with the same counter.
  ASSERT_EQ(items.size(), std::size(kItems));
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(kItems[i].label);
    EXPECT_EQ(items[i].first, kItems[i].path);
    EXPECT_EQ(items[i].second->id, kItems[i].id);
    EXPECT_EQ(items[i].second->label, kItems[i].label);
    // Covers both directions: a listed item has to be checked, and one outside the list must not
    // be.
    EXPECT_EQ(items[i].second->checked, kInitiallyChecked.count(kItems[i].id) == 1);
    EXPECT_FALSE(items[i].second->grayed);
  }
  // MenuItems does its own walk over the menu and has to arrive at the same number of items as
  // Paths.
  EXPECT_EQ(MenuItems(MainMenu()).size(), std::size(kItems));
}

// FindMenuEntry looks an item up by its number alone, so two items with the same number could not
// be told apart.
TEST(MenuResource, CommandNumbersAreUnique) {
  std::set<int> ids;
  for (const MenuEntry* e : MenuItems(MainMenu())) EXPECT_TRUE(ids.insert(e->id).second) << e->id;
}

// The popups' shapes with separators: 'I' item, '-' separator, 'P' popup.
std::string Shape(const std::vector<MenuEntry>& entries) {
  // Looks at one level only: a nested popup gives a single 'P', and its contents need a call of
  // their own.
  std::string s;
  for (const MenuEntry& e : entries)
    s += e.kind == MenuEntryKind::Item ? 'I' : e.kind == MenuEntryKind::Separator ? '-' : 'P';
  return s;
}

TEST(MenuResource, PopupTitlesAndSeparators) {
  struct Row {
    const char* title;
    const char* shape;
  };
  // "III-II-I" for "&File" reads as load, close and save, a separator, the two exports, a
  // separator, and exit. Separators are checked only through these shapes, as Paths leaves them
  // out.
  const Row rows[] = {
      {"&File", "III-II-I"},        {"&Edit", "II-III-III-II-II"}, {"&View", "III-II-II"},
      {"H&acking", "PI-III-III-I"}, {"&Options", "PPPP"},          {"&Help", "II"},
  };
  const auto& popups = MainMenu().popups;
  // Fatal, since the loop and the fixed indexes below rely on this number of popups.
  ASSERT_EQ(popups.size(), std::size(rows));
  for (size_t i = 0; i < popups.size(); ++i) {
    EXPECT_EQ(popups[i].kind, MenuEntryKind::Popup);
    EXPECT_EQ(popups[i].label, rows[i].title);
    EXPECT_EQ(Shape(popups[i].children), rows[i].shape) << rows[i].title;
  }
  // Index 4 is "&Options", whose four popups are checked in menu order: "&Misc", "&Renderer",
  // "&Terrain" and "Troubleshooting". Index 3 further down is "H&acking".
  const auto& options = popups[4].children;
  EXPECT_EQ(Shape(options[0].children), "II");
  EXPECT_EQ(Shape(options[1].children), "III-I");
  EXPECT_EQ(Shape(options[2].children), "I-II");
  EXPECT_EQ(Shape(options[3].children), "I");
  EXPECT_EQ(popups[3].children[0].label, "Display geometry types");
  EXPECT_EQ(Shape(popups[3].children[0].children), "IIIIII");
}

// The first item lies two popups deep, under "H&acking" and "Display geometry types", so the
// search has to descend through more than one level.
TEST(MenuResource, FindMenuEntryReachesNestedItems) {
  const MenuEntry* e = FindMenuEntry(MainMenu(), cmd::GeomOcclusion);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->label, "Occlusion objects");
  e = FindMenuEntry(MainMenu(), cmd::AlternateSelection);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(FindMenuEntry(MainMenu(), 12345), nullptr);
  EXPECT_EQ(FindMenuEntry(MainMenu(), 0), nullptr);  // separators and popups have id 0
}

TEST(StringTable, HelpTextForEveryItemThatHasOne) {
  for (const ItemRow& row : kItems) {
    // A marker that shows whether a failed lookup writes to its output: the caller's string has to
    // stay as it was.
    std::string text = "untouched";
    bool found = FindStringResource(row.id, text);
    // Tests the first character, which is the terminating zero for an item without help.
    if (*row.help) {
      EXPECT_TRUE(found) << row.id;
      EXPECT_EQ(text, row.help);
    } else {
      EXPECT_FALSE(found) << row.id;
      EXPECT_EQ(text, "untouched");
    }
  }
}

TEST(StringTable, BlankTextForGreyedItemsAndNothingElse) {
  std::string text;
  ASSERT_TRUE(FindStringResource(res::BlankHelpString, text));
  // The blank text is one space rather than an empty string.
  EXPECT_EQ(text, " ");
  size_t withHelp = 0;
  for (const ItemRow& row : kItems) withHelp += *row.help ? 1 : 0;
  std::vector<int> ids = StringResourceIds();
  // The extra one is the blank text. With 30 of the 51 rows carrying help, the table must hold 31
  // strings, so a string added under any other number fails here.
  EXPECT_EQ(ids.size(), withHelp + 1);
  // StringResourceIds has to return its numbers in ascending order.
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
}

// The plain text ends at the first tab, which cuts off the shortcut. A single "&" disappears and a
// double one becomes a literal "&".
TEST(MenuLabel, PlainText) {
  struct Row {
    const char* label;
    const char* plain;
  };
  // The edge cases are an "&" with nothing after it, which is dropped while the space before it
  // stays, an empty label, and a label that begins with the tab and so leaves nothing.
  const Row rows[] = {
      {"E&xit\tAlt+F4", "Exit"},      {"&Load Level...\tCtrl+O", "Load Level..."},
      {"Close Level", "Close Level"}, {"Fish && Chips", "Fish & Chips"},
      {"Trailing &", "Trailing "},    {"", ""},
      {"\tOnly shortcut", ""},
  };
  for (const Row& r : rows) EXPECT_EQ(MenuLabelPlainText(r.label), r.plain) << r.label;
}

}  // namespace
}  // namespace qe
