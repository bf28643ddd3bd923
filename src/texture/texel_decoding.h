#pragma once
// Pure pixel work on texture images: the surface normal of a 16-bit texel,
// palette colours and the colour bleeding of transparent images. Nothing here
// touches GL, so it runs in unit tests.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qe {

// One texel of a 16-bit image: bits 15-10 palette index, 9-4 azimuth step,
// 3-0 elevation step.
inline unsigned TexelPaletteIndex16(uint16_t v) {
  return v >> 10;
}
inline unsigned TexelAzimuthStep(uint16_t v) {
  return (v >> 4) & 63u;
}
inline unsigned TexelElevationStep(uint16_t v) {
  return v & 15u;
}

// The normal-map texel (red, green, blue, alpha 255) for azimuth step `a`
// (0-63) and elevation step `e` (0-15).
void TexelNormal(unsigned a, unsigned e, uint8_t out[4]);
// The same through a table built on first use (every 16-bit texel needs one).
const uint8_t* TexelNormalFromTable(uint16_t v);
// The normal map texel used where texels carry no direction (8-bit images):
// straight up, (0, 0, 1).
extern const uint8_t kFlatNormal[4];

// The fallback palette colour as a 4-byte entry (blue 210, green 255, red 0).
extern const uint8_t kFallbackPaletteEntry[4];

// A palette: entries of 4 bytes (blue, green, red, unused).
struct PaletteView {
  const uint8_t* entries = nullptr;
  size_t count = 0;
};

// Writes the RGBA texel for palette index `index`. Indices past the end of
// the palette take the fallback colour. Alpha is 255, or 0 for index 0 of a
// transparent image.
void PaletteTexel(const PaletteView& palette, unsigned index, bool transparent, uint8_t out[4]);

// One scratch image of the bleeding pyramid: RGBA texels, grown on demand.
struct ScratchImage {
  int width = 0;
  int height = 0;
  size_t capacity = 0;  // texels the buffer can hold
  std::vector<uint8_t> texels;
};

// Scratch images, one per reduction depth, kept between textures so that
// bleeding allocates only when a larger image comes along.
class ScratchPyramid {
 public:
  // The image at `depth`, sized to width x height (contents undefined).
  ScratchImage& Level(size_t depth, int width, int height);
  size_t Depth() const { return levels_.size(); }
  const ScratchImage& At(size_t depth) const { return levels_[depth]; }

 private:
  std::vector<ScratchImage> levels_;
};

// Gives the fully transparent texels of a width x height RGBA image the
// colour of nearby opaque ones, keeping their alpha 0. Images with a side
// below 4 are left alone.
void BleedTransparentColours(uint8_t* rgba, int width, int height, ScratchPyramid& scratch);

}  // namespace qe
