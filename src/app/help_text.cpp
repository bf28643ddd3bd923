/*
 * Keeps the help overlay's wording as fixed text and hands it out by topic number. The start-up
 * text is exported for direct use, while the topic pages stay private and are reached through
 * HelpTopicText, which turns a topic number into an array index. Nothing here changes at run time,
 * so the returned pointers stay valid for the whole run and must not be freed. The current topic
 * is kept in gShell.helpTopic, which the keyboard handler sets.
 */
#include "app/help_text.h"

namespace qe {

// The extern declaration in the header gives this constant external linkage; without that include
// a const at namespace scope would be local to this source and users elsewhere would not link.
const char* const kStartupHelpText =
    "F1 toggles help (controls and basic tutorials)\n"
    "\n"
    "To load a level QuorEd requires a .SWP file created by Quorvane.\n"
    "For the demo, the SWP will be in the Demo\\data directory.\n"
    "For the full version, load a level in Quorvane, and the corresponding\n"
    ".SWP file will be created in the Quorvane directory.\n";

namespace {

// Order is the topic number: entry 0 is topic 1. Adjacent literals join into one page and only the
// comma ends it, so a dropped comma would merge two pages and leave the last entry null. A sixth
// page needs kHelpTopicCount raised and also the '1' to '5' digit test in OnKeyDown, which does
// not use the constant.
const char* const kHelpTopics[kHelpTopicCount] = {
    // Topic 1
    "\n"
    "Main help menu\n"
    "\n"
    "Number keys select help topics:\n"
    "\n"
    "  1\tThis main help screen\n"
    "  2\tMouse and keyboard controls - General\n"
    "  3\tKeyboard controls - Editing\n"
    "  4\tSaving levels (experimental)\n"
    "  5\tStuff useful for hacking and learning how Quorvane works\n",
    // Topic 2
    "\n"
    "Mouse controls:\n"
    "  ESC toggles between\n"
    "  - Flying mode: move mouse to look around\n"
    "  - Selection mode:\n"
    "     Left button:\t[+drag/CTRL] select objects, Double-click opens QScript editor\n"
    "     Right button: Drag to move/rotate objects (alone:move x/y, +ctrl: move x/z, "
    "+shift(+ctrl/alt): rotate)\n"
    "     Middle button: Look around, +SHIFT to pan\n"
    "\n"
    "Keyboard controls: (NOTE: see menus for other hotkeys)\n"
    "  F1\tToggle this help screen\n"
    "  ESC\tToggle flying/selection mode\n"
    "  CTRL+[1-6]\tSet movement speed\n"
    "  W/S/A/D\tMove\n"
    "  F2\tJump to next bookmarked position. F2+Ctrl: set/remove bookmark at current position\n"
    "  P\tToggle object positions (very useful for finding distant OTP stuff)\n"
    "  Alt+Enter\tToggle full screen mode [experimental]\n"
    "  F11\tToggle menubar in full screen mode\n"
    "  L\tToggle lighting\n"
    "  U\tToggle bumpmap mode if bumpmaps were loaded (none-normal-bump-combined)\n",
    // Topic 3
    "\n"
    "Keyboard controls: (NOTE: see menus for other hotkeys)\n"
    "  1/2/3\tHold key and drag right mouse button to move along X/Y/Z axis\n"
    "  4/5/6\tHold key and drag right mouse button to rotate along X/Y/Z axis\n"
    "       \t(Can also hold SHIFT while pressing 1/2/3)\n"
    "  DEL\tDelete object\n"
    "  Keypad +/-\tScale object\n"
    "  B\tDisplay selected object and model info\n"
    "  V\tDisplay selected object QScript editor (valuetable entries)\n",
    // Topic 4
    "\n"
    "Saving levels\n"
    "\n"
    "This is experimental, I take no responsibility if it corrupts your install of Quorvane.\n"
    "* Saving will overwrite the original level, but a backup is made first.\n"
    "* Objects with names that end in '-00' may not move correctly, because I'm not\n"
    "   updating many of the sub-objects (only Model00, often used for physics).\n"
    "* You will need to restart quorvane to restart the level.\n",
    // Topic 5
    "\n"
    "Hacking\n"
    "\n"
    "* Various useful things in the option menu - display FPS, location, ...\n"
    "* Press 'V' to display the script associated with the selected object.\n"
    "* To view non-visual objects such as triggers, sounds, and physics you must\n"
    "   have selected the option on the load level dialog box. Use the Hacking menu\n"
    "   to select which types of objects to display. (Occlusion objects are the\n"
    "   only ones that cannot be displayed in this manner.)\n"
    "* Press 'P' to display object positions. This is very useful for finding objects\n"
    "   away from the main playing area, and finding triggers as they are sometimes very\n"
    "   small and so otherwise would not show up unless you were very close.\n"
    "* Extract text information about the level using the Hacking menu\n"};

}  // namespace

const char* HelpTopicText(int topic) {
  // Topics 0 and 6 both give null, so a caller with an unchecked number must test the result
  // before using it.
  if (topic < 1 || topic > kHelpTopicCount) return nullptr;
  return kHelpTopics[topic - 1];
}

}  // namespace qe
