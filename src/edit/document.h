#pragma once
// The editor document: everything that belongs to one open level and its
// editing, owned in one place. The level (scene container, values,
// level-wide records), its instances and meshes, the selection and the jump
// history, the undo history with the edit mode and the modified flag, the
// bookmarks and the instance name index, and the seams its editing calls
// upwards through (filled by the program that owns the document).
//
// Code that works on the document is handed it, or the parts it needs
// (Parts() hands them out together); nothing reaches a document without
// a reference to it.
//
// Subscribers of the level's notifications (LevelObserver) are told about
// loads, closes, instance and selection changes; any number of them, each
// independent of the order they subscribed in.

#include "edit/bookmarks.h"
#include "edit/create_delete.h"
#include "edit/edit_parts.h"
#include "edit/name_index.h"
#include "edit/selection.h"
#include "edit/subobjects.h"
#include "edit/undo.h"
#include "level/scene_state.h"
#include "scene/instance.h"
#include "scene/mesh_cache.h"

namespace qe {

class EditorDocument final : private LevelObserver {
 public:
  EditorDocument();
  ~EditorDocument() override;
  EditorDocument(const EditorDocument&) = delete;
  EditorDocument& operator=(const EditorDocument&) = delete;

  // The level with its meshes and instances.
  LevelScene level;
  // Tells the level's subscribers when it changes.
  Selection selection{&level.observers};
  PreviousSelections previousSelections;
  UndoHistory history;
  Bookmarks bookmarks;
  InstanceNameIndex nameIndex{level.instances};
  // Which instances carry which (built once the level is in use, found by
  // name through the index).
  SubobjectLinks subobjects{level.instances,
                            [this](const std::string& name) { return nameIndex.Find(name); }};
  // Whether a load builds those links (the editor's use); off, the level's
  // instances stay as stored, carried by nothing.
  bool linkSubobjectsOnLoad = true;
  // What creating and deleting calls in other parts of the program (the
  // viewer's axes, the name dialog, a copy maker); filled by the program
  // that owns the document, each may be empty.
  CreateSeams createSeams;

  // Notifications.
  void Subscribe(LevelObserver* observer) { level.observers.Subscribe(observer); }
  void Unsubscribe(const LevelObserver* observer) { level.observers.Unsubscribe(observer); }
  template <class... Params, class... Args>
  void Notify(void (LevelObserver::*method)(Params...), Args&&... args) {
    level.observers.Notify(method, std::forward<Args>(args)...);
  }

  // The parts the editing operations work on.
  EditParts Parts() {
    return EditParts{level,     selection,  previousSelections, history,
                     nameIndex, subobjects, createSeams};
  }

  // Loads the level named by level.inputs (InitModels); when the file
  // steps got through, FinishLoad. Returns whether they got through.
  bool Load();
  // After a load that got through: the name index and (when switched on)
  // the sub-object links are built and subscribers hear levelLoaded.
  void FinishLoad();
  // Commits every undoable step (ClearHistory); subscribers hear
  // historyCleared.
  void ClearHistory();
  // The editing state goes: the history commits (a pending transform
  // needs the selection), subscribers hear editStateClearing, the
  // sub-object links reset, the selection becomes none, the name index
  // empties.
  void ClearEditState();
  // Releases the level: the jump history and the selection (which point
  // at instances) empty, subscribers hear levelAboutToClose, then
  // KillModels. Bookmarks, being positions only, stay.
  void ReleaseLevel();
  // Bookmarks and the jump history belong to the level.
  void ClearBookmarks();
  // Close Level: the edit state, the level, the modified flag and the
  // bookmarks, in that order.
  void Close();

 private:
  // The document's own part of a load: it starts with nothing selected and
  // no jump history.
  void levelLoadStarting() override;
  // The magnet list must not outlive the instances it points at.
  void levelReleaseStarting() override;
};

}  // namespace qe
