#include "app/undo_hooks.h"

#include <functional>
#include <string>

#include "app/shell.h"
#include "edit/selection.h"
#include "edit/undo.h"
#include "resources/resource_ids.h"

namespace qe {

void InstallUndoHooks() {
  // Edits mark the shell's flag, which Close Level and Exit read.
  BindLevelModifiedFlag(&gShell.levelModified);

  std::function<bool(int)> earlierCommand = gHooks.command;
  gHooks.command = [earlierCommand](int id) {
    if (id == cmd::Undo) {
      Undo();
      return true;
    }
    if (id == cmd::Redo) {
      Redo();
      return true;
    }
    return earlierCommand ? earlierCommand(id) : false;
  };

  // The history goes first: clearing it commits a pending transform, which
  // needs the selection that the rest of the clean-up empties.
  std::function<void()> earlierClear = gHooks.clearHistory;
  gHooks.clearHistory = [earlierClear] {
    ClearHistory();
    if (earlierClear) earlierClear();
  };
  std::function<void()> earlierEditState = gHooks.clearEditState;
  gHooks.clearEditState = [earlierEditState] {
    ClearHistory();
    if (earlierEditState) earlierEditState();
  };

  gHooks.canUndo = [] { return CanUndo(); };
  gHooks.canRedo = [] { return CanRedo(); };
  gHooks.undoName = [] { return UndoLabel(); };
  gHooks.redoName = [] { return RedoLabel(); };

  if (!SelectionHooks().enterSelectMode) {
    SelectionHooks().enterSelectMode = [](bool skipIfSame) {
      SetEditMode(EditMode::Select, skipIfSame);
    };
  }
}

}  // namespace qe
