/*
 * Generates a synthetic level from a seed and writes it as four files: a container with models and
 * objects, two texture files and a saved-scene container. Noise and image functions feed the
 * texture set, while PolyBuilder and TriBuilder make the models. DemoBuilder collects models and
 * object records in terrain, special-object and scatter order; records point to models by index
 * until Build has container handles for them. DemoGroundHeight is the one source of terrain
 * height, so tiles, decals and placed objects agree. Last, Build predicts from the same records
 * what a load should count and stores that in the manifest.
 */
#include "demo/demo_level.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>

#include "demo/byte_writer.h"
#include "demo/container_builder.h"
#include "demo/model_builder.h"
#include "demo/texture_files.h"
#include "demo/value_table_builder.h"
#include "level/block_file.h"

namespace qe {

using fixture::ImageSpec;
using fixture::ModelMaterialSpec;
using fixture::ModelSpec;
using fixture::PaletteSpec;
using fixture::PolygonSpec;
using fixture::Rgb;
using fixture::TextureSpec;
using fixture::Type1FaceSpec;
using fixture::Type2VertexSpec;

namespace {

constexpr float kPi = 3.14159265358979f;
// World units along one side of a terrain tile. With eight cells a cell is 8 units wide, so a tile
// has 9 x 9 vertices, and neighbouring tiles both hold the vertices of the shared edge.
constexpr float kTileSize = 64.0f;
constexpr int kTileCells = 8;

// ---------------------------------------------------------------------------
// Deterministic randomness and noise.

// splitmix64: small, fast and the same everywhere.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
  // Steps the state by a fixed odd constant and scrambles a copy of it, so the state runs through
  // all 2^64 values before it repeats. Bits 16 to 47 of the scrambled word are returned. An extra
  // draw in a model function shifts what is generated after it from the same Rng.
  uint32_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 16);
  }
  // Keeps 24 bits, as many as a float holds exactly, and divides by 2^24. The result is in [0, 1):
  // 0xFFFFFF gives 0.99999994, and 1.0 cannot come out through rounding.
  float Unit() { return static_cast<float>(Next() & 0xFFFFFF) / 16777216.0f; }
  float Range(float a, float b) { return a + (b - a) * Unit(); }
  // Both ends are included: Int(5, 8) takes the remainder by 4 and gives 5, 6, 7 or 8. `hi` must
  // not be below `lo`, since hi - lo + 1 would then be zero or wrap to a huge divisor.
  int Int(int lo, int hi) { return lo + static_cast<int>(Next() % uint32_t(hi - lo + 1)); }
  // Unit() never reaches 1, so a chance of 1 always holds and a chance of 0 never does. One number
  // is drawn either way.
  bool Chance(float p) { return Unit() < p; }

 private:
  uint64_t state_;
};

// Mixes a seed and two lattice coordinates into 32 bits without stored state, so points can be
// asked for in any order and give the same values. The casts make negative coordinates wrap to
// large unsigned numbers, and the multiplications then overflow in a defined way.
uint32_t Hash3(uint32_t seed, int32_t x, int32_t y) {
  uint32_t h = seed * 0x27D4EB2Du ^ static_cast<uint32_t>(x) * 0x85EBCA6Bu ^
               static_cast<uint32_t>(y) * 0xC2B2AE35u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

// Uses the low 16 bits of the hash and divides by 65535, so both 0.0 and 1.0 can occur. Comparing
// the result with a threshold picks a share of the points: `> 0.93f` holds for about 7 in 100.
float Lattice(uint32_t seed, int32_t x, int32_t y) {
  return static_cast<float>(Hash3(seed, x, y) & 0xFFFF) / 65535.0f;
}

// Cubic easing with zero slope at 0 and 1, which hides the lattice lines in Noise and rounds the
// top and foot of the coast in DemoGroundHeight. Smooth(0.25) is 0.0625 * 2.5 = 0.15625. Input
// outside 0 to 1 is not clamped here.
float Smooth(float t) {
  return t * t * (3.0f - 2.0f * t);
}

// Value noise in [0, 1]; with `period` > 0 it repeats every `period`
// lattice cells (tileable textures).
float Noise(uint32_t seed, float x, float y, int period = 0) {
  // floor rather than a plain cast, so that -0.3 falls in cell -1 with a fraction of 0.7; a cast
  // would round towards zero and put it in cell 0 with a negative fraction.
  const float fx = std::floor(x), fy = std::floor(y);
  int32_t x0 = static_cast<int32_t>(fx), y0 = static_cast<int32_t>(fy);
  int32_t x1 = x0 + 1, y1 = y0 + 1;
  if (period > 0) {
    // The second `% period` is for negative cells, where C++ gives a negative remainder: with
    // period 4, -1 stays -1 at first and then becomes 3. x1 and y1 are taken before wrapping, so
    // cell 3 blends towards cell 4, which wraps to 0 and closes the tile.
    auto wrap = [period](int32_t v) { return ((v % period) + period) % period; };
    x0 = wrap(x0);
    x1 = wrap(x1);
    y0 = wrap(y0);
    y1 = wrap(y1);
  }
  // The fractions come from the unwrapped cell, so wrapping changes which lattice values are
  // blended and not where the point lies between them.
  const float tx = Smooth(x - fx), ty = Smooth(y - fy);
  const float a = Lattice(seed, x0, y0), b = Lattice(seed, x1, y0);
  const float c = Lattice(seed, x0, y1), d = Lattice(seed, x1, y1);
  return (a + (b - a) * tx) * (1.0f - ty) + (c + (d - c) * tx) * ty;
}

// Fractal sum of octaves, in [0, 1].
float Fbm(uint32_t seed, float x, float y, int octaves, int period = 0) {
  // Amplitudes are 0.5, 0.25, 0.125 and so on; dividing by their sum brings the result back to 0
  // to 1 whatever the octave count. `octaves` must be at least 1, or the division is 0 / 0.
  float sum = 0.0f, amplitude = 0.5f, total = 0.0f;
  for (int o = 0; o < octaves; ++o) {
    sum += amplitude * Noise(seed + 101u * uint32_t(o), x, y, period);
    total += amplitude;
    x *= 2.0f;
    y *= 2.0f;
    // The coordinates double with each octave, so the period has to double as well. From period 4,
    // the second octave runs over 0 to 8 with period 8 and still closes at the same place.
    if (period > 0) period *= 2;
    amplitude *= 0.5f;
  }
  return sum / total;
}

float Clamp01(float v) {
  return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// ---------------------------------------------------------------------------
// Palettes.

struct Stop {
  // Position of the colour between 0 and 1. Gradient walks the stops forward, so they must be
  // listed in rising order.
  float at;
  Rgb colour;
};

// Samples the stops at `entries` evenly spaced points from 0 to 1, ends included. For t = 0.5 the
// green ramp lies between the stops 0.45 and 0.8, so f = 0.05 / 0.35 = 0.14 and red goes from 52
// to 59. The list must not be empty; a single stop gives one flat colour.
PaletteSpec Gradient(const std::vector<Stop>& stops, int entries) {
  PaletteSpec p;
  for (int i = 0; i < entries; ++i) {
    const float t = entries > 1 ? float(i) / float(entries - 1) : 0.0f;
    // k ends at the last pair of stops at the latest, so a t beyond the final position still uses
    // that pair and is clamped to its end colour.
    size_t k = 0;
    while (k + 2 < stops.size() && t > stops[k + 1].at) ++k;
    const Stop& a = stops[k];
    const Stop& b = stops[std::min(k + 1, stops.size() - 1)];
    const float span = b.at - a.at;
    const float f = span > 0.0f ? Clamp01((t - a.at) / span) : 0.0f;
    auto mix = [f](uint8_t u, uint8_t v) {
      return static_cast<uint8_t>(std::lround(u + (float(v) - float(u)) * f));
    };
    p.colours.push_back(
        {mix(a.colour.r, b.colour.r), mix(a.colour.g, b.colour.g), mix(a.colour.b, b.colour.b)});
  }
  return p;
}

// The values index the vector that MakePalettes returns and are stored as paletteIndex in the
// texture set, so an entry added here needs its gradient there. kPaletteCount sizes that vector
// and has to stay last.
enum PaletteId : int32_t {
  kPalGreen = 0,  // grass, leaves, moss
  kPalStone,      // rock
  kPalBark,       // 64 entries, 16-bit bark
  kPalWater,
  kPalSky,
  kPalBrick,  // brick and roof
  kPalDirt,   // paths, fur
  kPalMetal,  // 64 entries, 16-bit metal
  kPalFlowers,
  kPalWood,
  kPaletteCount
};
// Not a position in the palette vector; the beacon is the texture that uses it.
constexpr int32_t kPalFallback = -1;

std::vector<PaletteSpec> MakePalettes() {
  std::vector<PaletteSpec> p(kPaletteCount);
  p[kPalGreen] = Gradient({{0.0f, {18, 46, 12}},
                           {0.45f, {52, 104, 30}},
                           {0.8f, {104, 150, 52}},
                           {1.0f, {170, 190, 90}}},
                          256);
  p[kPalStone] = Gradient({{0.0f, {48, 46, 44}},
                           {0.5f, {118, 112, 104}},
                           {0.85f, {160, 156, 146}},
                           {1.0f, {196, 192, 182}}},
                          256);
  // 64 entries because Texel16 leaves six bits for the index; the metal palette is as short for
  // the same reason.
  p[kPalBark] = Gradient({{0.0f, {36, 24, 14}}, {0.6f, {88, 62, 40}}, {1.0f, {132, 104, 76}}}, 64);
  p[kPalWater] = Gradient({{0.0f, {10, 40, 70}},
                           {0.6f, {30, 92, 130}},
                           {0.9f, {90, 160, 190}},
                           {1.0f, {200, 230, 240}}},
                          256);
  p[kPalSky] = Gradient({{0.0f, {70, 120, 200}},
                         {0.5f, {120, 165, 225}},
                         {0.8f, {215, 225, 240}},
                         {1.0f, {255, 255, 255}}},
                        256);
  // The narrow step from 0.75 to 0.76 separates brick red from mortar grey. BrickImage keeps
  // bricks at or below 0.65 and mortar at or above 0.8, so neither uses the blended colours
  // between. RoofImage stays below the step too.
  p[kPalBrick] = Gradient({{0.0f, {70, 28, 20}},
                           {0.5f, {150, 64, 44}},
                           {0.75f, {182, 100, 70}},
                           {0.76f, {196, 190, 176}},
                           {1.0f, {226, 220, 206}}},
                          256);
  p[kPalDirt] =
      Gradient({{0.0f, {70, 50, 30}}, {0.5f, {128, 98, 64}}, {1.0f, {190, 160, 118}}}, 256);
  p[kPalMetal] =
      Gradient({{0.0f, {40, 44, 50}}, {0.6f, {110, 118, 126}}, {1.0f, {190, 196, 204}}}, 64);
  // Up to 0.3 the ramp is leaf green, from 0.31 on it holds petal colours. FlowersImage relies on
  // that split: stems use 0.15 and petals 0.32 or more.
  p[kPalFlowers] = Gradient({{0.0f, {40, 90, 30}},
                             {0.3f, {70, 130, 40}},
                             {0.31f, {240, 220, 60}},
                             {0.6f, {240, 240, 240}},
                             {0.61f, {200, 60, 120}},
                             {0.9f, {150, 90, 210}},
                             {1.0f, {250, 150, 40}}},
                            256);
  p[kPalWood] =
      Gradient({{0.0f, {60, 38, 20}}, {0.5f, {120, 82, 48}}, {1.0f, {170, 130, 86}}}, 256);
  return p;
}

// ---------------------------------------------------------------------------
// Procedural images. Every function returns palette indices (8-bit) or raw
// 16-bit texels, row-major, size x size.

using Pattern = std::vector<uint16_t>;

// Starts at 1 by default because index 0 stands for a hole in the transparent images. Index8(0) is
// 1, Index8(0.5) is 1 + 127 = 128 and Index8(1) is 255. Values outside 0 to 1 are clamped first,
// so callers may overshoot.
uint16_t Index8(float t, int lo = 1, int hi = 255) {
  return static_cast<uint16_t>(lo + std::lround(Clamp01(t) * float(hi - lo)));
}

// The noise periods equal the number of lattice cells across the image, 4 for the broad patches
// and n / 2 for the fine grain, so the picture joins up with itself when repeated. The weights
// 0.55 and 0.45 add up to 1 and keep t in range.
Pattern GrassImage(uint32_t seed, int n) {
  Pattern out(size_t(n) * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float u = float(x) / n, v = float(y) / n;
      float t = 0.55f * Fbm(seed, u * 4, v * 4, 4, 4) +
                0.45f * Noise(seed + 7, u * n / 2, v * n / 2, n / 2);
      // Darker blades.
      if (Lattice(seed + 9, x, y) > 0.93f) t *= 0.6f;
      out[size_t(y) * n + x] = Index8(t);
    }
  return out;
}

Pattern RockImage(uint32_t seed, int n) {
  Pattern out(size_t(n) * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float u = float(x) / n, v = float(y) / n;
      float t = Fbm(seed, u * 4, v * 4, 5, 4);
      // Turns the noise value 0.5 into a peak: there the result is 1, at 0 or 1 it is 0. Results
      // above 0.93 come from noise within 0.035 of 0.5, which leaves thin lines along one contour
      // of the noise.
      const float ridge = 1.0f - std::fabs(2.0f * Noise(seed + 3, u * 6, v * 6, 6) - 1.0f);
      if (ridge > 0.93f) t *= 0.45f;  // cracks
      out[size_t(y) * n + x] = Index8(t * 1.1f - 0.05f);
    }
  return out;
}

// 16-bit texel: palette index (0..63) and a surface direction from the
// slope (gx, gy) of a height pattern.
uint16_t Texel16(float shade, float gx, float gy) {
  // 0 to 62 plus 1 gives 1 to 63, so index 0 is not produced and the value still fits the six bits
  // above bit 10.
  const uint16_t index = static_cast<uint16_t>(std::lround(Clamp01(shade) * 62.0f) + 1);
  const float slope = Clamp01(std::sqrt(gx * gx + gy * gy));
  // Steepness is stored inverted: a flat surface gives 15 and a slope of 1 or more gives 0.
  const int e = 15 - static_cast<int>(std::lround(slope * 15.0f));
  // The negated slope is the sideways part of the normal of a height field, so the angle points
  // downhill. atan2 gives -pi to pi, and negative angles are then moved up by a full turn.
  float phi = std::atan2(-gy, -gx);
  if (phi < 0) phi += 2.0f * kPi;
  // The angle is turned into 255 steps, moved on by 64 and cut to 64 directions. For gx = -1, gy =
  // 0 the angle is 0, so a = 64 / 4 = 16; near a full turn 319 / 4 rounds to 80 and `& 63` brings
  // it back to 16. With shade 1 the first case packs to 63 << 10 | 16 << 4 | 0 = 64768.
  int a = static_cast<int>(std::lround((phi * 255.0f / (2.0f * kPi) + 64.0f) / 4.0f)) & 63;
  return static_cast<uint16_t>(index << 10 | a << 4 | (e & 15));
}

// Works out a height for each texel and takes the slope from the neighbours on either side. The
// height itself serves as the shade, so the bottoms of the furrows come out darkest.
Pattern BarkImage(uint32_t seed, int n) {
  auto height = [&](int x, int y) {
    const float u = float(x) / n, v = float(y) / n;
    // Vertical furrows wobbling along the trunk.
    const float wobble = Noise(seed + 5, u * 2, v * 3, 2) * 0.5f;
    // u * 8 puts eight furrows across the image; a whole number makes them meet at the left and
    // right edges.
    const float furrow = 0.5f + 0.5f * std::sin((u * 8.0f + wobble) * 2.0f * kPi);
    return 0.7f * furrow + 0.3f * Fbm(seed, u * 8, v * 2, 3, 8);
  };
  Pattern out(size_t(n) * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float h = height(x, y);
      // The neighbours wrap at the image edge, with `x + n - 1` rather than `x - 1` to keep the
      // remainder positive. The factor 2 steepens the relief before Texel16 clamps the slope at 1.
      const float gx = (height((x + 1) % n, y) - height((x + n - 1) % n, y)) * 2.0f;
      const float gy = (height(x, (y + 1) % n) - height(x, (y + n - 1) % n)) * 2.0f;
      out[size_t(y) * n + x] = Texel16(h, gx, gy);
    }
  return out;
}

Pattern MetalImage(uint32_t seed, int n) {
  auto height = [&](int x, int y) {
    // Four plates each way. On the 64-texel image a plate is 16 texels wide, with a rivet of
    // radius 2.5 in the middle and a seam along its first row and column.
    const int cell = n / 4;
    const float cx = float(x % cell) - cell * 0.5f, cy = float(y % cell) - cell * 0.5f;
    const float rivet = std::max(0.0f, 1.0f - std::sqrt(cx * cx + cy * cy) / 2.5f);
    const float seam = (x % cell == 0 || y % cell == 0) ? -0.4f : 0.0f;
    return rivet + seam + 0.1f * Noise(seed, float(x) / 4, float(y) / 4, n / 4);
  };
  Pattern out(size_t(n) * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float gx = height((x + 1) % n, y) - height((x + n - 1) % n, y);
      const float gy = height(x, (y + 1) % n) - height(x, (y + n - 1) % n);
      // Sixteen noise cells down against four across give streaks that run along x. The height
      // adds a fifth of its value, so rivets come out lighter and seams 0.08 darker; what goes
      // over 1 is clamped in Texel16.
      const float shade = 0.55f + 0.25f * Fbm(seed + 1, float(x) / n * 4, float(y) / n * 16, 3, 4) +
                          0.2f * height(x, y);
      out[size_t(y) * n + x] = Texel16(shade, gx, gy);
    }
  return out;
}

// Leaves: clusters of leaf blobs with index 0 (transparent) between them.
Pattern LeavesImage(uint32_t seed, int n) {
  Pattern out(size_t(n) * n, 0);
  Rng rng(seed);
  // One leaf for each 24 texels, 170 on a 64-texel image. A later leaf overwrites an earlier one
  // where they overlap, so the order of the draws shapes the picture.
  const int leaves = n * n / 24;
  for (int k = 0; k < leaves; ++k) {
    const float cx = rng.Range(0, float(n)), cy = rng.Range(0, float(n));
    const float r = rng.Range(1.5f, 3.5f) * n / 64.0f;
    const float angle = rng.Range(0, kPi);
    const float shade = rng.Range(0.25f, 1.0f);
    // The long half-axis is 2 * r, and one more texel makes up for the cut-off fraction, so the
    // square of offsets covers the ellipse at whatever angle it lies.
    const int reach = int(r * 2) + 1;
    for (int dy = -reach; dy <= reach; ++dy)
      for (int dx = -reach; dx <= reach; ++dx) {
        // An ellipse along `angle`, twice as long as wide.
        const float lx = dx * std::cos(angle) + dy * std::sin(angle);
        const float ly = -dx * std::sin(angle) + dy * std::cos(angle);
        // d is 0 at the centre and 1 on the outline. The shade drops by 40 percent towards the
        // outline, which sets a leaf off against those it covers.
        const float d = (lx * lx) / (4 * r * r) + (ly * ly) / (r * r);
        if (d > 1.0f) continue;
        // The added n and second remainder are for offsets that make int(cx) + dx negative. A leaf
        // across an edge continues on the opposite side, so the image tiles.
        const int x = ((int(cx) + dx) % n + n) % n, y = ((int(cy) + dy) % n + n) % n;
        out[size_t(y) * n + x] = Index8(shade * (1.0f - 0.4f * d));
      }
  }
  return out;
}

Pattern WaterImage(uint32_t seed, int n) {
  Pattern out(size_t(n) * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float u = float(x) / n, v = float(y) / n;
      // The factors of u and v are whole numbers, so both waves finish full cycles across the
      // image and it tiles. The sum stays between 0 and 1.
      const float waves = 0.5f + 0.25f * std::sin((u * 3 + v * 2) * 2 * kPi) +
                          0.25f * std::sin((u * -2 + v * 5) * 2 * kPi);
      float t = 0.45f * waves + 0.55f * Fbm(seed, u * 4, v * 4, 4, 4);
      // The part above 0.8 is doubled, 0.85 becoming 0.9, which pushes crests into the pale end of
      // the water palette. Index8 clamps what goes over 1.
      if (t > 0.8f) t = 0.8f + (t - 0.8f) * 2.0f;  // glints
      out[size_t(y) * n + x] = Index8(t * 0.95f);
    }
  return out;
}

Pattern SkyImage(uint32_t seed, int n) {
  Pattern out(size_t(n) * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float u = float(x) / n, v = float(y) / n;
      const float c = Fbm(seed, u * 4, v * 4, 5, 4);
      // Clouds where the noise is high, clear blue elsewhere.
      const float cloud = Clamp01((c - 0.48f) * 3.0f);
      // Clear sky sits at 0.2 to 0.3 of the palette, in its blue part. Cloud starts at noise 0.48,
      // is full at about 0.81 and adds 0.7, so it ends between 0.9 and 1, close to white.
      out[size_t(y) * n + x] = Index8(0.2f + 0.1f * v + 0.7f * cloud);
    }
  return out;
}

Pattern BrickImage(uint32_t seed, int n) {
  Pattern out(size_t(n) * n);
  const int rowH = n / 8, brickW = n / 4;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int row = y / rowH;
      // Odd rows move over by half a brick. On 64 texels a brick is 16 by 8, so in row 1 a joint
      // falls at x = 8, where xs is 16. Mortar is one texel wide, the first row and column of a
      // brick.
      const int xs = x + ((row & 1) ? brickW / 2 : 0);
      const bool mortar = (y % rowH) == 0 || (xs % brickW) == 0;
      const float brick = Lattice(seed, xs / brickW, row);
      float t = mortar ? 0.8f + 0.15f * Lattice(seed + 1, x, y)
                       : 0.1f + 0.55f * (0.6f * brick + 0.4f * Noise(seed + 2, x / 2.0f, y / 2.0f));
      out[size_t(y) * n + x] = Index8(t);
    }
  return out;
}

Pattern RoofImage(uint32_t seed, int n) {
  Pattern out(size_t(n) * n);
  const int rowH = n / 8;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int row = y / rowH;
      const float within = float(y % rowH) / rowH;  // shingles darken downwards
      // Shingles are n / 8 wide and odd rows move by half of that. Column and row together pick
      // one random value for the whole shingle.
      const int col = (x + (row & 1) * (n / 16)) / (n / 8);
      const float t = 0.15f + 0.45f * within * (0.7f + 0.3f * Lattice(seed, col, row)) +
                      0.05f * Lattice(seed + 3, x, y);
      out[size_t(y) * n + x] = Index8(t * 0.9f);
    }
  return out;
}

// Dirt track along u; fades to transparent (index 0) towards the two
// edges in v.
Pattern PathImage(uint32_t seed, int n) {
  Pattern out(size_t(n) * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float u = float(x) / n, v = float(y) / n;
      // Distance from the middle line, 0 to 1, roughened by up to 0.125 either way. At v = 0 it is
      // at least 0.875, above the 0.85 limit, so the first row is a hole throughout; around the
      // middle it stays far below the limit.
      const float edge = std::fabs(v - 0.5f) * 2.0f + 0.25f * (Noise(seed, u * 8, v * 4, 8) - 0.5f);
      const float t = Fbm(seed + 1, u * 4, v * 4, 4, 4);
      const bool pebble = Lattice(seed + 2, x, y) > 0.97f;
      out[size_t(y) * n + x] = edge > 0.85f ? 0 : Index8(pebble ? 0.95f : t * 0.8f);
    }
  return out;
}

Pattern FlowersImage(uint32_t seed, int n) {
  Pattern out(size_t(n) * n, 0);
  Rng rng(seed);
  const int flowers = n * n / 40;
  for (int k = 0; k < flowers; ++k) {
    const int cx = rng.Int(0, n - 1), cy = rng.Int(0, n - 1);
    const float colour = rng.Range(0.32f, 1.0f);  // petal colours of the palette
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int x = (cx + dx + n) % n, y = (cy + dy + n) % n;
        const bool centre = dx == 0 && dy == 0;
        // Drops the four corners, which leaves a plus shape of five texels.
        if (!centre && (dx != 0 && dy != 0)) continue;
        out[size_t(y) * n + x] = centre ? Index8(0.4f) : Index8(colour);
      }
    // A stem below.
    const int sy = (cy + 2) % n;
    // Two rows down clears the lower petal, which lies one row down. 0.15 falls in the green part
    // of the flower palette.
    out[size_t(sy) * n + cx] = Index8(0.15f);
  }
  return out;
}

Pattern MossImage(uint32_t seed, int n) {
  Pattern out(size_t(n) * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float u = float(x) / n, v = float(y) / n;
      const float c = Fbm(seed, u * 4, v * 4, 4, 4);
      // Noise under 0.5 is a hole. Above it the shade starts at 0.2 and reaches 0.9 at noise 1, so
      // patches are darkest at their rims.
      out[size_t(y) * n + x] = c < 0.5f ? 0 : Index8(0.2f + (c - 0.5f) * 1.4f);
    }
  return out;
}

Pattern FurImage(uint32_t seed, int n) {
  Pattern out(size_t(n) * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float u = float(x) / n, v = float(y) / n;
      // Thirty-two cells across and four down, so a streak is about eight times as long as it is
      // wide.
      const float streak = Noise(seed, u * 32, v * 4, 32);
      out[size_t(y) * n + x] =
          Index8(0.35f + 0.4f * streak + 0.15f * Fbm(seed + 1, u * 4, v * 4, 3, 4));
    }
  return out;
}

Pattern WoodImage(uint32_t seed, int n) {
  Pattern out(size_t(n) * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float u = float(x) / n, v = float(y) / n;
      // Twelve bands down the image, which the noise shifts by up to two band widths, so the grain
      // bends along the plank.
      const float grain =
          0.5f + 0.5f * std::sin((v * 12 + 2.0f * Fbm(seed, u * 2, v * 2, 3, 2)) * 2 * kPi);
      // A dark line at each quarter of the image parts the planks; 0.05 is well below the lowest
      // grain shade of 0.3.
      const bool plankGap = (y % (n / 4)) == 0;
      out[size_t(y) * n + x] = Index8(plankGap ? 0.05f : 0.3f + 0.5f * grain);
    }
  return out;
}

Pattern SolidImage(int n, uint16_t index) {
  return Pattern(size_t(n) * n, index);
}

// The beacon: rings in the fallback palette (every index gives the same
// turquoise; the pattern only matters if a palette is ever assigned).
Pattern BeaconImage(int n) {
  // Squares of 4 x 4 texels alternate between index 200 and 40. Neither is 0, the index of a hole.
  Pattern out(size_t(n) * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      out[size_t(y) * n + x] = static_cast<uint16_t>((x / 4 + y / 4) & 1 ? 200 : 40);
  return out;
}

// Halves an 8-bit index image by averaging 2 x 2 blocks (palettes are
// gradients, so neighbouring indices are neighbouring colours). With
// `keepHoles`, a block that is mostly transparent stays transparent.
Pattern Halve(const Pattern& in, int n, bool keepHoles) {
  const int m = n / 2;
  Pattern out(size_t(m) * m);
  for (int y = 0; y < m; ++y)
    for (int x = 0; x < m; ++x) {
      // Holes are left out of the average, since index 0 would pull the colour towards the start
      // of the palette. Texels 0, 100, 102, 0 give 202 / 2 = 101; 0, 0, 0, 80 give 0 with
      // `keepHoles` and 80 without.
      int sum = 0, solid = 0;
      for (int k = 0; k < 4; ++k) {
        // k / 2 picks the row and k % 2 the column inside the 2 x 2 block.
        const uint16_t v = in[size_t(2 * y + k / 2) * n + 2 * x + k % 2];
        if (v != 0) {
          sum += v;
          ++solid;
        }
      }
      if (solid == 0 || (keepHoles && solid < 2))
        out[size_t(y) * m + x] = 0;
      else
        out[size_t(y) * m + x] = static_cast<uint16_t>(sum / solid);
    }
  return out;
}

// 16-bit images keep the direction bits of the top-left texel of each block
// and average the palette index.
Pattern Halve16(const Pattern& in, int n) {
  const int m = n / 2;
  Pattern out(size_t(m) * m);
  for (int y = 0; y < m; ++y)
    for (int x = 0; x < m; ++x) {
      int sum = 0;
      // The shift leaves the six index bits, and four values of 1 to 63 average to 1 to 63 again,
      // so the result fits. Directions are not averaged because angles wrap round: the mean of two
      // near the wrap could point the opposite way.
      for (int k = 0; k < 4; ++k) sum += in[size_t(2 * y + k / 2) * n + 2 * x + k % 2] >> 10;
      const uint16_t first = in[size_t(2 * y) * n + 2 * x];
      out[size_t(y) * m + x] = static_cast<uint16_t>((sum / 4) << 10 | (first & 0x3FF));
    }
  return out;
}

// ---------------------------------------------------------------------------
// The texture set and the materials that use it.

// How the program's lookup must end for a material of the demo.
enum class MatOutcome { Textured, Bump, Hidden, Untextured, Missing };

// Pairs the names written into the model with the outcome that FillExpectation counts. The two are
// kept in step by hand: when a name or an entry of the texture set changes, the outcome has to be
// looked at as well.
struct DemoMaterial {
  ModelMaterialSpec names;
  MatOutcome outcome = MatOutcome::Untextured;
};

DemoMaterial Mat(const std::string& texture, const std::string& opacity, const std::string& bump,
                 MatOutcome outcome) {
  DemoMaterial m;
  m.names.texture = texture;
  m.names.opacity = opacity;
  m.names.bump = bump;
  m.outcome = outcome;
  return m;
}

// Materials. The comments say which step of the lookup finds them.
const DemoMaterial kGrass = Mat("grass", "", "", MatOutcome::Textured);  // own id, reduced copies
const DemoMaterial kRock = Mat("rock", "", "", MatOutcome::Textured);    // scale-value search
const DemoMaterial kMoss = Mat("moss", "moss_a", "", MatOutcome::Textured);  // search with opacity
const DemoMaterial kBark = Mat("bark", "", "", MatOutcome::Bump);            // 16-bit, bump variant
const DemoMaterial kLeaves =
    Mat("leaves", "leaves_a", "", MatOutcome::Textured);  // id with opacity
const DemoMaterial kWater = Mat("water", "", "", MatOutcome::Textured);
const DemoMaterial kSky = Mat("skyclouds", "", "", MatOutcome::Textured);
const DemoMaterial kBrick = Mat("brick", "", "", MatOutcome::Textured);
const DemoMaterial kRoof = Mat("roof", "", "", MatOutcome::Textured);
const DemoMaterial kDoor = Mat("door_oak", "", "", MatOutcome::Missing);  // not in the directory
const DemoMaterial kPath = Mat("path", "path_a", "", MatOutcome::Textured);
const DemoMaterial kFlowers = Mat("flowers", "flowers_a", "", MatOutcome::Textured);
const DemoMaterial kOccluder = Mat("occluder", "", "", MatOutcome::Hidden);
const DemoMaterial kBeacon = Mat("beacon", "", "", MatOutcome::Textured);  // fallback palette
const DemoMaterial kFur = Mat("fur", "", "", MatOutcome::Textured);
const DemoMaterial kMetal = Mat("metal", "", "metal_bump", MatOutcome::Bump);  // id with bump name
const DemoMaterial kWood = Mat("wood", "", "", MatOutcome::Textured);
const DemoMaterial kPlain = Mat("", "", "", MatOutcome::Untextured);  // no texture at all

// Diffuse value of the rocks: their textures are stored under other values.
constexpr float kRockDiffuse = 0.8f;

TextureSpec Texture(const std::string& first, const std::string& second, float value, int size,
                    Pattern texels, int32_t palette) {
  // `second` holds the opacity name or, for metal, the bump name. The texels must number size *
  // size. Bit depth, transparency and padding keep their defaults until the caller changes them.
  TextureSpec t;
  t.first = first;
  t.second = second;
  t.value = value;
  t.image.width = t.image.height = static_cast<uint32_t>(size);
  t.image.texels = std::move(texels);
  t.paletteIndex = palette;
  return t;
}

// Adds reduced copies halving down to `smallest`.
void AddReduced(TextureSpec& t, int smallest) {
  // Set bitsPerTexel and transparent before this runs, as they pick the way of halving: 16-bit
  // texels averaged as plain indices would mix up their direction bits. Each copy is made from the
  // one before. A 256-texel image with `smallest` 32 gets copies of 128, 64 and 32. `smallest`
  // must be at least 1, or the loop does not end.
  Pattern current = t.image.texels;
  int n = static_cast<int>(t.image.width);
  while (n / 2 >= smallest) {
    current = t.bitsPerTexel == 16 ? Halve16(current, n) : Halve(current, n, t.transparent);
    n /= 2;
    ImageSpec r;
    r.width = r.height = static_cast<uint32_t>(n);
    r.texels = current;
    t.reduced.push_back(r);
  }
}

// The noise-based images have a seed offset each, so changing one leaves the others alone. The set
// comes out with 16 textures and 8 reduced copies. push_back copies a named entry, so its fields
// have to be complete by then. No entry is called door_oak, which is what makes kDoor end as
// Missing.
fixture::TextureSetSpec MakeTextures(uint32_t seed) {
  fixture::TextureSetSpec set;
  set.palettes = MakePalettes();
  auto& tx = set.textures;

  TextureSpec grass = Texture("grass", "", 1.0f, 256, GrassImage(seed + 11, 256), kPalGreen);
  AddReduced(grass, 32);
  tx.push_back(grass);

  // Found only by the scale-value search (the rocks ask with 0.8).
  TextureSpec rock = Texture("rock", "", 1.2f, 128, RockImage(seed + 12, 128), kPalStone);
  AddReduced(rock, 32);
  tx.push_back(rock);

  // Found only by the search with the opacity name; drawn transparent.
  TextureSpec moss = Texture("moss", "moss_a", 0.5f, 64, MossImage(seed + 13, 64), kPalGreen);
  moss.transparent = true;
  tx.push_back(moss);

  TextureSpec bark = Texture("bark", "", 1.0f, 128, BarkImage(seed + 14, 128), kPalBark);
  bark.bitsPerTexel = 16;
  bark.bumpVariant = true;
  AddReduced(bark, 32);
  tx.push_back(bark);

  TextureSpec leaves =
      Texture("leaves", "leaves_a", 1.0f, 64, LeavesImage(seed + 15, 64), kPalGreen);
  leaves.transparent = true;
  tx.push_back(leaves);

  tx.push_back(Texture("water", "", 1.0f, 64, WaterImage(seed + 16, 64), kPalWater));

  TextureSpec sky = Texture("skyclouds", "", 1.0f, 128, SkyImage(seed + 17, 128), kPalSky);
  AddReduced(sky, 64);
  tx.push_back(sky);

  tx.push_back(Texture("brick", "", 1.0f, 64, BrickImage(seed + 18, 64), kPalBrick));
  tx.push_back(Texture("roof", "", 1.0f, 64, RoofImage(seed + 19, 64), kPalBrick));

  TextureSpec path = Texture("path", "path_a", 1.0f, 64, PathImage(seed + 20, 64), kPalDirt);
  path.transparent = true;
  tx.push_back(path);

  TextureSpec flowers =
      Texture("flowers", "flowers_a", 1.0f, 64, FlowersImage(seed + 21, 64), kPalFlowers);
  flowers.transparent = true;
  tx.push_back(flowers);

  // This is the one texture with kindFlags set here and the one whose material expects
  // MatOutcome::Hidden; the two belong together.
  TextureSpec occluder = Texture("occluder", "", 1.0f, 8, SolidImage(8, 1), kPalStone);
  occluder.kindFlags = 0x2000000;
  tx.push_back(occluder);

  tx.push_back(Texture("beacon", "", 1.0f, 16, BeaconImage(16), kPalFallback));
  tx.push_back(Texture("fur", "", 1.0f, 64, FurImage(seed + 22, 64), kPalDirt));

  TextureSpec metal =
      Texture("metal", "metal_bump", 1.0f, 64, MetalImage(seed + 23, 64), kPalMetal);
  metal.bitsPerTexel = 16;
  metal.bumpVariant = true;
  metal.rowPadding = 8;  // rows padded in the texel file
  tx.push_back(metal);

  tx.push_back(Texture("wood", "", 1.0f, 64, WoodImage(seed + 24, 64), kPalWood));
  return set;
}

// ---------------------------------------------------------------------------
// Models.

struct DemoModel {
  ModelSpec spec;
  std::vector<DemoMaterial> materials;
  // Zero until Build has added the model's blocks to the container. The object list is written
  // after that and takes its handles from here.
  uint32_t handle = 0;
  // Triangles the model should load as, set by the builders' Take and summed in FillExpectation.
  size_t faces = 0;
};

Vector3 Unit(Vector3 v) {
  const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // Vectors too short to divide by become +z, so a degenerate polygon gets a usable normal.
  return len > 1e-12f ? v / len : Vector3(0, 0, 1);
}

// Type-2 geometry, built polygon by polygon.
class PolyBuilder {
 public:
  // Keeps the materials twice: the names in the spec, which go into the file, and the full entries
  // in the model for the expectation. Polygons name a material by its position in this list. An
  // empty list means no mapping, as with the trigger boxes.
  explicit PolyBuilder(const std::string& name, std::vector<DemoMaterial> materials) {
    model_.spec.name = name;
    model_.spec.geometryType = 2;
    model_.materials = std::move(materials);
    model_.spec.hasMapping = !model_.materials.empty();
    for (const DemoMaterial& m : model_.materials) model_.spec.materials.push_back(m.names);
  }

  // Position and Vertex return the index the next step needs: a vertex refers to a position, a
  // polygon to vertices. Polygons that share a vertex share its normal and texture coordinates, as
  // in the terrain; Flat makes new ones, which gives hard edges.
  uint32_t Position(const Vector3& p) {
    model_.spec.positions.push_back(p);
    return static_cast<uint32_t>(model_.spec.positions.size() - 1);
  }
  uint32_t Vertex(uint32_t position, const Vector3& normal, float u, float v) {
    model_.spec.vertices.push_back({position, normal, u, v});
    return static_cast<uint32_t>(model_.spec.vertices.size() - 1);
  }
  void Polygon(std::vector<uint32_t> corners, int material) {
    PolygonSpec p;
    p.corners = std::move(corners);
    p.material = material;
    model_.spec.polygons.push_back(std::move(p));
  }

  // A flat polygon over the given points (counter-clockwise seen from the
  // front), with its own vertices and texture coordinates from `uv`.
  template <typename UvFn>
  void Flat(const std::vector<Vector3>& points, int material, UvFn uv) {
    // Newell's method: it sums a term per edge, so it copes with polygons that are not quite
    // planar, such as the rock's side quads, and with corners in one line. The unit square (0,0)
    // (1,0) (1,1) (0,1) gives z terms 0 + 0 + 2 + 0 = 2, hence +z. Reversing the points flips the
    // normal.
    Vector3 normal;
    for (size_t i = 0; i < points.size(); ++i) {
      const Vector3& a = points[i];
      const Vector3& b = points[(i + 1) % points.size()];
      normal.x += (a.y - b.y) * (a.z + b.z);
      normal.y += (a.z - b.z) * (a.x + b.x);
      normal.z += (a.x - b.x) * (a.y + b.y);
    }
    normal = Unit(normal);
    std::vector<uint32_t> corners;
    for (size_t i = 0; i < points.size(); ++i) {
      float u = 0, v = 0;
      uv(points[i], i, u, v);
      corners.push_back(Vertex(Position(points[i]), normal, u, v));
    }
    Polygon(std::move(corners), material);
  }
  // Corners of a quad get (0,0) (1,0) (1,1) (0,1) scaled.
  void Quad(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d, int material,
            float us = 1.0f, float vs = 1.0f) {
    // u runs from a to b and v from a to d, so `us` and `vs` are the number of repeats along those
    // sides.
    const float uvs[4][2] = {{0, 0}, {us, 0}, {us, vs}, {0, vs}};
    Flat({a, b, c, d}, material, [&](const Vector3&, size_t i, float& u, float& v) {
      u = uvs[i][0];
      v = uvs[i][1];
    });
  }
  // Both faces of a quad (leaves, billboards).
  void DoubleQuad(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d,
                  int material) {
    Quad(a, b, c, d, material);
    // Swapping the ends of both edges turns the winding round and starts u at b, so the picture
    // reads the same way from behind instead of mirrored.
    Quad(b, a, d, c, material);
  }
  // An axis-aligned box; texture repeats every `texelUnit` world units.
  void Box(const Vector3& lo, const Vector3& hi, int material, float texelUnit = 0.0f) {
    // A texelUnit of 0 stretches one copy of the texture over each face. With 2.0, the crane's
    // 14-unit mast gets 14 / 2 = 7 repeats in height.
    auto scaled = [&](float extent) { return texelUnit > 0 ? extent / texelUnit : 1.0f; };
    const float sx = hi.x - lo.x, sy = hi.y - lo.y, sz = hi.z - lo.z;
    // Corners 0 to 3 go round the floor counter-clockwise seen from above, and 4 to 7 lie over
    // them. The quads below list them counter-clockwise seen from outside, which makes the normals
    // point outward.
    const Vector3 p[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z},
                          {lo.x, hi.y, lo.z}, {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z},
                          {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    Quad(p[0], p[1], p[5], p[4], material, scaled(sx), scaled(sz));  // -y
    Quad(p[1], p[2], p[6], p[5], material, scaled(sy), scaled(sz));  // +x
    Quad(p[2], p[3], p[7], p[6], material, scaled(sx), scaled(sz));  // +y
    Quad(p[3], p[0], p[4], p[7], material, scaled(sy), scaled(sz));  // -x
    Quad(p[4], p[5], p[6], p[7], material, scaled(sx), scaled(sy));  // top
    Quad(p[3], p[2], p[1], p[0], material, scaled(sx), scaled(sy));  // bottom
  }
  // A prism along z with a regular n-gon section (n corners top and bottom).
  void Prism(const Vector3& base, float radius, float height, int n, int material,
             float twist = 0.0f) {
    // `n` must be at least 3 and the radius above 0, as the cap coordinates divide by it. Side
    // quads have flat normals, one texture width each and a repeat per 4 units of height. The face
    // count is 2 * n for the sides and n - 2 for each cap: 16 for n = 5.
    std::vector<Vector3> bottom, top;
    for (int i = 0; i < n; ++i) {
      const float a = twist + 2.0f * kPi * float(i) / float(n);
      bottom.push_back(base + Vector3(radius * std::cos(a), radius * std::sin(a), 0));
      top.push_back(base + Vector3(radius * std::cos(a), radius * std::sin(a), height));
    }
    for (int i = 0; i < n; ++i) {
      const int j = (i + 1) % n;
      Quad(bottom[i], bottom[j], top[j], top[i], material, 1.0f, height / 4.0f);
    }
    auto planar = [&](const Vector3& q, size_t, float& u, float& v) {
      u = (q.x - base.x) / (2 * radius) + 0.5f;
      v = (q.y - base.y) / (2 * radius) + 0.5f;
    };
    Flat(top, material, planar);
    // The lower cap is seen from below, so its corners go the other way round.
    std::vector<Vector3> reversed(bottom.rbegin(), bottom.rend());
    Flat(reversed, material, planar);
  }

  // Call this last. It moves the model out, so the builder holds nothing usable afterwards, and
  // the faces are counted before the move. A gable with five corners counts as three faces.
  DemoModel Take() {
    // Faces the decoder makes: n - 2 per polygon of 3 or more corners whose
    // material exists (every polygon when there are no materials).
    const size_t m = model_.materials.size();
    size_t faces = 0;
    for (const PolygonSpec& p : model_.spec.polygons)
      if (p.corners.size() >= 3 && (m == 0 || (p.material >= 0 && size_t(p.material) < m)))
        faces += p.corners.size() - 2;
    model_.faces = faces;
    return std::move(model_);
  }

 private:
  DemoModel model_;
};

// Type-1 geometry with a mapping (texture coordinates per corner) or without
// one (no materials).
class TriBuilder {
 public:
  // Without `mapping` the material list passed in is ignored and the model's list stays empty.
  TriBuilder(const std::string& name, std::vector<DemoMaterial> materials, bool mapping) {
    model_.spec.name = name;
    model_.spec.geometryType = 1;
    model_.spec.hasMapping = mapping;
    if (mapping) {
      model_.materials = std::move(materials);
      for (const DemoMaterial& m : model_.materials) model_.spec.materials.push_back(m.names);
    }
  }
  uint32_t Position(const Vector3& p) {
    model_.spec.positions.push_back(p);
    return static_cast<uint32_t>(model_.spec.positions.size() - 1);
  }
  uint32_t Uv(float u, float v) {
    model_.spec.uvs.push_back({u, v});
    return static_cast<uint32_t>(model_.spec.uvs.size() - 1);
  }
  // One triangle over three positions (counter-clockwise from the front),
  // with a normal per corner (flat unless given) and uvs.
  void Triangle(uint32_t a, uint32_t b, uint32_t c, const float uv[3][2], int material,
                const Vector3* normals = nullptr) {
    // All three positions must exist already, because the flat normal is read from them. Each
    // triangle adds three texture coordinates of its own, also in a model without a mapping.
    Type1FaceSpec f;
    f.position[0] = a;
    f.position[1] = b;
    f.position[2] = c;
    const auto& P = model_.spec.positions;
    const Vector3 flat = Unit(Cross(P[b] - P[a], P[c] - P[a]));
    for (int k = 0; k < 3; ++k) {
      f.normal[k] = normals ? normals[k] : flat;
      f.uv[k] = Uv(uv[k][0], uv[k][1]);
    }
    f.material = material;
    model_.spec.faces.push_back(f);
  }
  DemoModel Take() {
    // Each triangle counts as one face, whatever its material index; PolyBuilder::Take leaves out
    // polygons whose material does not exist.
    model_.faces = model_.spec.faces.size();
    return std::move(model_);
  }

 private:
  DemoModel model_;
};

// A broad-leaved tree: hexagonal trunk (bark) under three crossed,
// two-sided leaf planes (leaves). Type 1 with a mapping.
DemoModel BroadleafTree(const std::string& name, Rng& rng) {
  // The trunk tapers to 0.7 of its radius and ends half a unit above trunkH, while the crown
  // starts half a unit below, so no gap shows between them. The model has 12 trunk, 12 crown and 2
  // top triangles.
  TriBuilder t(name, {kBark, kLeaves}, true);
  const float trunkR = rng.Range(0.25f, 0.5f), trunkH = rng.Range(3.0f, 5.5f);
  const float crownR = rng.Range(2.2f, 3.8f), crownH = rng.Range(3.5f, 5.5f);
  const int sides = 6;
  std::vector<uint32_t> bottom, top;
  for (int i = 0; i < sides; ++i) {
    const float a = 2 * kPi * i / sides;
    bottom.push_back(t.Position({trunkR * std::cos(a), trunkR * std::sin(a), 0}));
    top.push_back(
        t.Position({trunkR * 0.7f * std::cos(a), trunkR * 0.7f * std::sin(a), trunkH + 0.5f}));
  }
  for (int i = 0; i < sides; ++i) {
    const int j = (i + 1) % sides;
    // Uses i + 1 rather than j, so the last side runs on to u = 2; with j it would jump back to 0
    // and squeeze the texture into one side, backwards.
    const float u0 = float(i) / sides * 2, u1 = float(i + 1) / sides * 2, v1 = trunkH / 2;
    const float a = 2 * kPi * i / sides, b = 2 * kPi * j / sides;
    const Vector3 na(std::cos(a), std::sin(a), 0), nb(std::cos(b), std::sin(b), 0);
    const float uvA[3][2] = {{u0, 0}, {u1, 0}, {u1, v1}};
    // The corner normals point straight out from the axis and are equal on both sides of an edge,
    // so the six-sided trunk is shaded as if round.
    const Vector3 nA[3] = {na, nb, nb};
    t.Triangle(bottom[i], bottom[j], top[j], uvA, 0, nA);
    const float uvB[3][2] = {{u0, 0}, {u1, v1}, {u0, v1}};
    const Vector3 nB[3] = {na, nb, na};
    t.Triangle(bottom[i], top[j], top[i], uvB, 0, nB);
  }
  const float z0 = trunkH - 0.5f, z1 = trunkH + crownH;
  for (int k = 0; k < 3; ++k) {
    // Planes 60 degrees apart, each turned by up to 0.2 radians so that trees differ.
    const float a = kPi * k / 3 + rng.Range(-0.2f, 0.2f);
    const float cx = crownR * std::cos(a), cy = crownR * std::sin(a);
    const uint32_t p0 = t.Position({-cx, -cy, z0}), p1 = t.Position({cx, cy, z0});
    const uint32_t p2 = t.Position({cx, cy, z1}), p3 = t.Position({-cx, -cy, z1});
    const float f1[3][2] = {{0, 0}, {1, 0}, {1, 1}}, f2[3][2] = {{0, 0}, {1, 1}, {0, 1}};
    t.Triangle(p0, p1, p2, f1, 1);
    t.Triangle(p0, p2, p3, f2, 1);
    const float b1[3][2] = {{1, 0}, {0, 0}, {0, 1}}, b2[3][2] = {{1, 0}, {0, 1}, {1, 1}};
    t.Triangle(p1, p0, p3, b1, 1);
    t.Triangle(p1, p3, p2, b2, 1);
  }
  // A horizontal leaf layer on top softens the silhouette from above.
  const uint32_t q0 = t.Position({-crownR, -crownR, z1 - crownH * 0.35f});
  const uint32_t q1 = t.Position({crownR, -crownR, z1 - crownH * 0.35f});
  const uint32_t q2 = t.Position({crownR, crownR, z1 - crownH * 0.35f});
  const uint32_t q3 = t.Position({-crownR, crownR, z1 - crownH * 0.35f});
  const float h1[3][2] = {{0, 0}, {1, 0}, {1, 1}}, h2[3][2] = {{0, 0}, {1, 1}, {0, 1}};
  t.Triangle(q0, q1, q2, h1, 1);
  t.Triangle(q0, q2, q3, h2, 1);
  return t.Take();
}

// A conifer: trunk and three stacked cones of leaves. Type 1 with a mapping.
DemoModel Conifer(const std::string& name, Rng& rng) {
  TriBuilder t(name, {kBark, kLeaves}, true);
  const float trunkR = rng.Range(0.2f, 0.35f), height = rng.Range(7.0f, 11.0f);
  const int sides = 8;
  // The trunk is a cone that ends at half height, inside the lowest leaf cone, whose point lies at
  // 0.58 of the height.
  const uint32_t tip = t.Position({0, 0, height * 0.5f});
  std::vector<uint32_t> ring;
  for (int i = 0; i < sides; ++i) {
    const float a = 2 * kPi * i / sides;
    ring.push_back(t.Position({trunkR * std::cos(a), trunkR * std::sin(a), 0}));
  }
  for (int i = 0; i < sides; ++i) {
    const float uv[3][2] = {
        {float(i) / sides, 0}, {float(i + 1) / sides, 0}, {float(i) / sides + 0.06f, 2}};
    t.Triangle(ring[i], ring[(i + 1) % sides], tip, uv, 0);
  }
  for (int level = 0; level < 3; ++level) {
    // Bases lie at 0.2, 0.42 and 0.64 of the height and each cone is 0.38 tall, so the second and
    // third start inside the one below; the top point ends at 1.02 times the height.
    const float base = height * (0.2f + 0.22f * level);
    const float radius = height * (0.32f - 0.08f * level) * rng.Range(0.85f, 1.1f);
    const uint32_t apex = t.Position({0, 0, base + height * 0.38f});
    std::vector<uint32_t> rim;
    for (int i = 0; i < sides; ++i) {
      const float a = 2 * kPi * i / sides + level * 0.4f;
      rim.push_back(
          t.Position({radius * std::cos(a), radius * std::sin(a), base + rng.Range(-0.2f, 0.2f)}));
    }
    for (int i = 0; i < sides; ++i) {
      const float uv[3][2] = {{0, 0}, {1, 0}, {0.5f, 1}};
      t.Triangle(rim[i], rim[(i + 1) % sides], apex, uv, 1);
    }
  }
  return t.Take();
}

// A crystal cluster: an octahedron, type 1 without a mapping (so without
// materials: the decoder gives it its one untextured colour).
DemoModel Crystal(const std::string& name, Rng& rng) {
  // Having no materials, the model counts in FillExpectation as one untextured material, and its
  // eight triangles all count as faces.
  TriBuilder t(name, {}, false);
  const float r = rng.Range(0.4f, 0.8f), h = rng.Range(1.2f, 2.2f);
  const uint32_t bottom = t.Position({0, 0, 0});
  const uint32_t top = t.Position({0, 0, h});
  std::vector<uint32_t> ring;
  for (int i = 0; i < 4; ++i) {
    const float a = kPi / 2 * i;
    ring.push_back(t.Position({r * std::cos(a), r * std::sin(a), h * 0.45f}));
  }
  const float uv[3][2] = {{0, 0}, {1, 0}, {0, 1}};
  for (int i = 0; i < 4; ++i) {
    t.Triangle(ring[i], ring[(i + 1) % 4], top, uv, 0);
    // The lower triangles take the ring corners in the opposite order, so that they face outward
    // and down.
    t.Triangle(ring[(i + 1) % 4], ring[i], bottom, uv, 0);
  }
  return t.Take();
}

// A rock: an n-gon base (n = 5 .. 8), a jittered ring of quads and a cap of
// triangles, some of them mossy. Type 2.
DemoModel Rock(const std::string& name, Rng& rng) {
  PolyBuilder b(name, {kRock, kMoss});
  const int n = rng.Int(5, 8);
  const float r = rng.Range(0.8f, 1.8f), h = rng.Range(0.7f, 1.6f);
  std::vector<Vector3> base, mid;
  for (int i = 0; i < n; ++i) {
    // Corners are at least 45 degrees (0.785) apart and each moves by at most 0.15 radians, so
    // neighbours cannot swap and the outline does not cross itself.
    const float a = 2 * kPi * i / n + rng.Range(-0.15f, 0.15f);
    const float rr = r * rng.Range(0.8f, 1.15f);
    base.push_back({rr * std::cos(a), rr * std::sin(a), 0});
    // The middle ring shares the corner's angle and random radius, pulled in to 0.85, so the sides
    // lean inward. Its heights differ from corner to corner, which is why the side quads are not
    // planar.
    mid.push_back({rr * 0.85f * std::cos(a), rr * 0.85f * std::sin(a), h * rng.Range(0.5f, 0.7f)});
  }
  const Vector3 apex(rng.Range(-0.2f, 0.2f) * r, rng.Range(-0.2f, 0.2f) * r, h);
  auto rockUv = [](const Vector3& p, size_t, float& u, float& v) {
    u = (p.x + p.y) * 0.35f;
    v = p.z * 0.35f;
  };
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    b.Flat({base[i], base[j], mid[j], mid[i]}, 0, rockUv);
    // On average half of the cap triangles get moss. Both materials count for a rock in the
    // expectation even if the draws give it no moss.
    b.Flat({mid[i], mid[j], apex}, rng.Chance(0.5f) ? 1 : 0,
           [](const Vector3& p, size_t, float& u, float& v) {
             u = p.x * 0.5f;
             v = p.y * 0.5f;
           });
  }
  std::vector<Vector3> bottom(base.rbegin(), base.rend());
  b.Flat(bottom, 0, rockUv);
  return b.Take();
}

// A bush: three crossed leaf planes and a ring of bare stems at the base.
DemoModel Bush(const std::string& name, Rng& rng) {
  PolyBuilder b(name, {kLeaves, kPlain});
  const float r = rng.Range(0.9f, 1.6f), h = rng.Range(1.0f, 1.8f);
  for (int k = 0; k < 3; ++k) {
    const float a = kPi * k / 3 + rng.Range(-0.2f, 0.2f);
    const float cx = r * std::cos(a), cy = r * std::sin(a);
    b.DoubleQuad({-cx, -cy, 0}, {cx, cy, 0}, {cx, cy, h}, {-cx, -cy, h}, 0);
  }
  // The prism has the material without a texture, so a bush counts one textured and one untextured
  // material.
  b.Prism({0, 0, 0}, 0.15f, 0.4f, 5, 1);
  return b.Take();
}

// A cottage: brick walls, a gable roof, a door. Type 2 with three materials
// (the door's texture is not in the directory).
DemoModel Building(const std::string& name, Rng& rng) {
  PolyBuilder b(name, {kBrick, kRoof, kDoor});
  // `hw` is the wall height; the ridge lies `roofH` above it, along x at y = 0. The faces add up
  // to 8 for the walls, 6 for the gables, 4 for the roof and 2 for the door, 20 in all.
  const float w = rng.Range(5.0f, 9.0f), d = rng.Range(4.0f, 7.0f), hw = rng.Range(3.0f, 4.5f);
  const float roofH = rng.Range(2.0f, 3.5f), over = 0.4f;
  const float x0 = -w / 2, x1 = w / 2, y0 = -d / 2, y1 = d / 2;
  const float brick = 2.0f;
  b.Quad({x0, y0, 0}, {x1, y0, 0}, {x1, y0, hw}, {x0, y0, hw}, 0, w / brick, hw / brick);
  b.Quad({x1, y0, 0}, {x1, y1, 0}, {x1, y1, hw}, {x1, y0, hw}, 0, d / brick, hw / brick);
  b.Quad({x1, y1, 0}, {x0, y1, 0}, {x0, y1, hw}, {x1, y1, hw}, 0, w / brick, hw / brick);
  b.Quad({x0, y1, 0}, {x0, y0, 0}, {x0, y0, hw}, {x0, y1, hw}, 0, d / brick, hw / brick);
  // Gables: a pentagon per end wall above the eaves line (5 corners).
  auto gableUv = [&](const Vector3& p, size_t, float& u, float& v) {
    u = p.y / brick;
    v = p.z / brick;
  };
  // The two lowest corners lie 0.01 under the top of the wall, so the gable overlaps the wall by a
  // hair and its outline has five distinct corners.
  b.Flat(
      {{x1, y0, hw - 0.01f}, {x1, y1, hw - 0.01f}, {x1, y1, hw}, {x1, 0, hw + roofH}, {x1, y0, hw}},
      0, gableUv);
  b.Flat(
      {{x0, y1, hw - 0.01f}, {x0, y0, hw - 0.01f}, {x0, y0, hw}, {x0, 0, hw + roofH}, {x0, y1, hw}},
      0, gableUv);
  // Roof planes overhang the walls.
  b.Quad({x0 - over, y0 - over, hw - 0.2f}, {x1 + over, y0 - over, hw - 0.2f},
         {x1 + over, 0, hw + roofH}, {x0 - over, 0, hw + roofH}, 1, w / 2, 2);
  b.Quad({x1 + over, y1 + over, hw - 0.2f}, {x0 - over, y1 + over, hw - 0.2f},
         {x0 - over, 0, hw + roofH}, {x1 + over, 0, hw + roofH}, 1, w / 2, 2);
  // Door, just in front of the wall.
  b.Quad({-0.6f, y0 - 0.05f, 0}, {0.6f, y0 - 0.05f, 0}, {0.6f, y0 - 0.05f, 2.1f},
         {-0.6f, y0 - 0.05f, 2.1f}, 2);
  return b.Take();
}

// A terrain tile: kTileCells x kTileCells quads whose vertices follow the
// ground, with smooth normals. Layer-1 tiles are placed at z = -0.1, so the
// vertices carry the height + 0.1.
DemoModel TerrainTile(const std::string& name, uint32_t seed, float area, float ox, float oy) {
  // Heights, normals and texture coordinates are worked out from world coordinates, so a vertex on
  // an edge gets the same values in both tiles that share it and no seam shows. A tile has 81
  // vertices and 64 quads, 128 faces when loaded.
  PolyBuilder b(name, {kGrass});
  const float cell = kTileSize / kTileCells;
  std::vector<uint32_t> grid;
  for (int j = 0; j <= kTileCells; ++j)
    for (int i = 0; i <= kTileCells; ++i) {
      const float wx = ox + i * cell, wy = oy + j * cell;
      const float h = DemoGroundHeight(seed, area, wx, wy);
      // Differences over 2 units; the factor 0.5 in the normal turns them into slopes. For ground
      // rising by 1 per unit along x, dx is 2 and the normal is (-1, 0, 1) before scaling.
      const float dx =
          DemoGroundHeight(seed, area, wx + 1, wy) - DemoGroundHeight(seed, area, wx - 1, wy);
      const float dy =
          DemoGroundHeight(seed, area, wx, wy + 1) - DemoGroundHeight(seed, area, wx, wy - 1);
      const Vector3 normal = Unit({-dx * 0.5f, -dy * 0.5f, 1.0f});
      const uint32_t p = b.Position({i * cell, j * cell, h + 0.1f});
      grid.push_back(b.Vertex(p, normal, wx / 24.0f, wy / 24.0f));
    }
  const int row = kTileCells + 1;
  for (int j = 0; j < kTileCells; ++j)
    for (int i = 0; i < kTileCells; ++i)
      b.Polygon({grid[j * row + i], grid[j * row + i + 1], grid[(j + 1) * row + i + 1],
                 grid[(j + 1) * row + i]},
                0);
  return b.Take();
}

// A decal strip following the ground along a polyline (world points),
// relative to the first point; `lift` above the ground.
DemoModel GroundStrip(const std::string& name, const DemoMaterial& material, uint32_t seed,
                      float area, const std::vector<Vector3>& line, float width, float lift) {
  PolyBuilder b(name, {material});
  // `line` needs at least one point, and two to give a polygon. Here x and y are made relative to
  // the first point but z stays a world height, so the record must be placed at z = 0, as
  // MakeTerrain does.
  const Vector3 origin = line.front();
  std::vector<uint32_t> left, right;
  float along = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    // The direction at a point runs from the point before it to the point after, which rounds the
    // bends; at either end the point itself stands in for the neighbour it lacks.
    const Vector3 a = line[i > 0 ? i - 1 : 0], c = line[i + 1 < line.size() ? i + 1 : i];
    const Vector3 dir = Unit({c.x - a.x, c.y - a.y, 0});
    const Vector3 side(-dir.y * width / 2, dir.x * width / 2, 0);
    if (i > 0) along += std::hypot(line[i].x - line[i - 1].x, line[i].y - line[i - 1].y);
    for (int s = 0; s < 2; ++s) {
      // Each edge takes its own ground height, so the strip tilts with a cross slope instead of
      // cutting into it.
      const Vector3 w = s == 0 ? line[i] + side : line[i] - side;
      const float z = DemoGroundHeight(seed, area, w.x, w.y) + lift;
      const uint32_t p = b.Position({w.x - origin.x, w.y - origin.y, z});
      (s == 0 ? left : right).push_back(b.Vertex(p, {0, 0, 1}, along / 8.0f, s == 0 ? 0.0f : 1.0f));
    }
  }
  // Right edge forward, then left edge back: counter-clockwise from above, so the strip faces up.
  for (size_t i = 0; i + 1 < line.size(); ++i)
    b.Polygon({right[i], right[i + 1], left[i + 1], left[i]}, 0);
  return b.Take();
}

// A patch of flowers over the ground around (cx, cy), relative to it.
DemoModel GroundPatch(const std::string& name, const DemoMaterial& material, uint32_t seed,
                      float area, float cx, float cy, float radius, float lift) {
  PolyBuilder b(name, {material});
  const int n = 4;
  // Sixteen quads follow the ground. As in GroundStrip, z is a world height and the record belongs
  // at z = 0.
  const float step = 2 * radius / n;
  std::vector<uint32_t> grid;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      const float x = -radius + i * step, y = -radius + j * step;
      const float z = DemoGroundHeight(seed, area, cx + x, cy + y) + lift;
      grid.push_back(
          b.Vertex(b.Position({x, y, z}), {0, 0, 1}, (x + radius) / 6, (y + radius) / 6));
    }
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      b.Polygon({grid[j * (n + 1) + i], grid[j * (n + 1) + i + 1], grid[(j + 1) * (n + 1) + i + 1],
                 grid[(j + 1) * (n + 1) + i]},
                0);
  return b.Take();
}

// A flat sea plane of 4 x 4 quads, `size` wide, centred on its origin.
DemoModel SeaPlane(const std::string& name, float size) {
  PolyBuilder b(name, {kWater});
  const int n = 4;
  const float step = size / n;
  std::vector<uint32_t> grid;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      // Heights are 0 here and the record supplies the sea level. A 400-unit plane holds 400 / 16
      // = 25 whole texture repeats, so planes laid 400 apart continue the pattern across the
      // joint.
      const float x = -size / 2 + i * step, y = -size / 2 + j * step;
      grid.push_back(b.Vertex(b.Position({x, y, 0}), {0, 0, 1}, x / 16, y / 16));
    }
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      b.Polygon({grid[j * (n + 1) + i], grid[j * (n + 1) + i + 1], grid[(j + 1) * (n + 1) + i + 1],
                 grid[(j + 1) * (n + 1) + i]},
                0);
  return b.Take();
}

// A dome of sky, seen from inside.
DemoModel SkyDome(const std::string& name) {
  PolyBuilder b(name, {kSky});
  const int rings = 6, segments = 12;
  const float radius = 40.0f;
  std::vector<std::vector<uint32_t>> v(rings + 1);
  for (int r = 0; r <= rings; ++r) {
    const float el = (kPi / 2) * r / rings;
    // One column more than there are segments: the last lies on the first but has u = 4 instead of
    // 0, so the closing segment does not run the texture backwards.
    for (int s = 0; s <= segments; ++s) {
      const float az = 2 * kPi * s / segments;
      const Vector3 p(radius * std::cos(el) * std::cos(az), radius * std::cos(el) * std::sin(az),
                      radius * std::sin(el));
      v[r].push_back(b.Vertex(b.Position(p), Unit(-p), float(s) / segments * 4, float(r) / rings));
    }
  }
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      // In the top ring the upper points all lie at the pole, so a quad would have two equal
      // corners; a triangle is used. Going up first and then round makes the polygons face inward.
      // The dome has 5 * 24 + 12 = 132 faces.
      if (r + 1 == rings)
        b.Polygon({v[r][s], v[r + 1][s], v[r][s + 1]}, 0);
      else
        b.Polygon({v[r][s], v[r + 1][s], v[r + 1][s + 1], v[r][s + 1]}, 0);
    }
  return b.Take();
}

DemoModel BoxModel(const std::string& name, const Vector3& lo, const Vector3& hi,
                   const std::vector<DemoMaterial>& materials, float texelUnit = 0.0f) {
  // The box uses material 0 of the list. With an empty list there is nothing for that index to
  // refer to, and Take counts all twelve faces.
  PolyBuilder b(name, materials);
  b.Box(lo, hi, 0, texelUnit);
  return b.Take();
}

DemoModel Deer(const std::string& name) {
  PolyBuilder b(name, {kFur});
  b.Box({-0.9f, -0.3f, 0.9f}, {0.9f, 0.3f, 1.5f}, 0);  // body
  for (int k = 0; k < 4; ++k) {
    // k = 0 and 1 are the hind pair, 2 and 3 the front pair; the odd ones stand on the +y side.
    // The legs end at 0.95, just inside the body, which starts at 0.9.
    const float x = k < 2 ? -0.7f : 0.6f, y = (k & 1) ? 0.15f : -0.25f;
    b.Box({x, y, 0}, {x + 0.12f, y + 0.1f, 0.95f}, 0);  // legs
  }
  b.Box({0.8f, -0.12f, 1.4f}, {1.05f, 0.12f, 2.1f}, 0);  // neck
  b.Box({0.9f, -0.15f, 2.0f}, {1.4f, 0.15f, 2.3f}, 0);   // head
  return b.Take();
}

DemoModel GunTurret(const std::string& name) {
  PolyBuilder b(name, {kMetal, kPlain});
  // Parts are stacked by height: 0 to 0.6, 0.6 to 1.6 and 1.6 to 1.9. GunBarrel has its axis at
  // 1.2, level with the middle part, and both records stand at the same place with the same yaw.
  b.Prism({0, 0, 0}, 1.4f, 0.6f, 8, 0);
  b.Prism({0, 0, 0.6f}, 1.0f, 1.0f, 6, 0, 0.3f);
  b.Box({-0.3f, -0.3f, 1.6f}, {0.3f, 0.3f, 1.9f}, 1);
  return b.Take();
}

DemoModel GunBarrel(const std::string& name) {
  PolyBuilder b(name, {kMetal});
  // An octagonal tube along +x.
  const int n = 8;
  const float r = 0.18f, len = 3.0f;
  std::vector<Vector3> back, front;
  for (int i = 0; i < n; ++i) {
    const float a = 2 * kPi * i / n;
    back.push_back({0, r * std::cos(a), 1.2f + r * std::sin(a)});
    front.push_back({len, r * std::cos(a), 1.2f + r * std::sin(a)});
  }
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    b.Quad(back[j], back[i], front[i], front[j], 0, 1, 3);
  }
  auto uv = [](const Vector3& p, size_t, float& u, float& v) {
    u = p.y;
    v = p.z;
  };
  b.Flat(front, 0, uv);
  std::vector<Vector3> reversed(back.rbegin(), back.rend());
  b.Flat(reversed, 0, uv);
  return b.Take();
}

DemoModel Crane(const std::string& name) {
  PolyBuilder b(name, {kMetal});
  b.Box({-0.6f, -0.6f, 0}, {0.6f, 0.6f, 14}, 0, 2.0f);
  // The arm crosses the mast just below its top and reaches 10 units along +x and 3 the other way,
  // where the counterweight hangs under it.
  b.Box({-3, -0.4f, 13}, {10, 0.4f, 13.8f}, 0, 2.0f);
  b.Box({-3, -0.8f, 11.5f}, {-1.5f, 0.8f, 13}, 0, 2.0f);  // counterweight
  return b.Take();
}

DemoModel Bridge(const std::string& name) {
  PolyBuilder b(name, {kWood});
  b.Box({-8, -1.5f, 0.8f}, {8, 1.5f, 1.1f}, 0, 3.0f);
  for (int k = -1; k <= 1; k += 2) {
    b.Box({-8, k * 1.5f - 0.1f, 1.1f}, {8, k * 1.5f + 0.1f, 1.3f}, 0, 3.0f);  // rails
    for (int p = 0; p < 5; ++p) {
      // Posts at x = -8, -4, 0, 4 and 8 on each side. They run from -1, under the deck, to 1.6,
      // above the rails.
      const float x = -8 + 4 * p;
      b.Box({x - 0.15f, k * 1.5f - 0.15f, -1}, {x + 0.15f, k * 1.5f + 0.15f, 1.6f}, 0, 3.0f);
    }
  }
  return b.Take();
}

DemoModel Statue(const std::string& name) {
  PolyBuilder b(name, {kRock});
  b.Prism({0, 0, 0}, 1.0f, 1.0f, 8, 0);
  b.Prism({0, 0, 1.0f}, 0.45f, 2.2f, 6, 0);
  b.Box({-0.35f, -0.35f, 3.2f}, {0.35f, 0.35f, 3.8f}, 0);
  return b.Take();
}

DemoModel Signpost(const std::string& name) {
  PolyBuilder b(name, {kWood, kBeacon});
  b.Box({-0.08f, -0.08f, 0}, {0.08f, 0.08f, 2.0f}, 0);
  b.DoubleQuad({-0.7f, 0, 1.4f}, {0.7f, 0, 1.4f}, {0.7f, 0, 2.1f}, {-0.7f, 0, 2.1f}, 1);
  return b.Take();
}

DemoModel Lamp(const std::string& name) {
  PolyBuilder b(name, {kMetal, kBeacon});
  b.Prism({0, 0, 0}, 0.1f, 3.0f, 6, 0);
  b.Box({-0.3f, -0.3f, 3.0f}, {0.3f, 0.3f, 3.5f}, 1);
  return b.Take();
}

// ---------------------------------------------------------------------------
// Object records and their values.

struct DemoRecord {
  std::string name;
  uint32_t modelHandle = 0;  // written into the record
  int meshModel = -1;        // index of the model the instance shows (-1: none)
  Vector3 position;
  Vector3 euler;
  float scale = 1.0f;
  bool hasValues = false;
  ValueSpec values;  // root group when hasValues
  // What the generator meant, for the expectations.
  std::string cls;  // "Class" value; "" without values
  // These fields repeat what the value list says under \"Visible\", \"Height\" and
  // \"_IsOnTerrain\". SetValues does not fill them, so code that writes such a value sets the
  // matching field too, or the expectation goes wrong.
  bool visible = true;
  bool terrain = false;
  int height = 0;
  bool hasOnTerrain = false;
  bool onTerrain = false;
};

// Where a directional light with these record angles sends its light:
// +z turned by Rz(z) Ry(y) Rx(x), worked out with the plain functions (the
// editor's own turns go through its tables).
Vector3 LightTravel(const Vector3& e) {
  // The product of the three turns, written out for the vector (0, 0, 1). Angles of 0 give (0, 0,
  // 1), straight up; a quarter turn about x alone gives (0, -1, 0).
  const float cx = std::cos(e.x), sx = std::sin(e.x), cy = std::cos(e.y), sy = std::sin(e.y);
  const float cz = std::cos(e.z), sz = std::sin(e.z);
  return {cz * sy * cx + sz * sx, sz * sy * cx - cz * sx, cy * cx};
}

ValueSpec Root(const std::string& name, std::vector<ValueSpec> children) {
  return ValueSpec::Group(name, std::move(children));
}

bool StartsWith(const std::string& s, const char* prefix) {
  // rfind from position 0 can match at the start only, so the rest of the name is not searched.
  // Case matters: "Fx_smoke" starts with "F" and "fx_dust" does not.
  return s.rfind(prefix, 0) == 0;
}

bool IEqualsAnne(const std::string& s) {
  if (s.size() != 4) return false;
  const char* anne = "anne";
  // The cast keeps bytes above 127 from reaching tolower as negative numbers, which it does not
  // accept.
  for (size_t i = 0; i < 4; ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != anne[i]) return false;
  return true;
}

// The draw class the program gives a record, or -1 when it is skipped.
int ExpectedDrawClass(const DemoRecord& r, const std::vector<DemoModel>& models, bool loadAll) {
  // Later rules override earlier ones, so the order counts: values and class, then a "$" name,
  // then terrain, then a single hidden material. With loadAll off, "$Box" and "ghost_wall" give
  // -1; with it on they give 4 and 16. The occluder gives 32 either way, as CInstance is a shown
  // class.
  if (r.meshModel < 0) return -1;
  int code = 1;
  bool skip = true;
  if (!r.hasValues) {
    skip = false;
    // Applies to records without values; one that has values is judged by its class, even if its
    // name begins with F.
    if (StartsWith(r.name, "F")) {
      if (!loadAll) return -1;
      code = 0x8000;
    }
  } else {
    static const std::set<std::string> shown = {
        "CLightDirectional", "Player", "CSky", "CGun", "CInstance", "CTerrainObj", "CAnimal"};
    if (shown.count(r.cls)) skip = false;
    // Classes outside the set, such as CSound, CMagnet and the triggers, get code 8 when
    // everything is loaded and are left out otherwise.
    if (skip && loadAll) {
      code = 8;
      skip = false;
    }
    if (r.cls == "CInstance" && !r.visible) {
      if (!loadAll) return -1;
      code = 16;
    }
  }
  if (StartsWith(r.name, "$")) {
    if (!loadAll) return -1;
    code = 4;
    skip = false;
  }
  if (skip) return -1;
  if (r.terrain) return 256;
  const DemoModel& m = models[size_t(r.meshModel)];
  // Holds for models with just one material; a hidden material among others leaves the code as it
  // is.
  if (m.materials.size() == 1 && m.materials[0].outcome == MatOutcome::Hidden) return 32;
  return code;
}

// Positions in the object list, counted from 0 with the unloadable record included. Adding or
// removing a record before one of them moves the exclusion to another object.
const std::set<uint32_t> kExcludedIndices = {412, 445, 456, 468, 492, 512};

void FillExpectation(DemoLoadExpectation& e, const std::vector<DemoRecord>& records,
                     const std::vector<DemoModel>& models, bool loadAll) {
  // Adds to the counters in `e`, which must start at zero; Build resets both expectations first.
  // The first loop counts instances, the second counts faces and materials once per model shown,
  // however many instances it has. A model used by hidden records alone is absent from the
  // visible-only meshes.
  std::set<int> meshes, scrolling;
  for (size_t i = 0; i < records.size(); ++i) {
    const DemoRecord& r = records[i];
    if (r.meshModel < 0) {
      ++e.skippedUnloadable;
      continue;
    }
    const int cls = ExpectedDrawClass(r, models, loadAll);
    if (cls < 0) continue;
    ++e.instances;
    ++e.byDrawClass[cls];
    meshes.insert(r.meshModel);
    if (r.terrain) ++e.terrainLayers[r.height];
    if (!r.terrain) {
      bool noFit = kExcludedIndices.count(static_cast<uint32_t>(i)) > 0 || IEqualsAnne(r.name);
      // An "_IsOnTerrain" value decides alone: true cancels both the index list and the Anne rule,
      // false adds the exclusion. The record "Anne" has no such value and counts as not fitted.
      if (r.hasOnTerrain) noFit = !r.onTerrain;
      if (noFit) ++e.noTerrainFit;
    }
    // Copies keep the prefix, so "tocean-01" matches too. The set holds models, so several sea
    // planes give one scrolling mesh.
    if (r.hasValues && StartsWith(r.name, "tocean")) scrolling.insert(r.meshModel);
  }
  for (int m : meshes) {
    const DemoModel& model = models[size_t(m)];
    ++e.meshes;
    e.faces += model.faces;
    // An empty list still means one untextured material for the mesh, as with the crystals and
    // trigger boxes.
    if (model.materials.empty()) {
      ++e.materials;
      ++e.untexturedMaterials;
      continue;
    }
    for (const DemoMaterial& mat : model.materials) {
      ++e.materials;
      switch (mat.outcome) {
        case MatOutcome::Textured:
          ++e.texturedMaterials;
          break;
        case MatOutcome::Bump:
          ++e.texturedMaterials;
          ++e.bumpMaterials;
          break;
        case MatOutcome::Hidden:
          ++e.texturedMaterials;
          ++e.hiddenMaterials;
          break;
        case MatOutcome::Untextured:
          ++e.untexturedMaterials;
          break;
        case MatOutcome::Missing:
          // Part of the material total, but neither textured nor untextured.
          ++e.missingTextures;
          break;
      }
    }
  }
  e.scrollingMeshes = scrolling.size();
}

size_t CountNodes(const ValueSpec& spec) {
  // Starts with the node itself, so a root with "Class" and one further value gives 3.
  size_t n = 1;
  for (const ValueSpec& c : spec.children) n += CountNodes(c);
  return n;
}

// The generator proper: models, records and their values, then the files.
class DemoBuilder {
 public:
  // Holds references to the options and the manifest, so both must outlive the builder. Build
  // appends to the lists without clearing them, so one builder serves for one level.
  DemoBuilder(const DemoOptions& options, DemoManifest& manifest)
      : options_(options), m_(manifest), rng_(options.seed) {}

  bool Build(const std::string& directory, std::string& error);

 private:
  // Returns an index, which stays good while the vector grows. It serves as DemoRecord::meshModel
  // and as the key in copies_.
  int AddModel(DemoModel model) {
    model.handle = 0;
    models_.push_back(std::move(model));
    return static_cast<int>(models_.size() - 1);
  }
  // The reference points into records_ and may dangle after the next Add, so callers finish with a
  // record before they add another. AddModel does not disturb it.
  DemoRecord& Add(const std::string& name, int model, Vector3 pos, float yaw = 0.0f,
                  float scale = 1.0f) {
    DemoRecord r;
    r.name = name;
    r.meshModel = model;
    r.position = pos;
    r.euler = {0, 0, yaw};
    r.scale = scale;
    records_.push_back(std::move(r));
    return records_.back();
  }
  // Puts "Class" first and names the root after the record, so the name must be final by now. A
  // second call replaces the values of the first.
  void SetValues(DemoRecord& r, const std::string& cls, std::vector<ValueSpec> extra = {}) {
    r.hasValues = true;
    r.cls = cls;
    std::vector<ValueSpec> children;
    children.push_back(ValueSpec::String("Class", cls));
    for (ValueSpec& v : extra) children.push_back(std::move(v));
    r.values = Root(r.name, std::move(children));
  }
  float Ground(float x, float y) const { return DemoGroundHeight(options_.seed, area_, x, y); }
  // Lowest ground under a footprint of radius r around (x, y).
  float LowestGround(float x, float y, float r) const {
    // Samples the centre and eight points on the circle. Standing an object on the lowest of them
    // sinks it into a slope rather than leaving one side in the air.
    float h = Ground(x, y);
    for (int k = 0; k < 8; ++k) {
      const float a = kPi / 4 * k;
      h = std::min(h, Ground(x + r * std::cos(a), y + r * std::sin(a)));
    }
    return h;
  }
  std::string Numbered(const std::string& base, int n) const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "-%02d", n);
    return base + buf;
  }
  // The name of the next instance of a model, as the game names them: the
  // first carries the model's own name (its main instance), the copies are
  // numbered from it ("-01", "-02", ...).
  std::string InstanceName(int model) {
    // Each call uses up a number, so call it once per record. Records added under a name of their
    // own do not count: the statue model is first shown as "Anne", and the next two are "statue"
    // and "statue-01".
    const int n = copies_[model]++;
    const std::string& base = models_[size_t(model)].spec.name;
    return n == 0 ? base : Numbered(base, n);
  }

  void MakeTerrain();
  void MakeSpecialObjects();
  void MakeScatter(int objects, int models);

  const DemoOptions& options_;
  DemoManifest& m_;
  // Used for the paths, the meadows and the saved-scene bytes. Special objects and scatter have
  // generators of their own, so extra draws in one part do not shift the others.
  Rng rng_;
  // Side of the square land in world units, tiles_ * kTileSize. Ground reads it, so Build sets it
  // before anything is placed.
  float area_ = 0;
  int tiles_ = 0;
  Vector3 start_;
  std::vector<DemoModel> models_;
  std::vector<DemoRecord> records_;
  std::map<int, int> copies_;  // model -> instances named so far (InstanceName)
};

void DemoBuilder::MakeTerrain() {
  const uint32_t seed = options_.seed;
  // Starting values beyond the range of the terrain, so the first vertex replaces both ends. The
  // box covers the layer-1 tiles; paths and meadows are added later and are not in it.
  Vector3 lo(1e20f, 1e20f, 1e20f), hi(-1e20f, -1e20f, -1e20f);
  for (int ty = 0; ty < tiles_; ++ty)
    for (int tx = 0; tx < tiles_; ++tx) {
      char name[48];
      std::snprintf(name, sizeof name, "tile_%02d_%02d", tx, ty);
      const float ox = tx * kTileSize, oy = ty * kTileSize;
      const int model = AddModel(TerrainTile(name, seed, area_, ox, oy));
      DemoRecord& r = Add(name, model, {ox, oy, -0.1f});
      SetValues(r, "CTerrainObj", {ValueSpec::Int("Height", 1)});
      r.terrain = true;
      r.height = 1;
      for (const Vector3& p : models_[size_t(model)].spec.positions) {
        // The -0.1 of the record cancels the 0.1 that TerrainTile adds, which leaves the ground
        // height itself.
        const Vector3 w(ox + p.x, oy + p.y, -0.1f + p.z);
        lo = {std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z)};
        hi = {std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z)};
      }
    }
  m_.terrainMin = lo;
  m_.terrainMax = hi;

  // Paths (layer 2): a track from the start towards the village and on to
  // the coast, in pieces of eight segments.
  std::vector<Vector3> track;
  const float landEnd = area_ - 200.0f;
  Vector3 p = start_ - Vector3(30, 10, 0);
  float heading = 0.2f;
  // The heading is held within 0.9 radians of +x, so a step of 6 units gains at least 6 * cos(0.9)
  // = 3.7 in x and the track gets to the coast. 400 points is a second limit.
  while (p.x < landEnd && track.size() < 400) {
    track.push_back(p);
    heading += rng_.Range(-0.25f, 0.25f);
    heading = std::max(-0.9f, std::min(0.9f, heading));
    p += Vector3(6.0f * std::cos(heading), 6.0f * std::sin(heading), 0);
    // Close to the low or high y edge the heading is mirrored, which steers the track back inland.
    if (p.y < 20 || p.y > area_ - 20) heading = -heading;
  }
  int piece = 0;
  for (size_t i = 0; i + 1 < track.size(); i += 8, ++piece) {
    // Nine points make eight segments, and the step of 8 uses the last point again as the first of
    // the next piece, so the pieces join. A track of 20 points gives pieces over points 0 to 8, 8
    // to 16 and 16 to 19.
    std::vector<Vector3> line(track.begin() + long(i),
                              track.begin() + long(std::min(track.size(), i + 9)));
    if (line.size() < 2) break;
    const std::string name = Numbered("path", piece);
    const int model = AddModel(GroundStrip(name, kPath, seed, area_, line, 4.0f, 0.12f));
    DemoRecord& r = Add(name, model, {line.front().x, line.front().y, 0});
    SetValues(r, "CTerrainObj", {ValueSpec::Int("Height", 2)});
    r.terrain = true;
    r.height = 2;
  }
  // Flower meadows (layer 3).
  const int meadows = std::max(6, tiles_ / 2);
  for (int k = 0; k < meadows; ++k) {
    // Centres keep at least 40 units from the edges and from landEnd, more than the largest radius
    // of 12, so a patch stays on the tiles.
    const float cx = rng_.Range(40, landEnd - 40), cy = rng_.Range(40, area_ - 40);
    const std::string name = Numbered("meadow", k);
    const int model =
        AddModel(GroundPatch(name, kFlowers, seed, area_, cx, cy, rng_.Range(6, 12), 0.2f));
    DemoRecord& r = Add(name, model, {cx, cy, 0});
    SetValues(r, "CTerrainObj", {ValueSpec::Int("Height", 3)});
    r.terrain = true;
    r.height = 3;
  }
}

void DemoBuilder::MakeSpecialObjects() {
  Rng rng(options_.seed ^ 0x5EC1A1u);
  const Vector3 s = start_;
  // Offsets count from the start point, and z is the ground at the target, not at the start.
  auto at = [&](float dx, float dy, float lift = 0.0f) {
    return Vector3(s.x + dx, s.y + dy, Ground(s.x + dx, s.y + dy) + lift);
  };

  // Sky: its model lies well under the ground, only its texture matters.
  const int sky = AddModel(SkyDome("sky_dome"));
  SetValues(Add("sky", sky, {area_ / 2, area_ / 2, -400}), "CSky");
  m_.hasSky = true;

  // The player starts above the ground looking east, over the village
  // towards the sea; the start pad lies on the ground below.
  const int pad =
      AddModel(BoxModel("start_pad", {-1.5f, -1.5f, -6.2f}, {1.5f, 1.5f, -5.9f}, {kBeacon}));
  // A heading of -yaw degrees; 90 looks along +x.
  const float playerYaw = -1.3f;
  // The pad model lies 5.9 to 6.2 below its origin, so lifting the record by 6 puts the pad at
  // ground level, from 0.2 under it to 0.1 over it.
  DemoRecord& player = Add("Player", pad, {s.x, s.y, Ground(s.x, s.y) + 6.0f}, playerYaw);
  SetValues(player, "Player",
            {ValueSpec::String("Body", "player_body"), ValueSpec::Float("Speed", 4.5f)});
  m_.playerStart = player.position;
  // Radians to degrees with the sign turned: -1.3 gives about 74.5, a little off due east.
  m_.playerHeadingDegrees = -(playerYaw * 57.29577951308232f);

  // The sun, high in the south-west. The light's direction is the record's
  // rotation applied to +z, Rz(z) Ry(y) Rx(x) (0, 0, 1): with these angles
  // about (0.46, 0.47, -0.75), so the light falls towards the north-east
  // and the sun stands about 49 degrees above the horizon.
  const int sunModel = AddModel(BoxModel("sun_marker", {-2, -2, -2}, {2, 2, 2}, {kBeacon}));
  DemoRecord& sun = Add("sun", sunModel, {area_ / 2, -200, 400});
  sun.euler = {2.5f, 0.35f, 2.8f};
  SetValues(sun, "CLightDirectional", {ValueSpec::Float("Intensity", 0.9f)});
  m_.sunEuler = sun.euler;
  m_.sunDirection = LightTravel(sun.euler);

  // Fog trigger. In levels without their own rule "R" gives the blue part
  // and "B" the red part: a pale blue-grey haze.
  const int trigger = AddModel(BoxModel("trigger", {-4, -4, 0}, {4, 4, 6}, {}));
  const int fogR = 196, fogG = 210, fogB = 224;  // as the load must see them
  // The table holds 224 under "R" and 196 under "B", while the manifest below keeps plain red,
  // green, blue order, about 0.77, 0.82 and 0.88.
  SetValues(Add("fog_start", trigger, at(0, 0)), "CStartTrigger",
            {ValueSpec::Float("FogPower", 1.0f), ValueSpec::Float("FogHalf", 420.0f),
             ValueSpec::Int("R", fogB), ValueSpec::Int("G", fogG), ValueSpec::Int("B", fogR)});
  m_.fogColour[0] = fogR / 255.0f;
  m_.fogColour[1] = fogG / 255.0f;
  m_.fogColour[2] = fogB / 255.0f;
  SetValues(Add(InstanceName(trigger), trigger, at(70, -30)), "CTrigger",
            {ValueSpec::String("Target", "house"), ValueSpec::Bool("Once", true)});
  const int speaker = AddModel(BoxModel("sound", {-0.4f, -0.4f, 0}, {0.4f, 0.4f, 0.8f}, {kPlain}));
  SetValues(Add(InstanceName(speaker), speaker, at(55, 25)), "CSound",
            {ValueSpec::String("Sample", "birds.wav"), ValueSpec::Float("Radius", 30.0f)});

  // Animals: two deer showing the "deer" model through "Mesh", one whose
  // "Mesh" names nothing and so shows its own (proxy) model.
  const int deerBody = AddModel(Deer("deer"));
  const int proxy = AddModel(BoxModel("deer_proxy", {-0.5f, -0.3f, 0}, {0.5f, 0.3f, 1.0f}, {kFur}));
  for (int k = 0; k < 3; ++k) {
    // The expected mesh is the deer for the first two and the proxy for the third. Build writes
    // the proxy's handle for all three, so the expectation holds only if the load follows "Mesh".
    const int shown = k < 2 ? deerBody : proxy;
    DemoRecord& deer = Add(InstanceName(shown), shown, at(35.0f + 6 * k, 22.0f - 5 * k), 0.7f * k);
    SetValues(deer, "CAnimal",
              {ValueSpec::String("Mesh", k < 2 ? "deer" : "no_such_model"),
               ValueSpec::Float("Speed", 2.5f), ValueSpec::String("Head", "deer_head")});
  }

  // A gun: the main instance "gun" (its name equals its model's) names its
  // barrel.
  const int gun = AddModel(GunTurret("gun"));
  const int barrel = AddModel(GunBarrel("gun_barrel"));
  SetValues(Add("gun", gun, at(48, -14), 0.5f), "CGun",
            {ValueSpec::String("Barrel", "gun_barrel"), ValueSpec::Int("Ammo", 40),
             ValueSpec::Float("RecoilTime", 0.25f)});
  // Same place and yaw as the gun, and the name has to equal the "Barrel" value above.
  Add("gun_barrel", barrel, at(48, -14), 0.5f);

  // A composite house: the main instance names physics boxes, a detail and
  // its shadow, and carries script values of every kind.
  const int house = AddModel(Building("house", rng));
  const Vector3 housePos(s.x + 60, s.y + 12, LowestGround(s.x + 60, s.y + 12, 5) - 0.1f);
  SetValues(Add("house", house, housePos, 0.15f), "CInstance",
            {ValueSpec::String("Model00", "$Box"), ValueSpec::String("Model01", "$Box-01"),
             ValueSpec::String("Detail01", "house_chimney"),
             ValueSpec::String("DetailShadow", "house_shadow"), ValueSpec::Bool("Tangible", true),
             ValueSpec::Group("Script",
                              {ValueSpec::Int("Health", 100), ValueSpec::Float("Mass", 2.5f),
                               ValueSpec::String("OnUse", "open_door"),
                               ValueSpec::Bool("Locked", false), ValueSpec::None("Marker"),
                               ValueSpec::Group("Loot", {ValueSpec::Int("Gold", 5),
                                                         ValueSpec::String("Item", "lantern")})})});
  const int physBox = AddModel(BoxModel("$Box", {-3, -3, 0}, {3, 3, 4}, {}));
  // InstanceName gives "$Box" and then "$Box-01", the names listed under "Model00" and "Model01".
  // Another InstanceName call for this model before these two would break the match.
  Add(InstanceName(physBox), physBox, housePos);
  Add(InstanceName(physBox), physBox, housePos + Vector3(0, 0, 4));
  const int chimney =
      AddModel(BoxModel("chimney", {-0.4f, -0.4f, 0}, {0.4f, 0.4f, 2.0f}, {kBrick}, 1.0f));
  Add("house_chimney", chimney, housePos + Vector3(1.5f, 0.8f, 4.5f), 0.15f);
  PolyBuilder shadowB("shadow_decal", {kPlain});
  shadowB.Quad({-5, -4, 0.05f}, {5, -4, 0.05f}, {5, 4, 0.05f}, {-5, 4, 0.05f}, 0);
  const int shadow = AddModel(shadowB.Take());
  SetValues(Add("house_shadow", shadow, housePos, 0.15f), "CInstance",
            {ValueSpec::Bool("Shadow", false), ValueSpec::Bool("Unlit", true)});

  // A crane with two magnets: one names it as master, one as slave.
  const int crane = AddModel(Crane("crane"));
  const Vector3 cranePos = at(90, -40, -0.2f);
  SetValues(Add("crane", crane, cranePos, 1.1f), "CInstance", {ValueSpec::Float("Reach", 10.0f)});
  const int magnet = AddModel(BoxModel("magnet", {-0.6f, -0.6f, 0}, {0.6f, 0.6f, 0.5f}, {kMetal}));
  SetValues(Add(InstanceName(magnet), magnet, cranePos + Vector3(4, 6, 9)), "CMagnet",
            {ValueSpec::String("MasterObject", "crane"), ValueSpec::Float("Strength", 3.0f)});
  SetValues(Add(InstanceName(magnet), magnet, cranePos + Vector3(6, 8, 9)), "CMagnet",
            {ValueSpec::String("SlaveObject", "crane")});

  // A bridge with three joints named after it.
  const int bridge = AddModel(Bridge("bridge"));
  const Vector3 bridgePos = at(75, 40, 0.2f);
  SetValues(Add("bridge", bridge, bridgePos, 0.4f), "CInstance", {ValueSpec::Int("NumJoints", 3)});
  const int joint = AddModel(BoxModel("joint_box", {-0.3f, -0.3f, 0}, {0.3f, 0.3f, 0.6f}, {}));
  // The number of rounds must equal "NumJoints". The names come out as "$Jbridge0" to "$Jbridge2",
  // at offsets -6, 0 and 6 along x.
  for (int k = 0; k < 3; ++k)
    Add("$Jbridge" + std::to_string(k), joint, bridgePos + Vector3(-6.0f + 6 * k, 0, 1));

  // Hidden in the game: effects without values, a wall that is not
  // visible, an occlusion object, and an effect with a lower-case name
  // (shown).
  PolyBuilder puffB("Fx_smoke", {kPlain});
  puffB.DoubleQuad({-1, 0, 0}, {1, 0, 0}, {1, 0, 2}, {-1, 0, 2}, 0);
  const int puff = AddModel(puffB.Take());
  Add(InstanceName(puff), puff, at(62, 14, 5));
  Add(InstanceName(puff), puff, at(63, 10, 5));
  Add("fx_dust", puff, at(30, -20, 0));
  const int occluder = AddModel(BoxModel("occluder", {-4, -0.5f, 0}, {4, 0.5f, 5}, {kOccluder}));
  const int wall = AddModel(BoxModel("invisible_wall", {-4, -0.3f, 0}, {4, 0.3f, 3}, {kPlain}));
  DemoRecord& ghost = Add("ghost_wall", wall, at(40, 30));
  SetValues(ghost, "CInstance",
            {ValueSpec::Bool("Visible", false), ValueSpec::Bool("AlwaysFace", true)});
  ghost.visible = false;
  SetValues(Add(InstanceName(occluder), occluder, at(66, 5)), "CInstance");

  // On-terrain overrides: "Anne" is never fitted unless told otherwise.
  const int statue = AddModel(Statue("statue"));
  SetValues(Add("Anne", statue, at(25, 8)), "CInstance", {ValueSpec::Float("Diffuse", 1.0f)});
  DemoRecord& onT = Add(InstanceName(statue), statue, at(28, 14));
  SetValues(onT, "CInstance", {ValueSpec::Bool("_IsOnTerrain", true)});
  onT.hasOnTerrain = onT.onTerrain = true;
  DemoRecord& offT = Add(InstanceName(statue), statue, at(22, 2));
  SetValues(offT, "CInstance", {ValueSpec::Bool("_IsOnTerrain", false)});
  offT.hasOnTerrain = true;
  offT.onTerrain = false;

  // Facing, lighting and shadow switches.
  const int sign = AddModel(Signpost("sign"));
  for (int k = 0; k < 2; ++k)
    SetValues(Add(InstanceName(sign), sign, at(20 + 12 * k, -6)), "CInstance",
              {ValueSpec::Bool("AlwaysFace", true)});
  const int lamp = AddModel(Lamp("lamp"));
  for (int k = 0; k < 3; ++k)
    SetValues(Add(InstanceName(lamp), lamp, at(45 + 8 * k, 4)), "CInstance",
              {ValueSpec::Bool("Unlit", true), ValueSpec::Bool("Shadow", false)});

  // Crystals: type 1 geometry without a mapping.
  for (int k = 0; k < 6; ++k) {
    // The first two rounds add the models, the other four reuse them: k = 2 and 4 take the last
    // model, k = 3 and 5 the one before it. This works because nothing else adds a model inside
    // the loop.
    const int model = k < 2 ? AddModel(Crystal(k == 0 ? "crystal00" : "crystal01", rng))
                            : static_cast<int>(models_.size() - 1 - (k % 2));
    Add(InstanceName(model), model, at(14 + rng.Range(-3, 3), 20 + rng.Range(-3, 3), -0.1f),
        rng.Range(0, 6));
  }

  // A record whose model handle names a block that is no model (the value
  // table): the load skips it.
  DemoRecord& broken = Add("broken_ref", -1, at(10, 10));
  broken.modelHandle = 0xFFFFFFFF;  // patched to the value table's handle

  // The sea along the east coast, with scrolling water.
  const int sea = AddModel(SeaPlane("tocean", 400.0f));
  // With the smallest area of 768 the planes stand at y = 0, 400 and 800. Centred at area_ - 60
  // and 400 wide, they begin at area_ - 260, just before the ground starts to fall at area_ - 230.
  for (float y = 0; y < area_ + 200; y += 400.0f) {
    SetValues(Add(InstanceName(sea), sea, {area_ - 60.0f, y, kDemoSeaLevel}), "CInstance",
              {ValueSpec::Float("DeltaX", 0.02f), ValueSpec::Float("DeltaY", 0.011f),
               ValueSpec::Bool("Shadow", false)});
  }
}

void DemoBuilder::MakeScatter(int objects, int models) {
  Rng rng(options_.seed ^ 0xA11CEu);
  // Model kinds: trees (broadleaf and conifer), rocks, bushes, buildings.
  std::vector<int> trees, rocks, bushes, buildings;
  // The kinds take turns, so four models are the fewest that put an entry in each pool. Build
  // raises the number to at least 4; an empty pool would make the remainder below divide by zero.
  for (int k = 0; k < models; ++k) {
    char name[32];
    switch (k % 4) {
      case 0:
        std::snprintf(name, sizeof name, "tree%02d", k);
        // Goes by the number of trees so far, not by k: k = 0 gives a broadleaf and k = 4 a
        // conifer.
        trees.push_back(
            AddModel(trees.size() % 2 == 0 ? BroadleafTree(name, rng) : Conifer(name, rng)));
        break;
      case 1:
        std::snprintf(name, sizeof name, "rock%02d", k);
        rocks.push_back(AddModel(Rock(name, rng)));
        break;
      case 2:
        std::snprintf(name, sizeof name, "bush%02d", k);
        bushes.push_back(AddModel(Bush(name, rng)));
        break;
      default:
        std::snprintf(name, sizeof name, "cottage%02d", k);
        buildings.push_back(AddModel(Building(name, rng)));
        break;
    }
  }
  const float landEnd = area_ - 220.0f;
  for (int k = 0; k < objects; ++k) {
    const float pick = rng.Unit();
    // Shares are 42 percent trees, 26 rocks, 24 bushes and 8 buildings. This has to stay a
    // reference to one of the four vectors, since the tests for rock and building further down
    // compare addresses.
    const std::vector<int>& pool = pick < 0.42f   ? trees
                                   : pick < 0.68f ? rocks
                                   : pick < 0.92f ? bushes
                                                  : buildings;
    const int model = pool[rng.Next() % pool.size()];
    float x = rng.Range(8, landEnd), y = rng.Range(8, area_ - 8);
    // Keep the first few hundred objects around the start, so the view
    // from there is full.
    if (k < objects / 3) {
      // The first third is placed anew, from 40 units behind the start to 200 ahead, and held
      // inside the land. The position drawn above is dropped, but those draws have moved the
      // generator on.
      x = std::max(4.0f, std::min(landEnd, start_.x + rng.Range(-40, 200)));
      y = std::max(4.0f, std::min(area_ - 4, start_.y + rng.Range(-140, 140)));
    }
    const bool large = rng.Chance(0.06f);
    const bool isRock = &pool == &rocks, isBuilding = &pool == &buildings;
    const float scale = large ? rng.Range(1.6f, 2.6f) : rng.Range(0.8f, 1.25f);
    // Radius of the ground the object stands on, for LowestGround. A rock of scale 2 samples a
    // circle of 3 units and is sunk by 0.5; other objects are sunk by 0.05.
    const float footprint = (isBuilding ? 5.0f : isRock ? 1.5f : 0.5f) * scale;
    const float z = LowestGround(x, y, footprint) - (isRock ? 0.25f * scale : 0.05f);
    DemoRecord& r = Add(InstanceName(model), model, {x, y, z}, rng.Range(0, 2 * kPi), scale);
    if (isRock) {
      // This value differs from the 1.2 stored with the rock texture, so the rocks exercise the
      // search over scale values.
      SetValues(r, "CInstance", {ValueSpec::Float("Diffuse", kRockDiffuse)});
    } else if (isBuilding) {
      SetValues(r, "CInstance", {ValueSpec::Bool("Tangible", true)});
    } else if (rng.Chance(0.3f)) {
      // Some trees and bushes carry values and the rest have none, so both kinds of record occur.
      // Their names do not begin with F or $, so they get draw class 1 either way.
      SetValues(r, "CInstance", {ValueSpec::Bool("Shadow", rng.Chance(0.5f))});
    }
  }
}

bool DemoBuilder::Build(const std::string& directory, std::string& error) {
  // Negative options mean the defaults. 0 objects is allowed and gives a level without scatter,
  // while fewer than 4 models are raised to 4.
  const int objects = options_.objects < 0 ? kDemoDefaultObjects : options_.objects;
  const int models = std::max(4, options_.models < 0 ? kDemoDefaultModels : options_.models);
  if (objects > kDemoMaxObjects || models > kDemoMaxModels) {
    error = "too many objects or models";
    return false;
  }
  // The name becomes part of four file names, so a path separator in it would lead out of
  // `directory`.
  if (options_.name.empty() || options_.name.find_first_of("/\\") != std::string::npos) {
    error = "bad level name '" + options_.name + "'";
    return false;
  }
  // The editor treats these levels specially (fog colour order, terrain
  // heights, terrain-fitting exclusions); the manifest assumes none of that.
  static const std::set<std::string> kSpecialNames = {"be", "jr",  "it",  "ij",   "lab",
                                                      "as", "as2", "sum", "demo", "testscene"};
  if (kSpecialNames.count(options_.name)) {
    error = "the level name '" + options_.name + "' has rules of its own; choose another";
    return false;
  }
  // Land grows with the number of objects: about 25 objects per tile.
  tiles_ = std::max(12, std::min(48, static_cast<int>(std::ceil(std::sqrt(objects / 25.0)))));
  // 10000 objects give sqrt(400) = 20 tiles a side and an area of 1280 units. Up to 3600 objects
  // stay at the minimum of 12 tiles, which is 768 units.
  area_ = tiles_ * kTileSize;
  start_ = Vector3(area_ * 0.3f, area_ * 0.45f, 0);
  // Ground reads area_, so this has to follow it.
  start_.z = Ground(start_.x, start_.y);

  // The three calls fix the order of the record list, and with it which objects kExcludedIndices
  // hits. MakeTerrain and the later two also need area_ and start_ from above.
  MakeTerrain();
  MakeSpecialObjects();
  MakeScatter(objects, models);

  // Models first (each one's blocks together), then the value table and the
  // object list.
  ContainerBuilder grf;
  for (DemoModel& model : models_) {
    // A handle is known only once the blocks are in the container, so this loop must end before
    // the object list is written.
    model.handle = fixture::AddModel(grf, model.spec).model;
  }
  std::vector<ValueSpec> roots;
  // `rows` is read back in this same order: the first record with values takes rows[0], the next
  // rows[1]. The writing loop below must therefore use the same list and the same test.
  for (const DemoRecord& r : records_)
    if (r.hasValues) roots.push_back(r.values);
  std::vector<int32_t> rows;
  const std::vector<uint8_t> table = BuildValueTableBlock(roots, &rows);
  const uint32_t tableHandle = grf.AddBlock(".valuetable", 0, table);

  ByteWriter region;
  // The block begins with the record count. Each record is eleven 4-byte fields, from the model
  // handle to the mark for values, and the value table's handle closes the block.
  region.PutU32(static_cast<uint32_t>(records_.size()));
  size_t root = 0;
  for (DemoRecord& r : records_) {
    uint32_t handle = r.meshModel >= 0 ? models_[size_t(r.meshModel)].handle : tableHandle;
    // Animals: the record names the proxy; "Mesh" may redirect.
    if (r.cls == "CAnimal") {
      for (const DemoModel& m : models_)
        if (m.spec.name == "deer_proxy") handle = m.handle;
    }
    region.PutU32(handle);
    // A name that is in the container already gets the existing symbol's id and raises its
    // reference count, so equal names share one symbol.
    region.PutU32(grf.AddSymbol(r.name));
    region.PutF32(r.position.x);
    region.PutF32(r.position.y);
    region.PutF32(r.position.z);
    region.PutF32(r.euler.x);
    region.PutF32(r.euler.y);
    region.PutF32(r.euler.z);
    region.PutF32(r.scale);
    if (r.hasValues) {
      region.PutU32(static_cast<uint32_t>(rows[root++]));
      // Marks a record with values. It tells row 0 of the table from the two zeros written for a
      // record without values.
      region.PutU32(1);
    } else {
      region.PutU32(0);
      region.PutU32(0);
    }
  }
  region.PutU32(tableHandle);
  grf.AddBlock(".region", 0, region.Take());

  // Saved-scene container: state blocks the save empties (names beginning
  // with a digit, A-F, T or P) and blocks it keeps.
  ContainerBuilder scn;
  const std::vector<std::string> emptied = {"1state",  "Aobjects", "Cflags",
                                            "Fplayer", "Tdoors",   "Pcamera"};
  const std::vector<std::string> kept = {"tree_state", "Global", "deleted", "world"};
  // Takes one name from each list in turn, so emptied and kept blocks lie mixed; `kept` runs out
  // after four rounds and is then passed over. A block holds its index, its name and six random
  // words.
  for (size_t i = 0; i < std::max(emptied.size(), kept.size()); ++i) {
    for (const auto* list : {&emptied, &kept}) {
      if (i >= list->size()) continue;
      ByteWriter w;
      w.PutU32(static_cast<uint32_t>(i));
      w.PutString((*list)[i]);
      for (int k = 0; k < 6; ++k) w.PutU32(rng_.Next());
      scn.AddBlock((*list)[i], 0, w.Take());
    }
  }

  std::error_code ec;
  // The error code is not looked at. If the directory cannot be made, the first WriteFile below
  // fails and its path is reported.
  std::filesystem::create_directories(directory, ec);
  const std::string base = (std::filesystem::path(directory) / options_.name).string();
  m_.name = options_.name;
  m_.directory = directory;
  m_.seed = options_.seed;
  m_.areaSize = area_;
  m_.grfPath = base + ".grf";
  m_.pidPath = base + "-130.pid";
  m_.swpPath = base + "-130.swp";
  m_.scnPath = base + ".scn";

  const fixture::TextureSetSpec textures = MakeTextures(options_.seed);
  const fixture::TextureFileBytes texFiles = fixture::BuildTextureFiles(textures);
  const std::vector<uint8_t> grfBytes = grf.Build();
  const std::vector<uint8_t> scnBytes = scn.Build();
  // Pointers to the manifest's paths and the byte vectors, in writing order. All four images are
  // complete in memory before the first is written. A failed write returns at once, and files
  // written before it stay on disk.
  const std::pair<const std::string*, const std::vector<uint8_t>*> files[] = {
      {&m_.grfPath, &grfBytes},
      {&m_.pidPath, &texFiles.pid},
      {&m_.swpPath, &texFiles.swp},
      {&m_.scnPath, &scnBytes}};
  m_.bytesWritten = 0;
  for (const auto& f : files) {
    ByteWriter w;
    w.PutBytes(*f.second);
    if (!w.WriteFile(*f.first)) {
      error = "cannot write " + *f.first;
      return false;
    }
    m_.bytesWritten += f.second->size();
  }

  // The manifest.
  m_.blocks = grf.BlockCount();
  m_.symbols = grf.SymbolCount();
  m_.modelBlocks = models_.size();
  m_.records = records_.size();
  m_.recordsByClass.clear();
  // Records without values are counted under the empty class name.
  for (const DemoRecord& r : records_) ++m_.recordsByClass[r.cls];
  m_.valueRoots = roots.size();
  m_.valueNodes = 0;
  for (const ValueSpec& r : roots) m_.valueNodes += CountNodes(r);
  m_.palettes = textures.palettes.size();
  m_.images = textures.textures.size();
  m_.reducedCopies = 0;
  for (const TextureSpec& t : textures.textures) m_.reducedCopies += t.reduced.size();
  // An image and each of its reduced copies count separately: 16 + 8 = 24 with the present texture
  // set.
  m_.descriptors = m_.images + m_.reducedCopies;
  m_.scnBlocksEmptied = emptied;
  m_.scnBlocksKept = kept;
  m_.loadAll = DemoLoadExpectation();
  m_.visibleOnly = DemoLoadExpectation();
  // The animals' instances show the model their "Mesh" names, or the proxy.
  FillExpectation(m_.loadAll, records_, models_, true);
  // Same records and models as the run before; only the flag differs, so the gap between the two
  // results is what is hidden in the game.
  FillExpectation(m_.visibleOnly, records_, models_, false);
  return true;
}

}  // namespace

float DemoGroundHeight(uint32_t seed, float areaSize, float x, float y) {
  // Two layers of noise, up to 16 units over long distances and up to 3 over short ones, so the
  // hills lie between 0 and 19. The result depends on the arguments alone, and points outside the
  // area are fine: the slope samples of the outer tiles ask for them.
  const float hills = 16.0f * Fbm(seed * 31u + 7u, x / 170.0f, y / 170.0f, 4) +
                      3.0f * Fbm(seed * 31u + 8u, x / 40.0f, y / 40.0f, 2);
  // The east coast: the ground falls below the sea over 160 units.
  const float coast = areaSize - 230.0f;
  // For an area of 768 the fall starts at x = 538 and the sea bed is reached at 698. Halfway, at
  // 618, Smooth(0.5) is 0.5 and the height is the mean of the hill and the bed, which lies 7 units
  // under the sea level.
  const float t = Smooth(Clamp01((x - coast) / 160.0f));
  const float land = hills;
  return land * (1.0f - t) + (kDemoSeaLevel - 7.0f) * t;
}

bool MakeDemoLevel(const std::string& directory, const DemoOptions& options, DemoManifest& manifest,
                   std::string* error) {
  std::string reason;
  // Build fills this local manifest, so the caller's one is unchanged on failure. It must be
  // declared before the builder, which keeps a reference to it.
  DemoManifest out;
  DemoBuilder builder(options, out);
  if (!builder.Build(directory, reason)) {
    // `error` may be null; the reason is then dropped and the return value alone tells of the
    // failure.
    if (error) *error = reason;
    return false;
  }
  manifest = std::move(out);
  return true;
}

std::string FormatDemoManifest(const DemoManifest& m) {
  std::ostringstream s;
  s << "Level '" << m.name << "' (seed " << m.seed << ") in " << m.directory << "\n";
  s << "  " << m.grfPath << "\n  " << m.pidPath << "\n  " << m.swpPath << "\n  " << m.scnPath
    << "\n";
  s << "Scene: " << m.blocks << " blocks, " << m.symbols << " symbols, " << m.modelBlocks
    << " models, " << m.records << " objects, " << m.valueRoots << " value tables (" << m.valueNodes
    << " values)\n";
  s << "Objects by class:";
  // The empty class name is the entry for records without values and gets a label, so that its
  // number does not stand alone in the line.
  for (const auto& [cls, n] : m.recordsByClass)
    s << " " << (cls.empty() ? "(no values)" : cls) << " " << n << ";";
  s << "\nTextures: " << m.images << " images, " << m.reducedCopies << " reduced copies, "
    << m.palettes << " palettes\n";
  s << "Expected load: " << m.loadAll.instances << " instances (" << m.visibleOnly.instances
    << " without hidden objects), " << m.loadAll.meshes << " meshes, " << m.loadAll.faces
    << " faces\n";
  s << "Written: " << m.bytesWritten << " bytes\n";
  return s.str();
}

}  // namespace qe
