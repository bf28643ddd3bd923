/*
 * Derives a mesh's drawing flags and its copy of the positions from the decoded lists, releases
 * what the mesh holds, and prints a summary of it. Finish needs vertices, faces and materials
 * filled first, and its results go stale when they change. Destroy empties those lists but leaves
 * the flags and other plain values as they were. WriteInfo only reads the mesh.
 */
#include "scene/mesh.h"

#include <cstdint>

#include "base/log.h"

namespace qe {

namespace {
// Both limits themselves count as inside, and so does a NaN, since it fails both comparisons.
bool OutsideClampRange(float c) {
  return c > kClampUVHigh || c < kClampUVLow;
}
}  // namespace

void Mesh::Finish(TextureAlphaQuery hasAlpha, bool copyPoints) {
  if (copyPoints)
    boundsPoints.Build(vertices);
  else
    boundsPoints.Clear();
  hasTransparency = false;
  hasBumpMaps = false;
  for (const Material& m : materials) {
    if (m.textured && m.texture != nullptr && hasAlpha != nullptr && hasAlpha(*m.texture))
      hasTransparency = true;
    if (m.bumped) hasBumpMaps = true;
  }

  // Starts from true and lets the first outside coordinate clear it, so materials that are
  // untextured or used by no face keep true.
  for (Material& m : materials) m.clampUV = true;
  const size_t materialCount = materials.size();
  const size_t vertexCount = vertices.size();
  for (const MeshFace& f : faces) {
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (f.material < 0 || static_cast<size_t>(f.material) >= materialCount) continue;
    Material& m = materials[static_cast<size_t>(f.material)];
    if (!m.textured || !m.clampUV) continue;
    for (uint32_t c : f.corner) {
      if (c >= vertexCount) continue;
      const MeshVertex& v = vertices[c];
      // A u of 1.005 keeps clamping, while 1.02 ends it for the whole material.
      if (OutsideClampRange(v.uv[0]) || OutsideClampRange(v.uv[1])) {
        m.clampUV = false;
        break;
      }
    }
  }
}

bool Mesh::HasOnlyHiddenMaterial() const {
  return materials.size() == 1 && materials[0].hidden;
}

void Mesh::Destroy() {
  // Clearing listBuilt keeps a second call from deleting the same list again.
  if (listBuilt) {
    if (listDeleter) listDeleter(displayList);
    listBuilt = false;
    displayList = 0;
  }
  // Swapping with empty containers gives the memory back, not just the sizes.
  std::string().swap(name);
  std::vector<MeshVertex>().swap(vertices);
  std::vector<MeshFace>().swap(faces);
  std::vector<Material>().swap(materials);
  std::vector<Instance*>().swap(subInstances);
  boundsPoints.Clear();
}

void Mesh::WriteInfo() const {
  ConsolePrint("\nSource geometry type: %d", static_cast<int>(geometryType));
  ConsolePrint("\n%d Vertices, %d Faces, %d Materials", static_cast<int>(vertices.size()),
               static_cast<int>(faces.size()), static_cast<int>(materials.size()));
  ConsolePrint("\nPivot Offset: %.2f %.2f %.2f", pivot.x, pivot.y, pivot.z);
  ConsolePrint("\n\nMaterials:");
  ConsolePrint("\nLighting");
  for (int32_t l : lighting) ConsolePrint(" %d", l);
  for (size_t k = 0; k < materials.size(); ++k) {
    const Material& m = materials[k];
    if (m.textured) {
      ConsolePrint("\n%3d: pid texture %d    '%s'    '%s'    '%s'", static_cast<int>(k),
                   m.descriptorIndex, m.textureName.c_str(), m.opacityName.c_str(),
                   m.bumpName.c_str());
    } else {
      ConsolePrint("\n%3d: no texture", static_cast<int>(k));
    }
  }
  ConsolePrint("\n\nFaces:");
  ConsolePrint("\n<not shown>");
  ConsolePrint("\n\nVerts:");
  ConsolePrint("\n<not shown>");

  // How many vertices the faces use at all, and how many more than once.
  // Corners that name no vertex are not counted.
  std::vector<uint32_t> uses(vertices.size(), 0);
  for (const MeshFace& f : faces) {
    for (uint32_t c : f.corner) {
      // Counting stops at 2, enough to tell used from reused. Two triangles sharing an edge of a
      // four-vertex mesh give 4 used and 2 reused: 100% and 50%.
      if (c < uses.size() && uses[c] < 2) ++uses[c];
    }
  }
  uint64_t used = 0;
  uint64_t reused = 0;
  for (uint32_t u : uses) {
    if (u >= 1) ++used;
    if (u >= 2) ++reused;
  }
  const uint64_t count = vertices.size();
  // Rounds down, so 3 of 8 vertices print as 37%; a mesh without vertices prints 0 instead of
  // dividing by zero.
  const unsigned usedPercent = count ? static_cast<unsigned>(used * 100 / count) : 0;
  const unsigned reusedPercent = count ? static_cast<unsigned>(reused * 100 / count) : 0;
  ConsolePrint("\nVerts used:   %u%%", usedPercent);
  ConsolePrint("\nVerts reused: %u%%", reusedPercent);
  ConsoleScrollTop();
}

}  // namespace qe
