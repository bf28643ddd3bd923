/*
 * Checks the built-in dialog templates against values written out by hand: which templates exist,
 * their captions, sizes and fonts, the controls in them, a few styles, and the layout. The tests
 * look templates up by number through FindDialogTemplate and controls through FindDialogControl,
 * or walk a template's control list directly. One table, kControls, serves two tests that work in
 * opposite directions, so together they pin the set of control ids in each dialog. The tests only
 * read the resource data and depend on no order among themselves.
 */
#include "resources/dialog_resource.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "resources/resource_ids.h"

namespace qe {
namespace {

// The vector comparison also fixes the order of the ids, here ascending. An unknown number has to
// give a null pointer; 105 is the number of the main menu, not of a dialog.
TEST(DialogResource, AllTemplatesPresent) {
  EXPECT_EQ(DialogTemplateIds(), (std::vector<int>{102, 108, 111, 112, 117, 118, 119}));
  for (int id : DialogTemplateIds()) {
    const DialogTemplate* d = FindDialogTemplate(id);
    ASSERT_NE(d, nullptr) << id;
    EXPECT_EQ(d->id, id);
  }
  EXPECT_EQ(FindDialogTemplate(105), nullptr);
  EXPECT_EQ(FindDialogTemplate(0), nullptr);
}

TEST(DialogResource, CaptionsSizesAndFonts) {
  struct Row {
    int id;
    const char* caption;
    int cx, cy;
  };
  const Row rows[] = {
      {102, "Dialog", 274, 303},
      {108, "Level Load Options", 259, 86},
      {111, "Export 3DS Options", 273, 119},
      {112, "About", 200, 63},
  };
  for (const Row& r : rows) {
    const DialogTemplate* d = FindDialogTemplate(r.id);
    // A fatal check, because the lines below dereference the pointer; a failure here also ends the
    // remaining rows.
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->caption, r.caption);
    EXPECT_EQ(d->cx, r.cx);
    EXPECT_EQ(d->cy, r.cy);
    EXPECT_EQ(d->fontFace, "MS Sans Serif");
    EXPECT_EQ(d->fontPointSize, 8);
  }
}

// Controls the program addresses by id: dialog, id, kind, text.
struct ControlRow {
  // Control ids are unique only within one dialog, so a row is identified by dialog and id
  // together: 1007 is a drop-down list in 108 and an edit field in 117.
  int dialog;
  int id;
  ControlKind kind;
  const char* text;
};

// A control added to a template under its own id needs a row here, or
// EachDialogHoldsExactlyTheAddressedControls fails. A row without a matching control fails in both
// tests that use the table.
const ControlRow kControls[] = {
    {102, 1003, ControlKind::Edit, ""},
    {102, 1000, ControlKind::PushButton, "&Jump to object"},
    {102, 1018, ControlKind::PushButton, "Jump to Previous"},
    {102, 1022, ControlKind::PushButton, "Update Values"},
    {102, 1, ControlKind::DefPushButton, "Close"},
    {108, 1007, ControlKind::DropDownList, ""},
    {108, 1024, ControlKind::CheckBox, "Use high resolution terrain textures (slower)"},
    {108, 1009, ControlKind::CheckBox, "Use OpenGL texture compression if available."},
    {108, 1011, ControlKind::CheckBox, "Load Bumpmaps (see help for usage instructions)"},
    {108, 1021, ControlKind::CheckBox,
     "Load &non-visible objects (can uncheck if just viewing level and not editing it, level "
     "will load faster)"},
    {108, 1, ControlKind::DefPushButton, "OK"},
    {108, 2, ControlKind::PushButton, "Cancel"},
    {111, 1020, ControlKind::CheckBox,
     "Center objects around (0,0,0) instead of actual in-game coordinates"},
    {111, 1036, ControlKind::CheckBox, "Export values in a .values.txt file"},
    {111, 1027, ControlKind::CheckBox,
     "Use short names in .3ds file. Limits object and texture names to 12 characters (required "
     "by 3DS MAX), and writes out original names in a .names.txt file. Uncheck this for other "
     "modelling programs, including MeshGraft."},
    {111, 1037, ControlKind::CheckBox,
     "Use full texture names for .bmp files. If disabled, texture names will match those in the "
     ".3ds file. If enabled, the .names.txt file must be used to convert texture names in the "
     ".3ds file to actual texture names."},
    {111, 1010, ControlKind::CheckBox, "Extract Bumpmaps (low quality)"},
    {111, 1, ControlKind::DefPushButton, "OK"},
    {111, 2, ControlKind::PushButton, "Cancel"},
    {112, 1025, ControlKind::Static, "QuorEd\nThe Quorvane Level Editor"},
    {112, 1, ControlKind::DefPushButton, "OK"},
    {117, 1032, ControlKind::Edit, ""},
    {117, 1004, ControlKind::Edit, ""},
    {117, 1005, ControlKind::Edit, ""},
    {117, 1033, ControlKind::Edit, ""},
    {117, 1006, ControlKind::Edit, ""},
    {117, 1007, ControlKind::Edit, ""},
    {117, 1034, ControlKind::Edit, ""},
    {117, 1035, ControlKind::Static, ""},
    {117, 1, ControlKind::DefPushButton, "OK"},
    {117, 2, ControlKind::PushButton, "Cancel"},
    {118, 1032, ControlKind::Edit, ""},
    {118, 1004, ControlKind::Edit, ""},
    {118, 1005, ControlKind::Edit, ""},
    {118, 1, ControlKind::DefPushButton, "OK"},
    {118, 2, ControlKind::PushButton, "Cancel"},
    {119, 1038, ControlKind::Edit, ""},
    {119, 1, ControlKind::DefPushButton, "OK"},
    {119, 2, ControlKind::PushButton, "Cancel"},
};

TEST(DialogResource, AddressedControls) {
  for (const ControlRow& r : kControls) {
    SCOPED_TRACE(testing::Message() << r.dialog << "/" << r.id);
    const DialogTemplate* d = FindDialogTemplate(r.dialog);
    ASSERT_NE(d, nullptr);
    const DialogControl* c = FindDialogControl(*d, r.id);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->kind, r.kind);
    EXPECT_EQ(c->text, r.text);
  }
}

// Builds the set of ids the table lists for a dialog and the set its template really holds, then
// compares them. This catches controls that AddressedControls cannot see, since that test only
// looks up what the table names.
TEST(DialogResource, EachDialogHoldsExactlyTheAddressedControls) {
  for (int id : DialogTemplateIds()) {
    const DialogTemplate& d = *FindDialogTemplate(id);
    std::set<int> expected;
    for (const ControlRow& r : kControls)
      if (r.dialog == id) expected.insert(r.id);
    std::set<int> actual;
    for (const DialogControl& c : d.controls) {
      // Labels share this one id, so they would be reported as duplicates and have no row in the
      // table.
      if (c.id == ctl::Static) continue;
      // A set silently drops a repeated value, so the duplicate has to be noticed at the
      // insertion; the comparison afterwards would still succeed.
      EXPECT_TRUE(actual.insert(c.id).second) << "duplicate id " << c.id << " in " << id;
    }
    EXPECT_EQ(actual, expected) << id;
  }
}

TEST(DialogResource, OnlyTextureCompressionStartsDisabled) {
  for (int id : DialogTemplateIds()) {
    for (const DialogControl& c : FindDialogTemplate(id)->controls) {
      // Compared for equality below, so the test fails both when another control starts disabled
      // and when this one starts enabled.
      bool expectDisabled = id == 108 && c.id == ctl::CompressedTextures;
      EXPECT_EQ((c.style & ds::Disabled) != 0, expectDisabled) << id << "/" << c.id;
    }
  }
}

TEST(DialogResource, ConsoleEditGeometryAndStyle) {
  const DialogControl* edit = FindDialogControl(*FindDialogTemplate(102), 1003);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->x, 7);
  EXPECT_EQ(edit->y, 7);
  EXPECT_EQ(edit->cx, 260);
  EXPECT_EQ(edit->cy, 247);
  const unsigned needed =
      ds::Multiline | ds::WantReturn | ds::AutoVScroll | ds::AutoHScroll | ds::NoHideSel;
  // Comparing with the whole mask demands all five bits; a test for nonzero would pass with just
  // one of them set.
  EXPECT_EQ(edit->style & needed, needed);
  EXPECT_EQ(edit->style & ds::ReadOnly, 0u);
}

// Collects static texts into a set, so their order in the template does not matter.
TEST(DialogResource, ConsoleLabels) {
  std::set<std::string> labels;
  for (const DialogControl& c : FindDialogTemplate(102)->controls)
    if (c.kind == ControlKind::Static) labels.insert(c.text);
  EXPECT_EQ(labels,
            (std::set<std::string>{"Double click on an object name to select, then press button",
                                   "Jump to previously selected object"}));
}

// Controls lie inside their dialog, have a size, and do not overlap one
// another (group boxes enclose the controls inside them, so they are left out).
TEST(DialogResource, ControlsFitAndDoNotOverlap) {
  for (int id : DialogTemplateIds()) {
    const DialogTemplate& d = *FindDialogTemplate(id);
    for (size_t i = 0; i < d.controls.size(); ++i) {
      const DialogControl& a = d.controls[i];
      SCOPED_TRACE(testing::Message() << id << " control " << i << " '" << a.text << "'");
      EXPECT_GT(a.cx, 0);
      EXPECT_GT(a.cy, 0);
      EXPECT_GE(a.x, 0);
      EXPECT_GE(a.y, 0);
      // Touching the border is allowed: the edit field of dialog 102 ends at 7 + 260 = 267, within
      // the width of 274.
      EXPECT_LE(a.x + a.cx, d.cx);
      EXPECT_LE(a.y + a.cy, d.cy);
      // Skipped only after the size and border checks, which therefore hold for these kinds too.
      // In a Win32 template the height of a drop-down list includes its opened list, so its
      // rectangle may cover controls below it.
      if (a.kind == ControlKind::GroupBox || a.kind == ControlKind::DropDownList) continue;
      // Starting at i + 1 tests each pair once and never a control against itself.
      for (size_t j = i + 1; j < d.controls.size(); ++j) {
        const DialogControl& b = d.controls[j];
        if (b.kind == ControlKind::GroupBox || b.kind == ControlKind::DropDownList) continue;
        // Two rectangles overlap when their ranges intersect on both axes. The comparisons are
        // strict, so neighbours may share an edge: a control ending at x = 267 and another
        // starting at 267 do not overlap.
        bool overlap = a.x < b.x + b.cx && b.x < a.x + a.cx && a.y < b.y + b.cy && b.y < a.y + a.cy;
        EXPECT_FALSE(overlap) << "overlaps control " << j << " '" << b.text << "'";
      }
    }
  }
}

// The id decides, not the kind: the text 1025 in dialog 112 is also a static control, yet
// AddressedControls finds it because it has a number of its own.
TEST(DialogResource, FindControlNeverFindsLabels) {
  EXPECT_EQ(FindDialogControl(*FindDialogTemplate(102), ctl::Static), nullptr);
  EXPECT_EQ(FindDialogControl(*FindDialogTemplate(102), 4242), nullptr);
}

}  // namespace
}  // namespace qe
