/*
 * Lets tests call the edit operations without naming the document they act on. The accessors ask
 * TestCurrent for the current object of one part type, and the short forms hand those objects to
 * the operations that take them explicitly. The lookup is repeated on every call, so binding
 * another document redirects the very next call. Parts are held per type and can be bound one at a
 * time, so a test can pair its own name index with another document's level. A bound document has
 * to be unbound before it is destroyed.
 */
#pragma once
// The tests' short forms of the edit operations: they work on the current
// document parts (TheSelection(), TheUndoHistory(), TheNameIndex(), ...):
// each the one a test bound (BindTestDocument binds a whole document), else
// the test program's default document (SetDefaultTestDocument: the shell's
// in the programs that run it), else a stand-in of the test program's own.
// The program's code hands the document or its parts over itself.

#include <memory>
#include <string>
#include <vector>

#include "edit/bookmarks.h"
#include "edit/create_delete.h"
#include "edit/document.h"
#include "edit/edit_parts.h"
#include "edit/name_index.h"
#include "edit/selection.h"
#include "edit/subobjects.h"
#include "edit/transform.h"
#include "edit/undo.h"
#include "edit/value_editor.h"
#include "level/scene_state.h"
#include "support/current_level.h"
#include "support/test_current.h"

namespace qe {

// Stand-ins made over the stand-in level.
template <>
inline Selection& TestCurrent<Selection>::Standby() {
  // Calling the level's Standby() in the initializer makes the level exist before the selection
  // takes the address of its observers. The static is made on first use and then shared by the
  // whole test program, so a selection left here by one test is still there for the next.
  static Selection standby(&TestCurrent<LevelScene>::Standby().observers);
  return standby;
}
template <>
inline InstanceNameIndex& TestCurrent<InstanceNameIndex>::Standby() {
  static InstanceNameIndex standby(TestCurrent<LevelScene>::Standby().instances);
  return standby;
}
// This specialization has to follow the one for InstanceNameIndex, because its lambda calls Get()
// for that type, and a specialization must be declared before the first use that would instantiate
// the general template.
template <>
inline SubobjectLinks& TestCurrent<SubobjectLinks>::Standby() {
  static SubobjectLinks standby(
      TestCurrent<LevelScene>::Standby().instances,
      [](const std::string& name) { return TestCurrent<InstanceNameIndex>::Get().Find(name); });
  return standby;
}

inline Selection& TheSelection() {
  return TestCurrent<Selection>::Get();
}
inline PreviousSelections& ThePreviousSelections() {
  return TestCurrent<PreviousSelections>::Get();
}
inline UndoHistory& TheUndoHistory() {
  return TestCurrent<UndoHistory>::Get();
}
inline UndoStack& TheUndoStack() {
  // The stack and the edit state are reached through the history and cannot be bound separately,
  // so the two always belong to the same history.
  return TheUndoHistory().undoStack;
}
inline EditState& TheEditState() {
  return TheUndoHistory().editState;
}
inline Bookmarks& TheBookmarks() {
  return TestCurrent<Bookmarks>::Get();
}
inline InstanceNameIndex& TheNameIndex() {
  return TestCurrent<InstanceNameIndex>::Get();
}
inline SubobjectLinks& TheSubobjectLinks() {
  return TestCurrent<SubobjectLinks>::Get();
}
// What the current document's creating and deleting call upwards.
inline CreateSeams& TheCreateSeams() {
  return TestCurrent<CreateSeams>::Get();
}
// What the current selection calls upwards.
inline SelectionSeams& TheSelectionSeams() {
  // These seams are a member of the selection, so binding another selection switches them too; the
  // create seams are a part bound by itself.
  return TheSelection().seams;
}
inline EditParts TheEditParts() {
  // The initializers follow the order EditParts expects. The parts are gathered anew for each
  // operation, so a set kept across a bind or unbind would still name the earlier parts.
  return EditParts{Level(),        TheSelection(),      ThePreviousSelections(), TheUndoHistory(),
                   TheNameIndex(), TheSubobjectLinks(), TheCreateSeams()};
}

// Single parts a test binds in place of the current ones.
inline void BindInstanceNameIndex(InstanceNameIndex* index) {
  // Replaces this one part only. After a whole document is bound, the level, selection and history
  // stay the document's while names are looked up in the given index.
  TestCurrent<InstanceNameIndex>::Bind(index);
}
inline void UnbindInstanceNameIndex(const InstanceNameIndex* index) {
  TestCurrent<InstanceNameIndex>::Unbind(index);
}
inline void BindSubobjectLinks(SubobjectLinks* links) {
  TestCurrent<SubobjectLinks>::Bind(links);
}
inline void UnbindSubobjectLinks(const SubobjectLinks* links) {
  TestCurrent<SubobjectLinks>::Unbind(links);
}

// A whole document's parts as the current ones.
inline void BindTestDocument(EditorDocument& document) {
  // Eight parts are bound, each under its own type. A part added here also needs its line in
  // UnbindTestDocument and SetDefaultTestDocument, or it would outlast the binding or be missing
  // from the default document.
  TestCurrent<LevelScene>::Bind(&document.level);
  TestCurrent<Selection>::Bind(&document.selection);
  TestCurrent<PreviousSelections>::Bind(&document.previousSelections);
  TestCurrent<UndoHistory>::Bind(&document.history);
  TestCurrent<Bookmarks>::Bind(&document.bookmarks);
  TestCurrent<InstanceNameIndex>::Bind(&document.nameIndex);
  TestCurrent<SubobjectLinks>::Bind(&document.subobjects);
  TestCurrent<CreateSeams>::Bind(&document.createSeams);
}
inline void UnbindTestDocument(const EditorDocument& document) {
  TestCurrent<LevelScene>::Unbind(&document.level);
  TestCurrent<Selection>::Unbind(&document.selection);
  TestCurrent<PreviousSelections>::Unbind(&document.previousSelections);
  TestCurrent<UndoHistory>::Unbind(&document.history);
  TestCurrent<Bookmarks>::Unbind(&document.bookmarks);
  TestCurrent<InstanceNameIndex>::Unbind(&document.nameIndex);
  TestCurrent<SubobjectLinks>::Unbind(&document.subobjects);
  TestCurrent<CreateSeams>::Unbind(&document.createSeams);
}
inline bool IsTestDocumentBound(const EditorDocument& document) {
  // The level and the selection stand for the whole document; a name index or subobject links
  // bound singly afterwards do not change the answer.
  return TestCurrent<LevelScene>::IsBound(&document.level) &&
         TestCurrent<Selection>::IsBound(&document.selection);
}

// Binds a document for the scope's lifetime.
class TestDocumentBinding {
 public:
  // Keeps a reference, so the document must outlive this object: the destructor still takes the
  // addresses of its parts.
  explicit TestDocumentBinding(EditorDocument& document) : document_(document) {
    BindTestDocument(document_);
  }
  ~TestDocumentBinding() { UnbindTestDocument(document_); }
  // A copy would unbind the document in its own destructor while the first binding is still in
  // scope.
  TestDocumentBinding(const TestDocumentBinding&) = delete;
  TestDocumentBinding& operator=(const TestDocumentBinding&) = delete;

 private:
  EditorDocument& document_;
};

// The document whose parts are current while nothing is bound (null: the
// stand-ins).
using TestDocumentSource = EditorDocument* (*)();
inline TestDocumentSource& DefaultTestDocumentSource() {
  // One variable for the whole program, even though the header is included in many source files.
  static TestDocumentSource source = nullptr;
  return source;
}
inline void SetDefaultTestDocument(TestDocumentSource source) {
  // Stored before the lambdas are installed, since they capture nothing and read the source from
  // here. The source must be a real function; only the document it returns may be null.
  DefaultTestDocumentSource() = source;
  TestCurrent<LevelScene>::SetDefault([]() -> LevelScene* {
    // The source is asked at each lookup, so it may return null at first and a document once one
    // exists.
    EditorDocument* d = DefaultTestDocumentSource()();
    return d ? &d->level : nullptr;
  });
  TestCurrent<Selection>::SetDefault([]() -> Selection* {
    EditorDocument* d = DefaultTestDocumentSource()();
    return d ? &d->selection : nullptr;
  });
  TestCurrent<PreviousSelections>::SetDefault([]() -> PreviousSelections* {
    EditorDocument* d = DefaultTestDocumentSource()();
    return d ? &d->previousSelections : nullptr;
  });
  TestCurrent<UndoHistory>::SetDefault([]() -> UndoHistory* {
    EditorDocument* d = DefaultTestDocumentSource()();
    return d ? &d->history : nullptr;
  });
  TestCurrent<Bookmarks>::SetDefault([]() -> Bookmarks* {
    EditorDocument* d = DefaultTestDocumentSource()();
    return d ? &d->bookmarks : nullptr;
  });
  TestCurrent<InstanceNameIndex>::SetDefault([]() -> InstanceNameIndex* {
    EditorDocument* d = DefaultTestDocumentSource()();
    return d ? &d->nameIndex : nullptr;
  });
  TestCurrent<SubobjectLinks>::SetDefault([]() -> SubobjectLinks* {
    EditorDocument* d = DefaultTestDocumentSource()();
    return d ? &d->subobjects : nullptr;
  });
  TestCurrent<CreateSeams>::SetDefault([]() -> CreateSeams* {
    EditorDocument* d = DefaultTestDocumentSource()();
    return d ? &d->createSeams : nullptr;
  });
}

// --- Name index ---
inline void BuildInstanceNameIndex() {
  TheNameIndex().Build();
}
inline void ClearInstanceNameIndex() {
  TheNameIndex().Clear();
}
inline bool HasInstanceNameIndex() {
  return TheNameIndex().Built();
}
inline Instance* FindInstanceByName(const std::string& name) {
  // Searches the index as it stands; nothing here builds it first.
  return TheNameIndex().Find(name);
}
inline void IndexInstance(Instance* instance) {
  TheNameIndex().Add(instance);
}
inline void UnindexInstance(Instance* instance) {
  TheNameIndex().Remove(instance);
}

// --- History and edit mode ---
inline void BindLevelModifiedFlag(bool* flag) {
  // Not a recursion: the extra history argument selects the edit operation's overload. The short
  // forms below rely on the same difference in parameters.
  BindLevelModifiedFlag(TheUndoHistory(), flag);
}
inline bool LevelModified() {
  return LevelModified(TheUndoHistory());
}
inline void SetLevelModified(bool modified) {
  SetLevelModified(TheUndoHistory(), modified);
}
inline void SetEditMode(EditMode mode, bool skipIfSame) {
  SetEditMode(TheEditParts(), mode, skipIfSame);
}
inline void AddPendingOffset(const Vector3& offset) {
  AddPendingOffset(TheUndoHistory(), offset);
}
inline void MultiplyPendingScale(double factor, const Vector3& centre) {
  MultiplyPendingScale(TheUndoHistory(), factor, centre);
}
inline void ComposePendingRotation(const Quaternion& rotation, const Vector3& centre) {
  ComposePendingRotation(TheUndoHistory(), rotation, centre);
}
inline void PushCommand(std::unique_ptr<EditCommand> command) {
  // Ownership goes on to the history, and the caller's pointer is null after the call.
  PushCommand(TheUndoHistory(), std::move(command));
}
inline bool CanUndo() {
  return CanUndo(TheEditParts());
}
inline bool CanRedo() {
  return CanRedo(TheEditParts());
}
inline std::string UndoLabel() {
  return UndoLabel(TheEditParts());
}
inline std::string RedoLabel() {
  return RedoLabel(TheEditParts());
}
inline void Undo() {
  Undo(TheEditParts());
}
inline void Redo() {
  Redo(TheEditParts());
}
inline void ClearHistory() {
  ClearHistory(TheEditParts());
}
inline Instance* FindEditInstance(const std::string& name) {
  return FindEditInstance(TheNameIndex(), name);
}
inline void ResetEditState() {
  ResetEditState(TheUndoHistory());
}
inline std::vector<PlacementRecord> CapturePlacements(const std::vector<Instance*>& instances) {
  return CapturePlacements(TheNameIndex(), instances);
}
inline void CaptureAfter(std::vector<PlacementRecord>& records) {
  // Updates the caller's records in place and is given no instances, only the name index, unlike
  // CapturePlacements, which takes the instances and returns new records.
  CaptureAfter(TheNameIndex(), records);
}

// --- Creating and deleting ---
inline Vector3 CloneOffset(const Instance& reference) {
  return CloneOffset(TheCreateSeams(), reference);
}
inline std::string GeneratedCopyName(const std::string& sourceName) {
  // Works from the level's instances rather than the name index, so an index that is not built has
  // no part in the choice of name.
  return GeneratedCopyName(Level().instances, sourceName);
}
inline Instance* CopyWithName(const Instance& source, const std::string& name) {
  return CopyWithName(TheEditParts(), source, name);
}
inline Instance* CopyWithGeneratedName(const Instance& source, const Vector3& offset) {
  return CopyWithGeneratedName(TheEditParts(), source, offset);
}
inline bool DeleteInstance(Instance* instance) {
  return DeleteInstance(TheEditParts(), instance);
}
inline void CloneSelection() {
  CloneSelection(TheEditParts());
}
inline int DeleteSelection() {
  return DeleteSelection(TheEditParts());
}
inline void CopyMeshOfSelection() {
  CopyMeshOfSelection(TheEditParts());
}
inline void DeleteMeshesOfSelection() {
  DeleteMeshesOfSelection(TheEditParts());
}
inline void DeleteMesh(Mesh* mesh) {
  DeleteMesh(TheEditParts(), mesh);
}

// --- Transforms ---
inline void DragStep(int dx, int dy, const DragKeys& keys, const TransformContext& context) {
  DragStep(TheEditParts(), dx, dy, keys, context);
}
inline void KeypadScale(bool up) {
  KeypadScale(TheEditParts(), up);
}
inline void Warp(const TransformContext& context) {
  Warp(TheEditParts(), context);
}
inline bool ApplyInstanceProperties(const InstanceProperties& values) {
  return ApplyInstanceProperties(TheEditParts(), values);
}
inline void EditInstance(const PropertiesDialog& dialog) {
  EditInstance(TheEditParts(), dialog);
}

// --- Values ---
inline bool AddNewValues(Instance& instance) {
  return AddNewValues(TheEditParts(), instance);
}
inline void AfterValuesChanged(Instance& instance) {
  // Gets only the links and the level, so this form can be called without a selection or history
  // prepared for it.
  AfterValuesChanged(TheSubobjectLinks(), Level(), instance);
}
inline bool UpdateValues(Instance& instance, const std::string& consoleText) {
  return UpdateValues(TheEditParts(), instance, consoleText);
}
inline void UpdateValuesButton() {
  UpdateValuesButton(TheEditParts());
}

}  // namespace qe
