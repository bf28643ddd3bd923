/*
 * Stores a callback in the document's selection, so the document must exist first, and adds a
 * button row that fetches its parts at each press.
 */
#include "app/value_hooks.h"

#include "app/shell.h"
#include "base/log.h"
#include "edit/selection.h"
#include "edit/value_editor.h"
#include "platform/platform.h"
#include "resources/resource_ids.h"

namespace qe {

void InstallValueHooks() {
  gShell.document->selection.seams.showValues = [](Instance& instance) { ShowValues(instance); };

  gShell.hooks.consoleButtons.Add(ctl::UpdateValues,
                                  [] { UpdateValuesButton(gShell.document->Parts()); });
}

}  // namespace qe
