#pragma once
// The parts of one open level that the editing operations work on, handed
// over together: the level, the selection, the jump history, the undo
// history, the name index, the sub-object links and what creating and
// deleting calls in other parts of the program. The editor document
// hands out its own (EditorDocument::Parts()); the references stay valid
// as long as the document, so undo commands keep them.

namespace qe {

struct LevelScene;
class Selection;
class PreviousSelections;
struct UndoHistory;
class InstanceNameIndex;
class SubobjectLinks;
struct CreateSeams;

struct EditParts {
  LevelScene& level;
  Selection& selection;
  PreviousSelections& previousSelections;
  UndoHistory& history;
  InstanceNameIndex& nameIndex;
  SubobjectLinks& subobjects;
  CreateSeams& createSeams;
};

}  // namespace qe
