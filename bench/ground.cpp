// The ground on the demo level's start view at 800 x 600, against the same
// frame without it, measured side by side in one run:
//   - a frame with the ground (steady state: the terrain update with
//     nothing to bake, then the frame with the textured quadtree) against the
//     frame without the ground (aim: 1.3 or less);
//   - the steady-state terrain update alone against the frame with the
//     ground (aim: 0.10 or less);
//   - a rebuild of the 1024 x 1024 height field against the frame with the
//     ground (aim: 3 frames or less);
// the frames with and without the ground as the pass draws them (the sky
// first, the pass flushed once, after the ground) and in one batch with the sky behind the scene
// (side by side, `BM_SkyOrder`);
// and, counted rather than timed, the frames a full re-bake takes after
// "Terrain Shadows" is toggled (aim: ceil(held textures / 12)).
//
// Needs a display: run it as
//   xvfb-run -a -s "-screen 0 1280x1024x24" env LIBGL_ALWAYS_SOFTWARE=1 ./bench_ground
#include "terrain/ground.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/scene_view.h"
#include "app/shell.h"
#include "app/viewer.h"
#include "level/level_load.h"
#include "level/scene_state.h"
#include "render/gl_state.h"
#include "render/scene_pass.h"
#include "support/demo_view.h"
#include "support/scratch_dir.h"
#include "terrain/terrain.h"

#ifdef QE_BENCH_WITH_QT
#include <GL/gl.h>

#include "bench_window.h"
#include "platform/platform.h"
#include "support/current_level.h"

namespace qe {
namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

SceneView gView;
int gViewWidth = kWidth, gViewHeight = kHeight;
bool gShadows = true;

struct Results {
  double frameWithout = 0, frameWith = 0, update = 0, rebuild = 0;
  double sideWith = 0, sideUpdate = 0, sideRebuild = 0;  // from BM_SideBySide
  double orderWith = 0, orderBehindWith = 0, orderGain = 0, orderGainWithout = 0;  // BM_SkyOrder
  double orderMeanWith = 0, orderMeanBehindWith = 0;
};
Results gResults;
// The level's terrain and its ground, made by main.
LevelTerrain* gLevelTerrain = nullptr;
Ground* gGround = nullptr;

void DrawGround(RenderContext& context, const SceneView& view) {
  gGround->DrawTerrain(context, view);
}

void FrameWithGround() {
  gShell.hooks.render.drawTerrain = &DrawGround;
  gGround->UpdateTerrain();
  DrawDemoFrame(gView, gViewWidth, gViewHeight);
}

void FrameWithoutGround() {
  gShell.hooks.render.drawTerrain = nullptr;
  DrawDemoFrame(gView, gViewWidth, gViewHeight);
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double Mean(const std::vector<double>& v) {
  double sum = 0.0;
  for (double x : v) sum += x;
  return v.empty() ? 0.0 : sum / static_cast<double>(v.size());
}

// Frames until nothing is left to bake (at most `limit`).
int SettleGround(int limit) {
  int frames = 0;
  do {
    FrameWithGround();
    ++frames;
  } while ((gGround->LastGroundStats().bakes > 0 || gGround->GroundTree().Count().dirty > 0) &&
           frames < limit);
  glFinish();
  return frames;
}

// Argument 0: the frame without the ground; 1: with it.
void BM_Frame(benchmark::State& state) {
  const bool ground = state.range(0) == 1;
  SettleGround(200);
  for (int i = 0; i < 3; ++i) ground ? FrameWithGround() : FrameWithoutGround();
  glFinish();
  for (auto _ : state) {
    ground ? FrameWithGround() : FrameWithoutGround();
    glFinish();
  }
  state.SetLabel(ground ? "with the ground" : "without the ground");
}

void BM_SteadyUpdateTerrain(benchmark::State& state) {
  SettleGround(200);
  int bakes = 0;
  for (auto _ : state) {
    gGround->UpdateTerrain();
    glFinish();
    bakes += gGround->LastGroundStats().bakes;
  }
  state.counters["bakes"] = bakes;
}

// The ground alone (after a clear, without sky and objects): what the
// ground adds to a frame.
void BM_GroundOnly(benchmark::State& state) {
  SettleGround(200);
  for (auto _ : state) {
    ClearColourDepth(0, 0, 0, 1);
    SetDemoCamera(gViewWidth, gViewHeight);
    BeginScenePass(true);
    gGround->DrawTerrain(ShellRender(), gView);
    EndScenePass();
    glFinish();
  }
}
BENCHMARK(BM_GroundOnly)->MinTime(1.0)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_RebuildHeights(benchmark::State& state) {
  for (auto _ : state) gLevelTerrain->GenerateTerrain(gShell.viewer.position);
  SettleGround(200);
}

// All three figures side by side in every iteration: a frame without the
// ground, a frame with it (its terrain update timed apart) and, every
// eighth iteration, a rebuild of the height field followed by the frames
// that bake the ground again (not timed). Load that drifts during the run
// falls on both sides alike.
void BM_SideBySide(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
  };
  SettleGround(200);
  double without = 0, with = 0, update = 0, rebuild = 0;
  int frames = 0, rebuilds = 0;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    FrameWithoutGround();
    glFinish();
    const Clock::time_point t1 = Clock::now();
    gShell.hooks.render.drawTerrain = &DrawGround;
    gGround->UpdateTerrain();
    glFinish();
    const Clock::time_point t2 = Clock::now();
    DrawDemoFrame(gView, gViewWidth, gViewHeight);
    glFinish();
    const Clock::time_point t3 = Clock::now();
    without += ms(t0, t1);
    update += ms(t1, t2);
    with += ms(t1, t3);
    ++frames;
    if (frames % 8 == 0) {
      const Clock::time_point r0 = Clock::now();
      gLevelTerrain->GenerateTerrain(gShell.viewer.position);
      rebuild += ms(r0, Clock::now());
      ++rebuilds;
      state.PauseTiming();
      SettleGround(200);
      state.ResumeTiming();
    }
  }
  if (frames == 0 || with <= 0 || without <= 0) return;
  state.counters["with_over_without"] = with / without;
  state.counters["update_over_frame"] = update / with;
  if (rebuilds) state.counters["rebuild_frames"] = (rebuild / rebuilds) / (with / frames);
  gResults.sideWith = with / without;
  gResults.sideUpdate = update / with;
  gResults.sideRebuild = rebuilds ? (rebuild / rebuilds) / (with / frames) : 0;
}
BENCHMARK(BM_SideBySide)->MinTime(3.0)->UseRealTime()->Unit(benchmark::kMillisecond);

// The frames with and without the ground as the pass draws them (the sky
// first, the pass flushed once: after the ground, or among the objects
// without it) and in one batch with the sky behind the opaque scene, the
// order it had before, all four side by side in every iteration.
void BM_SkyOrder(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
  };
  SettleGround(200);
  // Every frame's time, [one batch, sky behind][ground].
  std::vector<double> t[2][2];
  // The four frames take turns at coming first, so that none of them
  // always follows the same one.
  int turn = 0;
  for (auto _ : state) {
    turn = (turn + 1) % 4;
    for (int k = 0; k < 4; ++k) {
      const int which = (k + turn) % 4;
      const int behind = which / 2, ground = which % 2;
      SetSkyDrawnFirst(ShellRender(), behind == 0);
      const Clock::time_point a = Clock::now();
      ground ? FrameWithGround() : FrameWithoutGround();
      glFinish();
      t[behind][ground].push_back(ms(a, Clock::now()));
    }
  }
  SetSkyDrawnFirst(ShellRender(), true);
  // Medians: a frame that another process's burst delays lands in the tail
  // instead of moving the figure. The means are reported beside them.
  double med[2][2], mean[2][2];
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      med[i][j] = Median(t[i][j]);
      mean[i][j] = Mean(t[i][j]);
    }
  if (med[0][0] <= 0 || med[1][0] <= 0 || med[1][1] <= 0) return;
  state.counters["with_over_without"] = med[0][1] / med[0][0];
  state.counters["behind_with_over_without"] = med[1][1] / med[1][0];
  state.counters["with_over_behind_with"] = med[0][1] / med[1][1];
  state.counters["without_over_behind_without"] = med[0][0] / med[1][0];
  state.counters["mean_with_over_without"] = mean[0][1] / mean[0][0];
  state.counters["mean_behind_with_over_without"] = mean[1][1] / mean[1][0];
  gResults.orderWith = med[0][1] / med[0][0];
  gResults.orderBehindWith = med[1][1] / med[1][0];
  gResults.orderGain = med[0][1] / med[1][1];
  gResults.orderGainWithout = med[0][0] / med[1][0];
  gResults.orderMeanWith = mean[0][1] / mean[0][0];
  gResults.orderMeanBehindWith = mean[1][1] / mean[1][0];
}
BENCHMARK(BM_SkyOrder)->MinTime(15.0)->UseRealTime()->Unit(benchmark::kMillisecond);

class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.aggregate_name != "") continue;
      const std::string name = run.benchmark_name();
      const double t = run.GetAdjustedRealTime();
      if (name.rfind("BM_Frame/0", 0) == 0) gResults.frameWithout = t;
      if (name.rfind("BM_Frame/1", 0) == 0) gResults.frameWith = t;
      if (name.rfind("BM_SteadyUpdateTerrain", 0) == 0) gResults.update = t;
      if (name.rfind("BM_RebuildHeights", 0) == 0) gResults.rebuild = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

BENCHMARK(BM_Frame)->Arg(0)->Arg(1)->MinTime(2.0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SteadyUpdateTerrain)->MinTime(1.0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildHeights)->MinTime(2.0)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qe

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::unique_ptr<qe::Platform> platform =
      qe::OpenBenchWindow(argc, argv, qe::kWidth, qe::kHeight, qe::gViewWidth, qe::gViewHeight);
  if (platform == nullptr) return 1;

  // The terrain as quored wires it: generated at the load, around the viewer.
  struct Host final : qe::TerrainHost {
    qe::Vector3 ViewerPosition() const override { return qe::gShell.viewer.position; }
  };
  static const Host host;
  static qe::LevelTerrain terrain(qe::gShell.document->level, &host);
  qe::gLevelTerrain = &terrain;
  struct Ground final : qe::GroundHost {
    bool TerrainShadows() const override { return qe::gShadows; }
    qe::Vector3 Viewer() const override { return qe::gShell.viewer.position; }
    qe::Vector3 SunDirection() const override {
      return qe::Normalised(qe::gShell.document->level.sunDirection);
    }
    qe::RenderContext* Render() const override { return &qe::ShellRender(); }
  };
  static const Ground groundHost;
  static qe::Ground ground(terrain, &groundHost);
  terrain.SetStages(&ground);
  qe::gGround = &ground;

  qe::ScratchDir dir;
  qe::DemoManifest manifest;
  std::string error;
  if (!dir.Ok() || !qe::LoadDemoView(dir.Path(), qe::DemoOptions(), manifest, &error)) {
    std::fprintf(stderr, "demo level: %s\n", error.c_str());
    return 1;
  }
  // The viewer moved to the player start after the load: the grid follows.
  qe::gLevelTerrain->GenerateTerrain(qe::gShell.viewer.position);
  qe::gView = qe::CurrentSceneView();
  if (!qe::gGround->TerrainShadowState()) qe::SettleGround(5);

  qe::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  // The full re-bake after toggling "Terrain Shadows", in frames.
  qe::SettleGround(200);
  const int held = qe::gGround->GroundTree().Count().withTexture;
  qe::gShadows = !qe::gShadows;
  const int rebake = qe::SettleGround(1000) - 1;  // the last frame found nothing to bake
  qe::gShadows = !qe::gShadows;
  qe::SettleGround(1000);

  const qe::Results& r = qe::gResults;
  std::printf("\nview %d x %d, %d texture quads held, %d drawn\n%s\n", qe::gViewWidth,
              qe::gViewHeight, held, qe::gGround->LastGroundStats().quadsDrawn,
              qe::gGround->FormatTerrainStatistics().c_str());
  if (r.frameWithout > 0 && r.frameWith > 0) {
    std::printf("  frame with the ground / without it:        %.2f (aim: 1.30 or less)\n",
                r.frameWith / r.frameWithout);
    std::printf("  steady terrain update / frame with ground: %.3f (aim: 0.10 or less)\n",
                r.update / r.frameWith);
    std::printf("  height field rebuild / frame with ground:  %.2f frames (aim: 3 or less)\n",
                r.rebuild / r.frameWith);
  }
  if (r.sideWith > 0) {
    std::printf("side by side in every iteration:\n");
    std::printf("  frame with the ground / without it:        %.2f (aim: 1.30 or less)\n",
                r.sideWith);
    std::printf("  steady terrain update / frame with ground: %.3f (aim: 0.10 or less)\n",
                r.sideUpdate);
    std::printf("  height field rebuild / frame with ground:  %.2f frames (aim: 3 or less)\n",
                r.sideRebuild);
  }
  if (r.orderWith > 0) {
    std::printf(
        "side by side, as built (two batches) and in one batch with the sky behind (medians):\n");
    std::printf("  frame with the ground / without it:        %.2f as built, %.2f one batch\n",
                r.orderWith, r.orderBehindWith);
    std::printf("  as built / one batch:                      %.2f with the ground, %.2f without\n",
                r.orderGain, r.orderGainWithout);
    std::printf("  (medians of the frames; from the means: %.2f as built, %.2f one batch)\n",
                r.orderMeanWith, r.orderMeanBehindWith);
  }
  std::printf("  full re-bake after toggling shadows:       %d frames (aim: %d)\n", rebake,
              (held + 11) / 12);
  qe::KillModels(qe::gShell.document->level);
  qe::gGround->ReleaseGroundTextures();
  qe::Plat().DestroyMainWindow();
  qe::SetPlatform(nullptr);
  platform.reset();
  benchmark::Shutdown();
  return 0;
}

#else  // without the Qt platform there is no window to draw into

int main() {
  std::printf("bench_ground needs the Qt platform (QUORED_BUILD_GUI)\n");
  return 0;
}

#endif
