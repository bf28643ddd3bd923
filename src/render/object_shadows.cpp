// The object-shadow bookkeeping: candidates, eligibility, the texture pool
// and which textures are dirty. No GL here; the passes that render and draw
// the textures are in object_shadows_gl.cpp.
#include "render/object_shadows.h"

#include <algorithm>
#include <cmath>

#include "render/render_context.h"
#include "scene/instance.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "texture/texture.h"

namespace qe {

void SetShadowTextureBackend(RenderContext& context, const ShadowTextureBackend& backend) {
  context.shadows.Pool().SetBackend(backend);
}

// --- Pool ---------------------------------------------------------------------------

ShadowTexturePool::~ShadowTexturePool() {
  // GL names go with the context at exit; only the records are freed here.
  for (ShadowTexture* t : all_) delete t;
}

ShadowTexture* ShadowTexturePool::Take() {
  ShadowTexture* t = nullptr;
  if (!free_.empty()) {
    t = free_.back();
    free_.pop_back();
  } else {
    auto* made = new ShadowTexture;
    if (!backend_.create || !backend_.create(*made)) {
      delete made;
      return nullptr;
    }
    all_.push_back(made);
    t = made;
  }
  t->taken = true;
  return t;
}

void ShadowTexturePool::Give(ShadowTexture* texture) {
  if (texture == nullptr || !texture->taken) return;
  texture->taken = false;
  texture->owner = nullptr;
  free_.push_back(texture);
}

void ShadowTexturePool::GiveAll() {
  for (ShadowTexture* t : all_) Give(t);
}

void ShadowTexturePool::DestroyAll() {
  for (ShadowTexture* t : all_) {
    if (backend_.destroy) backend_.destroy(*t);
    delete t;
  }
  all_.clear();
  free_.clear();
}

// --- Decisions -------------------------------------------------------------------------

bool ShadowEligible(const Instance& instance, float distance) {
  if (!instance.castsShadow) return false;
  if (!(instance.sphereRadius > 0.0f) || instance.scale == 0.0f) return false;
  return instance.sphereRadius >= kShadowEligibleRatio * distance;
}

bool ShadowEligible(const Instance& instance, const Vector3& viewer) {
  return ShadowEligible(instance, Distance(viewer, instance.position));
}

bool WithinSunLineReach(const Vector3& c, float r, const Vector3& u, const Vector3& c2, float r2) {
  const float k = Dot(c2 - c, u);
  return Length(c + k * u - c2) <= r + r2;
}

bool WithinSunLineReach(const Instance& along, const Instance& other, const Vector3& u) {
  return WithinSunLineReach(along.sphereCentre, along.sphereRadius, u, other.sphereCentre,
                            other.sphereRadius);
}

Vector3 ShadowViewUp(const Vector3& sunDirection) {
  const Vector3 z(0.0f, 0.0f, 1.0f);
  const float length = Length(sunDirection);
  if (!(length > 0.0f)) return z;
  // Within about half a degree of vertical the cross product with +z
  // vanishes and the view along the sun has no defined up.
  if (Length(Cross(sunDirection / length, z)) < 0.01f) return Vector3(0.0f, 1.0f, 0.0f);
  return z;
}

bool CasterFaceTextured(const Mesh& mesh, size_t face) {
  if (face >= mesh.faces.size()) return false;
  const MeshFace& f = mesh.faces[face];
  const size_t nv = mesh.vertices.size();
  if (f.material < 0 || static_cast<size_t>(f.material) >= mesh.materials.size()) return false;
  if (f.corner[0] >= nv || f.corner[1] >= nv || f.corner[2] >= nv) return false;
  const Material& m = mesh.materials[static_cast<size_t>(f.material)];
  return !m.hidden && m.textured && m.texture != nullptr && TextureHasAlpha(m.texture);
}

bool CasterFacePlain(const Mesh& mesh, size_t face) {
  if (face >= mesh.faces.size()) return false;
  const MeshFace& f = mesh.faces[face];
  const size_t nv = mesh.vertices.size();
  if (f.material < 0 || static_cast<size_t>(f.material) >= mesh.materials.size()) return false;
  if (f.corner[0] >= nv || f.corner[1] >= nv || f.corner[2] >= nv) return false;
  const Material& m = mesh.materials[static_cast<size_t>(f.material)];
  return !m.hidden && !CasterFaceTextured(mesh, face);
}

bool MaskFaceDrawn(const Mesh& mesh, size_t face) {
  if (face >= mesh.faces.size()) return false;
  const MeshFace& f = mesh.faces[face];
  const size_t nv = mesh.vertices.size();
  if (f.material < 0 || static_cast<size_t>(f.material) >= mesh.materials.size()) return false;
  if (f.corner[0] >= nv || f.corner[1] >= nv || f.corner[2] >= nv) return false;
  return !mesh.materials[static_cast<size_t>(f.material)].hidden || mesh.HasOnlyHiddenMaterial();
}

// --- The system ---------------------------------------------------------------------------

ObjectShadowSystem& ObjectShadows(RenderContext& context) {
  return context.shadows;
}

void ObjectShadowSystem::SetSunDirection(const Vector3& sun) {
  const float length = Length(sun);
  if (length > 0.0f && std::isfinite(length)) sun_ = sun / length;
}

bool ObjectShadowSystem::Hold(Instance& instance) {
  ShadowTexture* t = pool_.Take();
  if (t == nullptr) return false;
  t->owner = &instance;
  instance.SetShadow(t);
  instance.shadowDirty = true;
  holders_.push_back(&instance);
  return true;
}

void ObjectShadowSystem::Release(Instance& instance) {
  ShadowTexture* t = instance.Shadow();
  if (t == nullptr) return;
  instance.SetShadow(nullptr);
  // A texture taken back by ForgetAll may already serve another instance.
  if (t->owner != &instance) return;
  pool_.Give(t);
  ++stats_.released;
  holders_.erase(std::remove(holders_.begin(), holders_.end(), &instance), holders_.end());
}

void ObjectShadowSystem::BuildCandidates(const std::vector<Instance*>& objects,
                                         const Vector3& viewer) {
  candidates_.clear();
  for (Instance* inst : objects) {
    if (inst == nullptr || inst->loadedHidden) continue;
    // A texture taken back by ForgetAll while its instance lived on is not
    // the instance's any more.
    if (const ShadowTexture* t = inst->Shadow(); t != nullptr && t->owner != inst)
      inst->SetShadow(nullptr);
    const float d = Distance(viewer, inst->position);
    if (d < kShadowCandidateRange) candidates_.push_back({inst, d});
  }
  std::stable_sort(
      candidates_.begin(), candidates_.end(),
      [](const ShadowCandidate& a, const ShadowCandidate& b) { return a.distance < b.distance; });
  stats_.candidates = candidates_.size();

  // Holders that left the candidates give their textures back: they are
  // out of reach of both passes below, which would otherwise let them keep
  // a texture (and be drawn shadowed) for as long as they stay away.
  std::vector<Instance*> leaving;
  for (Instance* h : holders_) {
    const bool stays = std::any_of(candidates_.begin(), candidates_.end(),
                                   [h](const ShadowCandidate& c) { return c.instance == h; });
    if (!stays) leaving.push_back(h);
  }
  for (Instance* h : leaving) Release(*h);
  stats_.held = holders_.size();
}

std::vector<Instance*> ObjectShadowSystem::PlanTextures() {
  active_ = true;
  // First pass.
  size_t eligible = 0;
  for (const ShadowCandidate& c : candidates_) {
    Instance& inst = *c.instance;
    const bool ok = ShadowEligible(inst, c.distance);
    if (ok) ++eligible;
    if (inst.Shadow() != nullptr &&
        (!ok || c.distance > kShadowTextureRange || eligible > kMaxShadowTextures))
      Release(inst);
  }
  // Second pass.
  std::vector<Instance*> render;
  size_t counted = 0;
  for (const ShadowCandidate& c : candidates_) {
    if (counted >= kMaxShadowTextures) break;
    Instance& inst = *c.instance;
    if (!ShadowEligible(inst, c.distance)) continue;
    if (c.distance > kShadowTextureRange) break;
    if (inst.Shadow() == nullptr && !Hold(inst)) continue;
    ++counted;
    if (inst.shadowDirty) render.push_back(&inst);
  }
  stats_.held = holders_.size();
  stats_.redrawn = render.size();
  return render;
}

void ObjectShadowSystem::ReleaseForOptionOff() {
  if (!active_) return;
  active_ = false;
  for (const ShadowCandidate& c : candidates_) Release(*c.instance);
  stats_.held = holders_.size();
}

void ObjectShadowSystem::CasterChanged(Instance& instance) {
  if (instance.castsShadow) {
    instance.shadowDirty = true;
    for (const ShadowCandidate& c : candidates_) {
      if (c.instance == &instance) continue;
      if (WithinSunLineReach(instance, *c.instance, sun_)) c.instance->shadowDirty = true;
    }
  }
  Release(instance);
}

void ObjectShadowSystem::Forget(Instance& instance) {
  Release(instance);
  candidates_.erase(
      std::remove_if(candidates_.begin(), candidates_.end(),
                     [&](const ShadowCandidate& c) { return c.instance == &instance; }),
      candidates_.end());
  holders_.erase(std::remove(holders_.begin(), holders_.end(), &instance), holders_.end());
}

void ObjectShadowSystem::ForgetAll() {
  // The holders may already be destroyed: only the textures are touched. A
  // later Release of such an instance sees that the texture is not its own.
  holders_.clear();
  candidates_.clear();
  active_ = false;
  pool_.GiveAll();
}

}  // namespace qe
