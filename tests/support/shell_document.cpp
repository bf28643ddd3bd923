// In the test programs that run the shell (app, edit, tools, gl), the shell's
// document is the one the tests work on while they bind none of their own,
// as it is the program's. Compiled into each of those programs, not into a
// support library: nothing refers to it, so a library's copy would never be
// linked in.
#include "app/shell.h"
#include "support/current_edit.h"

namespace qe {
namespace {

const bool kShellDocumentIsTheDefault =
    (SetDefaultTestDocument([] { return gShell.document.get(); }), true);

}  // namespace
}  // namespace qe
