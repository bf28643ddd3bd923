#include "app/undo_hooks.h"

#include <functional>
#include <string>
#include <utility>

#include "app/shell.h"
#include "edit/selection.h"
#include "edit/undo.h"
#include "resources/resource_ids.h"

namespace qe {

void InstallUndoHooks() {
  // Edits mark the shell's flag, which Close Level and Exit read.
  BindLevelModifiedFlag(gShell.document->history, &gShell.levelModified);

  // Undo and Redo are enabled while there is a step to take; their help
  // text names it.
  CommandRow undo = Command(
      cmd::Undo, [] { Undo(gShell.document->Parts()); },
      [] { return CanUndo(gShell.document->Parts()); });
  undo.help = [] { return UndoLabel(gShell.document->Parts()); };
  gShell.hooks.commands.Add(std::move(undo));
  CommandRow redo = Command(
      cmd::Redo, [] { Redo(gShell.document->Parts()); },
      [] { return CanRedo(gShell.document->Parts()); });
  redo.help = [] { return RedoLabel(gShell.document->Parts()); };
  gShell.hooks.commands.Add(std::move(redo));

  SelectionSeams& seams = gShell.document->selection.seams;
  if (!seams.enterSelectMode) {
    seams.enterSelectMode = [](bool skipIfSame) {
      SetEditMode(gShell.document->Parts(), EditMode::Select, skipIfSame);
    };
  }
}

}  // namespace qe
