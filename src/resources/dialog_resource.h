#pragma once
// Dialog templates (resources 102, 108, 111, 112, 117, 118, 119) as plain
// data: caption, font, size and controls in dialog units. A dialog unit is a
// quarter of the dialog font's average character width horizontally and an
// eighth of its height vertically, so a template keeps its proportions
// whatever the font; the platform scales it when it builds real widgets.

#include <string>
#include <vector>

namespace qe {

enum class ControlKind {
  Static,  // label (left aligned unless ds::Center / ds::Right)
  PushButton,
  DefPushButton,  // the default button (Return presses it)
  CheckBox,       // auto check box
  RadioButton,    // auto radio button
  Edit,           // single- or multi-line edit (ds::Multiline)
  DropDownList,   // combo box without an edit field
  ListBox,
  GroupBox,
};

// Style bits a control can carry (the subset the templates need).
namespace ds {
constexpr unsigned Disabled = 0x0001;     // created disabled (greyed)
constexpr unsigned Multiline = 0x0002;    // edit: several lines
constexpr unsigned WantReturn = 0x0004;   // edit: Return starts a new line
constexpr unsigned AutoVScroll = 0x0008;  // edit: scroll vertically as text grows
constexpr unsigned AutoHScroll = 0x0010;  // edit: scroll horizontally
constexpr unsigned VScroll = 0x0020;      // vertical scroll bar
constexpr unsigned HScroll = 0x0040;      // horizontal scroll bar
constexpr unsigned NoHideSel = 0x0080;    // selection stays visible without focus
constexpr unsigned ReadOnly = 0x0100;
constexpr unsigned Center = 0x0200;         // static: centred text
constexpr unsigned Right = 0x0400;          // static: right-aligned text
constexpr unsigned MultiLineText = 0x0800;  // button / check box: text wraps
constexpr unsigned TabStop = 0x1000;
constexpr unsigned Group = 0x2000;  // first control of a group
constexpr unsigned Border = 0x4000;
constexpr unsigned Sort = 0x8000;  // list: keep items sorted
}  // namespace ds

struct DialogControl {
  int id = -1;  // -1 for labels nobody addresses
  ControlKind kind = ControlKind::Static;
  std::string text;                  // '&' marks the mnemonic, "&&" is a literal '&'
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units, relative to the client area
  unsigned style = 0;                // ds:: bits
};

struct DialogTemplate {
  int id = 0;
  std::string caption;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units (client area)
  std::string fontFace = "MS Sans Serif";
  int fontPointSize = 8;
  bool modalFrame = true;  // caption and close button, not resizable
  bool centered = false;   // centred on the owner when shown
  std::vector<DialogControl> controls;
};

// The template with resource number `id`, or null.
const DialogTemplate* FindDialogTemplate(int id);
// All template numbers, ascending.
std::vector<int> DialogTemplateIds();
// The control with `id` in `dialog`, or null. Ids of -1 are never found.
const DialogControl* FindDialogControl(const DialogTemplate& dialog, int id);

}  // namespace qe
