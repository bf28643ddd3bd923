#include "scene/instance.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "base/log.h"
#include "math/euler.h"
#include "scene/mesh.h"
#include "scene/mesh_bounds.h"

namespace qe {

static_assert(sizeof(Instance) == 152, "Instance is laid out without padding");
static_assert(kDrawOther <= 0xFFFF, "drawClass holds every class bit");

namespace {

// The invalidators numbered so far; number n is entry n - 1. Entries are
// written once, before their number is handed out, under the lock.
std::mutex gInvalidatorsLock;
std::atomic<ShadowInvalidator> gInvalidators[kMaxShadowInvalidators];
std::atomic<uint32_t> gInvalidatorCount{0};

}  // namespace

ShadowInvalidator ShadowInvalidatorOfNumber(uint8_t n) {
  if (n == 0 || n > kMaxShadowInvalidators) return nullptr;
  return gInvalidators[n - 1].load(std::memory_order_acquire);
}

uint8_t ShadowInvalidatorNumber(ShadowInvalidator f) {
  if (f == nullptr) return 0;
  const uint32_t known = gInvalidatorCount.load(std::memory_order_acquire);
  for (uint32_t i = 0; i < known; ++i)
    if (gInvalidators[i].load(std::memory_order_acquire) == f) return static_cast<uint8_t>(i + 1);
  std::lock_guard<std::mutex> lock(gInvalidatorsLock);
  const uint32_t count = gInvalidatorCount.load(std::memory_order_relaxed);
  for (uint32_t i = known; i < count; ++i)
    if (gInvalidators[i].load(std::memory_order_relaxed) == f) return static_cast<uint8_t>(i + 1);
  if (count == kMaxShadowInvalidators) std::abort();  // far more than any program sets
  gInvalidators[count].store(f, std::memory_order_release);
  gInvalidatorCount.store(count + 1, std::memory_order_release);
  return static_cast<uint8_t>(count + 1);
}

// --- Side links ---------------------------------------------------------------
//
// The carrier and the shadow texture of the few instances that have one.
// The table is part of the instances' storage, like their pool: an entry
// lives only while its instance does (the destructor drops it) and only
// while one of its links is set, and the instance's hasCarrier_ and
// hasShadow_ bits say whether to look, so an instance without either costs
// nothing here. It is shared by every instance, wherever it is listed, so
// it is guarded like the pool.

namespace {

struct SideLinks {
  Instance* carrier = nullptr;
  ShadowTexture* shadow = nullptr;
};

std::mutex gSideLinksLock;

// Made once and never destroyed: instances may outlive static destruction.
std::unordered_map<const Instance*, SideLinks>& SideTable() {
  static auto* table = new std::unordered_map<const Instance*, SideLinks>();
  return *table;
}

}  // namespace

Instance* Instance::LookUpCarrier() const {
  std::lock_guard<std::mutex> lock(gSideLinksLock);
  const auto it = SideTable().find(this);
  return it != SideTable().end() ? it->second.carrier : nullptr;
}

ShadowTexture* Instance::LookUpShadow() const {
  std::lock_guard<std::mutex> lock(gSideLinksLock);
  const auto it = SideTable().find(this);
  return it != SideTable().end() ? it->second.shadow : nullptr;
}

void Instance::SetCarrier(Instance* carrier) {
  if (carrier == nullptr && !hasCarrier_) return;
  std::lock_guard<std::mutex> lock(gSideLinksLock);
  auto& table = SideTable();
  if (carrier != nullptr) {
    table[this].carrier = carrier;
  } else {
    const auto it = table.find(this);
    if (it != table.end()) {
      it->second.carrier = nullptr;
      if (it->second.shadow == nullptr) table.erase(it);
    }
  }
  hasCarrier_ = carrier != nullptr;
}

void Instance::SetShadow(ShadowTexture* shadow) {
  if (shadow == nullptr && !hasShadow_) return;
  std::lock_guard<std::mutex> lock(gSideLinksLock);
  auto& table = SideTable();
  if (shadow != nullptr) {
    table[this].shadow = shadow;
  } else {
    const auto it = table.find(this);
    if (it != table.end()) {
      it->second.shadow = nullptr;
      if (it->second.carrier == nullptr) table.erase(it);
    }
  }
  hasShadow_ = shadow != nullptr;
}

void Instance::DropSideLinks() noexcept {
  std::lock_guard<std::mutex> lock(gSideLinksLock);
  SideTable().erase(this);
  hasCarrier_ = false;
  hasShadow_ = false;
}

size_t InstanceSideLinkCount() {
  std::lock_guard<std::mutex> lock(gSideLinksLock);
  return SideTable().size();
}

namespace {

void InvalidateShadow(Instance& instance) {
  if (!instance.castsShadow) return;
  if (const ShadowInvalidator invalidate = instance.GetShadowInvalidator()) invalidate(instance);
}

// Runs one placement edit: `first` changes the instance it starts on, `rest`
// every instance carried along with it. Main instances carry their mesh's
// subInstances, recursively; a worklist and a visited list (rather than
// recursion) keep odd or circular links from changing an instance twice or
// running without end.
template <typename First, typename Rest>
void RunEdit(Instance& start, First&& first, Rest&& rest) {
  std::vector<Instance*> visited;
  std::vector<Instance*> work{&start};
  while (!work.empty()) {
    Instance* inst = work.back();
    work.pop_back();
    if (std::find(visited.begin(), visited.end(), inst) != visited.end()) continue;
    visited.push_back(inst);

    InvalidateShadow(*inst);
    inst->MarkPlacementEdited();
    if (inst == &start) {
      first(*inst);
    } else {
      rest(*inst);
    }
    inst->UpdateBounds();
    InvalidateShadow(*inst);

    if (inst->IsMainInstance()) {
      const std::vector<Instance*>& subs = inst->mesh->subInstances;
      // Pushed in reverse so that they are handled in list order.
      for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        if (*it && *it != inst) work.push_back(*it);
      }
    }
  }
}

void ApplyRotation(Instance& inst, const Quaternion& q, const Vector3& pivot) {
  inst.rotation = q * inst.rotation;
  inst.position = pivot + Rotate(q, inst.position - pivot);
}

void ApplyScale(Instance& inst, float f, const Vector3& centre) {
  inst.scale *= f;
  inst.position = centre + f * (inst.position - centre);
}

}  // namespace

void InvalidateInstanceShadow(Instance& instance) {
  InvalidateShadow(instance);
}

void Instance::SetRotationEuler(const Vector3& e) {
  rotation = QuaternionFromEuler(e);
}

Vector3 Instance::GetEuler() const {
  return QuaternionToEuler(rotation);
}

void Instance::GetAxisAngle(Vector3& axis, float& angle) const {
  ToAxisAngle(rotation, axis, angle);
}

bool Instance::IsMainInstance() const {
  return mesh && name == mesh->name;
}

Matrix3 Instance::RotationMatrix() const {
  return ToMatrix(rotation);
}

Matrix3 Instance::PlacementMatrix() const {
  Matrix3 m = ToMatrix(rotation);
  m.Scale(scale);
  return m;
}

void Instance::UpdateBounds() {
  const Matrix3 m = PlacementMatrix();
  sphereCentre = position;
  boundsMin = Vector3(kEmptyBounds, kEmptyBounds, kEmptyBounds);
  boundsMax = Vector3(-kEmptyBounds, -kEmptyBounds, -kEmptyBounds);
  sphereRadius = 0.0f;
  if (mesh == nullptr || mesh->vertices.empty()) return;
  // The radius is the largest |M v|. The square root rounds monotonically,
  // so the root of the largest squared length is exactly the largest root:
  // one root per instance instead of one per vertex.
  const float r2 = WidenPlacedBounds(m, position, *mesh, boundsMin, boundsMax);
  sphereRadius = std::sqrt(r2);
}

void Instance::MoveTo(const Vector3& p) {
  const Vector3 target = p;
  const Vector3 d = target - position;
  RunEdit(
      *this, [&](Instance& i) { i.position = target; }, [&](Instance& i) { i.position += d; });
}

void Instance::TranslateBy(const Vector3& d) {
  // A copy: the offset may be a field of an instance that this edit moves.
  const Vector3 offset = d;
  auto move = [&](Instance& i) { i.position += offset; };
  RunEdit(*this, move, move);
}

void Instance::RotateBy(const Quaternion& q, const Vector3& pivot) {
  // Copies: the pivot may be a field of an instance that this edit moves.
  const Quaternion turn = q;
  const Vector3 centre = pivot;
  auto rotate = [&](Instance& i) { ApplyRotation(i, turn, centre); };
  RunEdit(*this, rotate, rotate);
}

void Instance::SetRotation(const Quaternion& q) {
  // The turn from the current orientation to q, made a clean unit rotation
  // by going through its axis and angle.
  Vector3 axis;
  float angle = 0.0f;
  ToAxisAngle(q * Inverse(rotation), axis, angle);
  RotateBy(QuaternionFromAxisAngle(axis, angle), position);
}

void Instance::SetRotationFromEuler(const Vector3& e) {
  SetRotation(QuaternionFromEuler(e));
}

void Instance::ScaleBy(float f, const Vector3& centre) {
  const Vector3 c = centre;
  auto grow = [&](Instance& i) { ApplyScale(i, f, c); };
  RunEdit(*this, grow, grow);
}

void Instance::SetUniformScale(float s) {
  const float f = s / scale;
  if (scale == 0.0f || !std::isfinite(f)) {
    // No factor leads from scale 0 to s (it would be infinite and turn the
    // positions of the sub-instances into NaN): set it on this one only.
    InvalidateShadow(*this);
    MarkPlacementEdited();
    scale = s;
    UpdateBounds();
    InvalidateShadow(*this);
    return;
  }
  ScaleBy(f, position);
}

void Instance::WriteInfo() const {
  ConsolePrint("\nInstance: %5d \"%s\"", index, name.c_str());
  ConsolePrint("\n  position: <%.1f, %.1f, %.1f>", position.x, position.y, position.z);
  const Vector3 e = GetEuler();
  ConsolePrint("\n  rotation: <%.2f, %.2f, %.2f>", e.x, e.y, e.z);
  ConsolePrint("\n  scale:    %.2f", scale);
  if (!mesh) return;
  ConsolePrint("\n\nModel: %5d \"%s\"", static_cast<int>(mesh->modelHandle & 0xFFFFFFu),
               mesh->name.c_str());
  mesh->WriteInfo();
}

// --- Instance list ----------------------------------------------------------

Instance* InstanceList::NewInstance() {
  items_.push_back(std::make_unique<Instance>());
  items_.back()->SetShadowInvalidator(shadowInvalidator_);
  return items_.back().get();
}

void InstanceList::SetShadowInvalidator(ShadowInvalidator invalidator) {
  shadowInvalidator_ = invalidator;
  for (const std::unique_ptr<Instance>& i : items_) i->SetShadowInvalidator(invalidator);
}

long InstanceList::IndexOf(const Instance* instance) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].get() == instance) return static_cast<long>(i);
  }
  return -1;
}

bool InstanceList::RemoveAt(size_t i) {
  if (i >= items_.size()) return false;
  Instance* victim = items_[i].get();
  for (const auto& item : items_) {
    if (item->Carrier() == victim) item->SetCarrier(nullptr);
    Mesh* m = item->mesh;
    if (!m) continue;
    auto& subs = m->subInstances;
    subs.erase(std::remove(subs.begin(), subs.end(), victim), subs.end());
    if (m->masterInstance == victim) m->masterInstance = nullptr;
  }
  if (i + 1 != items_.size()) items_[i] = std::move(items_.back());
  items_.pop_back();
  return true;
}

void InstanceList::Clear() {
  for (const auto& item : items_) {
    item->SetCarrier(nullptr);
    if (item->mesh) {
      item->mesh->subInstances.clear();
      item->mesh->masterInstance = nullptr;
    }
  }
  items_.clear();
}

}  // namespace qe
