#pragma once
// The editor's sub-object links for the loaded level, and the hooks that
// keep them: built after a load, emptied when the level closes, and kept up
// by Select subobjects, clone, delete, copy mesh, value edits and the two
// Hacking menu commands.

namespace qe {

class SubobjectLinks;

// The links of the program-wide instance list, looked up by name through
// the instance name index.
SubobjectLinks& TheSubobjectLinks();

// Fills the selection, create/delete and value-editor seams and the shell's
// load, close and sub-object hooks. Each chained hook keeps the handler
// installed before it.
void InstallSubobjectHooks();

}  // namespace qe
