#include "app/bookmark_hooks.h"

#include "app/jump_commands.h"
#include "app/select_hooks.h"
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
  CommandTable& commands = gShell.hooks.commands;
  commands.Add(Command(cmd::NextBookmark, NextBookmarkCommand,
                       [] { return !gShell.document->bookmarks.Empty(); }));
  commands.Add(Command(cmd::ToggleBookmark, ToggleBookmarkCommand));
  commands.Add(Command(cmd::GotoLocation, GotoLocationCommand));
  commands.Add(Command(cmd::CenterOnPrimary, CentreOnPrimary));
  commands.Add(Command(cmd::CenterOnSelection, CentreOnSelection, HasSelection));

  gShell.hooks.consoleButtons.Add(ctl::JumpToObject, JumpToObject);
  gShell.hooks.consoleButtons.Add(ctl::JumpToPrevious, JumpToPrevious);

  // Select subobjects ends by looking at the whole selection.
  SelectionSeams& seams = gShell.document->selection.seams;
  if (!seams.centreOnSelection) seams.centreOnSelection = CentreOnSelection;
}

}  // namespace qe
