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
  BindLevelModifiedFlag(&gShell.levelModified);

  // Undo and Redo are enabled while there is a step to take; their help
  // text names it.
  CommandRow undo = Command(
      cmd::Undo, [] { Undo(); }, [] { return CanUndo(); });
  undo.help = [] { return UndoLabel(); };
  gShell.hooks.commands.Add(std::move(undo));
  CommandRow redo = Command(
      cmd::Redo, [] { Redo(); }, [] { return CanRedo(); });
  redo.help = [] { return RedoLabel(); };
  gShell.hooks.commands.Add(std::move(redo));

  if (!SelectionHooks().enterSelectMode) {
    SelectionHooks().enterSelectMode = [](bool skipIfSame) {
      SetEditMode(EditMode::Select, skipIfSame);
    };
  }
}

}  // namespace qe
