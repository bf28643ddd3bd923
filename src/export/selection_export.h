#pragma once
// Export of a set of instances as a 3D Studio ".3ds" file: every distinct
// mesh once as a named object in mesh space, every instance as a keyframer
// node placing that object (position, scale, rotation), the textures as BMP
// images beside it, and optionally a ".names.txt" table of the full names
// behind the short generated ones and a ".values.txt" file of the instances'
// script values.
//
// The instances are passed in (the editor passes its selection, in order);
// the options come from the export options dialog. Nothing here shows a
// dialog: the command asks for the options and the path first.
//
// Output file names that come from the level (texture names) are reduced to
// their last component (see StoredFileName), so images always land in the
// directory of the ".3ds" file.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qe {

struct Instance;
struct Mesh;
struct TextureFile;
struct ValueNode;

struct Export3dsOptions {
  bool centerObjects = true;  // mean position of the instances at (0, 0, 0)
  bool shortNames = true;     // generated short names and a ".names.txt"
  bool textureNames = true;   // with short names: images named after the textures
  bool values = false;        // a ".values.txt" (ExportSelectionFiles)
  bool bumpmaps = false;      // bump-map references and bump images
};

// Names used in the file. n is the low 24 bits of the mesh's modelHandle, i
// the instance's index, j the material's index in its mesh, t a texture
// descriptor index.
//   object  "o%04x" of n         / the mesh name
//   node    "i%04x" of i         / the instance name
//   material  "m" + object name from its second character + "-%02x" of j
//             / "mat_%s_%02x" of the mesh name and j
//   maps    "%05dt2.bmp", "%05do8.bmp", "%05db8.bmp" of t / named after the
//           stored texture, opacity-map and bump-map names (see Write3ds)
std::string ExportObjectName(const Mesh& mesh, bool shortNames);
std::string ExportNodeName(const Instance& instance, bool shortNames);
std::string ExportMaterialName(const Mesh& mesh, size_t j, bool shortNames);
std::string ShortTextureMapName(int t);
std::string ShortOpacityMapName(int t);
std::string ShortBumpMapName(int t);

// `path` with ".3ds" appended unless it already ends in ".3ds" (any case).
std::string With3dsExtension(const std::string& path);
// The save dialog's default file name: the primary instance's mesh name
// (made a single safe file name, SafeFileName) followed by ".3ds"; "_.3ds"
// for an instance without a mesh.
std::string DefaultExportFileName(const Instance& primary);
// The export path without its last four characters, then ".values.txt".
std::string ValuesPathFor(const std::string& exportPath);

// The palette indices (and, for 16-bit images, the raw texels) of descriptor
// `t` read from the texel source: `height` rows of `width` texels, row r
// starting at pixelOffset + r x rowStride. Texels past the end of the source
// read as 0. False (log line) for an index outside the directory, no texel
// source, an unusable size or a texel depth other than 8 and 16.
struct TextureIndices {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> indices;  // width x height
  std::vector<uint16_t> texels;  // width x height, 16-bit images only
};
bool ReadTextureIndices(const TextureFile& textures, int t, TextureIndices& out);

// The grey bump image of a 16-bit image (width x height texels, rows in
// order): each texel's height step and slope angle integrated from the
// left and upper neighbours, starting from 128.
std::vector<uint8_t> BumpImage(int width, int height, const std::vector<uint16_t>& texels);

// What one Write3ds produced.
struct Write3dsReport {
  size_t meshes = 0;               // named objects written
  size_t nodes = 0;                // keyframer nodes written
  size_t images = 0;               // BMP files written (colour, opacity and bump)
  size_t skippedMeshes = 0;        // meshes too large for 16-bit counts, left out with their nodes
  std::vector<std::string> names;  // ".names.txt" lines, in order (short names only)
  bool sceneWritten = false;       // the ".3ds" file was created and written completely
  // Files beside the ".3ds" that could not be written (images, ".names.txt",
  // ".values.txt"), in the order they were tried.
  std::vector<std::string> failedFiles;
};

// Writes `path` (".3ds"), the images and, with short names, ".names.txt"
// beside it for `instances` (observed; instances without a mesh are left
// out). Shows "Exporting 3DS file '<path>'", "Exporting image '<path>'" per
// image and "done." in the status bar. A mesh with more than 65535 vertices
// or faces cannot be represented: it and its nodes are left out (log line).
// False, with a log line and status text, when the ".3ds" file cannot be
// created or written; then no images or names are written either. Images
// and a ".names.txt" that cannot be written are logged, skipped and listed
// in the report's failedFiles; the export goes on, but ends with false and
// a status text saying how many files are missing instead of "done.".
//
// Every map the ".3ds" refers to is the file name of an image written
// beside it. With short names that is the short name ("%05dt2.bmp" and so
// on); with texture names as well, each image is also written under the
// stored texture name, which ".names.txt" pairs with the short name.
// Without short names it is the stored texture name: its last component,
// with ".bmp" added unless it ends so (the short name when two textures of
// one export would share that file). Maps whose image cannot be made are
// not referred to: a texture that cannot be read, an opacity map of a
// texture that is not transparent, a bump map of an 8-bit texture.
bool Write3ds(const std::string& path, const std::vector<Instance*>& instances,
              const Export3dsOptions& options, const TextureFile& textures,
              Write3dsReport* report = nullptr);

// The text form of a value tree without line numbers at depth 0 (the value
// editor's printer).
using ValueTextPrinter = std::function<std::string(const ValueNode& root)>;

// Writes the distinct value roots of `instances` (instances without one are
// skipped, a root shared by several is written once, in address order), each
// as `printer` gives it followed by "\n". False when the file cannot be
// created or written (log line).
bool WriteValuesFile(const std::string& path, const std::vector<Instance*>& instances,
                     const ValueTextPrinter& printer);

// The export command's work after the dialogs: Write3ds to `path`, then,
// with `options.values`, the ".values.txt" (ValuesPathFor) through `printer`
// - unless the ".3ds" itself could not be written, which ends the export.
// `path` must already carry its ".3ds" extension (With3dsExtension). True
// when every file was written; `report` (optional) tells what was and the
// files that could not be (a ".values.txt" among them).
bool ExportSelectionFiles(const std::string& path, const std::vector<Instance*>& instances,
                          const Export3dsOptions& options, const TextureFile& textures,
                          const ValueTextPrinter& printer, Write3dsReport* report = nullptr);

}  // namespace qe
