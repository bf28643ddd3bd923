/*
 * Turns instances, their meshes and textures into a glTF document and writes it to disk. WriteGltf
 * makes one GltfWriter per call; its Run links parts to parents, converts meshes through MeshFor,
 * which pulls in materials and through them textures, and then builds the node text. Byte pools
 * and JSON arrays fill up along the way, and index maps let a repeated mesh, material or image
 * reuse its first entry. Finish has to run after the last mesh, because only then are the offsets
 * of the views known. The files go to temporaries first and are renamed together at the end.
 */
#include "export/gltf_export.h"

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "base/log.h"
#include "export/export_names.h"
#include "math/quaternion.h"
#include "platform/files.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "texture/texel_decoding.h"
#include "texture/texture.h"
#include "texture/texture_file.h"

namespace qe {

namespace {

using json = nlohmann::json;

// glTF component and target codes.
constexpr int kFloat = 5126;
constexpr int kUnsignedShort = 5123;
constexpr int kUnsignedInt = 5125;
constexpr int kArrayBuffer = 34962;
constexpr int kElementArrayBuffer = 34963;
constexpr int kRepeat = 10497;
constexpr int kClampToEdge = 33071;
constexpr int kLinear = 9729;
constexpr int kLinearMipmapLinear = 9987;

// Only `text` is lowered, so `tail` must be given in lower case. A text shorter than the tail is
// rejected before the subtraction in the loop could wrap.
bool EndsWithIgnoreCase(const std::string& text, const char* tail) {
  const size_t n = std::strlen(tail);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    const char a =
        static_cast<char>(std::tolower(static_cast<unsigned char>(text[text.size() - n + i])));
    if (a != tail[i]) return false;
  }
  return true;
}

// A URI for a file name beside the scene: everything but the unreserved
// characters percent-encoded.
std::string UriOf(const std::string& fileName) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  // The loop variable is unsigned so that bytes from 0x80 up give valid arguments to isalnum and
  // valid places in kHex. A space (0x20) becomes "%20"; a multi-byte character is handled byte by
  // byte.
  for (unsigned char c : fileName) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// libpng hands over the encoded stream in pieces. The pointer given to png_set_write_fn is the
// output vector, and each piece is appended to it.
void PngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
// The data stays in memory, so there is nothing to flush. Without a function here libpng would use
// its default, which takes the io pointer for a FILE*.
void PngFlush(png_structp) {}

// An RGBA image (rows top to bottom) as PNG bytes; empty on failure. libpng
// reports errors by longjmp, so nothing here may need a destructor between
// setjmp and the end of the write.
std::vector<uint8_t> EncodePng(int width, int height, const uint8_t* rgba) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return out;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return out;
  }
  // One pointer per row into the caller's pixels, 4 bytes a pixel without padding: at width 2, row
  // 3 starts at byte 24. libpng takes the pointers as non-const.
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    rows[static_cast<size_t>(y)] =
        const_cast<png_bytep>(rgba + static_cast<size_t>(y) * static_cast<size_t>(width) * 4);
  // setjmp gives 0 on the first pass; when a libpng call below fails, control comes back here with
  // another value. The bytes appended so far are then dropped, since an empty result is what tells
  // the caller of the failure.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    out.clear();
    return out;
  }
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  // Fast filtering and compression: the images are small, levels have many.
  png_set_compression_level(png, 3);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_rows(png, info, rows.data());
  // Writes header, rows and end in one call from what was set above, so `rows` must stay alive
  // until it returns.
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Shortest decimal forms that read back as the same floats, independent of
// the locale.
void AppendFloats(std::string& out, std::initializer_list<float> values) {
  out += '[';
  bool first = true;
  for (float v : values) {
    if (!first) out += ',';
    first = false;
    char buffer[32];
    // The shortest form of a float has at most 9 significant digits, so 32 characters hold it and
    // the error code is not read. Values must be finite: "nan" or "inf" would not be JSON.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, r.ptr);
  }
  out += ']';
}

// The document as text with the node list (already JSON text) added. Names
// from the level are bytes: invalid UTF-8 is written as U+FFFD.
std::string DumpWithNodes(const json& doc, const std::string& nodes, int indent) {
  std::string text = doc.dump(indent, ' ', false, json::error_handler_t::replace);
  // The last "}" of the dump closes the document itself, so the list becomes its final member:
  // {"scene":0} turns into {"scene":0,"nodes":[...]}. An empty document has no member before it
  // and gets no comma.
  const size_t close = text.rfind('}');
  text.insert(close, std::string(doc.empty() ? "" : ",") + "\"nodes\":" + nodes);
  return text;
}

// A file written to a temporary beside its final path, renamed at commit.
struct PendingFile {
  std::string path;
  std::string temporary;
};

// Writes the parts one after another into one file. On failure `error` is set and the partial file
// is removed here, so the caller has nothing to clean up for this path.
bool WriteWhole(const std::string& path, const std::vector<const std::vector<uint8_t>*>& parts,
                std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    error = "cannot create '" + path + "': " + std::strerror(errno);
    return false;
  }
  bool ok = true;
  // Empty parts are skipped because their data() may be null. A failed write does not leave the
  // function, as the file still has to be closed.
  for (const std::vector<uint8_t>* part : parts)
    if (!part->empty() && std::fwrite(part->data(), 1, part->size(), f) != part->size()) ok = false;
  if (std::fflush(f) != 0) ok = false;
  // Taken before fclose can change it; if it is zero, the message falls back to EIO. fclose counts
  // as part of the write, since it too can report an error.
  const int writeErrno = errno;
  if (std::fclose(f) != 0) ok = false;
  if (!ok) {
    error = "cannot write '" + path + "': " + std::strerror(writeErrno ? writeErrno : EIO);
    std::remove(path.c_str());
  }
  return ok;
}

// The state of one export. glTF objects refer to each other by their place in the arrays below, so
// entries are only appended and an index once handed out stays valid. Run moves most arrays out at
// its end, so a writer serves a single export. Options, textures and report are held by reference
// and must outlive it.
class GltfWriter {
 public:
  GltfWriter(const GltfOptions& options, const TextureFile& textures, GltfReport& report)
      : options_(options), textures_(textures), report_(report) {}

  bool Run(const std::string& path, const std::vector<Instance*>& instances, std::string& error);

 private:
  // Counts values, not vertices or nodes: a position with two bad components adds 2 to the report.
  float Finite(float v) {
    if (std::isfinite(v)) return v;
    ++report_.nonFinite;
    return 0.0f;
  }
  // Vertex attributes and indices go into one buffer view each (by far the
  // most compact document for levels of thousands of models); accessors
  // address them by offset. Images get a view each. The views are laid out
  // once everything is known (Finish).
  static size_t Append(std::vector<uint8_t>& to, const void* data, size_t size) {
    while (to.size() % 4 != 0) to.push_back(0);
    // The padding before this keeps each block aligned for its component type: three 16-bit
    // indices end at byte 6, and the next block starts at 8. The offset returned counts from the
    // start of `to`, not of the final buffer.
    const size_t at = to.size();
    const auto* bytes = static_cast<const uint8_t*>(data);
    to.insert(to.end(), bytes, bytes + size);
    return at;
  }
  // `byteOffset` counts from the start of the view. The views themselves do not exist yet at this
  // point; Finish creates them under the fixed numbers below.
  int AddAccessor(int view, size_t byteOffset, int componentType, size_t count, const char* type) {
    accessors_.push_back({{"bufferView", view},
                          {"byteOffset", byteOffset},
                          {"componentType", componentType},
                          {"count", count},
                          {"type", type}});
    return static_cast<int>(accessors_.size()) - 1;
  }
  // Image k's view index before the layout: its place among the images.
  int AddImageBytes(const std::vector<uint8_t>& png) {
    // The exact length is kept beside the offset, because the padding between two images must not
    // count as part of a PNG.
    imageViews_.emplace_back(Append(imageBytes_, png.data(), png.size()), png.size());
    return static_cast<int>(imageViews_.size()) - 1;
  }
  // Lays out the buffer (vertices, indices, images) and its views.
  void Finish();
  // Vertex views hold several accessors each, which needs a byte stride.
  static constexpr int kVec3View = 0;  // positions and normals
  static constexpr int kVec2View = 1;  // texture coordinates
  static constexpr int kIndexView = 2;
  // Neighbouring descriptors with the same textureId are taken as one image, and the first of the
  // run stands for all: with ids 5, 8, 8, 8, index 3 gives 1. An index outside the list gives -1.
  // Using the result as the cache key is what makes the whole run share one decoded image.
  int FirstImage(int t) const {
    const auto& d = textures_.descriptors;
    if (t < 0 || static_cast<size_t>(t) >= d.size()) return -1;
    while (t > 0 && d[static_cast<size_t>(t) - 1].textureId == d[static_cast<size_t>(t)].textureId)
      --t;
    return t;
  }
  int TextureFor(const Material& m);  // -1 when the image cannot be had
  int MeshFor(const Mesh& mesh, bool doubleSided);
  // Materials that look alike are written once: the same image and alpha
  // mode, or the same colour; named after the image or the colour.
  int MaterialFor(const Material& m, bool blended, bool doubleSided);
  // One node as JSON text: the node list is by far the largest part of a
  // level's document, and text costs a fraction of a JSON tree there.
  void AppendNode(std::string& out, const std::string& name, const Vector3& translation,
                  const Quaternion& rotation, float scale, int mesh,
                  const std::vector<int>& children);

  const GltfOptions& options_;
  const TextureFile& textures_;
  GltfReport& report_;
  std::string stem_;       // scene file name without its extension
  std::string directory_;  // of the scene file
  // Filled by Finish from the four pools on the next line; its size then decides whether a buffer
  // is written at all.
  std::vector<uint8_t> bin_;
  std::vector<uint8_t> vec3Bytes_, vec2Bytes_, indexBytes_, imageBytes_;
  std::vector<std::pair<size_t, size_t>> imageViews_;  // offset in imageBytes_, length
  json views_ = json::array();
  json accessors_ = json::array();
  json meshes_ = json::array();
  json materials_ = json::array();
  json images_ = json::array();
  json textures_json_ = json::array();
  json samplers_ = json::array();
  // Keyed by address, so the meshes must stay in place for the whole export.
  std::map<std::pair<const Mesh*, bool>, int> meshIndex_;
  std::map<std::pair<int, bool>, int> textureIndex_;  // (image, clamped) -> texture
  std::map<int, int> imageIndex_;                     // descriptor -> image, -1 failed
  std::map<bool, int> samplerIndex_;
  std::map<std::string, int> materialIndex_;  // by the material's JSON text
  // Image file names already taken in this scene, so that equal texture names can be told apart.
  std::set<std::string> imageFiles_;
  // The PNG bytes wait here until Run writes them, after the scene and the buffer.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> imageFilesOut_;  // .gltf only
  ScratchPyramid scratch_;
};

// Works in three cached steps: descriptor to image, clamp flag to sampler, then the pair of both
// to a texture. Two materials with the same image, one clamped and one repeating, thus share one
// PNG and get two texture entries.
int GltfWriter::TextureFor(const Material& m) {
  const int t = FirstImage(m.descriptorIndex);
  if (t < 0) return -1;
  auto found = imageIndex_.find(t);
  if (found == imageIndex_.end()) {
    DecodedTexture decoded;
    std::vector<uint8_t> png;
    // A failed decode, a size of zero and a failed encoding all leave `png` empty, so a single
    // test below covers the three.
    if (DecodeTexture(textures_, t, false, scratch_, decoded) && decoded.width > 0 &&
        decoded.height > 0)
      png = EncodePng(decoded.width, decoded.height, decoded.rgba.data());
    int image = -1;
    if (png.empty()) {
      LogMessage("\nglTF export: texture %d could not be decoded; its material is untextured", t);
    } else {
      json entry;
      // An unnamed texture is named by its index, 42 giving "texture00042".
      const std::string base =
          m.textureName.empty() ? FormatText("texture%05d", t) : StoredFileName(m.textureName);
      entry["name"] = base;
      if (options_.binary) {
        entry["bufferView"] = AddImageBytes(png);
        entry["mimeType"] = "image/png";
      } else {
        std::string file = stem_ + "_" + base + ".png";
        // Different images may carry the same name: in a scene "map" the first "wall" is
        // "map_wall.png", the second "map_wall-2.png", the third "map_wall-3.png". Without the
        // suffix the later one would replace the earlier on disk.
        for (int n = 2; imageFiles_.count(file) != 0; ++n)
          file = stem_ + "_" + base + FormatText("-%d", n) + ".png";
        imageFiles_.insert(file);
        // The document holds the encoded name while the file on disk keeps the plain one; a reader
        // decodes the URI to find it.
        entry["uri"] = UriOf(file);
        imageFilesOut_.emplace_back(file, std::move(png));
      }
      images_.push_back(std::move(entry));
      image = static_cast<int>(images_.size()) - 1;
      ++report_.images;
    }
    // A failure is stored as -1 too, so the decoding and its log line are not repeated for other
    // materials with this image.
    found = imageIndex_.emplace(t, image).first;
  }
  if (found->second < 0) return -1;
  const bool clamped = m.clampUV;
  auto tex = textureIndex_.find({found->second, clamped});
  if (tex != textureIndex_.end()) return tex->second;
  auto sampler = samplerIndex_.find(clamped);
  if (sampler == samplerIndex_.end()) {
    const int wrap = clamped ? kClampToEdge : kRepeat;
    samplers_.push_back({{"magFilter", kLinear},
                         {"minFilter", kLinearMipmapLinear},
                         {"wrapS", wrap},
                         {"wrapT", wrap}});
    sampler = samplerIndex_.emplace(clamped, static_cast<int>(samplers_.size()) - 1).first;
  }
  textures_json_.push_back({{"source", found->second}, {"sampler", sampler->second}});
  const int index = static_cast<int>(textures_json_.size()) - 1;
  textureIndex_.emplace(std::make_pair(found->second, clamped), index);
  return index;
}

int GltfWriter::MaterialFor(const Material& m, bool blended, bool doubleSided) {
  json material;
  json pbr = {{"metallicFactor", 0.0}, {"roughnessFactor", 1.0}};
  // A textured material whose image cannot be had also ends up with -1 and takes the colour branch
  // below.
  const int texture = m.textured ? TextureFor(m) : -1;
  if (texture >= 0) {
    pbr["baseColorTexture"] = {{"index", texture}};
    const int t = FirstImage(m.descriptorIndex);
    const bool transparent =
        t >= 0 && textures_.descriptors[static_cast<size_t>(t)].transparent != 0;
    // Blending wins over the cut-out mode: a blended mesh whose image has transparent texels gets
    // BLEND alone. With neither, the member is left out, which glTF reads as OPAQUE.
    if (blended) {
      material["alphaMode"] = "BLEND";
    } else if (transparent) {
      material["alphaMode"] = "MASK";
      material["alphaCutoff"] = 0.5;
    }
    const int source = textures_json_[static_cast<size_t>(texture)]["source"];
    material["name"] = images_[static_cast<size_t>(source)]["name"];
  } else {
    // Finite comes first because clamp would let a NaN through. The name rounds to 8 bits: 0.5
    // gives 0.5 * 255 + 0.5 = 128, written as 80. Two colours closer than one such step can share
    // a name and still be separate materials, since the exact factors are part of the key.
    auto unit = [this](float c) { return std::clamp(Finite(c), 0.0f, 1.0f); };
    const float rgb[3] = {unit(m.colour[0]), unit(m.colour[1]), unit(m.colour[2])};
    pbr["baseColorFactor"] = {rgb[0], rgb[1], rgb[2], 1.0};
    material["name"] = FormatText("colour %02x%02x%02x", static_cast<int>(rgb[0] * 255.0f + 0.5f),
                                  static_cast<int>(rgb[1] * 255.0f + 0.5f),
                                  static_cast<int>(rgb[2] * 255.0f + 0.5f));
  }
  material["pbrMetallicRoughness"] = std::move(pbr);
  if (doubleSided) material["doubleSided"] = true;
  // The text holds every property with the keys in sorted order, so equal materials give equal
  // text. The replace handler is needed because a plain dump throws on a name with invalid UTF-8.
  const std::string key = material.dump(-1, ' ', false, json::error_handler_t::replace);
  if (auto found = materialIndex_.find(key); found != materialIndex_.end()) return found->second;
  materials_.push_back(std::move(material));
  ++report_.materials;
  const int index = static_cast<int>(materials_.size()) - 1;
  materialIndex_.emplace(key, index);
  return index;
}

// The double-sided flag is part of the key because it ends up in the materials: a mesh used by
// terrain and by another object is written twice. The result is -1 when no face can be drawn, and
// the instance then becomes a node without a mesh.
int GltfWriter::MeshFor(const Mesh& mesh, bool doubleSided) {
  const auto key = std::make_pair(&mesh, doubleSided);
  if (auto found = meshIndex_.find(key); found != meshIndex_.end()) return found->second;
  int result = -1;
  const size_t n = mesh.vertices.size();
  // Faces by material, without hidden surfaces and corners outside the list.
  std::vector<std::vector<uint32_t>> corners(mesh.materials.size());
  for (const MeshFace& f : mesh.faces) {
    if (f.material < 0 || static_cast<size_t>(f.material) >= mesh.materials.size()) continue;
    if (mesh.materials[static_cast<size_t>(f.material)].hidden) continue;
    if (f.corner[0] >= n || f.corner[1] >= n || f.corner[2] >= n) continue;
    corners[static_cast<size_t>(f.material)].insert(corners[static_cast<size_t>(f.material)].end(),
                                                    f.corner, f.corner + 3);
  }
  const bool any = std::any_of(corners.begin(), corners.end(),
                               [](const std::vector<uint32_t>& c) { return !c.empty(); });
  // Nothing has been appended up to here, so a mesh without drawable faces leaves no unused
  // accessors behind.
  if (n > 0 && any) {
    // All vertices are kept, even those that no remaining face uses. The face corners can then
    // serve as indices unchanged, and all primitives of the mesh share the same three attribute
    // accessors.
    std::vector<float> positions(n * 3), normals(n * 3), uvs(n * 2);
    float lo[3] = {INFINITY, INFINITY, INFINITY};
    float hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (size_t i = 0; i < n; ++i) {
      const MeshVertex& v = mesh.vertices[i];
      const float p[3] = {Finite(v.position.x), Finite(v.position.y), Finite(v.position.z)};
      for (int k = 0; k < 3; ++k) {
        positions[i * 3 + k] = p[k];
        lo[k] = std::min(lo[k], p[k]);
        hi[k] = std::max(hi[k], p[k]);
      }
      // Normals must be unit vectors; a zero or damaged one faces up.
      float nx = v.normal.x, ny = v.normal.y, nz = v.normal.z;
      // A normal so large that its squares overflow gives an infinite length and is replaced as
      // well. Normals do not pass through Finite, so replaced ones are not counted in the report.
      const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
      if (!std::isfinite(len) || len < 1e-6f) {
        nx = 0.0f, ny = 0.0f, nz = 1.0f;
      } else {
        nx /= len, ny /= len, nz /= len;
      }
      normals[i * 3] = nx, normals[i * 3 + 1] = ny, normals[i * 3 + 2] = nz;
      uvs[i * 2] = Finite(v.uv[0]);
      uvs[i * 2 + 1] = Finite(v.uv[1]);
    }
    const int posAccessor = AddAccessor(
        kVec3View, Append(vec3Bytes_, positions.data(), positions.size() * 4), kFloat, n, "VEC3");
    // glTF requires these bounds for positions. They come from the values actually written, after
    // Finite, so they agree with the stored data.
    accessors_[static_cast<size_t>(posAccessor)]["min"] = {lo[0], lo[1], lo[2]};
    accessors_[static_cast<size_t>(posAccessor)]["max"] = {hi[0], hi[1], hi[2]};
    const int normalAccessor = AddAccessor(
        kVec3View, Append(vec3Bytes_, normals.data(), normals.size() * 4), kFloat, n, "VEC3");
    const int uvAccessor =
        AddAccessor(kVec2View, Append(vec2Bytes_, uvs.data(), uvs.size() * 4), kFloat, n, "VEC2");

    json primitives = json::array();
    const bool wide = n >= 65535;  // 65535 is reserved as the restart index
    for (size_t j = 0; j < corners.size(); ++j) {
      if (corners[j].empty()) continue;
      size_t at;
      if (wide) {
        at = Append(indexBytes_, corners[j].data(), corners[j].size() * 4);
      } else {
        // There are at most 65534 vertices here, so the largest index, 65533, fits in 16 bits. The
        // width depends on the vertex count of the mesh, not on the indices a material uses, and
        // is the same for all its primitives.
        std::vector<uint16_t> narrow(corners[j].begin(), corners[j].end());
        at = Append(indexBytes_, narrow.data(), narrow.size() * 2);
      }
      const int indices = AddAccessor(kIndexView, at, wide ? kUnsignedInt : kUnsignedShort,
                                      corners[j].size(), "SCALAR");

      // Two materials of one mesh may turn out alike; they then share the material index but
      // remain two primitives.
      const int material = MaterialFor(mesh.materials[j], mesh.blended, doubleSided);
      primitives.push_back(
          {{"attributes",
            {{"POSITION", posAccessor}, {"NORMAL", normalAccessor}, {"TEXCOORD_0", uvAccessor}}},
           {"indices", indices},
           {"material", material}});
      ++report_.primitives;
    }
    meshes_.push_back({{"name", mesh.name}, {"primitives", std::move(primitives)}});
    result = static_cast<int>(meshes_.size()) - 1;
    ++report_.meshes;
  }
  // The -1 of a mesh with nothing to draw is remembered too, so its faces are not gone through
  // again for each instance.
  meshIndex_.emplace(key, result);
  return result;
}

// Members equal to the glTF default are left out, so an unrotated node at the origin with scale 1,
// no mesh and no children is just its name. The name is written in every case, which is why each
// later member can start with a comma.
void GltfWriter::AppendNode(std::string& out, const std::string& name, const Vector3& t,
                            const Quaternion& r, float s, int mesh,
                            const std::vector<int>& children) {
  out += "{\"name\":";
  out += json(name).dump(-1, ' ', false, json::error_handler_t::replace);
  const float tx = Finite(t.x), ty = Finite(t.y), tz = Finite(t.z);
  if (tx != 0.0f || ty != 0.0f || tz != 0.0f) {
    out += ",\"translation\":";
    AppendFloats(out, {tx, ty, tz});
  }
  float qx = Finite(r.x), qy = Finite(r.y), qz = Finite(r.z), qw = Finite(r.w);
  const float len = std::sqrt(qx * qx + qy * qy + qz * qz + qw * qw);
  // glTF wants a unit quaternion. One of nearly zero length has no direction to scale up, so it
  // becomes the identity, which is then left out below.
  if (len < 1e-6f || !std::isfinite(len)) {
    qx = qy = qz = 0.0f, qw = 1.0f;
  } else {
    qx /= len, qy /= len, qz /= len, qw /= len;
  }
  if (qx != 0.0f || qy != 0.0f || qz != 0.0f || qw != 1.0f) {
    out += ",\"rotation\":";
    AppendFloats(out, {qx, qy, qz, qw});
  }
  const float sc = Finite(s);
  if (sc != 1.0f) {
    out += ",\"scale\":";
    AppendFloats(out, {sc, sc, sc});
  }
  if (mesh >= 0) {
    out += ",\"mesh\":";
    out += std::to_string(mesh);
  }
  if (!children.empty()) {
    out += ",\"children\":[";
    for (size_t i = 0; i < children.size(); ++i) {
      if (i > 0) out += ',';
      out += std::to_string(children[i]);
    }
    out += ']';
  }
  out += '}';
}

void GltfWriter::Finish() {
  // Views 0 to 2 always exist when an accessor does; a view may not be
  // empty, so an unused one gets a placeholder of one element.
  int imageBase = 0;
  // The views must be added in the order of kVec3View, kVec2View and kIndexView, because the
  // accessors already hold those numbers. The strides are 12 bytes for three floats and 8 for two.
  if (!accessors_.empty()) {
    const std::pair<std::vector<uint8_t>*, int> vertexViews[] = {{&vec3Bytes_, 12},
                                                                 {&vec2Bytes_, 8}};
    for (const auto& [bytes, stride] : vertexViews) {
      if (bytes->empty()) bytes->resize(static_cast<size_t>(stride));
      // Each pool starts at a multiple of 4 in the buffer, so blocks aligned within their pool
      // stay aligned in the file.
      const size_t at = Append(bin_, bytes->data(), bytes->size());
      views_.push_back({{"buffer", 0},
                        {"byteOffset", at},
                        {"byteLength", bytes->size()},
                        {"byteStride", stride},
                        {"target", kArrayBuffer}});
    }
    if (indexBytes_.empty()) indexBytes_.resize(4);
    const size_t i = Append(bin_, indexBytes_.data(), indexBytes_.size());
    views_.push_back({{"buffer", 0},
                      {"byteOffset", i},
                      {"byteLength", indexBytes_.size()},
                      {"target", kElementArrayBuffer}});
    imageBase = 3;
  }
  if (!imageBytes_.empty()) {
    const size_t base = Append(bin_, imageBytes_.data(), imageBytes_.size());
    for (const auto& [offset, length] : imageViews_)
      views_.push_back({{"buffer", 0}, {"byteOffset", base + offset}, {"byteLength", length}});
    // Until now an image held only its place among the images; behind the three data views, image
    // 2 becomes view 5. A second call would shift the numbers again, so Finish may run only once.
    // For a .gltf export the image pool is empty and this is skipped.
    for (json& image : images_)
      if (image.contains("bufferView"))
        image["bufferView"] = image["bufferView"].get<int>() + imageBase;
  }
  while (bin_.size() % 4 != 0) bin_.push_back(0);
}

// The steps depend on each other: parents are settled before placements, which are relative to
// them, and all meshes are converted before Finish lays out the buffer. On false `error` is set,
// and the files this call made are removed.
bool GltfWriter::Run(const std::string& path, const std::vector<Instance*>& all,
                     std::string& error) {
  const std::string file = FileNameOfPath(path);
  directory_ = DirectoryOfPath(path);
  // Only the last extension goes: "town.v2.gltf" gives the stem "town.v2", which names the root
  // node, the scene, the buffer file and the images.
  const size_t dot = file.find_last_of('.');
  stem_ = dot == std::string::npos ? file : file.substr(0, dot);

  // Each instance once, in the order given.
  std::vector<const Instance*> instances;
  // Maps an instance to its place in `instances`. It drops repeats here and later shows whether a
  // part is exported at all.
  std::map<const Instance*, size_t> position;
  for (const Instance* inst : all)
    if (inst != nullptr && position.emplace(inst, instances.size()).second)
      instances.push_back(inst);

  // Parents from the sub-object links: a part goes under its main instance
  // when both are exported, once, and never so that a chain closes a loop.
  std::vector<long> parent(instances.size(), -1);
  for (size_t i = 0; i < instances.size(); ++i) {
    const Instance* main = instances[i];
    if (main->mesh == nullptr) continue;
    // The sub-objects are linked to the main instance of their mesh.
    if (!main->IsMainInstance() && main->mesh->masterInstance != main) continue;
    // Local placements divide by the main instance's scale. If that is not finite or nearly zero,
    // this instance takes no parts, and they keep their world placement unless another one claims
    // them.
    if (!std::isfinite(main->scale) || std::fabs(main->scale) < 1e-12f) continue;
    for (const Instance* part : main->mesh->subInstances) {
      auto found = position.find(part);
      // The first main instance to claim a part keeps it, since a glTF node may have only one
      // parent.
      if (found == position.end() || found->second == i || parent[found->second] != -1) continue;
      // Walks up from the intended parent; meeting the part there means it already stands above.
      // If B is under A and B's mesh lists A as a part, the walk goes B, A, and the link is
      // refused. The walk always ends, because every earlier link passed the same test.
      bool loop = false;
      for (long up = static_cast<long>(i); up != -1; up = parent[static_cast<size_t>(up)])
        if (static_cast<size_t>(up) == found->second) {
          loop = true;
          break;
        }
      if (!loop) parent[found->second] = static_cast<long>(i);
    }
  }

  Vector3 centre;
  if (options_.centerObjects && !instances.empty()) {
    // Doubles keep the sum precise over many float positions. Parts count like main instances,
    // while a position that is not finite is left out, as it would spoil the mean for all.
    double sum[3] = {0, 0, 0};
    size_t counted = 0;
    for (const Instance* inst : instances) {
      if (!std::isfinite(inst->position.x) || !std::isfinite(inst->position.y) ||
          !std::isfinite(inst->position.z))
        continue;
      sum[0] += inst->position.x, sum[1] += inst->position.y, sum[2] += inst->position.z;
      ++counted;
    }
    if (counted > 0)
      centre = Vector3(static_cast<float>(sum[0] / counted), static_cast<float>(sum[1] / counted),
                       static_cast<float>(sum[2] / counted));
  }

  // Placements first (children lists need every node), text after.
  struct Placed {
    Vector3 t;
    Quaternion r;
    float s = 1.0f;
    int mesh = -1;
  };
  std::vector<Placed> placed(instances.size());
  std::vector<std::vector<int>> children(instances.size());
  std::vector<int> rootChildren;
  for (size_t i = 0; i < instances.size(); ++i) {
    const Instance& inst = *instances[i];
    Placed& p = placed[i];
    // Only terrain asks for double-sided materials.
    p.mesh = inst.mesh ? MeshFor(*inst.mesh, inst.drawClass == kDrawTerrain) : -1;
    p.t = inst.position;
    p.r = Normalised(inst.rotation);
    p.s = inst.scale;
    if (parent[i] >= 0) {
      // Local placement under the main instance: world = P * local.
      const Instance& main = *instances[static_cast<size_t>(parent[i])];
      // Undoes the main instance's placement: take off its position, turn back its rotation,
      // divide by its scale. For an unrotated main at (10, 0, 0) with scale 2 and a part at (14,
      // 0, 0) with scale 1, the local position is (2, 0, 0) and the local scale 0.5.
      const Quaternion mainInv = Inverse(Normalised(main.rotation));
      Vector3 d = inst.position;
      d -= main.position;
      p.t = Rotate(mainInv, d);
      p.t *= 1.0f / main.scale;
      p.r = mainInv * p.r;
      p.s = inst.scale / main.scale;
      // Node 0 is the root, so instance i is node i + 1. The node text below has to follow the
      // same order, or the child numbers would point at other nodes.
      children[static_cast<size_t>(parent[i])].push_back(static_cast<int>(i) + 1);
    } else {
      // Only nodes directly under the root are shifted; children move with their parent, and
      // shifting them too would count the centre twice.
      p.t -= centre;
      rootChildren.push_back(static_cast<int>(i) + 1);
    }
    ++report_.nodes;
  }
  std::string nodes = "[";
  nodes.reserve(instances.size() * 160 + 256);
  // A turn of -90 degrees about x: (x, y, z) goes to (x, z, -y), so the level's up (0, 0, 1)
  // becomes (0, 1, 0).
  AppendNode(nodes, stem_, Vector3(), Quaternion(-0.70710678f, 0.0f, 0.0f, 0.70710678f), 1.0f, -1,
             rootChildren);
  for (size_t i = 0; i < instances.size(); ++i) {
    nodes += ',';
    AppendNode(nodes, instances[i]->name, placed[i].t, placed[i].r, placed[i].s, placed[i].mesh,
               children[i]);
  }
  nodes += ']';

  // Has to come before the arrays are moved into the document, since it still reads the accessors
  // and changes views and images.
  Finish();
  json doc;
  doc["asset"] = {{"version", "2.0"}, {"generator", "QuorEd"}};
  doc["scene"] = 0;
  doc["scenes"] = json::array({{{"name", stem_}, {"nodes", {0}}}});
  // glTF does not allow these arrays to be present but empty, so each is added only when it has
  // entries.
  if (!meshes_.empty()) doc["meshes"] = std::move(meshes_);
  if (!materials_.empty()) doc["materials"] = std::move(materials_);
  if (!textures_json_.empty()) doc["textures"] = std::move(textures_json_);
  if (!samplers_.empty()) doc["samplers"] = std::move(samplers_);
  if (!accessors_.empty()) doc["accessors"] = std::move(accessors_);
  if (!images_.empty()) doc["images"] = std::move(images_);
  if (!views_.empty()) doc["bufferViews"] = std::move(views_);

  // The files, each to a temporary first; renamed once all are written.
  std::vector<PendingFile> pending;
  // Staying in the target's directory keeps the later rename within one file system, and the
  // process id keeps two running exports apart.
  auto temporaryFor = [](const std::string& target) {
    return target + FormatText(".%ld.tmp", static_cast<long>(getpid()));
  };
  auto abandon = [&pending]() {
    for (const PendingFile& f : pending) std::remove(f.temporary.c_str());
  };
  auto write = [&](const std::string& target,
                   const std::vector<const std::vector<uint8_t>*>& parts) {
    PendingFile f{target, temporaryFor(target)};
    // A file joins `pending` only once it is complete. WriteWhole has already removed a failed
    // one, so abandon need not know of it.
    if (!WriteWhole(f.temporary, parts, error)) return false;
    pending.push_back(f);
    return true;
  };
  if (options_.binary) {
    // A buffer without a "uri" refers to the binary chunk of the same .glb file.
    if (!bin_.empty()) doc["buffers"] = json::array({{{"byteLength", bin_.size()}}});
    // GLB chunks must have lengths divisible by 4. The JSON is filled up with spaces, which leave
    // its meaning unchanged; Finish has already padded the buffer with zeros.
    std::string text = DumpWithNodes(doc, nodes, -1);
    while (text.size() % 4 != 0) text += ' ';
    const std::vector<uint8_t> jsonBytes(text.begin(), text.end());
    // 12 bytes of file header plus 8 for the head of each chunk: 200 bytes of JSON and 100 of
    // buffer give 12 + 8 + 200 + 8 + 100 = 328. A total beyond 32 bits is cut off by the cast, but
    // the 64-bit test below returns before it is written.
    const uint32_t total =
        static_cast<uint32_t>(12 + 8 + jsonBytes.size() + (bin_.empty() ? 0 : 8 + bin_.size()));
    // Shifting gives the little-endian order GLB needs on any host: 2 becomes the bytes 02 00 00
    // 00.
    auto u32 = [](std::vector<uint8_t>& out, uint32_t v) {
      for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
    };
    std::vector<uint8_t> header, jsonHead, binHead;
    u32(header, 0x46546C67u);  // "glTF"
    u32(header, 2);
    u32(header, total);
    u32(jsonHead, static_cast<uint32_t>(jsonBytes.size()));
    u32(jsonHead, 0x4E4F534Au);  // "JSON"
    u32(binHead, static_cast<uint32_t>(bin_.size()));
    u32(binHead, 0x004E4942u);  // "BIN\0"
    std::vector<const std::vector<uint8_t>*> parts = {&header, &jsonHead, &jsonBytes};
    if (!bin_.empty()) {
      parts.push_back(&binHead);
      parts.push_back(&bin_);
    }
    if (static_cast<uint64_t>(12 + 8 + jsonBytes.size()) + 8 + bin_.size() > 0xFFFFFFFFull) {
      error = "the scene is too large for one .glb file; export as .gltf";
      return false;
    }
    if (!write(path, parts)) {
      abandon();
      return false;
    }
  } else {
    const std::string binFile = stem_ + ".bin";
    if (!bin_.empty())
      doc["buffers"] = json::array({{{"byteLength", bin_.size()}, {"uri", UriOf(binFile)}}});
    const std::string text = DumpWithNodes(doc, nodes, 1);
    const std::vector<uint8_t> jsonBytes(text.begin(), text.end());
    // The scene goes first so that it also comes first in `pending` and in the report's file list.
    // After a failure the remaining files are not started.
    bool ok = write(path, {&jsonBytes});
    if (ok && !bin_.empty()) ok = write(JoinPath(directory_, binFile), {&bin_});
    for (size_t i = 0; ok && i < imageFilesOut_.size(); ++i)
      ok = write(JoinPath(directory_, imageFilesOut_[i].first), {&imageFilesOut_[i].second});
    if (!ok) {
      abandon();
      return false;
    }
  }

  // If the third of four renames fails, the first two final files and the last two temporaries are
  // removed.
  for (size_t i = 0; i < pending.size(); ++i) {
    if (std::rename(pending[i].temporary.c_str(), pending[i].path.c_str()) != 0) {
      error = "cannot write '" + pending[i].path + "': " + std::strerror(errno);
      // The files already renamed are complete but belong to a failed
      // export: take them away too, with the temporaries left.
      for (size_t k = 0; k < i; ++k) std::remove(pending[k].path.c_str());
      for (size_t k = i; k < pending.size(); ++k) std::remove(pending[k].temporary.c_str());
      return false;
    }
    report_.files.push_back(pending[i].path);
  }
  return true;
}

}  // namespace

// `binary` is set even when the result is false, and is then false as well.
bool IsGltfPath(const std::string& path, bool* binary) {
  const bool glb = EndsWithIgnoreCase(path, ".glb");
  const bool gltf = EndsWithIgnoreCase(path, ".gltf");
  if (binary != nullptr) *binary = glb;
  return glb || gltf;
}

bool WriteGltf(const std::string& path, const std::vector<Instance*>& instances,
               const GltfOptions& options, const TextureFile& textures, GltfReport* report,
               std::string* error) {
  GltfReport local;
  // The writer counts into a report in any case, so a null one is replaced by a local. The reset
  // lets a caller reuse a report without adding to old counts.
  GltfReport& out = report ? *report : local;
  out = GltfReport();
  std::string why;
  GltfWriter writer(options, textures, out);
  const bool ok = writer.Run(path, instances, why);
  if (!ok) {
    LogMessage("\nglTF export: %s", why.c_str());
    // Run may have listed files before a later rename failed; those have been removed again, so
    // the list must not name them. The counts are kept.
    out.files.clear();
    if (error != nullptr) *error = why;
  }
  return ok;
}

}  // namespace qe
