#pragma once
// Making and removing instances: clones of the selection under numbered
// names, deletion of selected instances (never the last copy of an object),
// and the undo command that records both. They work on the parts of the
// document they are handed (EditParts); names are looked up through its
// name index, which they keep up to date.
//
// New instances are built through the same path as loaded ones
// (CloneInstance), so the level can be saved afterwards.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "edit/edit_parts.h"
#include "edit/undo.h"
#include "math/vector3.h"

namespace qe {

struct Instance;
class InstanceList;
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
// What creating and deleting needs from other parts of the program: plain
// function pointers, each filled by one installer of the program that owns
// the document (EditorDocument::createSeams, handed over in EditParts).
// Each may be empty.
struct CreateSeams {
  // The viewer's right + forward vectors (clone offset direction).
  Vector3 (*viewerRightPlusForward)() = nullptr;
  // Makes the copy of an instance under a name; empty: CloneInstance, the
  // record decoder's own path.
  Instance* (*makeCopy)(const Instance& source, const std::string& name) = nullptr;
  // The name dialog (119): proposed name in, typed text out; false on Cancel.
  bool (*askName)(std::string& name) = nullptr;
};

// ---------------------------------------------------------------------------
// Operations

// The clone offset for a reference instance: (right + forward) x
// (-0.1 x sphereRadius), z set to 0; no viewer axes give no offset.
Vector3 CloneOffset(const CreateSeams& seams, const Instance& reference);
// The generated name for a copy of `sourceName` given the instance list:
// base "-" max(1, highest number + 1) with at least two digits.
std::string GeneratedCopyName(const InstanceList& instances, const std::string& sourceName);
// CloneInstance under `name`, magnet registration, name index. Null on failure.
Instance* CopyWithName(const EditParts& parts, const Instance& source, const std::string& name);
// CopyWithName under the generated name, then moved by `offset`.
Instance* CopyWithGeneratedName(const EditParts& parts, const Instance& source,
                                const Vector3& offset);
// Removes every reference to the instance, then destroys it. False when it
// is not in the instance list (nothing done).
bool DeleteInstance(const EditParts& parts, Instance* instance);

// Menu Clone / Ctrl+C.
void CloneSelection(const EditParts& parts);
// Menu Delete / Del. Returns the number of instances deleted.
int DeleteSelection(const EditParts& parts);
// Menu Copy mesh.
void CopyMeshOfSelection(const EditParts& parts);
// Menu Delete meshes / Ctrl+Shift+Del.
void DeleteMeshesOfSelection(const EditParts& parts);
// Deletes every instance of the mesh, then its blocks and the mesh.
void DeleteMesh(const EditParts& parts, Mesh* mesh);

// ---------------------------------------------------------------------------
// Undo of clone and delete, on the parts it is made with.
class CopyDeleteCommand final : public EditCommand {
 public:
  CopyDeleteCommand(const EditParts& parts, bool isDelete);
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

  EditParts parts_;
  // Per entry; null for entries re-made from their source instance.
  std::vector<std::unique_ptr<StandIn>> standIns;
};

}  // namespace qe
