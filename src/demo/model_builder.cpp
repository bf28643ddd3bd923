/*
 * Turns a model description into the bytes of up to four linked blocks (geometry, material,
 * mapping, model) and appends them to a container. AddModel drives this: it works out block
 * positions first, because the geometry bytes hold the material block's handle, which may belong
 * to a block added later. The byte functions then lay out one block each, and the material one
 * also registers symbols in the builder. The ready-made quad, box and triangle only fill in a
 * description, so they can be altered before being added.
 */
#include "demo/model_builder.h"

#include "demo/byte_writer.h"
#include "demo/container_builder.h"
#include "level/block_file.h"

namespace qe {
namespace fixture {

namespace {

void PutVector(ByteWriter& w, const Vector3& v) {
  w.PutF32(v.x);
  w.PutF32(v.y);
  w.PutF32(v.z);
}

// Narrows to the 32-bit words the layouts use; a larger size would wrap.
uint32_t Count(size_t n) {
  return static_cast<uint32_t>(n);
}

}  // namespace

std::vector<uint8_t> ModelBlockBytes(uint32_t nameId, uint32_t geometryHandle,
                                     uint32_t mappingHandle) {
  ByteWriter w;
  w.PutU32(nameId);
  w.PutU32(geometryHandle);
  w.PutU32(mappingHandle);
  return w.Take();
}

// Any geometryType other than 1 is written as type 2. Indices are copied unchecked, so a spec can
// describe broken geometry.
std::vector<uint8_t> GeometryBlockBytes(const ModelSpec& spec, uint32_t materialHandle) {
  ByteWriter w;
  if (spec.geometryType == 1) {
    const uint32_t f = Count(spec.faces.size());
    w.PutZeros(12);  // words 0..2, not read
    w.PutU32(Count(spec.positions.size()));
    w.PutU32(f);
    w.PutZeros(20);  // words 5..9, not read
    for (const Vector3& p : spec.positions) PutVector(w, p);
    for (const Type1FaceSpec& face : spec.faces)
      for (uint32_t k = 0; k < 3; ++k) w.PutU32(face.position[k]);
    w.PutZeros(12 * f);  // 3F words, not read
    for (const Type1FaceSpec& face : spec.faces)
      for (uint32_t k = 0; k < 3; ++k) PutVector(w, face.normal[k]);
    return w.Take();
  }

  // Type 2. Words 0 and 1 are what a model copy writes there; without a
  // mapping block, word 1 = 1 is what makes the decoder read type 2.
  const bool material = spec.hasMapping && spec.hasMaterialBlock;
  w.PutU32(material ? materialHandle : 0);
  w.PutU32(material ? 0 : 1);
  w.PutU32(0);
  PutVector(w, spec.pivot);
  // The total corner count goes in the header, ahead of the corner list itself: six quads give 24.
  uint32_t fls = 0;
  for (const PolygonSpec& p : spec.polygons) fls += Count(p.corners.size());
  w.PutU32(Count(spec.positions.size()));
  w.PutU32(Count(spec.vertices.size()));
  w.PutU32(fls);
  w.PutU32(0);  // nw, not used
  w.PutU32(Count(spec.polygons.size()));
  for (const Vector3& p : spec.positions) PutVector(w, p);
  for (const Type2VertexSpec& v : spec.vertices) {
    w.PutU32(v.position);
    PutVector(w, v.normal);
    w.PutF32(v.u);
    w.PutF32(v.v);
    w.PutZeros(8);
  }
  for (const PolygonSpec& p : spec.polygons)
    for (uint32_t c : p.corners) w.PutU32(c);
  uint32_t first = 0;
  for (const PolygonSpec& p : spec.polygons) {
    // A raw range replaces only the count and start written here; the polygon's real corners are
    // still in the list above.
    w.PutU32(p.rawRange ? p.rawCount : Count(p.corners.size()));
    w.PutU32(p.rawRange ? p.rawFirst : first);
    w.PutZeros(16);  // plane, not used
    w.PutI32(p.material);
    w.PutZeros(12);
    // Advances by the real corners even after a raw range, so later polygons still find theirs:
    // three quads start at 0, 4 and 8.
    first += Count(p.corners.size());
  }
  return w.Take();
}

std::vector<uint8_t> MappingBlockBytes(const ModelSpec& spec, uint32_t materialHandle) {
  ByteWriter w;
  // "No material block" is kNoHandle here, whereas the type 2 geometry header uses 0.
  w.PutU32(spec.hasMaterialBlock ? materialHandle : kNoHandle);
  // Type 2 stops after one word, since its vertices carry the UVs and its polygons the material
  // index.
  if (spec.geometryType != 1) return w.Take();
  w.PutU32(Count(spec.uvs.size()));
  w.PutU32(Count(spec.faces.size()));
  for (const auto& uv : spec.uvs) {
    w.PutF32(uv.first);
    w.PutF32(uv.second);
  }
  for (const Type1FaceSpec& face : spec.faces)
    for (uint32_t k = 0; k < 3; ++k) w.PutU32(face.uv[k]);
  for (const Type1FaceSpec& face : spec.faces) w.PutI32(face.material);
  return w.Take();
}

std::vector<uint8_t> MaterialBlockBytes(ContainerBuilder& b, const ModelSpec& spec) {
  const size_t m = spec.materials.size();
  std::vector<uint32_t> ids[3];
  for (const ModelMaterialSpec& mat : spec.materials) {
    // Raw ids skip AddSymbol, so they can hold values that match no symbol.
    if (mat.useRawIds) {
      for (int k = 0; k < 3; ++k) ids[k].push_back(mat.rawIds[k]);
    } else {
      ids[0].push_back(b.AddSymbol(mat.texture));
      ids[1].push_back(b.AddSymbol(mat.opacity));
      ids[2].push_back(b.AddSymbol(mat.bump));
    }
  }
  ByteWriter w;
  w.PutU32(Count(m));
  // Ids are grouped by kind, not by material: two materials give texture 0, texture 1, opacity 0,
  // opacity 1, bump 0, bump 1.
  for (int k = 0; k < 3; ++k)
    for (uint32_t id : ids[k]) w.PutU32(id);
  w.PutZeros(12 * m);  // three words per material, not read
  for (int32_t v : spec.lighting) w.PutI32(v);
  return w.Take();
}

// Appends the blocks in a fixed order and returns their handles, each being the block's position
// ORed with handleFlags. The flags must not share bits with a position, or two blocks could get
// the same handle. Handles of blocks that are not made keep their defaults.
ModelHandles AddModel(ContainerBuilder& b, const ModelSpec& spec, uint32_t handleFlags) {
  const bool material = spec.hasMapping && spec.hasMaterialBlock;
  const bool materialFirst = material && spec.materialBlockFirst;
  // Keeps the geometry block off position 0; with the material block first, that block takes
  // position 0 instead.
  if (b.BlockCount() == 0 && !materialFirst) b.AddBlock(".placeholder", 0);
  ModelHandles h;
  // Positions are known before the bytes: geometry, material, mapping, model
  // (material, geometry, mapping, model with the material block first).
  const uint32_t base = Count(b.BlockCount());
  // In an empty container the usual order gives placeholder 0, geometry 1, material 2, mapping 3,
  // model 4. With the material first it is material 0, geometry 1, mapping 2, model 3. These
  // predictions must match the order of the AddBlock calls below.
  const uint32_t geometryPos = materialFirst ? base + 1 : base;
  const uint32_t materialPos = materialFirst ? base : base + 1;
  h.geometry = geometryPos | handleFlags;
  const uint32_t materialHandle = material ? (materialPos | handleFlags) : kNoHandle;
  auto addMaterial = [&] {
    b.AddBlock(spec.name + ".material", 0, MaterialBlockBytes(b, spec));
    h.material = materialHandle;
  };
  if (materialFirst) addMaterial();
  b.AddBlock(spec.name + ".geometry", 0, GeometryBlockBytes(spec, materialHandle));
  if (material && !materialFirst) addMaterial();
  // The model block says "no mapping" with a mapping handle of 0.
  uint32_t mappingWord = 0;
  if (spec.hasMapping) {
    const uint32_t pos =
        b.AddBlock(spec.name + ".mapping", 0, MappingBlockBytes(spec, materialHandle));
    h.mapping = pos | handleFlags;
    mappingWord = h.mapping;
  }
  const uint32_t nameId = b.AddSymbol(spec.name);
  const uint32_t pos =
      b.AddBlock(spec.name, kBlockTypeModel, ModelBlockBytes(nameId, h.geometry, mappingWord));
  h.model = pos | handleFlags;
  if (handleFlags != 0) {
    // References were written with the flags, so each block of this model, from base to the model
    // block, must carry the same flagged handle. A placeholder lies before base and is left alone.
    for (uint32_t p = base; p <= pos; ++p) b.SetHandle(p, p | handleFlags);
  }
  return h;
}

// Goes through the full built image, so the loader parses real container bytes; its result is
// returned unchanged.
bool LoadContainer(const ContainerBuilder& b, BlockFile& file) {
  const std::vector<uint8_t> image = b.Build();
  return file.LoadFromMemory(image.data(), image.size(), "(model fixture)");
}

// A unit square in the z = 0 plane facing +z. An empty texture turns the mapping off, and AddModel
// then writes no material block either.
ModelSpec QuadModel(const std::string& name, const std::string& texture) {
  ModelSpec s;
  s.name = name;
  s.geometryType = 2;
  s.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (uint32_t i = 0; i < 4; ++i) s.vertices.push_back({i, {0, 0, 1}, uv[i][0], uv[i][1]});
  s.polygons.push_back({{0, 1, 2, 3}, 0});
  if (texture.empty()) {
    s.hasMapping = false;
  } else {
    s.materials.push_back({texture, "", ""});
  }
  return s;
}

// The box runs from the origin to (sx, sy, sz) and is not centred. Sizes must be positive, or the
// fixed normals and winding no longer face outwards.
ModelSpec BoxModel(const std::string& name, float sx, float sy, float sz,
                   const std::string& texture) {
  ModelSpec s;
  s.name = name;
  s.geometryType = 2;
  // Bits 0, 1 and 2 of i select x, y and z: corner 5 is (sx, 0, sz).
  for (int i = 0; i < 8; ++i)
    s.positions.push_back({(i & 1) ? sx : 0.0f, (i & 2) ? sy : 0.0f, (i & 4) ? sz : 0.0f});
  // Each side: four corner positions counter-clockwise seen from outside.
  struct Side {
    uint32_t p[4];
    Vector3 n;
  };
  const Side sides[6] = {
      {{0, 2, 3, 1}, {0, 0, -1}}, {{4, 5, 7, 6}, {0, 0, 1}},  {{0, 1, 5, 4}, {0, -1, 0}},
      {{2, 6, 7, 3}, {0, 1, 0}},  {{0, 4, 6, 2}, {-1, 0, 0}}, {{1, 3, 7, 5}, {1, 0, 0}},
  };
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (const Side& side : sides) {
    PolygonSpec poly;
    for (int k = 0; k < 4; ++k) {
      // Corners are not shared between sides, because each side needs its own normal and UVs: 8
      // positions become 24 vertices.
      poly.corners.push_back(Count(s.vertices.size()));
      s.vertices.push_back({side.p[k], side.n, uv[k][0], uv[k][1]});
    }
    s.polygons.push_back(poly);
  }
  if (texture.empty()) {
    s.hasMapping = false;
  } else {
    s.materials.push_back({texture, "", ""});
  }
  return s;
}

// One right triangle whose corner k uses position k and UV k. Its UVs end up in the mapping block,
// and unlike the quad and box it adds a material even when the texture is empty.
ModelSpec TriangleModelType1(const std::string& name, const std::string& texture) {
  ModelSpec s;
  s.name = name;
  s.geometryType = 1;
  s.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  s.uvs = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}};
  Type1FaceSpec face;
  for (uint32_t k = 0; k < 3; ++k) {
    face.position[k] = k;
    face.normal[k] = {0, 0, 1};
    face.uv[k] = k;
  }
  s.faces.push_back(face);
  s.materials.push_back({texture, "", ""});
  return s;
}

}  // namespace fixture
}  // namespace qe
