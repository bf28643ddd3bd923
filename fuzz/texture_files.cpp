// Fuzzes the texture directory reader and texel decoding. The input is a
// 4-byte little-endian length, that many bytes of .pid file, and the rest as
// the .swp file the descriptors point into.
#include "demo/texture_files.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/fuzz_seeds.h"
#include "texture/texel_decoding.h"
#include "texture/texel_source.h"
#include "texture/texture.h"
#include "texture/texture_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  size_t pidSize =
      size_t(data[0]) | size_t(data[1]) << 8 | size_t(data[2]) << 16 | size_t(data[3]) << 24;
  if (pidSize > size - 4) pidSize = size - 4;
  const uint8_t* pid = data + 4;
  const uint8_t* swp = pid + pidSize;
  const size_t swpSize = size - 4 - pidSize;

  qe::TextureFile file;
  std::string error;
  if (!qe::ParseTextureDirectory(pid, pidSize, file, error)) return 0;
  file.texelSource = std::make_unique<qe::MemoryTexelSource>(swp, swpSize);

  qe::ScratchPyramid scratch;
  qe::DecodedTexture image;
  const size_t count = file.descriptors.size() < 32 ? file.descriptors.size() : 32;
  for (size_t i = 0; i < count; ++i) {
    const qe::TextureDescriptor& d = file.descriptors[i];
    for (int dim : {32, 64, 256}) {
      const int found = qe::FindTexture(file, d.textureId, dim);
      if (found >= 0 && static_cast<size_t>(found) >= file.descriptors.size()) __builtin_trap();
    }
    // Large images are valid but only slow the fuzzer down.
    if (uint64_t(d.width) * d.height > (1u << 16)) continue;
    if (qe::DecodeTexture(file, static_cast<int>(i), (i & 1) != 0, scratch, image)) {
      if (image.rgba.size() != size_t(d.width) * d.height * 4) __builtin_trap();
    }
  }
  return 0;
}

// Seeds in the input format above: small texture sets from the fixtures, so
// the fuzzer starts from directories whose descriptors point into the texels.
void QeFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  using namespace qe::fixture;
  std::vector<TextureSetSpec> sets(3);
  sets[0].textures.push_back(SolidTexture("a", "", 8, 8));
  {
    TextureSpec b = SolidTexture("b", "c", 16, 16, 3);
    b.bumpVariant = true;
    b.transparent = true;
    b.reduced.push_back({8, 8, std::vector<uint16_t>(64, 2)});
    sets[1].textures.push_back(b);
    sets[1].textures.push_back(SolidTexture("d", "", 4, 2));
  }
  {
    PaletteSpec palette;
    palette.colours = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    sets[2].palettes.push_back(palette);
    TextureSpec wide = SolidTexture("e", "", 8, 4, 1);
    wide.bitsPerTexel = 16;
    wide.rowPadding = 2;
    wide.paletteIndex = 1;
    sets[2].textures.push_back(wide);
  }
  for (const TextureSetSpec& set : sets) {
    const TextureFileBytes files = BuildTextureFiles(set);
    std::vector<uint8_t> seed;
    const uint32_t n = static_cast<uint32_t>(files.pid.size());
    for (int i = 0; i < 4; ++i) seed.push_back(static_cast<uint8_t>(n >> (8 * i)));
    seed.insert(seed.end(), files.pid.begin(), files.pid.end());
    seed.insert(seed.end(), files.swp.begin(), files.swp.end());
    seeds.push_back(seed);
  }
}
