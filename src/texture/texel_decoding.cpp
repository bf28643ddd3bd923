#include "texture/texel_decoding.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qe {

const uint8_t kFlatNormal[4] = {127, 127, 255, 255};
const uint8_t kFallbackPaletteEntry[4] = {210, 255, 0, 0};

namespace {

// Radians per step: elevation runs from pi/4 at step 0 down to pi/68 at
// step 15, azimuth covers the circle in 255/4 steps.
constexpr double kElevationPerUnit = 0.006159985595272549 * 0.5;
constexpr double kAzimuthPerUnit = 0.024639942381090196;

uint8_t NormalByte(double c) {
  double scaled = (c + 1.0) * 127.5;
  if (scaled <= 0.0) return 0;
  if (scaled >= 255.0) return 255;
  return static_cast<uint8_t>(scaled);  // truncates towards zero
}

}  // namespace

void TexelNormal(unsigned a, unsigned e, uint8_t out[4]) {
  double theta = (255.0 - 16.0 * static_cast<double>(e & 15u)) * kElevationPerUnit;
  double phi = (4.0 * static_cast<double>(a & 63u) - 64.0) * kAzimuthPerUnit;
  out[0] = NormalByte(std::sin(theta) * std::cos(phi));
  out[1] = NormalByte(std::sin(theta) * std::sin(phi));
  out[2] = NormalByte(std::cos(theta));
  out[3] = 255;
}

const uint8_t* TexelNormalFromTable(uint16_t v) {
  // Indexed by the 10 direction bits (azimuth and elevation steps).
  static const std::vector<uint8_t> table = [] {
    std::vector<uint8_t> t(1024 * 4);
    for (unsigned bits = 0; bits < 1024; ++bits) TexelNormal(bits >> 4, bits & 15u, &t[bits * 4]);
    return t;
  }();
  return &table[(v & 1023u) * 4];
}

void PaletteTexel(const PaletteView& palette, unsigned index, bool transparent, uint8_t out[4]) {
  const uint8_t* entry = (palette.entries && index < palette.count)
                             ? palette.entries + size_t(index) * 4
                             : kFallbackPaletteEntry;
  out[0] = entry[2];
  out[1] = entry[1];
  out[2] = entry[0];
  out[3] = (transparent && index == 0) ? 0 : 255;
}

ScratchImage& ScratchPyramid::Level(size_t depth, int width, int height) {
  if (levels_.size() <= depth) levels_.resize(depth + 1);
  ScratchImage& level = levels_[depth];
  size_t texels = size_t(std::max(width, 0)) * size_t(std::max(height, 0));
  if (texels > level.capacity) {
    level.texels.resize(texels * 4);
    level.capacity = texels;
  }
  level.width = width;
  level.height = height;
  return level;
}

namespace {

void BleedLevel(uint8_t* fine, int width, int height, ScratchPyramid& scratch, size_t depth) {
  if (width < 4 || height < 4) return;
  const int cw = width / 4, ch = height / 4;
  uint8_t* coarse = scratch.Level(depth, cw, ch).texels.data();
  for (size_t i = 0, n = size_t(cw) * ch; i < n; ++i) {
    coarse[i * 4 + 0] = 0x80;
    coarse[i * 4 + 1] = 0x80;
    coarse[i * 4 + 2] = 0x80;
    coarse[i * 4 + 3] = 0;
  }
  // The texels of a last partial block row or column belong to the last
  // whole block, so every texel has a coarse texel.
  for (int y = 0; y < height; ++y) {
    const int cy = std::min(y / 4, ch - 1);
    const uint8_t* row = fine + size_t(y) * width * 4;
    for (int x = 0; x < width; ++x) {
      if (row[x * 4 + 3] == 0) continue;
      const int cx = std::min(x / 4, cw - 1);
      std::memcpy(coarse + (size_t(cy) * cw + cx) * 4, row + x * 4, 4);
    }
  }
  BleedLevel(coarse, cw, ch, scratch, depth + 1);
  // The deeper level may have grown the level list; fetch the buffer again.
  coarse = scratch.Level(depth, cw, ch).texels.data();
  for (int y = 0; y < height; ++y) {
    const int cy = std::min(y / 4, ch - 1);
    uint8_t* row = fine + size_t(y) * width * 4;
    for (int x = 0; x < width; ++x) {
      if (row[x * 4 + 3] != 0) continue;
      const int cx = std::min(x / 4, cw - 1);
      std::memcpy(row + x * 4, coarse + (size_t(cy) * cw + cx) * 4, 3);
    }
  }
}

}  // namespace

void BleedTransparentColours(uint8_t* rgba, int width, int height, ScratchPyramid& scratch) {
  if (!rgba) return;
  BleedLevel(rgba, width, height, scratch, 0);
}

}  // namespace qe
