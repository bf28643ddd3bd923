/*
 * Writes a selection of instances as a 3DS scene with its texture images and, on request, a list
 * of names and a text of value tables. Run stores a shared mesh once and adds a keyframer node per
 * instance that refers to the mesh by name. While WriteMesh writes materials it records which
 * textures are needed and under which file names, so WriteImages and WriteNames must run after it.
 * A scene that cannot be completed ends the export; a failed image is listed in the report and the
 * rest goes on.
 */
#include "export/selection_export.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "base/log.h"
#include "export/chunk_writer.h"
#include "export/export_names.h"
#include "level/bmp.h"
#include "platform/files.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "scene/value_table.h"
#include "texture/texture_file.h"

namespace qe {

namespace {

// The low 24 bits of the handle, so 0x02000123 gives 0x123 and the short object name o0123.
uint32_t MeshNumber(const Mesh& mesh) {
  return mesh.modelHandle & 0xFFFFFFu;
}

bool EndsWithIgnoreCase(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         EqualsIgnoreCase(text.substr(text.size() - tail.size()), tail);
}

// The file an image is written to under a stored name: its last component
// with ".bmp" added unless it already ends so (the file is a BMP whatever
// the stored name says, and readers go by the extension), or nothing when
// the stored name has no last component.
std::string ImageFileName(const std::string& storedName) {
  // Both kinds of slash separate: for textures\wood the last component is wood, and a name that
  // ends in a separator has none.
  const size_t cut = storedName.find_last_of("/\\");
  const std::string last = cut == std::string::npos ? storedName : storedName.substr(cut + 1);
  if (last.empty()) return std::string();
  const std::string file = StoredFileName(last);
  return EndsWithIgnoreCase(file, ".bmp") ? file : file + ".bmp";
}

// The three images of one texture.
enum MapKind { kTextureMap, kOpacityMap, kBumpMap };

// The working state of one export.
class Export3ds {
 public:
  Export3ds(const Export3dsOptions& options, const TextureFile& textures, Write3dsReport& report)
      : options_(options), textures_(textures), report_(report) {}

  // Meant to run once per object: the sets and maps below are not reset, so a second call would
  // leave out meshes already written.
  bool Run(const std::string& path, const std::vector<Instance*>& instances);

 private:
  bool Fits(const Mesh& mesh) const {
    // Meshes over the limit are left out as a whole in Run; WriteMesh relies on this when it
    // narrows face numbers to 16 bits.
    return mesh.vertices.size() <= kMax3dsCount && mesh.faces.size() <= kMax3dsCount;
  }
  void Name(const std::string& shortName, const std::string& fullName) {
    names_[shortName] = fullName;
  }
  // The first (full-size) image of the texture a descriptor belongs to.
  int FirstImage(int t) const {
    const auto& d = textures_.descriptors;
    if (t < 0 || static_cast<size_t>(t) >= d.size()) return t;
    // Relies on the images of one texture lying next to each other. With texture ids 7, 7, 7, 9,
    // index 2 goes back to 0 and index 3 stays. An index outside the directory comes back
    // unchanged, and Readable then turns it down.
    while (t > 0 && d[static_cast<size_t>(t) - 1].textureId == d[static_cast<size_t>(t)].textureId)
      --t;
    return t;
  }
  // Whether the image of descriptor t can be read at all (an index in the
  // directory, an open texel file, a usable size and depth).
  bool Readable(int t) const {
    const auto& d = textures_.descriptors;
    if (t < 0 || static_cast<size_t>(t) >= d.size() || !textures_.texelSource) return false;
    // ReadTextureIndices repeats these tests; the two must accept the same descriptors, or a
    // material could refer to an image that is then not written.
    const TextureDescriptor& desc = d[static_cast<size_t>(t)];
    return desc.UsableSize() && (desc.bitsPerTexel == 8 || desc.bitsPerTexel == 16);
  }
  // The file name under which image `kind` of texture t is written, which is
  // also the name every material refers to it by. Fixed by the first
  // material that asks (the one whose names the image list keeps):
  //  - with short names, the short name ("%05dt2.bmp", at most 12 characters
  //    as the format's readers expect); with texture names as well, a copy
  //    of the image is also written under the stored name (ImageFileName),
  //    which ".names.txt" pairs with the short name;
  //  - without short names, the stored name (ImageFileName), or the short
  //    name when another texture of this export already took that file.
  // Empty when there is no file name to use.
  const std::string& MapFile(int t, MapKind kind, const std::string& stored);
  // Takes `file` for texture t; false (log line) when it is empty or
  // already belongs to another texture of this export.
  bool Claim(int t, const std::string& file);
  void WriteMesh(const Mesh& mesh);
  void WriteImages();
  void WriteImage(int t);
  bool WriteNames(const std::string& path);
  void Failed(const std::string& path) { report_.failedFiles.push_back(path); }

  const Export3dsOptions& options_;
  const TextureFile& textures_;
  Write3dsReport& report_;
  ChunkWriter writer_;
  std::string directory_;
  // Keyed by address: instances that share a Mesh object share its one entry in the file.
  std::set<const Mesh*> writtenMeshes_;
  std::set<int> images_;
  // Per texture, for each of its three images: the file the materials refer
  // to and the copy named after the texture (empty: not fixed yet, or none).
  struct ImageFiles {
    std::string file;
    std::string copy;
  };
  // Indexed by the texture's first image, then by MapKind; filled by MapFile during WriteMesh and
  // read back by WriteImage.
  std::map<int, std::array<ImageFiles, 3>> mapFiles_;
  // Which texture each written file name belongs to.
  std::map<std::string, int> fileOwners_;
  std::map<std::string, std::string> names_;
};

bool Export3ds::Claim(int t, const std::string& file) {
  if (file.empty()) return false;
  // emplace leaves an existing entry alone, so the first texture to take a name keeps it, and a
  // repeated claim by that texture succeeds.
  const auto owner = fileOwners_.emplace(file, t).first;
  if (owner->second == t) return true;
  LogMessage("Write3ds: texture %d would share the image file '%s' of texture %d\n", t,
             file.c_str(), owner->second);
  return false;
}

const std::string& Export3ds::MapFile(int t, MapKind kind, const std::string& stored) {
  ImageFiles& files = mapFiles_[t][kind];
  // Once fixed, the name is returned whatever stored says, so all materials of a texture refer to
  // the same file even if their stored names differ.
  if (!files.file.empty()) return files.file;
  static std::string (*const kShort[3])(int) = {ShortTextureMapName, ShortOpacityMapName,
                                                ShortBumpMapName};
  const std::string shortName = kShort[kind](t);
  const std::string named = ImageFileName(stored);
  if (options_.shortNames) {
    fileOwners_[shortName] = t;
    files.file = shortName;
    // A refused claim costs only the copy: the short name is already in files.file, and the
    // materials refer to that.
    if (options_.textureNames && Claim(t, named)) files.copy = named;
  } else if (!named.empty()) {
    // If texture 3 already took wood.bmp, texture 12 falls back to 00012t2.bmp for its texture
    // map.
    if (Claim(t, named)) {
      files.file = named;
    } else {
      fileOwners_[shortName] = t;
      files.file = shortName;
    }
  }
  return files.file;
}

void Export3ds::WriteMesh(const Mesh& mesh) {
  const std::string object = ExportObjectName(mesh, options_.shortNames);
  if (options_.shortNames) Name(object, mesh.name);

  for (size_t j = 0; j < mesh.materials.size(); ++j) {
    const Material& m = mesh.materials[j];
    writer_.BeginMaterial(ExportMaterialName(mesh, j, options_.shortNames));
    writer_.AmbientColour(255, 255, 255);
    writer_.DiffuseColour(255, 255, 255);
    writer_.SpecularColour(0, 0, 0);
    // A map is referred to only when its image is written beside the .3ds
    // under the very name referred to, so that a reader finds every map.
    const int t = m.textured ? FirstImage(m.descriptorIndex) : -1;
    // An unreadable texture leaves the material without a map but still written, since the face
    // groups below refer to the materials by name.
    if (m.textured && !Readable(t)) {
      LogMessage("Write3ds: texture %d of '%s' cannot be read; material %zu has no map\n", t,
                 mesh.name.c_str(), j);
    } else if (m.textured) {
      images_.insert(t);
      const TextureDescriptor& d = textures_.descriptors[static_cast<size_t>(t)];
      const bool named = options_.shortNames && options_.textureNames;
      const std::string& textureMap = MapFile(t, kTextureMap, m.textureName);
      if (!textureMap.empty()) {
        writer_.TextureMap(textureMap);
        if (named) Name(textureMap, m.textureName);
      }
      // Opacity and bump maps depend on the same transparent flag, bit depth and bumpmaps option
      // that WriteImage tests before writing them. Change these conditions in both places, or a
      // material may name a file that does not exist.
      if (!m.opacityName.empty() && d.transparent != 0) {
        const std::string& opacityMap = MapFile(t, kOpacityMap, m.opacityName);
        if (!opacityMap.empty()) {
          writer_.OpacityMap(opacityMap);
          if (named) Name(opacityMap, m.opacityName);
        }
      }
      if (options_.bumpmaps && !m.bumpName.empty() && d.bitsPerTexel == 16) {
        const std::string& bumpMap = MapFile(t, kBumpMap, m.bumpName);
        if (!bumpMap.empty()) {
          writer_.BumpMap(bumpMap);
          if (named) Name(bumpMap, m.bumpName);
        }
      }
    }
    writer_.EndMaterial();
  }

  writer_.BeginNamedObject(object);
  writer_.BeginTriangleObject();
  std::vector<Vector3> points;
  std::vector<float> uv;
  points.reserve(mesh.vertices.size());
  uv.reserve(mesh.vertices.size() * 2);
  for (const MeshVertex& v : mesh.vertices) {
    points.push_back(v.position);
    uv.push_back(v.uv[0]);
    uv.push_back(v.uv[1]);
  }
  writer_.Points(points);
  writer_.TextureCoordinates(uv);
  std::vector<uint32_t> corners;
  corners.reserve(mesh.faces.size() * 3);
  for (const MeshFace& f : mesh.faces) corners.insert(corners.end(), f.corner, f.corner + 3);
  writer_.BeginFaces(corners);
  for (size_t j = 0; j < mesh.materials.size(); ++j) {
    std::vector<uint16_t> faces;
    // Each material gets a group, even an empty one. A face whose material number matches none of
    // the mesh's materials stays in the face list but joins no group.
    for (size_t f = 0; f < mesh.faces.size(); ++f) {
      if (mesh.faces[f].material == static_cast<int32_t>(j))
        faces.push_back(static_cast<uint16_t>(f));
    }
    writer_.MaterialGroup(ExportMaterialName(mesh, j, options_.shortNames), faces);
  }
  writer_.EndFaces();
  writer_.MeshMatrix(Vector3());
  writer_.EndTriangleObject();
  writer_.EndNamedObject();
  ++report_.meshes;
}

void Export3ds::WriteImage(int t) {
  if (t < 0 || static_cast<size_t>(t) >= textures_.descriptors.size()) {
    LogMessage("Write3ds: texture %d not found", t);
    return;
  }
  const TextureDescriptor& d = textures_.descriptors[static_cast<size_t>(t)];
  // The files the materials refer to, each with its copy named after the
  // texture if it has one. An image no material refers to is still written
  // under its short name when short names are chosen without texture names
  // (nothing else names it then).
  const std::array<ImageFiles, 3>& files = mapFiles_[t];
  // False only for short names without texture names. In that case a transparent texture 12 whose
  // materials give no opacity name still gets its mask, as 00012o8.bmp.
  const bool byName = options_.textureNames || !options_.shortNames;
  auto imagePaths = [&](MapKind kind, const std::string& shortName) {
    std::vector<std::string> paths;
    if (!files[kind].file.empty()) {
      paths.push_back(JoinPath(directory_, files[kind].file));
      if (!files[kind].copy.empty()) paths.push_back(JoinPath(directory_, files[kind].copy));
    } else if (!byName) {
      paths.push_back(JoinPath(directory_, shortName));
    }
    return paths;
  };
  const std::vector<std::string> texturePaths = imagePaths(kTextureMap, ShortTextureMapName(t));
  const std::vector<std::string> opacityPaths = imagePaths(kOpacityMap, ShortOpacityMapName(t));
  const std::vector<std::string> bumpPaths = imagePaths(kBumpMap, ShortBumpMapName(t));
  if (texturePaths.empty()) {
    LogMessage("Write3ds: texture %d has no file name; not written\n", t);
    return;
  }
  // Named as the user knows the texture: after it when there is such a file.
  const std::string& texturePath = texturePaths.back();
  const std::string status = FormatText("Exporting image '%s'", texturePath.c_str());
  ShowStatus(status.c_str());

  TextureIndices image;
  if (!ReadTextureIndices(textures_, t, image)) {
    for (const std::string& path : texturePaths) Failed(path);
    return;
  }

  const size_t paletteIndex = textures_.PaletteFor(d);
  const uint8_t* palette = nullptr;
  int colours = 0;
  if (paletteIndex < textures_.palettes.size()) {
    const std::vector<uint8_t>& entries = textures_.palettes[paletteIndex];
    // Four bytes per palette entry. The count is the smallest of what the data holds, the stored
    // palette size and 256, so 1024 bytes with a stored size of 64 give 64 colours. Zero colours
    // pass a null palette.
    size_t count = entries.size() / 4;
    if (paletteIndex < textures_.paletteSizes.size())
      count = std::min<size_t>(count, textures_.paletteSizes[paletteIndex]);
    count = std::min<size_t>(count, 256);
    palette = count > 0 ? entries.data() : nullptr;
    colours = static_cast<int>(count);
  }
  // Each file counts by itself, so a texture map written under a short name and again as a copy
  // adds two to report_.images.
  auto counted = [&](bool ok, const std::string& path) {
    if (ok) {
      ++report_.images;
    } else {
      LogMessage("Write3ds: image '%s' not written\n", path.c_str());
      Failed(path);
    }
  };
  for (const std::string& path : texturePaths) {
    counted(
        WritePalettedBmp8(path, image.width, image.height, colours, palette, image.indices.data()),
        path);
  }

  if (d.transparent != 0) {
    if (opacityPaths.empty()) {
      LogMessage("Write3ds: texture %d has no opacity-map name; opacity image not written\n", t);
    } else {
      std::vector<uint8_t> mask = image.indices;
      // Index 0 is the see-through one: indices 0, 5 and 63 become 0, 255 and 255.
      for (uint8_t& i : mask) i = i ? 255 : 0;
      for (const std::string& path : opacityPaths)
        counted(WriteGreyBmp8(path, image.width, image.height, mask.data()), path);
    }
  }
  if (options_.bumpmaps && d.bitsPerTexel == 16) {
    if (bumpPaths.empty()) {
      LogMessage("Write3ds: texture %d has no bump-map name; bump image not written\n", t);
    } else {
      const std::vector<uint8_t> bump = BumpImage(image.width, image.height, image.texels);
      for (const std::string& path : bumpPaths)
        counted(WriteGreyBmp8(path, image.width, image.height, bump.data()), path);
    }
  }
}

void Export3ds::WriteImages() {
  for (int t : images_) WriteImage(t);
}

bool Export3ds::WriteNames(const std::string& path) {
  std::string text;
  // names_ is sorted, so the list comes out by short name: image files, which start with digits,
  // then i for nodes and o for objects. Short names are padded to 15 characters, which puts the
  // full names in column 17.
  for (const auto& entry : names_) {
    const std::string line = FormatText("%-15s %s\n", entry.first.c_str(), entry.second.c_str());
    report_.names.push_back(line);
    text += line;
  }
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) {
    LogMessage("Write3ds: cannot create '%s'\n", path.c_str());
    Failed(path);
    return false;
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (std::fclose(f) != 0) ok = false;
  if (!ok) {
    LogMessage("Write3ds: writing '%s' failed\n", path.c_str());
    Failed(path);
  }
  return ok;
}

bool Export3ds::Run(const std::string& path, const std::vector<Instance*>& all) {
  directory_ = DirectoryOfPath(path);
  std::string base = FileNameOfPath(path);
  // Only the last extension goes: scene.v2.3ds gives the base scene.v2 and later
  // scene.v2.names.txt.
  const size_t dot = base.find_last_of('.');
  if (dot != std::string::npos) base.erase(dot);

  // Instances that can be written: with a mesh whose counts fit the format.
  std::vector<const Instance*> instances;
  std::set<const Mesh*> tooLarge;
  for (const Instance* inst : all) {
    if (!inst || !inst->mesh) continue;
    if (!Fits(*inst->mesh)) {
      // Each instance of such a mesh is left out, but the set lets the mesh be logged and counted
      // once.
      if (tooLarge.insert(inst->mesh).second) {
        LogMessage(
            "Write3ds: mesh '%s' has %zu vertices and %zu faces, more than a .3ds file "
            "holds; left out\n",
            inst->mesh->name.c_str(), inst->mesh->vertices.size(), inst->mesh->faces.size());
        ++report_.skippedMeshes;
      }
      continue;
    }
    instances.push_back(inst);
  }

  Vector3 centre;
  if (options_.centerObjects) {
    Vector3 sum;
    size_t count = 0;
    // Averages over the whole selection, including instances that are not written, and negates the
    // result so that adding it moves the mean to the origin. Positions 10 and 30 give -20, and the
    // nodes land at -10 and 10.
    for (const Instance* inst : all) {
      if (!inst) continue;
      sum += inst->position;
      ++count;
    }
    const float n = static_cast<float>(std::max<size_t>(count, 1));
    centre = Vector3(-sum.x / n, -sum.y / n, -sum.z / n);
  }

  const std::string status = FormatText("Exporting 3DS file '%s'", path.c_str());
  ShowStatus(status.c_str());
  if (!writer_.OpenFile(path)) {
    const std::string failed = FormatText("Cannot create '%s'", path.c_str());
    ShowStatus(failed.c_str());
    return false;
  }
  writer_.BeginMeshData();
  for (const Instance* inst : instances) {
    // Three instances of one mesh give one object and three nodes.
    if (writtenMeshes_.insert(inst->mesh).second) WriteMesh(*inst->mesh);
  }
  writer_.EndMeshData();

  writer_.BeginKeyframer();
  for (const Instance* inst : instances) {
    const std::string node = ExportNodeName(*inst, options_.shortNames);
    if (options_.shortNames) Name(node, inst->name);
    writer_.BeginNode(node, ExportObjectName(*inst->mesh, options_.shortNames));
    writer_.PositionKey(inst->position + centre);
    writer_.ScaleKey(Vector3(inst->scale, inst->scale, inst->scale));
    Vector3 axis;
    float angle = 0.0f;
    inst->GetAxisAngle(axis, angle);
    writer_.RotationKey(angle, axis);
    writer_.EndNode();
    ++report_.nodes;
  }
  writer_.EndKeyframer();
  // Images and names follow only when the scene file has closed without error.
  // ExportSelectionFiles uses sceneWritten to tell a missing scene from one whose images failed.
  if (!writer_.CloseFile()) {
    const std::string failed = FormatText("Writing '%s' failed", path.c_str());
    ShowStatus(failed.c_str());
    return false;
  }

  report_.sceneWritten = true;
  WriteImages();
  if (options_.shortNames) WriteNames(directory_ + base + ".names.txt");
  if (!report_.failedFiles.empty()) {
    const std::string failed =
        FormatText("%zu file(s) of the export could not be written", report_.failedFiles.size());
    ShowStatus(failed.c_str());
    return false;
  }
  ShowStatus("done.");
  return true;
}

}  // namespace

std::string ExportObjectName(const Mesh& mesh, bool shortNames) {
  return shortNames ? FormatText("o%04x", MeshNumber(mesh)) : mesh.name;
}

std::string ExportNodeName(const Instance& instance, bool shortNames) {
  return shortNames ? FormatText("i%04x", static_cast<unsigned>(instance.index))
                    : instance.name.str();
}

std::string ExportMaterialName(const Mesh& mesh, size_t j, bool shortNames) {
  if (!shortNames) return FormatText("mat_%s_%02x", mesh.name.c_str(), static_cast<unsigned>(j));
  // Mesh number 0x12 and material 3 give o0012-03, whose first letter is then changed to m.
  std::string name =
      FormatText("%s-%02x", ExportObjectName(mesh, true).c_str(), static_cast<unsigned>(j));
  name[0] = 'm';
  return name;
}

std::string ShortTextureMapName(int t) {
  return FormatText("%05dt2.bmp", t);
}
std::string ShortOpacityMapName(int t) {
  return FormatText("%05do8.bmp", t);
}
std::string ShortBumpMapName(int t) {
  return FormatText("%05db8.bmp", t);
}

std::string With3dsExtension(const std::string& path) {
  return EndsWithIgnoreCase(path, ".3ds") ? path : path + ".3ds";
}

std::string DefaultExportFileName(const Instance& primary) {
  return SafeFileName(primary.mesh ? primary.mesh->name : std::string()) + ".3ds";
}

std::string ValuesPathFor(const std::string& exportPath) {
  // Drops the last four characters without looking at them, so the path should already have its
  // extension: a.3ds becomes a.values.txt. A path shorter than four characters keeps nothing.
  const size_t keep = exportPath.size() >= 4 ? exportPath.size() - 4 : 0;
  return exportPath.substr(0, keep) + ".values.txt";
}

bool ReadTextureIndices(const TextureFile& textures, int t, TextureIndices& out) {
  out = TextureIndices();
  if (t < 0 || static_cast<size_t>(t) >= textures.descriptors.size()) {
    LogMessage("Write3ds: texture %d not found", t);
    return false;
  }
  const TextureDescriptor& d = textures.descriptors[static_cast<size_t>(t)];
  if (!textures.texelSource) {
    LogMessage("Write3ds: no texel file open for texture %d\n", t);
    return false;
  }
  if (!d.UsableSize() || (d.bitsPerTexel != 8 && d.bitsPerTexel != 16)) {
    LogMessage("Write3ds: texture %d has an unusable size %ux%u or depth %u\n", t, d.width,
               d.height, d.bitsPerTexel);
    return false;
  }
  const size_t w = d.width, h = d.height;
  const size_t bytesPerTexel = d.bitsPerTexel / 8;
  out.width = static_cast<int>(w);
  out.height = static_cast<int>(h);
  out.indices.assign(w * h, 0);
  if (bytesPerTexel == 2) out.texels.assign(w * h, 0);
  std::vector<uint8_t> row(w * bytesPerTexel);
  for (size_t r = 0; r < h; ++r) {
    // The buffer is reused, so bytes that ReadAt does not fill would otherwise repeat the row
    // before.
    std::fill(row.begin(), row.end(), 0);
    // The offset is computed in 64 bits so that the product cannot wrap at 4 GB. Rows start
    // rowStride bytes apart, which need not equal the bytes read per row.
    textures.texelSource->ReadAt(
        static_cast<uint64_t>(d.pixelOffset) + static_cast<uint64_t>(r) * d.rowStride, row.data(),
        row.size());
    for (size_t x = 0; x < w; ++x) {
      if (bytesPerTexel == 1) {
        out.indices[r * w + x] = row[x];
      } else {
        // The low byte comes first: the bytes 34 12 (hex) give 0x1234, and the top six bits of
        // that, 4, are the palette index. The lower ten bits matter only to BumpImage.
        const uint16_t v = static_cast<uint16_t>(row[2 * x] | row[2 * x + 1] << 8);
        out.texels[r * w + x] = v;
        out.indices[r * w + x] = static_cast<uint8_t>(v >> 10);
      }
    }
  }
  return true;
}

std::vector<uint8_t> BumpImage(int width, int height, const std::vector<uint16_t>& texels) {
  if (width <= 0 || height <= 0) return {};
  const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  std::vector<uint8_t> out(w * h, 0);
  // Each output value builds on its left and upper neighbours; outside the image both count as
  // 128. One row is enough for above because entry x is read before it is replaced.
  std::vector<double> above(w, 128.0);
  for (size_t y = 0; y < h; ++y) {
    double left = 128.0;
    for (size_t x = 0; x < w; ++x) {
      const size_t i = y * w + x;
      const unsigned v = i < texels.size() ? texels[i] : 0u;
      // b0 is the low four bits times 16 and sets d, from 240 for 0 down to 0 for 15. b1 is bits 4
      // to 9 times 4, at most 252, which makes a an angle of up to about 6.21 radians.
      const unsigned b0 = (v * 16u) % 256u;
      const unsigned b1 = ((v / 4u) & ~3u) % 256u;
      const double d = 240.0 - static_cast<double>(b0);
      const double a = static_cast<double>(b1) * 0.024639942381090196;
      const double value =
          ((above[x] - 0.5 * d * std::cos(a)) + (left + 0.5 * d * std::sin(a))) * 0.5;
      // For a first texel of 0, d is 240 and a is 0: (128 - 120 + 128) * 0.5 = 68. A first texel
      // of 15 has d 0 and gives 128. The value is carried on unrounded and unclamped; only the
      // stored byte is limited to 0..255.
      left = value;
      above[x] = value;
      const double clamped = std::min(255.0, std::max(0.0, std::trunc(value)));
      out[i] = static_cast<uint8_t>(clamped);
    }
  }
  return out;
}

bool Write3ds(const std::string& path, const std::vector<Instance*>& instances,
              const Export3dsOptions& options, const TextureFile& textures,
              Write3dsReport* report) {
  Write3dsReport local;
  Write3dsReport& r = report ? *report : local;
  r = Write3dsReport();
  Export3ds run(options, textures, r);
  return run.Run(path, instances);
}

bool WriteValuesFile(const std::string& path, const std::vector<Instance*>& instances,
                     const ValueTextPrinter& printer) {
  // Instances may share a value node, so the set writes each once. It is ordered by address, not
  // by selection.
  std::set<const ValueNode*> roots;
  for (const Instance* inst : instances) {
    if (inst && inst->values) roots.insert(inst->values);
  }
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) {
    LogMessage("Export: cannot create '%s'\n", path.c_str());
    return false;
  }
  bool ok = true;
  for (const ValueNode* root : roots) {
    std::string text = printer ? printer(*root) : std::string();
    text += "\n";
    if (std::fwrite(text.data(), 1, text.size(), f) != text.size()) ok = false;
  }
  if (std::fclose(f) != 0) ok = false;
  if (!ok) LogMessage("Export: writing '%s' failed\n", path.c_str());
  return ok;
}

bool ExportSelectionFiles(const std::string& path, const std::vector<Instance*>& instances,
                          const Export3dsOptions& options, const TextureFile& textures,
                          const ValueTextPrinter& printer, Write3dsReport* report) {
  Write3dsReport local;
  Write3dsReport& r = report ? *report : local;
  bool ok = Write3ds(path, instances, options, textures, &r);
  // A failed image or names file does not stop the values; only a missing scene does. Write3ds
  // gets r even when the caller passed no report, because sceneWritten is needed here.
  if (!r.sceneWritten) return false;
  if (options.values) {
    const std::string values = ValuesPathFor(path);
    if (!WriteValuesFile(values, instances, printer)) {
      r.failedFiles.push_back(values);
      ok = false;
    }
  }
  return ok;
}

}  // namespace qe
