/*
 * Runs the load and close sequences of one open level, so that its index, links, selection and
 * histories never outlast the instances they point at. Closing clears the editing state first and
 * releases the level afterwards, with subscribers notified between the steps.
 */
#include "edit/document.h"

#include "level/level_load.h"

namespace qe {

EditorDocument::EditorDocument() {
  level.observers.Subscribe(this);
}

EditorDocument::~EditorDocument() {
  level.observers.Unsubscribe(this);
  // Nothing may point at the instances while they go.
  selection.members.clear();
  selection.primary = nullptr;
  previousSelections.Clear();
}

bool EditorDocument::Load() {
  InitModels(level);
  if (!level.lastLoadSucceeded) return false;
  FinishLoad();
  return true;
}

void EditorDocument::FinishLoad() {
  // The index comes first because the sub-object links find instances by name through it.
  nameIndex.Build();
  if (linkSubobjectsOnLoad) subobjects.RebuildAfterLoad();
  Notify(&LevelObserver::levelLoaded);
}

void EditorDocument::ClearHistory() {
  qe::ClearHistory(Parts());
  Notify(&LevelObserver::historyCleared);
}

void EditorDocument::ClearEditState() {
  qe::ClearHistory(Parts());
  Notify(&LevelObserver::editStateClearing);
  subobjects.Reset();
  selection.SelectOnly(nullptr);
  // Name lookups still work after this: an index that is not built searches the instance list
  // instead.
  nameIndex.Clear();
}

void EditorDocument::ReleaseLevel() {
  previousSelections.Clear();
  selection.Clear();
  Notify(&LevelObserver::levelAboutToClose);
  KillModels(level);
}

void EditorDocument::ClearBookmarks() {
  bookmarks.Clear();
  previousSelections.Clear();
}

void EditorDocument::Close() {
  ClearEditState();
  ReleaseLevel();
  SetLevelModified(history, false);
  ClearBookmarks();
}

void EditorDocument::levelReleaseStarting() {
  subobjects.Reset();
}

void EditorDocument::levelLoadStarting() {
  selection.Clear();
  previousSelections.Clear();
}

}  // namespace qe
