#include "app/bookmark_hooks.h"

#include <functional>

#include "app/jump_commands.h"
#include "app/shell.h"
#include "base/log.h"
#include "edit/bookmarks.h"
#include "edit/selection.h"
#include "level/scene_state.h"
#include "platform/platform.h"
#include "resources/resource_ids.h"

namespace qe {

void InstallBookmarkHooks() {
  // Jump to object reads the name selected in the console (the whole name
  // around the selection or the caret) and then hands the keyboard back to
  // the view.
  JumpHooks().consoleSelection = []() -> std::string {
    Dialog* console = ConsoleDialog();
    if (!console) return std::string();
    int start = 0;
    int end = 0;
    console->GetSelection(kConsoleEditId, start, end);
    return ConsoleNameAround(console->GetText(kConsoleEditId), start, end);
  };
  JumpHooks().focusMainWindow = [] { Plat().FocusMainWindow(); };
  std::function<bool(int)> earlierCommand = gHooks.command;
  gHooks.command = [earlierCommand](int id) {
    switch (id) {
      case cmd::NextBookmark:
        NextBookmarkCommand();
        return true;
      case cmd::ToggleBookmark:
        ToggleBookmarkCommand();
        return true;
      case cmd::GotoLocation:
        GotoLocationCommand();
        return true;
      case cmd::CenterOnPrimary:
        CentreOnPrimary();
        return true;
      case cmd::CenterOnSelection:
        CentreOnSelection();
        return true;
      default:
        return earlierCommand ? earlierCommand(id) : false;
    }
  };

  std::function<void(int)> earlierConsole = gHooks.consoleCommand;
  gHooks.consoleCommand = [earlierConsole](int id) {
    if (id == ctl::JumpToObject) {
      JumpToObject();
      return;
    }
    if (id == ctl::JumpToPrevious) {
      JumpToPrevious();
      return;
    }
    if (earlierConsole) earlierConsole(id);
  };

  gHooks.hasBookmarks = [] { return !TheBookmarks().Empty(); };

  // Close Level: bookmarks and the jump history belong to the level.
  std::function<void()> earlierBookmarks = gHooks.clearBookmarks;
  gHooks.clearBookmarks = [earlierBookmarks] {
    if (earlierBookmarks) earlierBookmarks();
    TheBookmarks().Clear();
    ThePreviousSelections().Clear();
  };
  // The instances go with the level, however it is released; the history
  // must not point at them afterwards. Bookmarks are only positions and stay
  // until the level is closed.
  std::function<void()> earlierKill = gHooks.killModels;
  gHooks.killModels = [earlierKill] {
    ThePreviousSelections().Clear();
    if (earlierKill) earlierKill();
  };

  // Select subobjects ends by looking at the whole selection.
  if (!SelectionHooks().centreOnSelection) SelectionHooks().centreOnSelection = CentreOnSelection;
}

}  // namespace qe
