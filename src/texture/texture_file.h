#pragma once
// The texture directory of a level (.pid file): one descriptor per stored
// image plus the palettes, and the open texel file (.swp) the images' texels
// are read from. Lookups answer which stored image stands for a texture id at
// the chosen texture detail.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "texture/texel_source.h"

namespace qe {

constexpr uint32_t kTextureDirectoryVersion = 0x130;
constexpr size_t kTextureDirectoryHeaderSize = 24;
constexpr size_t kTexturePalettesOffset = 32;
constexpr size_t kTextureDescriptorSize = 56;
// kindFlags value that marks an image as a hidden surface.
constexpr uint32_t kHiddenSurfaceKind = 0x2000000;
// Largest texture side the program accepts; larger descriptors would need
// absurd memory and are treated as not found.
constexpr uint32_t kMaxTextureSide = 4096;
// Largest .pid file read: far beyond any real directory (descriptors and
// palettes of a few thousand images take a few megabytes).
constexpr uint64_t kMaxTextureDirectoryBytes = 256ull << 20;
// Entries of the fallback palette appended after the file's palettes.
constexpr size_t kFallbackPaletteSize = 256;

// One 56-byte descriptor of the .pid file (fields not interpreted are not kept).
struct TextureDescriptor {
  uint32_t pixelOffset = 0;   // first texel row in the .swp file
  uint32_t width = 0;         // texels per row
  uint32_t height = 0;        // rows
  uint32_t rowStride = 0;     // bytes from one row's start to the next's
  uint32_t bitsPerTexel = 0;  // 8 or 16
  uint32_t transparent = 0;   // non-zero: palette index 0 is fully transparent
  uint32_t bumpVariant = 0;   // non-zero: a bump-mapped variant exists
  uint32_t kindFlags = 0;     // kHiddenSurfaceKind: hidden surface
  int32_t paletteIndex = 0;   // -1: the fallback palette
  uint32_t textureId = 0;     // id the scene asks for it by
  uint32_t reducedWidth = 0;  // 0 on a full-size image; else a reduced copy

  // Whether the image's size is one the program will decode (both sides
  // 1 .. kMaxTextureSide).
  bool UsableSize() const {
    return width >= 1 && height >= 1 && width <= kMaxTextureSide && height <= kMaxTextureSide;
  }
};

// The loaded level's texture directory.
struct TextureFile {
  std::vector<TextureDescriptor> descriptors;  // file order; index = position
  // Palettes in file order, 4-byte entries (blue, green, red, unused), then
  // the fallback palette (256 entries of blue 210, green 255, red 0).
  std::vector<std::vector<uint8_t>> palettes;
  std::vector<uint32_t> paletteSizes;  // entry count of each palette
  // textureId -> index of its full-size descriptor (reducedWidth 0); of two
  // full-size descriptors with one id the later wins.
  std::map<uint32_t, int> idIndex;
  // The open .swp file; null until the level load opens it.
  std::unique_ptr<TexelSource> texelSource;
  // Largest width and height a lookup accepts; set from the texture detail
  // before each lookup.
  int MaxTexDim = 64;
  // Whether decoding also produces a normal map.
  bool makeNormals = true;

  // Frees descriptors, palettes and the id map and closes the texel source.
  // MaxTexDim and makeNormals keep their values.
  void Clear();
  // Index of the palette the descriptor draws with: its own, or the fallback
  // (the last) for -1 and for indices outside the palette list.
  size_t PaletteFor(const TextureDescriptor& descriptor) const;
};

// Parses the bytes of a .pid file into `out` (which is cleared first; its
// texel source, MaxTexDim and makeNormals are kept). False with a reason in
// `error` when the header is short or its version is not 0x130, or when the
// descriptor table or a palette record lies past the end of the data.
bool ParseTextureDirectory(const uint8_t* data, size_t size, TextureFile& out, std::string& error);

// Reads the .pid file at `path` into `file` (its texel source, MaxTexDim and
// makeNormals are kept). False when the file cannot be opened or does not
// parse (the reason goes to the trace output); the caller reports the
// failed load.
bool ReadTextureDirectory(TextureFile& file, const std::string& path);

// The id of a texture name: CRC-32 of first + second (lower-cased ASCII,
// backslashes turned into slashes) followed by the 4 little-endian bytes of
// `value`.
uint32_t TextureId(float value, const std::string& first, const std::string& second);

// Descriptor index for `id` within the detail limit `maxTexDim`: the
// full-size image when it fits, else the reduced copy whose width matches the
// halved width, else the full-size image. -1 when the id is not held (or
// only by reduced copies) or no usable-sized image stands for it.
int FindTexture(const TextureFile& file, uint32_t id, int maxTexDim);
// The same with the file's MaxTexDim.
int FindTexture(const TextureFile& file, uint32_t id);

// The scale values the variant search tries, in order.
extern const float kTextureVariantValues[7];
// The first id of TextureId(v, first, second) over the scale values that the
// directory holds; when none is held, an id the directory does not hold, so
// a following FindTexture returns -1.
uint32_t FindTextureVariant(const TextureFile& file, const std::string& first,
                            const std::string& second);

}  // namespace qe
