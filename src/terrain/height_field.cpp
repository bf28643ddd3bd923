#include "terrain/height_field.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/log.h"
#include "scene/instance.h"
#include "terrain/footprints.h"

namespace qe {

namespace {

// v limited to [lo, hi]; a value that is not a number becomes lo, so that
// no NaN reaches an integer conversion.
float ClampCoord(float v, float lo, float hi) {
  if (!(v >= lo)) return lo;  // also NaN
  if (v > hi) return hi;
  return v;
}

// Grid coordinate truncated towards zero and limited to [lo, hi].
int TruncIndex(float g, int lo, int hi) {
  const float c = ClampCoord(g, static_cast<float>(lo), static_cast<float>(hi));
  return std::clamp(static_cast<int>(c), lo, hi);
}

}  // namespace

bool TerrainMap::Configure(int newCols, int newRows, float newSizeX, float newSizeY) {
  if (newCols < 3 || newRows < 3 || newCols > kTerrainMaxSide || newRows > kTerrainMaxSide)
    return false;
  if (!std::isfinite(newSizeX) || !std::isfinite(newSizeY) || !(newSizeX > 0.0f) ||
      !(newSizeY > 0.0f))
    return false;
  if (Allocated() && cols == newCols && rows == newRows && sizeX == newSizeX && sizeY == newSizeY)
    return true;
  sizeX = newSizeX;
  sizeY = newSizeY;
  invSizeX = 1.0f / sizeX;
  invSizeY = 1.0f / sizeY;
  heightScale = 1.0f;
  cols = newCols;
  rows = newRows;
  origin = Vector3(-sizeX / 2, -sizeY / 2, 0.0f);
  heights.assign(static_cast<size_t>(cols) * rows, kOutsideHeight);
  scratch.clear();
  return true;
}

bool TerrainMap::Allocated() const {
  return cols >= 3 && rows >= 3 && heights.size() == static_cast<size_t>(cols) * rows;
}

Vector3 TerrainMap::Centre() const {
  return Vector3(origin.x + sizeX / 2, origin.y + sizeY / 2, 0.0f);
}

bool TerrainMap::Recentre(const Vector3& p) {
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  origin = Vector3(std::trunc(p.x) - sizeX / 2, std::trunc(p.y) - sizeY / 2, 0.0f);
  return true;
}

bool TerrainMap::FarFromCentre(const Vector3& viewer) const {
  // A viewer lost at infinity or in NaN would otherwise ask for a rebuild
  // every frame without the grid ever being able to follow it.
  if (!std::isfinite(viewer.x) || !std::isfinite(viewer.y)) return false;
  const Vector3 c = Centre();
  const float dx = viewer.x - c.x;
  const float dy = viewer.y - c.y;
  const float limit = kRecentreFraction * std::min(sizeX, sizeY);
  return std::sqrt(dx * dx + dy * dy) > limit;
}

float TerrainMap::HeightAt(float x, float y) const {
  if (!Allocated()) return 0.0f;
  // Limited to the last sample rather than to cols: beyond it the blend
  // weights would leave [0, 1] and extrapolate past the border.
  const float gx = ClampCoord(GridX(x), 0.0f, static_cast<float>(cols - 1));
  const float gy = ClampCoord(GridY(y), 0.0f, static_cast<float>(rows - 1));
  const int i = std::clamp(static_cast<int>(gx), 0, cols - 2);
  const int j = std::clamp(static_cast<int>(gy), 0, rows - 2);
  const float fx = gx - i;
  const float fy = gy - j;
  return (1 - fy) * ((1 - fx) * At(i, j) + fx * At(i + 1, j)) +
         fy * ((1 - fx) * At(i, j + 1) + fx * At(i + 1, j + 1));
}

float TerrainMap::SampleAtWorld(float x, float y) const {
  if (!Allocated()) return 0.0f;
  return At(TruncIndex(GridX(x), 0, cols - 1), TruncIndex(GridY(y), 0, rows - 1));
}

Vector3 TerrainMap::NormalAt(int i, int j) const {
  if (!Allocated()) return Vector3(0.0f, 0.0f, 1.0f);
  i = std::clamp(i, 1, cols - 2);
  j = std::clamp(j, 1, rows - 2);
  const float sx = sizeX / (cols - 1);
  const float sy = sizeY / (rows - 1);
  const float dx = -(At(i + 1, j) - At(i - 1, j)) * heightScale / (2 * sx);
  const float dy = -(At(i, j + 1) - At(i, j - 1)) * heightScale / (2 * sy);
  Vector3 n(dx, dy, 1.0f);
  const float len = Length(n);
  if (!(len > 0.0f) || !std::isfinite(len)) return Vector3(0.0f, 0.0f, 1.0f);
  return n / len;
}

Vector3 TerrainMap::NormalAtWorld(float x, float y) const {
  if (!Allocated()) return Vector3(0.0f, 0.0f, 1.0f);
  return NormalAt(TruncIndex(GridX(x), 0, cols - 1), TruncIndex(GridY(y), 0, rows - 1));
}

void FillOpenSamples(std::vector<float>& level, int w, int h, int depth,
                     std::vector<std::vector<float>>& scratch) {
  if (w < 4 || h < 4 || depth < 0) return;
  const int cw = w / 4;
  const int ch = h / 4;
  // Every level below this one is made now: the deeper calls then never
  // grow the list, so `coarse` stays a valid reference into it.
  size_t needed = static_cast<size_t>(depth);
  for (int cw2 = w, ch2 = h; cw2 >= 4 && ch2 >= 4; cw2 /= 4, ch2 /= 4) ++needed;
  if (scratch.size() < needed) scratch.resize(needed);
  std::vector<float>& coarse = scratch[depth];
  coarse.assign(static_cast<size_t>(cw) * ch, 1.0f);

  // Known samples go down to the coarse level; the last one of each 4 x 4
  // block in scan order wins. A side that is not a multiple of 4 folds its
  // remainder into the last coarse column or row.
  for (int y = 0; y < h; ++y) {
    const size_t crow = static_cast<size_t>(std::min(y / 4, ch - 1)) * cw;
    const float* fine = &level[static_cast<size_t>(y) * w];
    for (int x = 0; x < w; ++x)
      if (fine[x] < 0.0f) coarse[crow + std::min(x / 4, cw - 1)] = fine[x];
  }

  FillOpenSamples(coarse, cw, ch, depth + 1, scratch);
  const std::vector<float>& filled = coarse;

  for (int y = 0; y < h; ++y) {
    const size_t crow = static_cast<size_t>(std::min(y / 4, ch - 1)) * cw;
    float* fine = &level[static_cast<size_t>(y) * w];
    for (int x = 0; x < w; ++x)
      if (!(fine[x] < 0.0f)) fine[x] = std::fabs(filled[crow + std::min(x / 4, cw - 1)]);
  }

  // Relaxation in place (samples visited earlier in a pass contribute their
  // new values); a neighbour beyond the edge is the nearest sample inside.
  // Along a row each new value feeds the next one, so the four terms that do
  // not depend on it are summed first and the left neighbour, kept in a
  // register, is added last: the chain from one sample to the next is one
  // addition and one multiplication.
  for (int pass = 0; pass < kSmoothingPasses; ++pass) {
    for (int y = 0; y < h; ++y) {
      float* row = &level[static_cast<size_t>(y) * w];
      const float* up = y > 0 ? row - w : row;
      const float* down = y < h - 1 ? row + w : row;
      // Column 0: its left neighbour is itself.
      float left = row[0];
      if (!(left < 0.0f)) {
        const float right = w > 1 ? row[1] : left;
        left = 0.2f * (left + std::fabs(right) + std::fabs(up[0]) + std::fabs(down[0]) + left);
        row[0] = left;
      }
      const int last = w - 1;
      for (int x = 1; x < last; ++x) {
        const float s = row[x];
        if (s < 0.0f) {
          left = s;
          continue;
        }
        const float rest = s + std::fabs(row[x + 1]) + std::fabs(up[x]) + std::fabs(down[x]);
        left = 0.2f * (rest + std::fabs(left));
        row[x] = left;
      }
      // The last column: its right neighbour is itself.
      if (last > 0) {
        const float s = row[last];
        if (!(s < 0.0f))
          row[last] =
              0.2f * (s + s + std::fabs(up[last]) + std::fabs(down[last]) + std::fabs(left));
      }
    }
  }
}

void BuildHeights(TerrainMap& map, const TerrainSource& source) {
  if (!map.Allocated()) return;
  std::fill(map.heights.begin(), map.heights.end(), kOpenSample);

  const Vector3& lo = source.extentMin;
  const Vector3& hi = source.extentMax;
  TraceMessage("\nSetting instance positions");
  const size_t count = source.instances ? source.instances->Size() : 0;
  size_t refused = 0;
  int64_t work = kStampWorkPerBuild;
  for (size_t i = 0; i < count; ++i) {
    if (i % 50 == 0)
      ShowStatus(FormatText("Setting instance positions... (%d of %d)", static_cast<int>(i),
                            static_cast<int>(count))
                     .c_str());
    const Instance* inst = source.instances->At(i);
    if (inst == nullptr) continue;
    const Vector3& p = inst->position;
    if (p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y) {
      if (!StampInstance(*inst, map, source.levelName, &work)) ++refused;
    }
  }
  if (work <= 0) TraceMessage("\nterrain footprints cut short: too much geometry");
  if (refused > 0)
    TraceMessage("\n%d instances left out of the terrain: placement not finite",
                 static_cast<int>(refused));

  // Outside the extent the ground is a known 0.001. An empty extent (min
  // above max) leaves every sample outside.
  const float a = map.GridX(lo.x);
  const float b = map.GridX(hi.x);
  const float c = map.GridY(lo.y);
  const float d = map.GridY(hi.y);
  for (int j = 0; j < map.rows; ++j) {
    const bool rowOutside = j < c || j > d;
    float* row = &map.heights[static_cast<size_t>(j) * map.cols];
    for (int k = 0; k < map.cols; ++k)
      if (rowOutside || k < a || k > b) row[k] = -kOutsideHeight;
  }

  TraceMessage("\nInterpolating");
  ShowStatus("Interpolating terrain...");
  FillOpenSamples(map.heights, map.cols, map.rows, 0, map.scratch);

  for (float& h : map.heights) h = std::fabs(h);
}

}  // namespace qe
