// Decoding speed of stored images on first draw: an opaque 8-bit image, a
// transparent one (with colour bleeding) and a 16-bit one with its normal
// map, all 256 x 256; and the id lookup over a directory of 4,000 textures.
#include <benchmark/benchmark.h>

#include "demo/texture_files.h"
#include "texture/texel_decoding.h"
#include "texture/texel_source.h"
#include "texture/texture.h"
#include "texture/texture_file.h"

namespace {

// Parsed once from generated bytes and then only read by the timed loop, so the cost of building
// the images stays out of the decode figures.
struct DecodeFixture {
  DecodeFixture() {
    qe::fixture::TextureSetSpec set;
    qe::fixture::PaletteSpec palette;
    // The third component wraps at 256: entry 37 gives 259, stored as 3.
    for (int i = 0; i < 256; ++i)
      palette.colours.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
    set.palettes.push_back(palette);
    auto image = [](uint32_t bits, bool transparent) {
      qe::fixture::TextureSpec t;
      t.first = bits == 16 ? "bump" : transparent ? "clear" : "opaque";
      t.image = {256, 256, {}};
      t.bitsPerTexel = bits;
      t.transparent = transparent;
      for (uint32_t i = 0; i < 256 * 256; ++i) {
        // A quarter of the transparent image is index 0, in patches.
        const uint16_t index = transparent && ((i / 256) % 16 < 4) ? 0 : uint16_t(1 + i % 63);
        // Indices other than the transparent patches run from 1 to 63, so they fit the six bits
        // above the low ten. At i = 100 the index is 38, and the 16-bit texel is 38 * 1024 + 100 =
        // 39012.
        t.image.texels.push_back(bits == 16 ? uint16_t(index << 10 | (i % 1024)) : index);
      }
      return t;
    };
    // The order is fixed by the benchmark arguments 0, 1 and 2; BM_DecodeTexture asks for normals
    // only at index 2, the 16-bit image.
    set.textures = {image(8, false), image(8, true), image(16, false)};
    const qe::fixture::TextureFileBytes files = qe::fixture::BuildTextureFiles(set);
    std::string error;
    qe::ParseTextureDirectory(files.pid.data(), files.pid.size(), file, error);
    file.texelSource = std::make_unique<qe::MemoryTexelSource>(files.swp);
  }
  qe::TextureFile file;
};

void BM_DecodeTexture(benchmark::State& state) {
  // Static, so all three arguments share one fixture.
  static DecodeFixture fixture;
  const int index = static_cast<int>(state.range(0));
  const bool normals = index == 2;
  // Declared outside the loop so that storage held by either object can carry over between
  // iterations.
  qe::ScratchPyramid scratch;
  qe::DecodedTexture out;
  for (auto _ : state) {
    qe::DecodeTexture(fixture.file, index, normals, scratch, out);
    benchmark::DoNotOptimize(out.rgba.data());
  }
  // Items are texels, 65,536 per decode.
  state.SetItemsProcessed(state.iterations() * 256 * 256);
}
BENCHMARK(BM_DecodeTexture)->Arg(0)->Arg(1)->Arg(2)->ArgName("opaque/clear/16bit");

void BM_FindTexture(benchmark::State& state) {
  qe::fixture::TextureSetSpec set;
  for (int i = 0; i < 4000; ++i) {
    qe::fixture::TextureSpec t;
    t.first = "textures\\set" + std::to_string(i);
    t.image = {256, 256, {}};
    // The texel lists stay empty because only the directory is parsed here.
    t.reduced = {{128, 128, {}}, {64, 64, {}}, {32, 32, {}}};
    set.textures.push_back(t);
  }
  const qe::fixture::TextureFileBytes files = qe::fixture::BuildTextureFiles(set);
  qe::TextureFile file;
  std::string error;
  qe::ParseTextureDirectory(files.pid.data(), files.pid.size(), file, error);
  int i = 0;
  for (auto _ : state) {
    // Capitals differ from the stored names, so a hit needs matching that ignores case. Building
    // this string is part of the measured time.
    const std::string name = "Textures\\Set" + std::to_string(i++ % 4000);
    benchmark::DoNotOptimize(qe::FindTexture(file, qe::TextureId(1.0f, name, ""), 64));
  }
}
BENCHMARK(BM_FindTexture);

}  // namespace

BENCHMARK_MAIN();
