#include "edit/document.h"

#include "level/level_load.h"

namespace qe {

EditorDocument::EditorDocument() {
  level.observers.Subscribe(this);
  Bind();
}

EditorDocument::~EditorDocument() {
  level.observers.Unsubscribe(this);
  UnbindLevel(&level);
  UnbindSelection(&selection);
  UnbindPreviousSelections(&previousSelections);
  UnbindUndoHistory(&history);
  UnbindBookmarks(&bookmarks);
  UnbindInstanceNameIndex(&nameIndex);
  UnbindSubobjectLinks(&subobjects);
  // Nothing may point at the instances while they go.
  selection.members.clear();
  selection.primary = nullptr;
  previousSelections.Clear();
}

void EditorDocument::Bind() {
  BindLevel(&level);
  BindSelection(&selection);
  BindPreviousSelections(&previousSelections);
  BindUndoHistory(&history);
  BindBookmarks(&bookmarks);
  BindInstanceNameIndex(&nameIndex);
  BindSubobjectLinks(&subobjects);
}

bool EditorDocument::IsBound() const {
  return &Level() == &level && &TheSelection() == &selection;
}

bool EditorDocument::Load() {
  Bind();
  InitModels(level);
  if (!level.lastLoadSucceeded) return false;
  FinishLoad();
  return true;
}

void EditorDocument::FinishLoad() {
  Bind();
  BuildInstanceNameIndex();
  if (linkSubobjectsOnLoad) subobjects.RebuildAfterLoad();
  Notify(&LevelObserver::levelLoaded);
}

void EditorDocument::ClearHistory() {
  Bind();
  qe::ClearHistory();
  Notify(&LevelObserver::historyCleared);
}

void EditorDocument::ClearEditState() {
  Bind();
  qe::ClearHistory();
  Notify(&LevelObserver::editStateClearing);
  subobjects.Reset();
  selection.SelectOnly(nullptr);
  ClearInstanceNameIndex();
}

void EditorDocument::ReleaseLevel() {
  Bind();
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
  Bind();
  ClearEditState();
  ReleaseLevel();
  SetLevelModified(false);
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
