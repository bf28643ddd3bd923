#pragma once
// The parts of one open level that the editing operations work on, handed
// over together: the level, the selection, the jump history, the undo
// history, the name index and the sub-object links. The editor document
// hands out its own (EditorDocument::Parts()); the references stay valid
// as long as the document, so undo commands keep them.

namespace qe {

struct LevelScene;
class Selection;
class PreviousSelections;
struct UndoHistory;
class InstanceNameIndex;
class SubobjectLinks;

struct EditParts {
  LevelScene& level;
  Selection& selection;
  PreviousSelections& previousSelections;
  UndoHistory& history;
  InstanceNameIndex& nameIndex;
  SubobjectLinks& subobjects;
};

}  // namespace qe
