#pragma once
// Making and removing instances: clones of the selection under numbered
// names, deletion of selected instances (never the last copy of an object),
// and the undo command that records both. Also the instance name index that
// every lookup of an instance by name in the editor goes through once a
// level has loaded.
//
// New instances are built through the same path as loaded ones
// (CloneInstance), so the level can be saved afterwards.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "edit/name_index.h"
#include "edit/undo.h"
#include "math/vector3.h"

namespace qe {

struct Instance;
struct Mesh;
struct ValueNode;

constexpr const char* kLastCopyNotDeletedText =
    "One or more objects were not deleted, because currently QuorEd cannot delete the last\n"
    "copy of an object. (Usually those ending in \"-00\", or without \"-[number]\" at all.)";
constexpr const char* kSelectSingleObjectNoDotText = "Please select a single object";
constexpr const char* kInstanceNameExistsText =
    "Instance with that name already exists, please enter another name";
constexpr const char* kMeshNameExistsText =
    "Mesh with that name already exists, please enter another name";
constexpr const char* kDeleteMeshesQuestion =
    "WARNING: This will permanently delete the selected meshes\n"
    "and all instances of those meshes - it cannot be undone.\n\nDo you wish to continue?";
constexpr const char* kDeleteMeshesCaption = "Delete Meshes Confirmation";
// Names are built in an area of this many characters (terminator included).
constexpr size_t kNameAreaSize = 128;

// ---------------------------------------------------------------------------
// Instance name index (exact, case-sensitive names)

// The index itself is the editor document's (edit/name_index.h); these work
// on the current one (a stand-in over the current level without one).
void BindInstanceNameIndex(InstanceNameIndex* index);
void UnbindInstanceNameIndex(const InstanceNameIndex* index);

// Rebuilds the index from the scene's instance list (after a level load).
// With several instances of one name the first in list order is kept.
void BuildInstanceNameIndex();
// Empties the index; lookups then search the instance list again.
void ClearInstanceNameIndex();
bool HasInstanceNameIndex();
// The instance of that name: the index when built, else the instance list
// from the start. Null when none.
Instance* FindInstanceByName(const std::string& name);
// Index upkeep (no-ops while the index is not built).
void IndexInstance(Instance* instance);
void UnindexInstance(Instance* instance);

// ---------------------------------------------------------------------------
// What creating and deleting needs from other parts of the program: plain
// function pointers, each filled by one installer. Each may be empty.
struct CreateSeams {
  // The viewer's right + forward vectors (clone offset direction).
  Vector3 (*viewerRightPlusForward)() = nullptr;
  // Makes the copy of an instance under a name; empty: CloneInstance, the
  // record decoder's own path.
  Instance* (*makeCopy)(const Instance& source, const std::string& name) = nullptr;
  // The name dialog (119): proposed name in, typed text out; false on Cancel.
  bool (*askName)(std::string& name) = nullptr;
};
CreateSeams& CreateHooks();

// ---------------------------------------------------------------------------
// Operations

// The clone offset for a reference instance: (right + forward) x
// (-0.1 x sphereRadius), z set to 0.
Vector3 CloneOffset(const Instance& reference);
// The generated name for a copy of `sourceName` given the instance list:
// base "-" max(1, highest number + 1) with at least two digits.
std::string GeneratedCopyName(const std::string& sourceName);
// CloneInstance under `name`, magnet registration, name index. Null on failure.
Instance* CopyWithName(const Instance& source, const std::string& name);
// CopyWithName under the generated name, then moved by `offset`.
Instance* CopyWithGeneratedName(const Instance& source, const Vector3& offset);
// Removes every reference to the instance, then destroys it. False when it
// is not in the instance list (nothing done).
bool DeleteInstance(Instance* instance);

// Menu Clone / Ctrl+C.
void CloneSelection();
// Menu Delete / Del. Returns the number of instances deleted.
int DeleteSelection();
// Menu Copy mesh.
void CopyMeshOfSelection();
// Menu Delete meshes / Ctrl+Shift+Del.
void DeleteMeshesOfSelection();
// Deletes every instance of the mesh, then its blocks and the mesh.
void DeleteMesh(Mesh* mesh);

// ---------------------------------------------------------------------------
// Undo of clone and delete
class CopyDeleteCommand final : public EditCommand {
 public:
  explicit CopyDeleteCommand(bool isDelete);
  ~CopyDeleteCommand() override;
  std::string commandName() const override;
  void apply() override;
  void revert() override;

  // An entry re-made from the instance named `source`.
  void Add(const std::string& source, const std::string& created, const Vector3& offset,
           const Vector3& rotation);
  // A deletion entry for an instance that no other instance can bring back
  // (its mesh has no main instance, or it is that main instance): the
  // command keeps the instance's model, placement and values and re-makes
  // it from those. Its source name is its own, its offset zero.
  void AddStandIn(const Instance& deleted);
  size_t Size() const { return createdNames.size(); }

  std::vector<std::string> sourceNames;
  std::vector<std::string> createdNames;
  std::vector<Vector3> offsets;
  std::vector<Vector3> rotations;
  bool isDelete;

 private:
  // What AddStandIn keeps of one instance.
  struct StandIn;
  // Entry i's stand-in when it can still be copied: its mesh is alive, and
  // its values are dropped if their table is not among `liveTables` (the
  // level's tables) any more. Null otherwise.
  const Instance* LiveStandIn(size_t i, const std::set<const ValueNode*>& liveTables);
  void Recreate();
  void Remove();

  // Per entry; null for entries re-made from their source instance.
  std::vector<std::unique_ptr<StandIn>> standIns;
};

}  // namespace qe
