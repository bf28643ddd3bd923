#pragma once
// Object shadows joined to the rest of the editor, in one place: the frame's
// near-object update, the drawer of shadowed instances, the invalidation
// around placement changes, and the release of textures when instances or
// the level go away.

namespace qe {

// Installs the object-shadow hooks. Earlier handlers of the same hooks are
// kept and still run.
void InstallObjectShadowHooks();

}  // namespace qe
