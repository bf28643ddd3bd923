#include "terrain/height_field.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  runs.clear();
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

namespace {

// The relaxation works on absolute values: a fill first makes every known
// sample positive (the runs say which ones are known) and the open samples
// are never negative, so no neighbour needs an absolute value taken. A
// sample s becomes 0.2 * ((s + right + up + down) + left); the terms are
// added in that order everywhere, so every way through the passes gives
// the same bits.

// One open run of one row in one pass: `n` samples from `p`, and the left
// neighbour of the first.
struct RelaxJob {
  float* p;
  int n;
  float left;
};

// One run along a row with its own up and down rows (the edge rows pass
// the row itself for the missing one).
void RelaxRun(float* row, const float* up, const float* down, int x0, int x1, float left) {
  for (int x = x0; x < x1; ++x) {
    const float rest = row[x] + row[x + 1] + up[x] + down[x];
    left = 0.2f * (rest + left);
    row[x] = left;
  }
}

// Replaces the samples [x0, x1) of a row by the sums of the four terms of
// their new values that do not depend on the pass's chain, s + right + up +
// down, four samples at a time where the processor can. A sum only reads
// samples to its right that are not yet replaced, and no other row of the
// same wavefront step reads this one.
void SumNeighbours(float* row, const float* up, const float* down, int x0, int x1) {
  int x = x0;
#if defined(__SSE2__)
  for (; x + 4 <= x1; x += 4) {
    const __m128 sr = _mm_add_ps(_mm_loadu_ps(row + x), _mm_loadu_ps(row + x + 1));
    const __m128 sum = _mm_add_ps(_mm_add_ps(sr, _mm_loadu_ps(up + x)), _mm_loadu_ps(down + x));
    _mm_storeu_ps(row + x, sum);
  }
#endif
  for (; x < x1; ++x) row[x] = row[x] + row[x + 1] + up[x] + down[x];
}

// Advances K lanes by m samples in lockstep (every lane has at least m
// left): each sample holds its sum of neighbours and becomes
// 0.2 * (sum + left).
template <int K>
void AdvanceLanes(RelaxJob* lane, int m) {
  float* p[K];
  float l[K];
#pragma GCC unroll 8
  for (int k = 0; k < K; ++k) {
    p[k] = lane[k].p;
    l[k] = lane[k].left;
  }
  for (int i = 0; i < m; ++i) {
#pragma GCC unroll 8
    for (int k = 0; k < K; ++k) {
      l[k] = 0.2f * (p[k][i] + l[k]);
      p[k][i] = l[k];
    }
  }
#pragma GCC unroll 8
  for (int k = 0; k < K; ++k) {
    lane[k].p += m;
    lane[k].n -= m;
    lane[k].left = l[k];
  }
}

// The open runs of the interior rows of one wavefront step, handed out one
// by one; each run's sums of neighbours are made as it is handed out (its
// left neighbour taken first: for a run from column 0 that is the sample
// itself, which the sums replace).
class StepRuns {
 public:
  StepRuns(const OpenRuns& runs, int w) : runs_(runs), last_(w - 1), stride_(w) {}

  void AddRow(float* row, int y) {
    rows_[count_++] = Row{row, runs_.rowStart[y], runs_.rowStart[y + 1]};
  }

  bool Next(RelaxJob& job) {
    while (current_ < count_) {
      Row& r = rows_[current_];
      if (r.run == r.end) {
        ++current_;
        continue;
      }
      const int x0 = runs_.bounds[2 * r.run];
      const int x1 = std::min(runs_.bounds[2 * r.run + 1], last_);
      ++r.run;
      if (x1 <= x0) continue;
      job = RelaxJob{r.row + x0, x1 - x0, r.row[x0 > 0 ? x0 - 1 : 0]};
      SumNeighbours(r.row, r.row - stride_, r.row + stride_, x0, x1);
      return true;
    }
    return false;
  }

 private:
  struct Row {
    float* row;
    uint32_t run, end;
  };
  const OpenRuns& runs_;
  const int last_;
  const ptrdiff_t stride_;
  Row rows_[kSmoothingPasses];
  int count_ = 0;
  int current_ = 0;
};

// The runs of interior rows, which are all independent of each other in one
// step of the wavefront (see Relax). Along a run each new value feeds the
// next one, so a run alone waits on that chain; up to kRelaxLanes runs
// advance side by side to fill the pipeline, and a lane whose run ends takes
// the next one.
constexpr int kRelaxLanes = 8;

void RunJobs(StepRuns& jobs) {
  RelaxJob lane[kRelaxLanes];
  int active = 0;
  while (active < kRelaxLanes && jobs.Next(lane[active])) ++active;
  while (active > 0) {
    int m = lane[0].n;
    for (int k = 1; k < active; ++k) m = std::min(m, lane[k].n);
    switch (active) {
      case 1:
        AdvanceLanes<1>(lane, m);
        break;
      case 2:
        AdvanceLanes<2>(lane, m);
        break;
      case 3:
        AdvanceLanes<3>(lane, m);
        break;
      case 4:
        AdvanceLanes<4>(lane, m);
        break;
      case 5:
        AdvanceLanes<5>(lane, m);
        break;
      case 6:
        AdvanceLanes<6>(lane, m);
        break;
      case 7:
        AdvanceLanes<7>(lane, m);
        break;
      default:
        AdvanceLanes<kRelaxLanes>(lane, m);
        break;
    }
    for (int k = 0; k < active;) {
      if (lane[k].n > 0) {
        ++k;
      } else if (jobs.Next(lane[k])) {
        ++k;
      } else {
        lane[k] = lane[--active];
      }
    }
  }
}

// The first x from `x` on whose sample is open (w when none): the known
// stretches outside the terrain are long, so they are tested four samples at
// a time where the processor can.
int SkipKnown(const float* row, int x, int w) {
#if defined(__SSE2__)
  const __m128 zero = _mm_setzero_ps();
  for (; x + 4 <= w; x += 4) {
    const int known = _mm_movemask_ps(_mm_cmplt_ps(_mm_loadu_ps(row + x), zero));
    if (known != 0xF) return x + __builtin_ctz(~known);
  }
#endif
  while (x < w && row[x] < 0.0f) ++x;
  return x;
}

// The first x from `x` on whose sample is known (w when none).
int SkipOpen(const float* row, int x, int w) {
#if defined(__SSE2__)
  const __m128 zero = _mm_setzero_ps();
  for (; x + 4 <= w; x += 4) {
    const int known = _mm_movemask_ps(_mm_cmplt_ps(_mm_loadu_ps(row + x), zero));
    if (known != 0) return x + __builtin_ctz(known);
  }
#endif
  while (x < w && !(row[x] < 0.0f)) ++x;
  return x;
}

// Turns the sign of n samples.
void Negate(float* p, int n) {
  int i = 0;
#if defined(__SSE2__)
  const __m128 sign = _mm_set1_ps(-0.0f);
  for (; i + 4 <= n; i += 4) _mm_storeu_ps(p + i, _mm_xor_ps(_mm_loadu_ps(p + i), sign));
#endif
  for (; i < n; ++i) p[i] = -p[i];
}

// Records the open runs of a w x h level row by row (the signs say which
// samples are known; they do not change until the level is smoothed).
void FindRuns(const float* level, int w, int h, OpenRuns& runs) {
  runs.bounds.clear();
  runs.rowStart.assign(static_cast<size_t>(h) + 1, 0);
  runs.lastOpen.assign(static_cast<size_t>(h), 0);
  for (int y = 0; y < h; ++y) {
    const float* fine = level + static_cast<size_t>(y) * w;
    int x = 0;
    for (;;) {
      x = SkipKnown(fine, x, w);
      if (x == w) break;
      const int x0 = x;
      x = SkipOpen(fine, x, w);
      runs.bounds.push_back(x0);
      runs.bounds.push_back(x);
    }
    runs.lastOpen[y] = !(fine[w - 1] < 0.0f);
    runs.rowStart[y + 1] = static_cast<uint32_t>(runs.bounds.size() / 2);
  }
}

// Calls fn(k0, k1) for every stretch [k0, k1) of known samples of row y.
template <typename Fn>
void ForEachKnown(const OpenRuns& runs, int y, int w, Fn fn) {
  int x = 0;
  for (uint32_t r = runs.rowStart[y]; r < runs.rowStart[y + 1]; ++r) {
    if (runs.bounds[2 * r] > x) fn(x, runs.bounds[2 * r]);
    x = runs.bounds[2 * r + 1];
  }
  if (x < w) fn(x, w);
}

// Known samples go down to the coarse level; the last one of each 4 x 4
// block in scan order wins. A side that is not a multiple of 4 folds its
// remainder into the last coarse column or row. Along a stretch of known
// samples the last one of each block in the row is the one at the block's
// end or the stretch's, so a block costs one copy, not one test per sample.
void CopyDown(const float* level, int w, int h, const OpenRuns& runs, float* coarse, int cw,
              int ch) {
  for (int y = 0; y < h; ++y) {
    float* crow = coarse + static_cast<size_t>(std::min(y / 4, ch - 1)) * cw;
    const float* fine = level + static_cast<size_t>(y) * w;
    ForEachKnown(runs, y, w, [&](int k0, int k1) {
      const int cx1 = std::min((k1 - 1) / 4, cw - 1);
      for (int cx = std::min(k0 / 4, cw - 1); cx <= cx1; ++cx) {
        const int blockEnd = cx == cw - 1 ? w : 4 * cx + 4;
        crow[cx] = fine[std::min(blockEnd, k1) - 1];
      }
    });
  }
}

// Makes the known samples positive and gives every open one the absolute
// value of its coarse sample.
void CopyUp(float* level, int w, int h, const OpenRuns& runs, const float* coarse, int cw, int ch) {
  for (int y = 0; y < h; ++y) {
    const float* crow = coarse + static_cast<size_t>(std::min(y / 4, ch - 1)) * cw;
    float* fine = level + static_cast<size_t>(y) * w;
    ForEachKnown(runs, y, w, [&](int k0, int k1) { Negate(fine + k0, k1 - k0); });
    for (uint32_t r = runs.rowStart[y]; r < runs.rowStart[y + 1]; ++r) {
      const int x1 = runs.bounds[2 * r + 1];
      for (int x = runs.bounds[2 * r]; x < x1;) {
        const int cx = std::min(x / 4, cw - 1);
        const int end = std::min(x1, cx == cw - 1 ? w : 4 * cx + 4);
        const float v = std::fabs(crow[cx]);
        for (; x < end; ++x) fine[x] = v;
      }
    }
  }
}

// The 8 relaxation passes over the open runs. Pass p on row y needs pass p
// done on row y - 1 and pass p - 1 done on rows y and y + 1 (and nothing
// later), so step k of a wavefront runs pass p on row k - 2p for every p at
// once: those rows are two apart and never read each other. The rows of a
// step lie in a band of about 2 x passes rows, which stays in the cache for
// all the passes.
void Relax(float* level, int w, int h, const OpenRuns& runs) {
  const ptrdiff_t stride = w;
  // The last column has no right neighbour; it is smoothed on its own after
  // the runs of its row.
  const int last = w - 1;
  const int steps = h + 2 * (kSmoothingPasses - 1);
  for (int step = 0; step < steps; ++step) {
    StepRuns jobs(runs, w);
    for (int pass = 0; pass < kSmoothingPasses; ++pass) {
      const int y = step - 2 * pass;
      if (y < 0 || y >= h) continue;
      float* row = level + static_cast<size_t>(y) * w;
      const uint32_t r0 = runs.rowStart[y], r1 = runs.rowStart[y + 1];
      if (y == 0 || y == h - 1) {
        const float* up = y > 0 ? row - stride : row;
        const float* down = y < h - 1 ? row + stride : row;
        for (uint32_t r = r0; r < r1; ++r) {
          const int x0 = runs.bounds[2 * r], x1 = std::min(runs.bounds[2 * r + 1], last);
          if (x1 > x0) RelaxRun(row, up, down, x0, x1, row[x0 > 0 ? x0 - 1 : 0]);
        }
        continue;
      }
      if (r1 > r0) jobs.AddRow(row, y);
    }
    RunJobs(jobs);
    // The last columns, once their rows' runs are done (a run reads the last
    // column's value from before the pass).
    for (int pass = 0; pass < kSmoothingPasses; ++pass) {
      const int y = step - 2 * pass;
      if (y < 0 || y >= h || !runs.lastOpen[y]) continue;
      float* row = level + static_cast<size_t>(y) * w;
      const float* up = y > 0 ? row - stride : row;
      const float* down = y < h - 1 ? row + stride : row;
      const float s = row[last];
      row[last] = 0.2f * (s + s + up[last] + down[last] + row[last - 1]);
    }
  }
}

// Gives the known samples of a level their sign back.
void RestoreKnownSigns(float* level, int w, int h, const OpenRuns& runs) {
  for (int y = 0; y < h; ++y) {
    float* row = level + static_cast<size_t>(y) * w;
    ForEachKnown(runs, y, w, [&](int k0, int k1) { Negate(row + k0, k1 - k0); });
  }
}

void Fill(std::vector<float>& level, int w, int h, int depth,
          std::vector<std::vector<float>>& scratch, std::vector<OpenRuns>& runLevels,
          bool keepSigns) {
  if (w < 4 || h < 4 || depth < 0) return;
  const int cw = w / 4;
  const int ch = h / 4;
  // Every level below this one is made now: the deeper calls then never
  // grow the list, so `coarse` stays a valid reference into it.
  size_t needed = static_cast<size_t>(depth);
  for (int cw2 = w, ch2 = h; cw2 >= 4 && ch2 >= 4; cw2 /= 4, ch2 /= 4) ++needed;
  if (scratch.size() < needed) scratch.resize(needed);
  if (runLevels.size() < needed) runLevels.resize(needed);
  std::vector<float>& coarse = scratch[depth];
  OpenRuns& runs = runLevels[depth];
  coarse.assign(static_cast<size_t>(cw) * ch, 1.0f);

  FindRuns(level.data(), w, h, runs);
  CopyDown(level.data(), w, h, runs, coarse.data(), cw, ch);

  // The coarse level needs no signs afterwards: only its absolute values
  // come back up.
  Fill(coarse, cw, ch, depth + 1, scratch, runLevels, false);

  CopyUp(level.data(), w, h, runs, coarse.data(), cw, ch);
  Relax(level.data(), w, h, runs);
  if (keepSigns) RestoreKnownSigns(level.data(), w, h, runs);
}

}  // namespace

void FillOpenSamples(std::vector<float>& level, int w, int h, int depth,
                     std::vector<std::vector<float>>& scratch, std::vector<OpenRuns>& runs,
                     bool keepSigns) {
  Fill(level, w, h, depth, scratch, runs, keepSigns);
}

void FillOpenSamples(std::vector<float>& level, int w, int h, int depth,
                     std::vector<std::vector<float>>& scratch) {
  std::vector<OpenRuns> runs;
  FillOpenSamples(level, w, h, depth, scratch, runs, true);
}

namespace {

// The indices [lo, hi) of [0, n) that are neither below `first` nor above
// `last` (by the same float comparisons as a test of each index; a bound
// that is not a number excludes nothing).
void InsideRange(float first, float last, int n, int& lo, int& hi) {
  lo = 0;
  while (lo < n && lo < first) ++lo;
  hi = lo;
  while (hi < n && !(hi > last)) ++hi;
}

}  // namespace

void BuildHeights(TerrainMap& map, const TerrainSource& source) {
  if (!map.Allocated()) return;
  const Vector3& lo = source.extentMin;
  const Vector3& hi = source.extentMax;
  // The samples inside the extent start open; those outside are all set
  // once the footprints are in (a footprint only compares with and writes
  // its own sample), so they are written once.
  int k0, k1, j0, j1;
  InsideRange(map.GridX(lo.x), map.GridX(hi.x), map.cols, k0, k1);
  InsideRange(map.GridY(lo.y), map.GridY(hi.y), map.rows, j0, j1);
  for (int j = j0; j < j1; ++j) {
    float* row = &map.heights[static_cast<size_t>(j) * map.cols];
    std::fill(row + k0, row + k1, kOpenSample);
  }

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
  for (int j = 0; j < map.rows; ++j) {
    float* row = &map.heights[static_cast<size_t>(j) * map.cols];
    if (j < j0 || j >= j1) {
      std::fill(row, row + map.cols, -kOutsideHeight);
    } else {
      std::fill(row, row + k0, -kOutsideHeight);
      std::fill(row + k1, row + map.cols, -kOutsideHeight);
    }
  }

  TraceMessage("\nInterpolating");
  ShowStatus("Interpolating terrain...");
  // The fill leaves every sample >= 0, the known ones as their heights; a
  // grid too small to fill still has its signs.
  FillOpenSamples(map.heights, map.cols, map.rows, 0, map.scratch, map.runs, false);
  if (map.cols < 4 || map.rows < 4)
    for (float& h : map.heights) h = std::fabs(h);
}

}  // namespace qe
