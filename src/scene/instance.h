#pragma once
// Placed objects of the level. An Instance shows one model's shared Mesh at a
// position, rotation and uniform scale, carries the switches its script
// values gave it at load, observes its root value group and keeps its world
// bounds up to date.
//
// The main instance of a model (its name equals the mesh's name) carries the
// mesh's subInstances along when it is moved, rotated or scaled.
//
// Object shadows live in the render library. Every placement edit of an
// instance that casts a shadow calls its shadow invalidator once before the
// change (old placement) and once after it (new placement); an instance
// without one (the default) skips this. The level's instance list gives its
// instances the invalidator the editor sets on it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "math/matrix3.h"
#include "math/quaternion.h"
#include "math/vector3.h"
#include "scene/instance_name.h"
#include "scene/slot_pool.h"

namespace qe {

struct Mesh;
struct ValueNode;
struct ShadowTexture;
struct Instance;

// Called around each placement change of a shadow-casting instance.
using ShadowInvalidator = void (*)(Instance& instance);

// An instance holds its shadow invalidator as a number of a few bits: its
// number among the few invalidators a program sets (each is numbered when
// first set, from 1; 0 is none). More than kMaxShadowInvalidators different
// ones end the program; the program sets two.
constexpr unsigned kShadowInvalidatorBits = 5;
constexpr unsigned kMaxShadowInvalidators = (1u << kShadowInvalidatorBits) - 1;
// The number of f, numbering it when it is new (0 for null).
uint8_t ShadowInvalidatorNumber(ShadowInvalidator f);
// The function numbered n (null for 0 or a number not handed out).
ShadowInvalidator ShadowInvalidatorOfNumber(uint8_t n);

// drawClass values: one bit each, tested against the geometry-type filter.
constexpr int32_t kDrawNormal = 1;
constexpr int32_t kDrawDollar = 4;      // names beginning with "$"
constexpr int32_t kDrawClass = 8;       // loaded only because LoadAllInsts is on
constexpr int32_t kDrawInvisible = 16;  // "Visible" false
constexpr int32_t kDrawOcclusion = 32;  // the mesh's only material is hidden
constexpr int32_t kDrawTerrain = 256;
constexpr int32_t kDrawOther = 0x8000;  // names beginning with "F" without values

// Empty bounds: min above max.
constexpr float kEmptyBounds = 1e20f;

// What the instance's object record held when it was decoded. The instance
// may be drawn otherwise (an animal with the model its values name, a
// ground-level terrain object lowered under the ground), and its rotation
// keeps no Euler angles, so the save writes these back instead: an object
// that was not changed is saved as it was read. Whether these still apply
// is told by the instance's flags fromRecord, inFile and placementAsRead.
struct LoadedRecord {
  uint32_t modelHandle = 0;  // the record's model, whatever the mesh is
  // The record's name id (0xFFFFFFFF for none). While its symbol still reads
  // as the instance's name, the save takes it instead of looking the name
  // up among all the symbols.
  uint32_t nameId = 0xFFFFFFFF;
  Vector3 position;
  Vector3 rotation;  // Euler angles, radians, as stored
  float scale = 1.0f;
};

struct Instance {
  // A level holds one instance per placed object: they come from a pool.
  QE_POOLED_ALLOCATION(Instance, 256)

  // Laid out by alignment (pointers, the name, 32-bit fields, the loaded
  // record, then the 16-bit class with the invalidator's number and every
  // flag as bits in the last two bytes): 152 bytes an instance. What few
  // instances have (a carrier, a shadow texture) is kept beside them.
  Mesh* mesh = nullptr;         // shared through the mesh cache; not owned
  ValueNode* values = nullptr;  // root value group; not owned
  InstanceName name;            // copy of its name symbol's text
  int32_t index = 0;            // position in the object list (load / last save)
  int32_t valueIndex = -1;      // value group in the flat table, -1 for none
  Vector3 position;
  Quaternion rotation;  // identity at creation
  float scale = 1.0f;   // uniform scale
  Vector3 boundsMin{kEmptyBounds, kEmptyBounds, kEmptyBounds};
  Vector3 boundsMax{-kEmptyBounds, -kEmptyBounds, -kEmptyBounds};
  Vector3 sphereCentre{kEmptyBounds, kEmptyBounds, kEmptyBounds};
  float sphereRadius = 0.0f;
  LoadedRecord loaded;
  uint16_t drawClass = kDrawNormal;  // one of the kDraw bits (all below 2^16)

 private:
  // Run around its placement changes while castsShadow is set; 0: none
  // (see ShadowInvalidatorNumber).
  uint8_t shadowInvalidator_ : kShadowInvalidatorBits;

 public:
  // One bit each (set to false by the constructor).
  bool shadowDirty : 1;  // its shadow texture must be drawn again
  bool alwaysFace : 1;   // turns about z to face the viewer
  bool castsShadow : 1;
  bool unlit : 1;
  bool noTerrainFit : 1;
  bool loadedHidden : 1;
  // Decoded from a record (loaded or cloned); false for instances made
  // otherwise, which are saved with their mesh's model.
  bool fromRecord : 1;
  // The instance's index is the position of its record in the scene file:
  // it was read from the file or written by the last save. False for an
  // instance made since (a clone's index is 0 until the save).
  bool inFile : 1;
  // loaded.position, rotation and scale still describe the placement: no
  // edit has moved, turned or scaled the instance since it was read. Never
  // set again once cleared, not even by an undo back to the same place.
  bool placementAsRead : 1;

 private:
  // Whether the side table holds a carrier or a shadow texture for this
  // instance: the accessors below look it up only then.
  bool hasCarrier_ : 1;
  bool hasShadow_ : 1;

 public:
  Instance()
      : shadowInvalidator_(0),
        shadowDirty(false),
        alwaysFace(false),
        castsShadow(false),
        unlit(false),
        noTerrainFit(false),
        loadedHidden(false),
        fromRecord(false),
        inFile(false),
        placementAsRead(false),
        hasCarrier_(false),
        hasShadow_(false) {}
  // Its entries in the side table go with it.
  ~Instance() {
    if (hasCarrier_ || hasShadow_) DropSideLinks();
  }
  // The side links belong to one instance at a time.
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  // --- Links that few instances have, kept in a side table ---

  // The main instance whose mesh's subInstances list holds this instance
  // (the one it is carried by), null when it is in no list. Kept with the
  // lists by the editor's sub-object links; several instances of one mesh
  // may be parts of different objects, which the mesh's single
  // masterInstance cannot tell apart.
  Instance* Carrier() const { return hasCarrier_ ? LookUpCarrier() : nullptr; }
  void SetCarrier(Instance* carrier);
  // Its object-shadow texture, taken from and returned to the shadow pool
  // (null: none).
  ShadowTexture* Shadow() const { return hasShadow_ ? LookUpShadow() : nullptr; }
  void SetShadow(ShadowTexture* shadow);

  // Run around placement changes while castsShadow is set (null: none).
  ShadowInvalidator GetShadowInvalidator() const {
    return ShadowInvalidatorOfNumber(shadowInvalidator_);
  }
  void SetShadowInvalidator(ShadowInvalidator invalidator) {
    shadowInvalidator_ = ShadowInvalidatorNumber(invalidator) & kMaxShadowInvalidators;
  }

  // --- Plain stores, used while building an instance (no bounds update) ---
  void SetPosition(const Vector3& p) { position = p; }
  void SetScale(float s) { scale = s; }
  // Euler angles (x, y, z) in radians.
  void SetRotationEuler(const Vector3& e);

  Vector3 GetPosition() const { return position; }
  Quaternion GetRotation() const { return rotation; }
  // Euler angles of the rotation, radians.
  Vector3 GetEuler() const;
  // Unit axis and angle (radians); (0, 0, 1) and 0 for the identity.
  void GetAxisAngle(Vector3& axis, float& angle) const;

  // The placement no longer is the one its record was read with (every
  // placement edit below calls it; so does anything else that sets the
  // position, rotation or scale of a loaded instance).
  void MarkPlacementEdited() { placementAsRead = false; }

  // The name equals its mesh's name exactly (false without a mesh).
  bool IsMainInstance() const;

  // Recomputes the box and the sphere from the current placement. An
  // instance without a mesh or vertices keeps the empty box and radius 0.
  void UpdateBounds();

  // Rotation by `rotation`, then uniform scale by `scale`.
  Matrix3 PlacementMatrix() const;
  // The same without the scale (picking).
  Matrix3 RotationMatrix() const;

  // --- Placement edits: each updates the bounds, runs the shadow
  // invalidation around the change when castsShadow is set, and is repeated
  // on every sub-instance when this is its model's main instance (each
  // instance is changed at most once per edit, whatever the links say). ---

  // Position becomes p; sub-instances move by the same displacement.
  void MoveTo(const Vector3& p);
  void TranslateBy(const Vector3& d);
  // rotation = q x rotation; position turned by q about the pivot.
  void RotateBy(const Quaternion& q, const Vector3& pivot);
  // Turns the instance about its own position until its rotation is q.
  void SetRotation(const Quaternion& q);
  void SetRotationFromEuler(const Vector3& e);
  // scale *= f; position = centre + f * (position - centre).
  void ScaleBy(float f, const Vector3& centre);
  // ScaleBy(s / scale, own position). An instance of scale 0 cannot be
  // scaled by a factor: it takes s directly and its sub-instances keep theirs.
  void SetUniformScale(float s);

  // Appends the instance information text, then its mesh's, to the console.
  void WriteInfo() const;

 private:
  Instance* LookUpCarrier() const;
  ShadowTexture* LookUpShadow() const;
  void DropSideLinks() noexcept;
};

// Runs the instance's invalidator when it casts a shadow.
// Placement changes made outside the edits above (a placement restored by
// undo, a new copy) call it around the change as the edits do.
void InvalidateInstanceShadow(Instance& instance);

// How many instances have a carrier or a shadow texture (the entries of the
// side table those links are kept in).
size_t InstanceSideLinkCount();

// The instance list: every instance in object-list order (the save order).
// It owns them.
class InstanceList {
 public:
  InstanceList() = default;
  InstanceList(const InstanceList&) = delete;
  InstanceList& operator=(const InstanceList&) = delete;

  // Creates an instance with the initial values above and appends it.
  Instance* NewInstance();
  // Room for `count` instances in the list, so that appending up to that
  // many does not move it.
  void Reserve(size_t count) { items_.reserve(count); }

  size_t Size() const { return items_.size(); }
  bool Empty() const { return items_.empty(); }
  // Null when out of range.
  Instance* At(size_t i) const { return i < items_.size() ? items_[i].get() : nullptr; }
  // Position of the instance in the list, -1 when it is not there.
  long IndexOf(const Instance* instance) const;

  // Destroys the instance at i, moving the last one into its slot. Sub-object
  // links that refer to it (any mesh's subInstances or masterInstance, found
  // through the meshes of the listed instances, and any instance's Carrier)
  // are dropped first, so nothing keeps a dangling reference. False when i is
  // out of range.
  bool RemoveAt(size_t i);

  // Destroys every instance and empties the list; the sub-object links of
  // their meshes are emptied too.
  void Clear();

  const std::vector<std::unique_ptr<Instance>>& Items() const { return items_; }

  // The shadow invalidator of every listed instance and of each new one
  // (null: none).
  void SetShadowInvalidator(ShadowInvalidator invalidator);
  ShadowInvalidator GetShadowInvalidator() const { return shadowInvalidator_; }

 private:
  std::vector<std::unique_ptr<Instance>> items_;
  ShadowInvalidator shadowInvalidator_ = nullptr;
};

}  // namespace qe
