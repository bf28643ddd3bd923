// The help texts, line by line: every line ends with a newline, tabs align
// the key columns.
#include "app/help_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qe {
namespace {

// States each page twice, as lines and as a total length, so that the two check each other.
struct HelpPage {
  const char* name;
  // Counts one newline per line but no terminator. Topic1 has 234 characters of text in 10 lines,
  // which makes 244.
  size_t length;
  std::vector<std::string> lines;
};

// The index is the page number: 0 is the startup text and 1 to 5 are the topics. The loop below
// runs to kHelpTopicCount without checking this array's size, so a new topic needs its entry here
// at the same position. An empty string stands for a blank line, and neighbouring literals with no
// comma between them form one line.
const HelpPage kPages[] = {
    {"Startup",
     294,
     {"F1 toggles help (controls and basic tutorials)", "",
      "To load a level QuorEd requires a .SWP file created by Quorvane.",
      "For the demo, the SWP will be in the Demo\\data directory.",
      "For the full version, load a level in Quorvane, and the corresponding",
      ".SWP file will be created in the Quorvane directory."}},
    {"Topic1",
     244,
     {"", "Main help menu", "", "Number keys select help topics:", "", "  1\tThis main help screen",
      "  2\tMouse and keyboard controls - General", "  3\tKeyboard controls - Editing",
      "  4\tSaving levels (experimental)",
      "  5\tStuff useful for hacking and learning how Quorvane works"}},
    {"Topic2",
     853,
     {"",
      "Mouse controls:",
      "  ESC toggles between",
      "  - Flying mode: move mouse to look around",
      "  - Selection mode:",
      "     Left button:\t[+drag/CTRL] select objects, Double-click opens QScript editor",
      "     Right button: Drag to move/rotate objects (alone:move x/y, +ctrl: move x/z, "
      "+shift(+ctrl/alt): rotate)",
      "     Middle button: Look around, +SHIFT to pan",
      "",
      "Keyboard controls: (NOTE: see menus for other hotkeys)",
      "  F1\tToggle this help screen",
      "  ESC\tToggle flying/selection mode",
      "  CTRL+[1-6]\tSet movement speed",
      "  W/S/A/D\tMove",
      "  F2\tJump to next bookmarked position. F2+Ctrl: set/remove bookmark at current position",
      "  P\tToggle object positions (very useful for finding distant OTP stuff)",
      "  Alt+Enter\tToggle full screen mode [experimental]",
      "  F11\tToggle menubar in full screen mode",
      "  L\tToggle lighting",
      "  U\tToggle bumpmap mode if bumpmaps were loaded (none-normal-bump-combined)"}},
    {"Topic3",
     402,
     {"", "Keyboard controls: (NOTE: see menus for other hotkeys)",
      "  1/2/3\tHold key and drag right mouse button to move along X/Y/Z axis",
      "  4/5/6\tHold key and drag right mouse button to rotate along X/Y/Z axis",
      "       \t(Can also hold SHIFT while pressing 1/2/3)", "  DEL\tDelete object",
      "  Keypad +/-\tScale object", "  B\tDisplay selected object and model info",
      "  V\tDisplay selected object QScript editor (valuetable entries)"}},
    {"Topic4",
     389,
     {"", "Saving levels", "",
      "This is experimental, I take no responsibility if it corrupts your install of Quorvane.",
      "* Saving will overwrite the original level, but a backup is made first.",
      "* Objects with names that end in '-00' may not move correctly, because I'm not",
      "   updating many of the sub-objects (only Model00, often used for physics).",
      "* You will need to restart quorvane to restart the level."}},
    {"Topic5",
     741,
     {"", "Hacking", "", "* Various useful things in the option menu - display FPS, location, ...",
      "* Press 'V' to display the script associated with the selected object.",
      "* To view non-visual objects such as triggers, sounds, and physics you must",
      "   have selected the option on the load level dialog box. Use the Hacking menu",
      "   to select which types of objects to display. (Occlusion objects are the",
      "   only ones that cannot be displayed in this manner.)",
      "* Press 'P' to display object positions. This is very useful for finding objects",
      "   away from the main playing area, and finding triggers as they are sometimes very",
      "   small and so otherwise would not show up unless you were very close.",
      "* Extract text information about the level using the Hacking menu"}},
};

// Adds the newline after each line and not between lines, so a page text without its final newline
// does not match. An empty entry becomes a lone newline.
std::string Joined(const HelpPage& page) {
  std::string out;
  for (const std::string& line : page.lines) out += line + "\n";
  return out;
}

// The startup text is a constant of its own and not a topic, and HelpTopicText(0) is null, so
// index 0 is handled separately.
const char* PageText(int index) {
  return index == 0 ? kStartupHelpText : HelpTopicText(index);
}

TEST(HelpTextTest, PagesMatchCharacterForCharacter) {
  for (int i = 0; i <= kHelpTopicCount; ++i) {
    SCOPED_TRACE(kPages[i].name);
    const char* text = PageText(i);
    // Must stop the test on failure, because building a std::string from a null pointer is
    // undefined.
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), Joined(kPages[i]));
    // Catches an edit made alike in the help text and in the lines above, which the comparison
    // before it would accept.
    EXPECT_EQ(std::string(text).size(), kPages[i].length);
  }
}

// Checks both sides of the valid range. The limits are written as numbers, not taken from
// kHelpTopicCount, so adding a sixth topic fails here until the test is changed deliberately.
TEST(HelpTextTest, OnlyTopicsOneToFiveExist) {
  EXPECT_EQ(HelpTopicText(0), nullptr);
  EXPECT_EQ(HelpTopicText(6), nullptr);
  EXPECT_EQ(HelpTopicText(-1), nullptr);
  for (int t = 1; t <= 5; ++t) EXPECT_NE(HelpTopicText(t), nullptr);
}

TEST(HelpTextTest, StartupTextKeepsItsBackslash) {
  const std::string text = kStartupHelpText;
  // The doubled backslash is a single character in the text. Written with just one, \d would not
  // be a valid escape sequence and the path could lose its separator.
  EXPECT_NE(text.find("Demo\\data"), std::string::npos);
  // With position 0, rfind can only match at the very start, so this checks the opening words.
  EXPECT_EQ(text.rfind("F1 toggles help", 0), 0u);
}

}  // namespace
}  // namespace qe
