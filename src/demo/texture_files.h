#pragma once
// Builds a level's texture directory (.pid) and texel file (.swp) from a
// readable description: palettes by colour, textures by name, size, bit depth
// and texels, with their reduced copies. Used by the texture tests, the fuzz
// seeds, the benchmarks and the demo level generator.
//
// Layout written: the 32-byte header, the palette records from offset 32,
// then the descriptor table; in the .swp file each image's rows one after
// another (each row padded by `rowPadding` bytes), images in descriptor order.

#include <cstdint>
#include <string>
#include <vector>

namespace qe {
namespace fixture {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
};

struct PaletteSpec {
  std::vector<Rgb> colours;  // entry i is palette index i
};

// One stored image. `texels` are row-major: palette indices for 8-bit
// images, raw 16-bit values (index << 10 | azimuth << 4 | elevation) for
// 16-bit ones. Empty: all zero.
struct ImageSpec {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint16_t> texels;
};

struct TextureSpec {
  // The id is TextureId(value, first, second) unless `id` is set.
  std::string first;
  std::string second;
  float value = 1.0f;
  bool hasId = false;
  uint32_t id = 0;

  ImageSpec image;
  uint32_t bitsPerTexel = 8;
  uint32_t rowPadding = 0;  // bytes after every row in the .swp file
  bool transparent = false;
  bool bumpVariant = false;
  uint32_t kindFlags = 0;
  int32_t paletteIndex = 0;
  // Reduced copies, written right after the full-size image under the same
  // id; each one's reducedWidth field is its width.
  std::vector<ImageSpec> reduced;

  uint32_t Id() const;
};

struct TextureSetSpec {
  std::vector<PaletteSpec> palettes;
  std::vector<TextureSpec> textures;
};

struct TextureFileBytes {
  std::vector<uint8_t> pid;
  std::vector<uint8_t> swp;
  // Descriptor index of each texture's full-size image; its reduced copies
  // follow it.
  std::vector<int> firstDescriptor;
};

// Builds both files in memory.
TextureFileBytes BuildTextureFiles(const TextureSetSpec& spec);
// Builds both files and writes them to the given paths.
bool WriteTextureFiles(const TextureSetSpec& spec, const std::string& pidPath,
                       const std::string& swpPath);

// Convenience: a texture named `first` + `second` of w x h 8-bit texels that
// all use `index`.
TextureSpec SolidTexture(const std::string& first, const std::string& second, uint32_t width,
                         uint32_t height, uint16_t index = 1);

// Byte offsets inside a built .pid file, for tests that damage it.
constexpr size_t kPidDescriptorTableOffsetField = 8;
constexpr size_t kPidDescriptorCountField = 12;
constexpr size_t kPidPaletteCountField = 20;
// Field offsets inside a descriptor.
constexpr size_t kDescPixelOffset = 4, kDescWidth = 8, kDescHeight = 12, kDescRowStride = 16,
                 kDescBits = 20, kDescTransparent = 28, kDescPaletteIndex = 40, kDescId = 48,
                 kDescReducedWidth = 52;
// Offset of descriptor `index` in a built .pid file.
size_t DescriptorOffset(const TextureFileBytes& files, int index);
// Overwrites a 32-bit little-endian field (the bytes must exist).
void SetU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value);

}  // namespace fixture
}  // namespace qe
