#include "app/value_hooks.h"

#include "app/shell.h"
#include "base/log.h"
#include "edit/selection.h"
#include "edit/value_editor.h"
#include "platform/platform.h"
#include "resources/resource_ids.h"

namespace qe {

void InstallValueHooks() {
  // The editor works on the console window's text control and its button.
  ValueEditorHooks().readConsoleText = []() -> std::string {
    Dialog* console = ConsoleDialog();
    return console ? console->GetText(kConsoleEditId) : std::string();
  };
  ValueEditorHooks().selectConsoleText = [](int start, int end) {
    if (Dialog* console = ConsoleDialog()) {
      console->SetSelection(kConsoleEditId, start, end);
      console->ScrollCaret(kConsoleEditId);
      console->SetFocus(kConsoleEditId);
    }
  };
  ValueEditorHooks().setUpdateButtonCaption = [](const std::string& caption) {
    if (Dialog* console = ConsoleDialog()) console->SetText(ctl::UpdateValues, caption);
  };
  SelectionHooks().showValues = [](Instance& instance) { ShowValues(instance); };

  gHooks.consoleButtons.Add(ctl::UpdateValues, UpdateValuesButton);
}

}  // namespace qe
