/*
 * Fills the shell's command table with rows that clone or delete the selection and its meshes, and
 * gives the document's create seams a camera offset and a name prompt. Each row looks up the
 * document's parts when it runs, while the seams go into the document present at install time, so
 * that document must exist first.
 */
#include "app/create_hooks.h"

#include <functional>
#include <string>

#include "app/select_hooks.h"
#include "app/shell.h"
#include "app/viewer.h"
#include "edit/create_delete.h"
#include "edit/selection.h"
#include "platform/platform.h"
#include "resources/resource_ids.h"

namespace qe {

namespace {

constexpr size_t kTypedNameLimit = 255;

class NameDialogProc final : public DialogProc {
 public:
  explicit NameDialogProc(std::string& name) : name_(name) {}

  void OnInit(Dialog& dialog) override {
    dialog.SetText(ctl::NameEdit, name_);
    dialog.SetSelection(ctl::NameEdit, 0, static_cast<int>(name_.size()));
    dialog.SetFocus(ctl::NameEdit);
  }

  void OnCommand(Dialog& dialog, int id, int notify) override {
    (void)notify;
    if (id == IdOk) {
      std::string typed = dialog.GetText(ctl::NameEdit);
      // The limit counts bytes: of 300 typed, the first 255 are kept.
      if (typed.size() > kTypedNameLimit) typed.resize(kTypedNameLimit);
      name_ = typed;
      dialog.End(IdOk);
    } else if (id == IdCancel) {
      dialog.End(IdCancel);
    }
  }

 private:
  // Refers to the caller's string, which must outlive the dialog; it is written on OK alone.
  std::string& name_;
};

}  // namespace

bool AskInstanceName(std::string& name) {
  NameDialogProc proc(name);
  return Plat().RunModalDialog(res::NameDialog, proc) == IdOk;
}

void InstallCreateHooks() {
  CommandTable& commands = gShell.hooks.commands;
  commands.Add(Command(
      cmd::Clone, [] { CloneSelection(gShell.document->Parts()); }, HasSelection));
  commands.Add(Command(
      cmd::Delete, [] { DeleteSelection(gShell.document->Parts()); }, HasSelection));
  commands.Add(Command(
      cmd::CopyMesh, [] { CopyMeshOfSelection(gShell.document->Parts()); }, HasSelection));
  commands.Add(Command(
      cmd::DeleteMeshes, [] { DeleteMeshesOfSelection(gShell.document->Parts()); }, HasSelection));

  CreateSeams& seams = gShell.document->createSeams;
  // A seam that is already set stays, so one put in before this call wins.
  if (!seams.viewerRightPlusForward) {
    seams.viewerRightPlusForward = [] {
      const CameraAxes axes = CameraBasis();
      return axes.right + axes.forward;
    };
  }
  if (!seams.askName) seams.askName = [](std::string& name) { return AskInstanceName(name); };
}

}  // namespace qe
