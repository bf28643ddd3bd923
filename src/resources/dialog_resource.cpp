/*
 * Holds the program's dialog layouts as data and finds them by number. Small builders make single
 * controls, one function per dialog arranges them at fixed positions, and Templates() runs those
 * functions once, on first use. The lookups then scan that one list and hand out pointers into it,
 * so a caller reads shared, constant data and makes its widgets from it.
 */
#include "resources/dialog_resource.h"

#include "resources/resource_ids.h"

namespace qe {

namespace {

// Shared by the dialogs, so a control id means something only together with its dialog. The
// console's Close button carries kOk as well.
constexpr int kOk = 1, kCancel = 2;

// Takes the style as given and adds no tab stop, so a caller that makes an edit or list directly
// has to pass ds::TabStop itself. The text must not be null, because it is assigned to a
// std::string.
DialogControl Ctl(ControlKind kind, int id, const char* text, int x, int y, int cx, int cy,
                  unsigned style = 0) {
  DialogControl c;
  c.kind = kind;
  c.id = id;
  c.text = text;
  c.x = x;
  c.y = y;
  c.cx = cx;
  c.cy = cy;
  c.style = style;
  return c;
}

// For text that stays as written. A label the program must find again needs its own id through
// Ctl, as ctl::InstanceName has.
DialogControl Label(const char* text, int x, int y, int cx, int cy, unsigned style = 0) {
  return Ctl(ControlKind::Static, ctl::Static, text, x, y, cx, cy, style);
}

// The tab stop is added to the caller's bits: ds::MultiLineText (0x0800) becomes 0x1800.
DialogControl Check(int id, const char* text, int x, int y, int cx, int cy, unsigned style = 0) {
  return Ctl(ControlKind::CheckBox, id, text, x, y, cx, cy, style | ds::TabStop);
}

DialogControl Button(int id, const char* text, int x, int y, int cx = 50, int cy = 14) {
  return Ctl(ControlKind::PushButton, id, text, x, y, cx, cy, ds::TabStop);
}

DialogControl DefButton(int id, const char* text, int x, int y, int cx = 50, int cy = 14) {
  return Ctl(ControlKind::DefPushButton, id, text, x, y, cx, cy, ds::TabStop);
}

// Starts empty and is 12 units high. No style bit limits it to digits, so whoever reads it gets
// free text to parse.
DialogControl NumberEdit(int id, int x, int y, int cx = 58) {
  return Ctl(ControlKind::Edit, id, "", x, y, cx, 12, ds::AutoHScroll | ds::Border | ds::TabStop);
}

// Leaves the font, the frame and `centered` at the struct's defaults; a dialog to be centred on
// its owner sets the flag itself.
DialogTemplate Dlg(int id, const char* caption, int cx, int cy) {
  DialogTemplate d;
  d.id = id;
  d.caption = caption;
  d.cx = cx;
  d.cy = cy;
  return d;
}

// The console: object information, selection lists and script values, with
// the buttons of the value editor and the object jump.
DialogTemplate Console() {
  DialogTemplate d = Dlg(res::ConsoleDialog, "Dialog", 274, 303);
  // The bottom row is tight: Update Values ends at 154 + 60 = 214 and Close starts at 217, so the
  // former can grow by 3 units at most. Close ends at 267, level with the edit above.
  d.controls = {
      Ctl(ControlKind::Edit, ctl::ConsoleText, "", 7, 7, 260, 247,
          ds::Multiline | ds::WantReturn | ds::AutoVScroll | ds::AutoHScroll | ds::NoHideSel |
              ds::Border | ds::TabStop),
      Button(ctl::JumpToObject, "&Jump to object", 7, 259, 64, 14),
      Label("Double click on an object name to select, then press button", 76, 258, 191, 18),
      Button(ctl::JumpToPrevious, "Jump to Previous", 7, 279, 64, 14),
      Label("Jump to previously selected object", 76, 278, 74, 18),
      // Wide enough for its other caption, "Add New Values".
      Button(ctl::UpdateValues, "Update Values", 154, 279, 60, 14),
      DefButton(kOk, "Close", 217, 279, 50, 14),
  };
  return d;
}

DialogTemplate LevelLoadOptions() {
  DialogTemplate d = Dlg(res::LevelLoadDialog, "Level Load Options", 259, 86);
  d.centered = true;
  // The drop-down's height of 60 reaches y 67, across the checks that start at y 26: as in Windows
  // dialog templates, it counts the opened list. The compression check starts greyed and stays so
  // until code enables it.
  d.controls = {
      Ctl(ControlKind::DropDownList, ctl::TextureDetail, "", 7, 7, 100, 60,
          ds::VScroll | ds::TabStop),
      Label("Texture Detail. For Max detail recommend at least 384Mb RAM, 64Mb video", 112, 6, 140,
            18),
      Check(ctl::HighTerrainTextures, "Use high resolution terrain textures (slower)", 7, 26, 188,
            10),
      Check(ctl::CompressedTextures, "Use OpenGL texture compression if available.", 7, 38, 188, 10,
            ds::Disabled),
      Check(ctl::LoadBumpmaps, "Load Bumpmaps (see help for usage instructions)", 7, 50, 188, 10),
      Check(ctl::LoadAllInstances,
            "Load &non-visible objects (can uncheck if just viewing level and not editing it, "
            "level will load faster)",
            7, 62, 192, 20, ds::MultiLineText),
      DefButton(kOk, "OK", 202, 26),
      Button(kCancel, "Cancel", 202, 44),
  };
  return d;
}

DialogTemplate Export3dsOptions() {
  DialogTemplate d = Dlg(res::Export3dsDialog, "Export 3DS Options", 273, 119);
  d.centered = true;
  // A text line takes 8 units, so the 34-unit checks have room for four wrapped lines. They end at
  // 64 and 100, just above what follows at 66 and 102; longer text means moving everything below.
  d.controls = {
      Check(ctl::CenterObjects,
            "Center objects around (0,0,0) instead of actual in-game coordinates", 7, 6, 259, 10,
            ds::MultiLineText),
      Check(ctl::ExportValues, "Export values in a .values.txt file", 7, 18, 259, 10),
      Check(ctl::ShortNames,
            "Use short names in .3ds file. Limits object and texture names to 12 characters "
            "(required by 3DS MAX), and writes out original names in a .names.txt file. Uncheck "
            "this for other modelling programs, including MeshGraft.",
            7, 30, 259, 34, ds::MultiLineText),
      Check(ctl::FullTextureNames,
            "Use full texture names for .bmp files. If disabled, texture names will match those "
            "in the .3ds file. If enabled, the .names.txt file must be used to convert texture "
            "names in the .3ds file to actual texture names.",
            7, 66, 259, 34, ds::MultiLineText),
      Check(ctl::ExtractBumpmaps, "Extract Bumpmaps (low quality)", 7, 105, 140, 10),
      DefButton(kOk, "OK", 160, 102),
      Button(kCancel, "Cancel", 216, 102),
  };
  return d;
}

DialogTemplate About() {
  DialogTemplate d = Dlg(res::AboutDialog, "About", 200, 63);
  d.centered = true;
  // The title's line break gives two lines, 16 of its 22 units.
  d.controls = {
      Ctl(ControlKind::Static, ctl::AboutTitle, "QuorEd\nThe Quorvane Level Editor", 7, 5, 130, 22),
      Label("Viewer and editor for Quorvane levels", 7, 32, 186, 8),
      Label("Home page and instructions: see README.md", 7, 45, 186, 8),
      DefButton(kOk, "OK", 143, 5),
  };
  return d;
}

DialogTemplate InstanceProperties() {
  DialogTemplate d = Dlg(res::InstancePropertiesDialog, "Instance Properties", 186, 130);
  d.centered = true;
  // A group box is only a frame; its fields belong to it by position alone. The rotation half is
  // the position half moved right by 88 (7 to 95, 14 to 102, 26 to 114), so move a box and its
  // fields together.
  d.controls = {
      Ctl(ControlKind::Static, ctl::InstanceName, "", 7, 7, 172, 8),
      Ctl(ControlKind::GroupBox, ctl::Static, "Position", 7, 20, 84, 62),
      Label("X:", 14, 33, 10, 8),
      NumberEdit(ctl::PositionX, 26, 31),
      Label("Y:", 14, 48, 10, 8),
      NumberEdit(ctl::PositionY, 26, 46),
      Label("Z:", 14, 63, 10, 8),
      NumberEdit(ctl::PositionZ, 26, 61),
      Ctl(ControlKind::GroupBox, ctl::Static, "Rotation (degrees)", 95, 20, 84, 62),
      Label("X:", 102, 33, 10, 8),
      NumberEdit(ctl::RotationX, 114, 31),
      Label("Y:", 102, 48, 10, 8),
      NumberEdit(ctl::RotationY, 114, 46),
      Label("Z:", 102, 63, 10, 8),
      NumberEdit(ctl::RotationZ, 114, 61),
      Label("Scale:", 7, 91, 24, 8),
      NumberEdit(ctl::Scale, 33, 89),
      DefButton(kOk, "OK", 73, 109),
      Button(kCancel, "Cancel", 129, 109),
  };
  return d;
}

// Position only; the caller gives the caption ("Viewer Position", ...).
DialogTemplate Position() {
  DialogTemplate d = Dlg(res::PositionDialog, "Position", 140, 58);
  d.centered = true;
  // Uses the same position ids as the instance dialog, so search in the right template. Labels sit
  // 2 units below their edits to line up with the text inside.
  d.controls = {
      Label("X:", 7, 9, 10, 8),    NumberEdit(ctl::PositionX, 19, 7, 60),
      Label("Y:", 7, 24, 10, 8),   NumberEdit(ctl::PositionY, 19, 22, 60),
      Label("Z:", 7, 39, 10, 8),   NumberEdit(ctl::PositionZ, 19, 37, 60),
      DefButton(kOk, "OK", 85, 7), Button(kCancel, "Cancel", 85, 25),
  };
  return d;
}

DialogTemplate Name() {
  DialogTemplate d = Dlg(res::NameDialog, "Name", 190, 47);
  d.centered = true;
  d.controls = {
      Label("Name:", 7, 9, 24, 8),
      Ctl(ControlKind::Edit, ctl::NameEdit, "", 33, 7, 150, 12,
          ds::AutoHScroll | ds::Border | ds::TabStop),
      DefButton(kOk, "OK", 79, 26),
      Button(kCancel, "Cancel", 133, 26),
  };
  return d;
}

// The list is constant once built, so pointers to its elements stay valid until the program ends.
const std::vector<DialogTemplate>& Templates() {
  // Ascending by id.
  static const std::vector<DialogTemplate> all = {
      Console(), LevelLoadOptions(), Export3dsOptions(), About(), InstanceProperties(), Position(),
      Name(),
  };
  return all;
}

}  // namespace

const DialogTemplate* FindDialogTemplate(int id) {
  for (const DialogTemplate& d : Templates()) {
    if (d.id == id) return &d;
  }
  return nullptr;
}

// Nothing is sorted here: the ids come out ascending only because the list is written that way, so
// a new template must go in at its place.
std::vector<int> DialogTemplateIds() {
  std::vector<int> ids;
  for (const DialogTemplate& d : Templates()) ids.push_back(d.id);
  return ids;
}

const DialogControl* FindDialogControl(const DialogTemplate& dialog, int id) {
  // Labels and group boxes share this id. In the instance dialog a search for it would otherwise
  // return the "Position" group box, merely the first of nine.
  if (id == ctl::Static) return nullptr;
  // The result points into `dialog`, so it must not outlive it or a change to its controls.
  for (const DialogControl& c : dialog.controls) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

}  // namespace qe
