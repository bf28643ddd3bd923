/*
 * Turns one model block of the scene container into a Mesh with vertices, faces, pivot, lighting
 * values and materials. DecodeMesh follows handles from the model block to its geometry and
 * mapping blocks, and from the mapping to the material block, gathering what it reads in a Scratch
 * record. Materials are read first because type-2 geometry filters and sorts its polygons by the
 * material count; a type-1 mapping comes before its geometry because it fixes the faces the
 * geometry then fills in. Damaged or absent parts are traced and left out, so a decode fails only
 * when the model block itself is unusable. The material lookup, the triangle pattern and the
 * material name listing can also be used without a decode.
 */
#include "level/mesh_decoder.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/counters.h"
#include "base/log.h"
#include "level/block_file.h"
#include "scene/mesh.h"
#include "scene/mesh_cache.h"
#include "texture/load_options.h"
#include "texture/texture.h"
#include "texture/texture_file.h"

namespace qe {

namespace {

// Little-endian 32-bit words of one block. Only whole words count: a block
// whose size is not a multiple of four has its last bytes ignored.
struct Words {
  // Borrowed from the block, not owned: a Words must not be used after the block's bytes are freed
  // or replaced.
  const uint8_t* data = nullptr;
  uint64_t count = 0;

  // Takes a number of words, not an index: word i may be read once Has(i + 1) holds. Callers add
  // up their layouts in 64 bits from 32-bit counts, so a huge count in a damaged block cannot wrap
  // round to a small sum that passes.
  bool Has(uint64_t n) const { return n <= count; }
  // Does no bounds check; the caller must have asked Has first. Building the word from single
  // bytes works at any alignment and on any host byte order.
  uint32_t U32(uint64_t i) const {
    const uint8_t* p = data + i * 4;
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
  }
  int32_t I32(uint64_t i) const { return static_cast<int32_t>(U32(i)); }
  float F32(uint64_t i) const {
    const uint32_t bits = U32(i);
    float f;
    // Copying the bits avoids reading an integer through a float pointer, which the language
    // leaves undefined.
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  Vector3 Vec(uint64_t i) const { return Vector3(F32(i), F32(i + 1), F32(i + 2)); }
};

// An absent block gives zero words, so the first Has test of a reader fails and callers need no
// null check of their own.
Words WordsOf(const Block* block) {
  Words w;
  if (block != nullptr && block->Bytes() != nullptr) {
    w.data = block->Bytes();
    w.count = block->size / 4;
  }
  return w;
}

// A block reached through a handle inside another block. Deleted blocks are
// emptied entries, not model parts: they count as absent.
const Block* FollowHandle(const BlockFile& file, uint32_t handle) {
  const Block* block = file.GetBlock(handle);
  if (block == nullptr || block->type == kBlockTypeDeleted) return nullptr;
  return block;
}

// The decoder's scratch record, discarded at the end of each decode.
struct Scratch {
  std::string name;
  // Either 1 (faces built from a mapping or from shared position indices) or 2 (polygons with
  // their own vertex list); it selects the reader in DecodeMesh.
  uint32_t geometryType = 1;
  Vector3 pivot;
  std::vector<MeshVertex> vertices;
  std::vector<MeshFace> faces;
  uint32_t materialCount = 0;
  // The three id lists run in parallel and hold materialCount entries each; entry i of each
  // belongs to material i.
  std::vector<uint32_t> textureIds;
  std::vector<uint32_t> opacityIds;
  std::vector<uint32_t> bumpIds;
  // These values reach the mesh unchanged when there is no material block or it is too short.
  int32_t lighting[5] = {50, 50, 50, 100, 0};
  // Set once ReadMapping has filled vertices and faces; ReadGeometry1 then adds only positions and
  // normals to them instead of building faces itself.
  bool mappingRead = false;
  uint32_t mappingFaces = 0;
};

// The result may point into `name`, so it is good only while that string lives unchanged.
const char* NameOr(const std::string& name) {
  return name.empty() ? "(unnamed)" : name.c_str();
}

// Material names and the lighting values. The whole layout must fit the
// block; otherwise the model has no materials.
void ReadMaterials(const Block* block, Scratch& s) {
  const Words w = WordsOf(block);
  if (!w.Has(1)) {
    TraceMessage("\nDecodeMesh '%s': material block too short, no materials", NameOr(s.name));
    return;
  }
  const uint64_t m = w.U32(0);
  // One count word, six groups of m words, then the lighting values; only the first three groups
  // are used. With m = 2 the texture ids are words 1 and 2, the opacity ids 3 and 4, the bump ids
  // 5 and 6, words 7 to 12 are skipped and lighting starts at word 13. Testing this before the
  // resizes also keeps a damaged count from asking for more memory than the block could justify.
  const uint64_t need = 1 + 6 * m + kLightingValues;
  if (!w.Has(need)) {
    TraceMessage("\nDecodeMesh '%s': material block of %llu words cannot hold %llu materials",
                 NameOr(s.name), static_cast<unsigned long long>(w.count),
                 static_cast<unsigned long long>(m));
    return;
  }
  s.materialCount = static_cast<uint32_t>(m);
  s.textureIds.resize(m);
  s.opacityIds.resize(m);
  s.bumpIds.resize(m);
  for (uint64_t i = 0; i < m; ++i) {
    s.textureIds[i] = w.U32(1 + i);
    s.opacityIds[i] = w.U32(1 + m + i);
    s.bumpIds[i] = w.U32(1 + 2 * m + i);
  }
  for (uint32_t k = 0; k < kLightingValues; ++k) s.lighting[k] = w.I32(1 + 6 * m + k);
}

// Type-1 mapping: every face corner becomes a vertex of its own with the
// texture coordinates its pair index names.
void ReadMapping(const Words& w, Scratch& s) {
  // Returning early leaves mappingRead false and the lists empty, so ReadGeometry1 falls back to
  // building the faces from position indices.
  if (!w.Has(kMappingHeaderWords)) {
    TraceMessage("\nDecodeMesh '%s': mapping block too short, mapping not read", NameOr(s.name));
    return;
  }
  const uint64_t u = w.U32(1);
  const uint64_t f = w.U32(2);
  // After the header come U coordinate pairs, 3F pair indices and F material numbers. With U = 4
  // and F = 2 the indices start 8 words after the header, the materials 14 words after it, and the
  // block must reach 16 words past it.
  const uint64_t pairs = kMappingHeaderWords;
  const uint64_t indices = pairs + 2 * u;
  const uint64_t materials = indices + 3 * f;
  if (!w.Has(materials + f)) {
    TraceMessage(
        "\nDecodeMesh '%s': mapping of %llu pairs and %llu faces does not fit its "
        "block of %llu words, mapping not read",
        NameOr(s.name), static_cast<unsigned long long>(u), static_cast<unsigned long long>(f),
        static_cast<unsigned long long>(w.count));
    return;
  }
  s.vertices.assign(3 * f, MeshVertex());
  s.faces.resize(f);
  uint64_t badPairs = 0;
  for (uint64_t j = 0; j < f; ++j) {
    MeshFace& face = s.faces[j];
    for (uint32_t k = 0; k < 3; ++k) {
      // Corners are numbered straight through, so face 1 owns vertices 3, 4 and 5. ReadGeometry1
      // relies on this same numbering to find the vertex of a corner.
      const uint32_t v = static_cast<uint32_t>(3 * j + k);
      face.corner[k] = v;
      const uint32_t pair = w.U32(indices + 3 * j + k);
      if (pair < u) {
        s.vertices[v].uv[0] = w.F32(pairs + 2 * uint64_t(pair));
        s.vertices[v].uv[1] = w.F32(pairs + 2 * uint64_t(pair) + 1);
      } else {
        ++badPairs;
      }
    }
    // Stored unchecked; DecodeMesh moves numbers outside the material list to material 0, and
    // BuildMaterials sets all of them to 0 when there is no list.
    face.material = w.I32(materials + j);
  }
  if (badPairs != 0)
    TraceMessage(
        "\nDecodeMesh '%s': %llu corners name texture coordinates past the %llu pairs "
        "(read as 0, 0)",
        NameOr(s.name), static_cast<unsigned long long>(badPairs),
        static_cast<unsigned long long>(u));
  s.mappingRead = true;
  s.mappingFaces = static_cast<uint32_t>(f);
}

// Works in two ways. After a mapping, the vertices and faces already exist and each corner's
// vertex receives its position and normal. Without one, the faces are built here, position indices
// double as vertex indices, and texture coordinates keep their initial values.
void ReadGeometry1(const Words& w, Scratch& s) {
  if (!w.Has(kGeometry1HeaderWords)) {
    TraceMessage("\nDecodeMesh '%s': geometry block too short, geometry not used", NameOr(s.name));
    // The mapping's faces stay in the mesh even when the geometry is rejected, so their vertices
    // still need a usable normal.
    if (s.mappingRead)
      for (MeshVertex& v : s.vertices) v.normal = Vector3(0, 0, 1);
    return;
  }
  const uint64_t p = w.U32(3);
  const uint64_t f = w.U32(4);
  const uint64_t positions = kGeometry1HeaderWords;
  const uint64_t indices = positions + 3 * p;
  // With P = 8 and F = 12 the indices start 24 words after the header and the normals 96 words
  // after it (24 + 72); their 108 words end 204 words after it.
  const uint64_t normals = indices + 6 * f;  // 3F indices, then 3F words not read
  if (!w.Has(normals + 9 * f)) {
    TraceMessage(
        "\nDecodeMesh '%s': geometry of %llu positions and %llu faces does not fit "
        "its block of %llu words, geometry not used",
        NameOr(s.name), static_cast<unsigned long long>(p), static_cast<unsigned long long>(f),
        static_cast<unsigned long long>(w.count));
    if (s.mappingRead)
      for (MeshVertex& v : s.vertices) v.normal = Vector3(0, 0, 1);
    return;
  }
  // Mapping and geometry are matched face by face through j, so differing counts would pair
  // corners with the wrong positions or run past the vertex list.
  if (s.mappingRead && f != s.mappingFaces) {
    // The faces come from the mapping; without matching geometry they keep
    // zero positions and face straight up.
    TraceMessage("\nDecodeMesh '%s': geometry has %llu faces, mapping %u: geometry not used",
                 NameOr(s.name), static_cast<unsigned long long>(f), s.mappingFaces);
    for (MeshVertex& v : s.vertices) v.normal = Vector3(0, 0, 1);
    return;
  }

  uint64_t badPositions = 0;
  uint64_t droppedFaces = 0;
  if (!s.mappingRead) {
    // Vertices are shared: a face's corners are its position indices, into
    // a vertex list of 3F entries.
    s.vertices.assign(3 * f, MeshVertex());
    s.faces.clear();
    s.faces.reserve(f);
  }
  const uint64_t vertexCount = s.vertices.size();
  for (uint64_t j = 0; j < f; ++j) {
    uint32_t corner[3];
    uint32_t position[3];
    bool usable = true;
    for (uint32_t k = 0; k < 3; ++k) {
      position[k] = w.U32(indices + 3 * j + k);
      if (s.mappingRead) {
        // A mapped corner has a vertex of its own, so a bad position index cannot reach outside
        // the list and the face is kept.
        corner[k] = static_cast<uint32_t>(3 * j + k);
      } else {
        corner[k] = position[k];
        // The index must fit both lists, since it is used for each. With F = 2 and P = 8, position
        // 7 exists but the vertex list has only 6 entries, so a face naming it is dropped.
        if (position[k] >= p || position[k] >= vertexCount) usable = false;
      }
    }
    if (!usable) {
      ++droppedFaces;
      continue;
    }
    if (!s.mappingRead) {
      MeshFace face;
      for (uint32_t k = 0; k < 3; ++k) face.corner[k] = corner[k];
      s.faces.push_back(face);
    }
    for (uint32_t k = 0; k < 3; ++k) {
      MeshVertex& v = s.vertices[corner[k]];
      if (position[k] < p) {
        v.position = w.Vec(positions + 3 * uint64_t(position[k]));
      } else {
        // Reached only with a mapping: without one, a face naming such a position was dropped
        // above.
        v.position = Vector3();
        ++badPositions;
      }
      // Normals are stored per corner, nine words a face: corner 1 of face 2 starts at word 21 of
      // the normals. When vertices are shared, the last face that uses a vertex decides its
      // normal.
      v.normal = w.Vec(normals + 9 * j + 3 * k);
    }
  }
  if (badPositions != 0)
    TraceMessage(
        "\nDecodeMesh '%s': %llu corners name positions past the %llu positions "
        "(read as 0, 0, 0)",
        NameOr(s.name), static_cast<unsigned long long>(badPositions),
        static_cast<unsigned long long>(p));
  if (droppedFaces != 0)
    TraceMessage(
        "\nDecodeMesh '%s': %llu faces name positions past the %llu positions or the "
        "%llu vertices, skipped",
        NameOr(s.name), static_cast<unsigned long long>(droppedFaces),
        static_cast<unsigned long long>(p), static_cast<unsigned long long>(vertexCount));
}

// A run of `count` words in the corner list starting at word `first`, each word a vertex index;
// the faces made from it take over its material.
struct Polygon {
  uint32_t count;
  uint32_t first;
  int32_t material;
};

// Type-2 geometry carries texture coordinates in its own vertices, so it needs nothing from
// ReadMapping. It does need s.materialCount, so ReadMaterials must have run before it.
void ReadGeometry2(const Words& w, Scratch& s) {
  if (!w.Has(kGeometry2HeaderWords)) {
    TraceMessage("\nDecodeMesh '%s': geometry block too short, geometry not used", NameOr(s.name));
    return;
  }
  // Taken before the size check below, so a geometry rejected there still gives the mesh its
  // pivot.
  s.pivot = w.Vec(3);
  const uint64_t nv = w.U32(6);
  const uint64_t nn = w.U32(7);
  const uint64_t fls = w.U32(8);
  const uint64_t nf = w.U32(10);
  const uint64_t positions = kGeometry2HeaderWords;
  const uint64_t vertices = positions + 3 * nv;
  const uint64_t corners = vertices + kGeometry2VertexWords * nn;
  const uint64_t polygons = corners + fls;
  // Passing this test bounds the four counts by the block's size, which the allocations below
  // depend on.
  if (!w.Has(polygons + kGeometry2PolygonWords * nf)) {
    TraceMessage(
        "\nDecodeMesh '%s': geometry of %llu positions, %llu vertices, %llu corners "
        "and %llu polygons does not fit its block of %llu words, geometry not used",
        NameOr(s.name), static_cast<unsigned long long>(nv), static_cast<unsigned long long>(nn),
        static_cast<unsigned long long>(fls), static_cast<unsigned long long>(nf),
        static_cast<unsigned long long>(w.count));
    return;
  }

  s.vertices.assign(nn, MeshVertex());
  uint64_t badPositions = 0;
  for (uint64_t i = 0; i < nn; ++i) {
    // Word 0 of a vertex record is its position index, words 1 to 3 the normal, words 4 and 5 the
    // texture coordinates.
    const uint64_t base = vertices + kGeometry2VertexWords * i;
    MeshVertex& v = s.vertices[i];
    const uint32_t position = w.U32(base);
    if (position < nv) {
      v.position = w.Vec(positions + 3 * uint64_t(position));
    } else {
      // The vertex is kept, not dropped, because the corner list refers to vertices by number and
      // removing one would shift those after it.
      ++badPositions;
    }
    v.normal = w.Vec(base + 1);
    v.uv[0] = w.F32(base + 4);
    v.uv[1] = w.F32(base + 5);
  }
  if (badPositions != 0)
    TraceMessage(
        "\nDecodeMesh '%s': %llu vertices name positions past the %llu positions "
        "(read as 0, 0, 0)",
        NameOr(s.name), static_cast<unsigned long long>(badPositions),
        static_cast<unsigned long long>(nv));

  // Usable polygons: a corner range inside the corner list whose vertex
  // indices all lie in the vertex list. Fewer than three corners yield
  // nothing, as in the game's own files.
  // badBefore[i] counts the corner words before i that name no vertex, so a
  // range is checked in constant time however often polygons share corners.
  std::vector<uint32_t> badBefore(fls + 1, 0);
  // With six corner words of which only word 2 is bad, the sums are 0, 0, 0, 1, 1, 1, 1. A polygon
  // over words 1 to 3 compares sums 4 and 1 (1 against 0) and is skipped; one over words 3 to 5
  // compares sums 6 and 3 (1 against 1) and is kept.
  for (uint64_t i = 0; i < fls; ++i)
    badBefore[i + 1] = badBefore[i] + (w.U32(corners + i) >= nn ? 1u : 0u);
  std::vector<Polygon> usable;
  usable.reserve(nf);
  uint64_t badRanges = 0;
  uint64_t badCorners = 0;
  for (uint64_t i = 0; i < nf; ++i) {
    const uint64_t base = polygons + kGeometry2PolygonWords * i;
    Polygon poly{w.U32(base), w.U32(base + 1), w.I32(base + 6)};
    // This also guarantees that the later count - 2, done on unsigned values, cannot wrap.
    if (poly.count < 3) continue;
    // Added in 64 bits so a large `first` cannot wrap past the test, and done before the lookup in
    // badBefore, which such a range would overrun.
    if (uint64_t(poly.first) + poly.count > fls) {
      ++badRanges;
      continue;
    }
    if (badBefore[poly.first + poly.count] != badBefore[poly.first]) {
      ++badCorners;
      continue;
    }
    usable.push_back(poly);
  }
  if (badRanges != 0)
    TraceMessage("\nDecodeMesh '%s': %llu polygons reach past the %llu-word corner list, skipped",
                 NameOr(s.name), static_cast<unsigned long long>(badRanges),
                 static_cast<unsigned long long>(fls));
  if (badCorners != 0)
    TraceMessage("\nDecodeMesh '%s': %llu polygons name vertices past the %llu vertices, skipped",
                 NameOr(s.name), static_cast<unsigned long long>(badCorners),
                 static_cast<unsigned long long>(nn));

  // Grouped by material: all polygons of material 0 in order, then those of
  // material 1, ... (every polygon in order when there are no materials).
  // Polygons whose material lies outside the list yield nothing. A stable
  // sort gives exactly that order without walking the polygons once per
  // material.
  const int64_t m = s.materialCount;
  // Polygons of materials 1, 0, 1, 0 come out in the order second, fourth, first, third. Without
  // materials the numbers are not looked at, as BuildMaterials later sets every face to material
  // 0.
  if (m > 0) {
    usable.erase(
        std::remove_if(usable.begin(), usable.end(),
                       [m](const Polygon& p) { return p.material < 0 || p.material >= m; }),
        usable.end());
    std::stable_sort(usable.begin(), usable.end(),
                     [](const Polygon& a, const Polygon& b) { return a.material < b.material; });
  }

  // Polygons may share corner ranges, so the triangle count is bounded by
  // the data only through the corner list: no more triangles than corner
  // words, which no well-formed model comes near (each polygon of n corners
  // has its own n words and gives n - 2 triangles).
  const uint64_t budget = fls;
  uint64_t total = 0;
  // Ten polygons of ten corners that all share the same ten corner words would ask for 80
  // triangles against a budget of 10.
  for (const Polygon& p : usable) total += p.count - 2;
  if (total > budget)
    TraceMessage(
        "\nDecodeMesh '%s': polygons would give %llu triangles from %llu corners, "
        "cut to %llu",
        NameOr(s.name), static_cast<unsigned long long>(total),
        static_cast<unsigned long long>(fls), static_cast<unsigned long long>(budget));
  s.faces.clear();
  s.faces.reserve(std::min(total, budget));
  std::vector<std::array<uint32_t, 3>> tris;
  for (const Polygon& p : usable) {
    // Polygons are taken whole or not at all, and the first that does not fit ends the loop even
    // if a smaller one follows. In the case of ten shared ranges, the first gives 8 triangles, the
    // second would make 16, and the mesh ends with 8 faces.
    if (s.faces.size() + (p.count - 2) > budget) break;
    // Three and four corners are written out directly to spare the detour through `tris`; the
    // results must stay the same as those of ZigZagTriangles.
    if (p.count == 3) {
      // A triangle is its own only zig-zag triangle (corners 0, 1, 2).
      MeshFace& face = s.faces.emplace_back();
      for (uint32_t k = 0; k < 3; ++k) face.corner[k] = w.U32(corners + p.first + k);
      face.material = p.material;
      continue;
    }
    if (p.count == 4) {
      // A quadrilateral's zig-zag triangles are (0, 1, 3) and (1, 2, 3).
      static constexpr uint32_t kQuad[2][3] = {{0, 1, 3}, {1, 2, 3}};
      for (const auto& t : kQuad) {
        MeshFace& face = s.faces.emplace_back();
        for (uint32_t k = 0; k < 3; ++k) face.corner[k] = w.U32(corners + p.first + t[k]);
        face.material = p.material;
      }
      continue;
    }
    // ZigZagTriangles appends, so triangles of the previous polygon have to go first; clearing
    // keeps the memory for reuse.
    tris.clear();
    ZigZagTriangles(p.count, tris);
    // Filled where they stay: a face assembled aside and copied in costs a
    // stalled load per triangle (four small stores read back as one).
    const size_t at = s.faces.size();
    s.faces.resize(at + tris.size());
    // Taken after the resize, since growing a vector may move its elements.
    MeshFace* face = s.faces.data() + at;
    for (const auto& t : tris) {
      for (uint32_t k = 0; k < 3; ++k) face->corner[k] = w.U32(corners + p.first + t[k]);
      face->material = p.material;
      ++face;
    }
  }
}

// An id without a name gives an empty string, never null, so the result can go straight into a
// std::string.
const char* SymbolText(const BlockFile& file, uint32_t id) {
  const char* text = file.SymbolName(id);
  return text != nullptr ? text : "";
}

// Gives the mesh one material per entry of the id lists. Each starts as a plain drawn colour and
// becomes textured only if a lookup and the texture load both succeed; every earlier `continue`
// leaves the plain colour in place. Expects mesh.materials to be empty on entry.
void BuildMaterials(const BlockFile& file, TextureStore& textures, const Scratch& s, float diffuse,
                    Mesh& mesh, MaterialColours& colours) {
  if (s.materialCount == 0) {
    Material mat;
    std::copy(kNoMaterialColour, kNoMaterialColour + 4, mat.colour);
    mesh.materials.push_back(mat);
    // The mesh has a single material here, so whatever numbers the file gave its faces must become
    // 0.
    for (MeshFace& face : mesh.faces) face.material = 0;
    return;
  }
  mesh.materials.resize(s.materialCount);
  for (uint32_t i = 0; i < s.materialCount; ++i) {
    Material& mat = mesh.materials[i];
    const std::string texture = SymbolText(file, s.textureIds[i]);
    const std::string bump = SymbolText(file, s.bumpIds[i]);
    const std::string opacity = SymbolText(file, s.opacityIds[i]);
    // An empty texture name alone is not enough: if the bump or opacity id differs, the lookup is
    // still tried.
    const bool noTexture =
        texture.empty() && s.textureIds[i] == s.opacityIds[i] && s.textureIds[i] == s.bumpIds[i];

    // Three values are drawn for each material before any `continue`, so the number drawn depends
    // on the material count alone and not on which textures are found. The first value goes to the
    // second channel and the second to the first; changing the order changes the colours.
    const int r0 = colours.Next();
    const int r1 = colours.Next();
    const int r2 = colours.Next();
    // A drawn 0 gives 0.2 and 32767 gives 0.8, which keeps plain colours away from black and full
    // brightness.
    mat.colour[0] = 0.2f + 0.6f * static_cast<float>(r1) / 32767.0f;
    mat.colour[1] = 0.2f + 0.6f * static_cast<float>(r0) / 32767.0f;
    mat.colour[2] = 0.2f + 0.6f * static_cast<float>(r2) / 32767.0f;
    mat.colour[3] = 1.0f;
    if (noTexture) continue;

    TextureFile& directory = textures.file;
    MaterialTextureLookup found = LookupMaterialTexture(directory, diffuse, texture, bump, opacity);
    if (found.descriptor < 0) continue;
    const auto& descriptors = directory.descriptors;
    auto bumpVariant = [&](int d) {
      return gLoadOptions.loadBumpmaps && d >= 0 && static_cast<size_t>(d) < descriptors.size() &&
             descriptors[static_cast<size_t>(d)].bumpVariant != 0;
    };
    if (bumpVariant(found.descriptor)) {
      // Bump-mapped images are taken at twice the detail.
      const int saved = directory.MaxTexDim;
      directory.MaxTexDim = DoubledTexDim(gLoadOptions.maxTexDim);
      found = LookupMaterialTexture(directory, diffuse, texture, bump, opacity);
      // The limit belongs to the shared texture directory, so it is put back before the test below
      // can leave this pass of the loop.
      directory.MaxTexDim = saved;
      if (found.descriptor < 0) continue;
    }
    Texture* tex = CachedTexture(textures, found.descriptor, found.transparent);
    if (tex == nullptr) continue;
    const TextureDescriptor& desc = descriptors[static_cast<size_t>(found.descriptor)];
    mat.textured = true;
    mat.texture = tex;
    mat.descriptorIndex = found.descriptor;
    mat.textureName = texture;
    mat.bumpName = bump;
    mat.opacityName = opacity;
    // Asked again because the second lookup may have settled on a different descriptor from the
    // first.
    if (bumpVariant(found.descriptor)) {
      mat.bumpTexture = BumpTexture(textures, found.descriptor);
      mat.bumped = mat.bumpTexture != nullptr;
    }
    // Set only for textured materials, and only when the kind flags equal the constant exactly,
    // not when they merely contain its bits.
    mat.hidden = desc.kindFlags == kHiddenSurfaceKind;
  }
}

}  // namespace

// Appends the n - 2 triangles that cut a polygon of n corners into strips, working inward from
// both ends of the corner list. For n = 5 it gives (0, 1, 4), (1, 3, 4), (1, 2, 3); for n = 6 it
// gives (0, 1, 5), (1, 4, 5), (1, 2, 4), (2, 3, 4). Existing entries of `out` are kept.
void ZigZagTriangles(uint32_t n, std::vector<std::array<uint32_t, 3>>& out) {
  if (n < 3) return;
  const uint32_t h = (n - 1) / 2;
  for (uint32_t m = 0;; ++m) {
    out.push_back({m, m + 1, n - 1 - m});
    // With an odd n the two ends meet in the last step, and a second triangle would repeat a
    // corner: for n = 5 and m = 1 it would be (2, 2, 3).
    if (m + 1 < h || n % 2 == 0) out.push_back({m + 1, n - 2 - m, n - 1 - m});
    if (m + 1 >= h) break;
  }
}

// Tries four searches in a fixed order and stops at the first hit: the exact id with the bump
// name, the exact id with the opacity name, then a variant of the texture with each of the two.
// `step` tells which one succeeded. When none does, the descriptor keeps its initial value.
MaterialTextureLookup LookupMaterialTexture(const TextureFile& file, float diffuse,
                                            const std::string& texture, const std::string& bump,
                                            const std::string& opacity) {
  MaterialTextureLookup r;
  const auto& descriptors = file.descriptors;
  auto flag = [&](int d) {
    return d >= 0 && static_cast<size_t>(d) < descriptors.size() &&
           descriptors[static_cast<size_t>(d)].transparent != 0;
  };
  int d = FindTexture(file, TextureId(diffuse, texture, bump));
  if (d >= 0) {
    r.step = 1;
    r.transparent = flag(d);
  } else if ((d = FindTexture(file, TextureId(diffuse, texture, opacity))) >= 0) {
    r.step = 2;
    r.transparent = flag(d);
  } else if (texture.empty()) {
    // The variant searches start from the texture name, so without one only the two exact ids are
    // tried.
    return r;
  } else if ((d = FindTexture(file, FindTextureVariant(file, texture, bump))) >= 0) {
    r.step = 3;
    // For variants the transparency follows from the search that hit, false for bump and true for
    // opacity, while the exact hits take it from the descriptor.
    r.transparent = false;
  } else if ((d = FindTexture(file, FindTextureVariant(file, texture, opacity))) >= 0) {
    r.step = 4;
    r.transparent = true;
  } else {
    return r;
  }
  r.descriptor = d;
  return r;
}

bool IsModelBlock(const BlockFile& file, uint32_t handle) {
  const Block* block = file.GetBlock(handle);
  return block != nullptr && block->type == kBlockTypeModel;
}

// Makes the same choice as DecodeMesh without decoding: the size of the mapping block decides if
// there is one, otherwise word 1 of the geometry. Blocks too short to tell count as type 1. A
// change to the rule in one place has to be made in the other.
uint32_t ModelGeometryType(const BlockFile& file, uint32_t modelHandle) {
  const Words model = WordsOf(file.GetBlock(modelHandle));
  if (!model.Has(2)) return 1;
  if (model.Has(3) && model.U32(2) != 0) {
    if (const Block* mapping = FollowHandle(file, model.U32(2)))
      return mapping->size == kMappingType2Size ? 2 : 1;
  }
  const Words geometry = WordsOf(FollowHandle(file, model.U32(1)));
  return geometry.Has(2) && geometry.U32(1) == 1 ? 2 : 1;
}

// Reads the names through ReadMaterials, touching neither textures nor colours. Entry i belongs to
// the same material as entry i of a decoded mesh, but when no materials can be read the list is
// empty, whereas DecodeMesh gives the mesh one default material.
std::vector<ModelMaterialNames> ReadModelMaterialNames(const BlockFile& file,
                                                       uint32_t modelHandle) {
  std::vector<ModelMaterialNames> out;
  if (!IsModelBlock(file, modelHandle)) return out;
  const Block* model = file.GetBlock(modelHandle);
  const Words mw = WordsOf(model);
  if (!mw.Has(kModelBlockWords) || mw.U32(2) == 0) return out;
  const Words pw = WordsOf(FollowHandle(file, mw.U32(2)));
  if (!pw.Has(1)) return out;
  const Block* material = FollowHandle(file, pw.U32(0));
  if (material == nullptr) return out;
  Scratch s;
  const char* name = model->BlockName();
  s.name = name != nullptr ? name : "";
  ReadMaterials(material, s);
  out.resize(s.materialCount);
  for (uint32_t i = 0; i < s.materialCount; ++i) {
    out[i].texture = SymbolText(file, s.textureIds[i]);
    out[i].opacity = SymbolText(file, s.opacityIds[i]);
    out[i].bump = SymbolText(file, s.bumpIds[i]);
    // Together with an empty texture name, this is the condition under which BuildMaterials leaves
    // a material untextured without a lookup.
    out[i].sameIds = s.textureIds[i] == s.opacityIds[i] && s.textureIds[i] == s.bumpIds[i];
  }
  return out;
}

// Returns false only when the handle names no block, the block is not a model, or it has no
// geometry word; the mesh, the face counters and the colours are untouched then. In other cases
// the mesh is overwritten and true is returned, even if damaged parts leave it without faces.
bool DecodeMesh(const BlockFile& file, TextureStore& textures, Mesh& mesh, uint32_t modelHandle,
                float diffuse, MaterialColours& colours, bool copyPoints) {
  const Block* model = file.GetBlock(modelHandle);
  if (model == nullptr) {
    TraceMessage("\nDecodeMesh: handle %x names no block", modelHandle);
    return false;
  }
  if (model->type != kBlockTypeModel) {
    TraceMessage("\nDecodeMesh: block %x is of type %x, not a model", modelHandle, model->type);
    return false;
  }
  Scratch s;
  const char* blockName = model->BlockName();
  s.name = blockName != nullptr ? blockName : "";
  if (s.name.size() > kMaxModelNameLength) s.name.resize(kMaxModelNameLength);

  const Words mw = WordsOf(model);
  if (!mw.Has(2)) {
    TraceMessage("\nDecodeMesh '%s': model block of %u bytes names no geometry", NameOr(s.name),
                 model->size);
    return false;
  }
  uint32_t mappingHandle = 0;
  if (mw.Has(kModelBlockWords)) {
    mappingHandle = mw.U32(2);
  } else {
    TraceMessage("\nDecodeMesh '%s': model block of %u bytes has no mapping word", NameOr(s.name),
                 model->size);
  }
  const Block* mapping = nullptr;
  // For the mapping, handle 0 means that there is none. Geometry and material handles have no such
  // value: a 0 there is followed like any other.
  if (mappingHandle != 0) {
    mapping = FollowHandle(file, mappingHandle);
    if (mapping == nullptr)
      TraceMessage("\nDecodeMesh '%s': mapping handle %x names no block", NameOr(s.name),
                   mappingHandle);
  }
  const uint32_t geometryHandle = mw.U32(1);
  const Block* geometry = FollowHandle(file, geometryHandle);
  if (geometry == nullptr)
    TraceMessage("\nDecodeMesh '%s': geometry handle %x names no block", NameOr(s.name),
                 geometryHandle);
  const Words gw = WordsOf(geometry);
  if (mapping != nullptr) {
    // The mapping block's size takes precedence; the geometry's own word is consulted only when no
    // mapping was found.
    s.geometryType = mapping->size == kMappingType2Size ? 2 : 1;
  } else {
    s.geometryType = gw.Has(2) && gw.U32(1) == 1 ? 2 : 1;
  }

  // Materials and mapping.
  if (mapping != nullptr) {
    const Words pw = WordsOf(mapping);
    if (pw.Has(1)) {
      // A handle like any other: 0 is the container's first block, which
      // may well be the material block.
      const uint32_t materialHandle = pw.U32(0);
      if (const Block* material = FollowHandle(file, materialHandle)) {
        ReadMaterials(material, s);
      } else {
        TraceMessage("\nDecodeMesh '%s': material handle %x names no block", NameOr(s.name),
                     materialHandle);
      }
    } else {
      TraceMessage("\nDecodeMesh '%s': mapping block too short, no materials", NameOr(s.name));
    }
    // A type-2 mapping serves only to reach the material block, since the texture coordinates are
    // in the geometry.
    if (s.geometryType == 1) ReadMapping(pw, s);
  }

  // Geometry.
  if (geometry != nullptr) {
    if (s.geometryType == 1) {
      ReadGeometry1(gw, s);
    } else {
      ReadGeometry2(gw, s);
    }
  } else if (s.mappingRead) {
    for (MeshVertex& v : s.vertices) v.normal = Vector3(0, 0, 1);
  }

  // Mesh fields and the face counters.
  mesh.geometryType = s.geometryType;
  mesh.modelHandle = modelHandle;
  mesh.name = s.name;
  mesh.pivot = s.pivot;
  // The lists are moved out of the scratch record, so from here on faces and vertices must be read
  // from the mesh; the material ids stay in `s` for BuildMaterials.
  mesh.vertices = std::move(s.vertices);
  mesh.faces = std::move(s.faces);
  // A mesh decoded a second time still holds its old materials, and BuildMaterials appends to the
  // list when the model has none.
  mesh.materials.clear();
  const int64_t m = s.materialCount;
  for (size_t i = 0; i < mesh.faces.size(); ++i) {
    MeshFace& face = mesh.faces[i];
    ++gVisibleTris;
    if (i > 0 && face.material == mesh.faces[i - 1].material) ++gNeighbourTriTex;
    // Keeps each face's number a valid index into the material list. Type-2 polygons with such
    // numbers were already removed, so this matters for type-1 faces.
    if (m > 0 && (face.material < 0 || face.material >= m)) face.material = 0;
  }
  gTotalTris += static_cast<int64_t>(mesh.faces.size());
  std::copy(s.lighting, s.lighting + kLightingValues, mesh.lighting);

  BuildMaterials(file, textures, s, diffuse, mesh, colours);
  // Comes last because the vertices, faces and materials have to be in place before the mesh is
  // finished.
  mesh.Finish(&TextureHasAlpha, copyPoints);
  return true;
}

bool SceneFileDecoder::IsModelBlock(uint32_t handle) const {
  // The qualifier is needed: inside the class the plain name would find this member instead of the
  // free function.
  return qe::IsModelBlock(file_, handle);
}

bool SceneFileDecoder::Decode(Mesh& mesh, uint32_t handle, float diffuse) {
  return DecodeMesh(file_, textures_, mesh, handle, diffuse, colours_, copyPoints_);
}

// Hands the cache a new decoder for the scene file, passing ownership with it. A null file removes
// the decoder instead.
void InstallMeshDecoder(BlockFile* sceneFile, TextureStore& textures, MeshCache& meshes,
                        MaterialColours& colours) {
  if (sceneFile != nullptr)
    meshes.KeepDecoder(std::make_unique<SceneFileDecoder>(*sceneFile, textures, colours));
  else
    meshes.SetDecoder(nullptr);
}

// Null when the cache has no decoder or one of another kind, so callers must test the result.
SceneFileDecoder* SceneDecoderOf(const MeshCache& meshes) {
  return dynamic_cast<SceneFileDecoder*>(meshes.Decoder());
}

BlockFile* MeshSourceFile(const MeshCache& meshes) {
  const auto* decoder = dynamic_cast<const SceneFileDecoder*>(meshes.Decoder());
  // Null under the same conditions as SceneDecoderOf; otherwise the container that meshes are
  // decoded from.
  return decoder != nullptr ? &decoder->File() : nullptr;
}

}  // namespace qe
