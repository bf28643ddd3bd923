// In this test program the shell's document is the one the tests work on
// while they bind none of their own, as it is the program's.
#include "app/shell.h"
#include "support/current_edit.h"

namespace qe {
namespace {

const bool kShellDocumentIsTheDefault =
    (SetDefaultTestDocument([] { return gShell.document.get(); }), true);

}  // namespace
}  // namespace qe
