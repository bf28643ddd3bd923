#include "app/value_hooks.h"

#include <functional>
#include <utility>

#include "app/shell.h"
#include "edit/selection.h"
#include "edit/value_editor.h"
#include "resources/resource_ids.h"

namespace qe {

void InstallValueHooks() {
  SelectionHooks().showValues = [](Instance& instance) { ShowValues(instance); };

  std::function<void(int)> earlier = std::move(gHooks.consoleCommand);
  gHooks.consoleCommand = [earlier](int id) {
    if (id == ctl::UpdateValues) {
      UpdateValuesButton();
      return;
    }
    if (earlier) earlier(id);
  };
}

}  // namespace qe
