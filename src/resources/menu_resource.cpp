/*
 * Describes the main menu as a tree of entries and keeps a separate table of help texts. The two
 * are tied together only by the command ids, and each is built once, on first use, and then stays
 * constant. Lookups walk the tree recursively and return pointers into it, while texts are copied
 * out of the table. A last helper turns a menu label into plain text.
 */
#include "resources/menu_resource.h"

#include <map>

#include "resources/resource_ids.h"

namespace qe {

namespace {

// `checked` is the tick the entry has in the template. The label is stored whole, with its '&'
// marks and the shortcut after the tab; that shortcut is only text here, and changing it binds no
// key.
MenuEntry Item(int id, const char* label, bool checked = false) {
  MenuEntry e;
  e.kind = MenuEntryKind::Item;
  e.id = id;
  e.label = label;
  e.checked = checked;
  return e;
}

// Keeps the default id and an empty label, so code that walks the tree must look at the kind
// before the id.
MenuEntry Separator() {
  MenuEntry e;
  e.kind = MenuEntryKind::Separator;
  return e;
}

// Sets no id, so a popup can't be looked up by command; it is reached only as the parent of its
// children. The list is taken by value and moved in, which saves a second copy of the subtree.
MenuEntry Popup(const char* label, std::vector<MenuEntry> children) {
  MenuEntry e;
  e.kind = MenuEntryKind::Popup;
  e.label = label;
  e.children = std::move(children);
  return e;
}

// Popups may nest, as under Hacking and Options, and the searches below follow to whatever depth
// is used. Give a command one place only: a lookup by id stops at the first match, so a second
// entry with the same id would not be found.
MenuResource BuildMainMenu() {
  MenuResource m;
  m.id = res::MainMenu;
  m.popups = {
      Popup("&File",
            {
                Item(cmd::LoadLevel, "&Load Level...\tCtrl+O"),
                Item(cmd::CloseLevel, "Close Level"),
                Item(cmd::SaveLevel, "&Save Level... (experimental)"),
                Separator(),
                Item(cmd::ExportSelection, "&Export selection as .3ds..."),
                Item(cmd::ExportSelectionGltf, "Export selection as &glTF..."),
                Separator(),
                Item(cmd::Exit, "E&xit\tAlt+F4"),
            }),
      Popup("&Edit",
            {
                Item(cmd::Undo, "&Undo\tCtrl+Z"),
                Item(cmd::Redo, "&Redo\tCtrl+Y"),
                Separator(),
                Item(cmd::Delete, "&Delete\tDel"),
                Item(cmd::Clone, "&Clone\tCtrl+C"),
                Item(cmd::Warp, "&Warp\tCtrl+W"),
                Separator(),
                Item(cmd::ConstrainToTerrain, "Constrain to terrain"),
                Item(cmd::HighlightSelection, "Highlight selection", true),
                Item(cmd::ZBufferSelection, "ZBuffer selection", true),
                Separator(),
                Item(cmd::NextBookmark, "Next Bookmark\tF2"),
                Item(cmd::ToggleBookmark, "Toggle Bookmark\tCtrl+F2"),
                Separator(),
                Item(cmd::RotateAroundLocal, "Rotate around local"),
                Item(cmd::EditInstance, "Edit &Instance\tCtrl+I"),
            }),
      Popup("&View",
            {
                Item(cmd::GotoLocation, "&Goto Location\tCtrl+G"),
                Item(cmd::CenterOnPrimary, "Center on &Primary Selection"),
                Item(cmd::CenterOnSelection, "C&enter on Selection"),
                Separator(),
                Item(cmd::WalkingMode, "Walking mode"),
                Item(cmd::ViewerSpeed, "Change viewer speed\tCtrl+[1,..,6]"),
                Separator(),
                Item(cmd::FullscreenMode, "Fullscreen Mode\tAlt+Enter"),
                Item(cmd::ToggleMenubar, "Toggle Menubar\tF11"),
            }),
      Popup("H&acking",
            {
                Popup("Display geometry types",
                      {
                          Item(cmd::GeomNormal, "Normal (visual objects)"),
                          Item(cmd::GeomClasses, "Classes (triggers, sounds)"),
                          Item(cmd::GeomInvisible, "Invisible instances (physics, misc)"),
                          Item(cmd::GeomPhysics, "$ objects (physics)"),
                          Item(cmd::GeomOcclusion, "Occlusion objects"),
                          Item(cmd::GeomOther, "Other (misc)"),
                      }),
                Item(cmd::NonVisibleWireframe, "Non-visible as wireframe"),
                Separator(),
                Item(cmd::SelectSubobjects, "&Select subobjects"),
                Item(cmd::CopyMesh, "&Copy mesh"),
                Item(cmd::DeleteMeshes, "&Delete meshes\tShift+Ctrl+Del"),
                Separator(),
                Item(cmd::AutoMoveSubobjects, "Auto- move subobjects", true),
                Item(cmd::RecalculateSubobjects, "Recalculate subobjects"),
                Item(cmd::RegenerateTerrain, "Re-generate terrain"),
                Separator(),
                Item(cmd::ExtractLevelInfo, "Extract level info as text"),
            }),
      Popup("&Options",
            {
                Popup("&Misc",
                      {
                          Item(cmd::DisplayFPS, "Display FPS"),
                          Item(cmd::DisplayLocation, "Display Location"),
                      }),
                Popup("&Renderer",
                      {
                          Item(cmd::Fog, "Fog", true),
                          Item(cmd::TerrainShadows, "Terrain Shadows", true),
                          Item(cmd::ObjectShadows, "Object Shadows"),
                          Separator(),
                          Item(cmd::FreezeFrustum, "Freeze &Frustrum"),
                      }),
                Popup("&Terrain",
                      {
                          Item(cmd::DrawTerrainObjects, "Draw Terrain Objects"),
                          Separator(),
                          Item(cmd::DrawOutline, "Draw &Outline"),
                          Item(cmd::FreezeUpdate, "Freeze Update"),
                      }),
                Popup("Troubleshooting",
                      {
                          Item(cmd::AlternateSelection,
                               "Alternate selection (enable this this if clicking mouse button "
                               "crashes QuorView)"),
                      }),
            }),
      Popup("&Help",
            {
                Item(cmd::OnscreenHelp, "Onscreen &Help\tF1"),
                Item(cmd::About, "&About"),
            }),
  };
  return m;
}

// Not every menu command has a text: Undo and Fog, for example, have none, so a caller must expect
// a lookup to fail. The blank entry is one space, which counts as found. If a key were listed
// twice, the map would keep the first text and drop the other without an error.
const std::map<int, std::string>& StringTable() {
  static const std::map<int, std::string> table = {
      {res::BlankHelpString, " "},
      {cmd::LoadLevel, "Load level"},
      {cmd::CloseLevel, "Close level"},
      {cmd::SaveLevel, "Save level"},
      {cmd::ExportSelection, "Export selected objects as a .3ds file"},
      {cmd::ExportSelectionGltf, "Export selected objects as a glTF file (.gltf or .glb)"},
      {cmd::Exit, "Exit"},
      {cmd::Delete, "Delete selected objects"},
      {cmd::Clone, "Copy of selected objects"},
      {cmd::Warp, "Move selected objects to just in front of viewport"},
      {cmd::ConstrainToTerrain, "When moving objects, make them sit on the terrain"},
      {cmd::HighlightSelection, "Highlight selected objects with wireframe"},
      {cmd::ZBufferSelection,
       "Use ZBuffer when drawing selection highlight, lines will be occluded by other objects"},
      {cmd::NextBookmark, "Move viewport to next bookmark"},
      {cmd::ToggleBookmark, "Toggle viewport bookmark at current position"},
      {cmd::RotateAroundLocal, "Rotate using local coordinate system (default is world)"},
      {cmd::EditInstance,
       "Edit position, rotation and scale of primary selection (rest of selection updated as "
       "well)"},
      {cmd::GotoLocation, "Enter coordinates to jump to"},
      {cmd::CenterOnPrimary, "Center viewport on primary selected object"},
      {cmd::CenterOnSelection, "Center viewport on all selected objects"},
      {cmd::WalkingMode, "Viewport follows terrain"},
      {cmd::ViewerSpeed, "Change viewer speed, this menu item does nothing, use the hotkeys!"},
      {cmd::FullscreenMode, "Toggle fullscreen mode"},
      {cmd::ToggleMenubar, "Toggle menubar when in fullscreen mode"},
      {cmd::NonVisibleWireframe, "Display non-visible objects as wireframe"},
      {cmd::SelectSubobjects, "Select base object and its sub-objects, useful for model export"},
      {cmd::CopyMesh, "Copy mesh, creating a new instance as well"},
      {cmd::DeleteMeshes, "Delete selected meshes, and all instances of the meshes"},
      {cmd::AutoMoveSubobjects,
       "Automatically move sub-objects (physics etc.) with visible object"},
      {cmd::RecalculateSubobjects,
       "Occationally the sub-objects may not work properly, this may fix them"},
      {cmd::RegenerateTerrain, "Re-generate the terrain"},
  };
  return table;
}

// Searches depth first in menu order. For cmd::Fog it goes through File, Edit, View and Hacking,
// enters Options, finds nothing in Misc and gets its match in Renderer.
const MenuEntry* FindIn(const std::vector<MenuEntry>& entries, int id) {
  for (const MenuEntry& e : entries) {
    // The kind is tested as well because separators and popups hold a default id, which a search
    // for that number would otherwise match.
    if (e.kind == MenuEntryKind::Item && e.id == id) return &e;
    if (e.kind == MenuEntryKind::Popup) {
      // Only a hit ends the search; after a miss in one submenu the loop goes on with the next
      // entry.
      if (const MenuEntry* found = FindIn(e.children, id)) return found;
    }
  }
  return nullptr;
}

// Appends to `out` without clearing it, which is what lets the recursion gather all levels into
// one list. Items come in the order FindIn visits them. The pointers refer to the entries
// themselves, so the vectors must stay unchanged while they are in use.
void Collect(const std::vector<MenuEntry>& entries, std::vector<const MenuEntry*>& out) {
  for (const MenuEntry& e : entries) {
    if (e.kind == MenuEntryKind::Item) out.push_back(&e);
    if (e.kind == MenuEntryKind::Popup) Collect(e.children, out);
  }
}

}  // namespace

const MenuResource* FindMenuResource(int id) {
  // Built on the first call, whatever id is asked for. Being static, it keeps returned pointers
  // valid until the program ends.
  static const MenuResource mainMenu = BuildMainMenu();
  return id == res::MainMenu ? &mainMenu : nullptr;
}

// The entry is constant and belongs to `menu`, so a tick that changes while the program runs has
// to be kept elsewhere.
const MenuEntry* FindMenuEntry(const MenuResource& menu, int id) {
  return FindIn(menu.popups, id);
}

// Flattens the tree to its commands: the File popup's eight entries give six, since its two
// separators are left out.
std::vector<const MenuEntry*> MenuItems(const MenuResource& menu) {
  std::vector<const MenuEntry*> out;
  Collect(menu.popups, out);
  return out;
}

bool FindStringResource(int id, std::string& out) {
  const auto& table = StringTable();
  auto it = table.find(id);
  // On a miss `out` keeps its old content, so check the result before using it.
  if (it == table.end()) return false;
  out = it->second;
  return true;
}

// Ascending by id, since the map iterates by key; the order in which the table is written doesn't
// matter.
std::vector<int> StringResourceIds() {
  std::vector<int> ids;
  for (const auto& kv : StringTable()) ids.push_back(kv.first);
  return ids;
}

// Gives the label as a user reads it: "E&xit\tAlt+F4" becomes "Exit".
std::string MenuLabelPlainText(const std::string& label) {
  std::string out;
  for (size_t i = 0; i < label.size(); ++i) {
    char c = label[i];
    // The tab starts the shortcut column, so nothing after it is copied.
    if (c == '\t') break;
    if (c == '&') {
      // A doubled '&' stands for one literal character, so "A && B" gives "A & B". A single one is
      // dropped, even as the last character, where the length test keeps the look-ahead inside the
      // label.
      if (i + 1 < label.size() && label[i + 1] == '&') {
        out += '&';
        // Steps over the second '&' of the pair; otherwise the next round would take it for a mark
        // of its own. With the step, "&&&x" gives "&x".
        ++i;
      }
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace qe
