// The scene pass on the demo level's start view at 800 x 600, next to a
// reference measured in the same run: a bare loop that calls one display
// list per visible mesh (the same instances the pass lets through, placed
// the same way) under the same GL state, without culling or the sky. Both
// report triangles per second; the end of the run prints the pass's share
// of the reference's throughput (the aim is 0.9 or more) and the heap
// allocations per steady-state frame (the aim is none), counted by the
// global operator new of this program on the drawing thread.
//
// Needs a display: run it as
//   xvfb-run -a -s "-screen 0 1280x1024x24" env LIBGL_ALWAYS_SOFTWARE=1 ./bench_scene_pass
#include "render/scene_pass.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "app/scene_view.h"
#include "app/shell.h"
#include "base/counters.h"
#include "level/level_load.h"
#include "level/scene_state.h"
#include "render/gl_state.h"
#include "render/mesh_draw.h"
#include "render/view_volume.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "support/demo_view.h"
#include "support/scratch_dir.h"
#include "texture/texture.h"

#ifdef QE_BENCH_WITH_QT
#include <GL/gl.h>

#include "bench_window.h"
#include "platform/platform.h"
#endif

// --- Allocation counting -------------------------------------------------------

// Only the main thread's allocations count: the GL driver's worker threads
// keep pools of their own that have nothing to do with the pass.
namespace {
std::atomic<long> gAllocations{0};
thread_local bool tCounted = false;
void Count() {
  if (tCounted) gAllocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

void* operator new(std::size_t size) {
  Count();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  Count();
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

#ifdef QE_BENCH_WITH_QT

namespace qe {
namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

struct Results {
  double passTrisPerSecond = 0.0;
  double passNoSkyTrisPerSecond = 0.0;
  double passBehindTrisPerSecond = 0.0;
  double sideBatches = 0.0, sideBehind = 0.0, sideNoSky = 0.0;  // BM_SideBySide, medians
  double sideMeanBatches = 0.0, sideMeanBehind = 0.0;           // and from the means
  double referenceTrisPerSecond = 0.0;
};
Results gResults;

SceneView gView;
int gViewWidth = kWidth, gViewHeight = kHeight;

// The instances the pass draws from their display lists for gView, in the
// pass's order (terrain objects first, then the objects).
std::vector<Instance*> ListDrawn() {
  std::vector<Instance*> out;
  if (gView.drawTerrainInsts && gView.terrainLayers) {
    for (const auto& layer : *gView.terrainLayers)
      for (Instance* i : layer.second)
        if (TerrainObjectDrawn(gView.viewer, i->position, i->sphereRadius,
                               ObjectViewVolume(ShellRender())) &&
            i->mesh && i->mesh->listBuilt)
          out.push_back(i);
  }
  for (Instance* i : *gView.objects) {
    if (!ShownByMask(i->drawClass, gView.displayMask)) continue;
    if (CullObject(gView.viewer, i->position, i->sphereRadius, ObjectViewVolume(ShellRender())) !=
        ObjectCull::Drawn)
      continue;
    if (i->mesh && i->mesh->listBuilt) out.push_back(i);
  }
  return out;
}

// Argument: 0 objects only, 1 terrain objects as the ground, 2 objects
// only without the sky (its fill is what a software GL spends most on), 3
// objects only in one batch with the sky behind them instead of the sky
// first and the pass flushed once, among the objects.
void BM_ScenePass(benchmark::State& state) {
  gView.drawTerrainInsts = state.range(0) == 1;
  Texture* sky = gView.sky;
  if (state.range(0) == 2) gView.sky = nullptr;
  SetSkyDrawnFirst(ShellRender(), state.range(0) != 3);
  // Lists and textures are made in the first frames, not measured.
  for (int i = 0; i < 3; ++i) DrawDemoFrame(gView, gViewWidth, gViewHeight);
  glFinish();
  int64_t tris = 0, frames = 0;
  const long allocationsBefore = gAllocations.load();
  for (auto _ : state) {
    DrawDemoFrame(gView, gViewWidth, gViewHeight);
    glFinish();
    tris += gVisibleTris.value;
    ++frames;
  }
  const long allocations = gAllocations.load() - allocationsBefore;
  state.counters["tris_per_s"] =
      benchmark::Counter(static_cast<double>(tris), benchmark::Counter::kIsRate);
  state.counters["tris_per_frame"] = frames ? static_cast<double>(tris) / frames : 0.0;
  // Everything in the process counts, the GL driver's shader compiles too.
  state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocations) / frames : 0.0;
  state.counters["objects_drawn"] = LastScenePassStats(ShellRender()).objectsDrawn;
  state.SetLabel(state.range(0) == 1   ? "terrain objects as ground"
                 : state.range(0) == 2 ? "objects only, no sky"
                 : state.range(0) == 3 ? "objects only, one batch, sky behind"
                                       : "objects only");
  gView.sky = sky;
  SetSkyDrawnFirst(ShellRender(), true);
}

// One frame of the reference: the lists of `drawn` under the pass's state.
void ReferenceFrame(const std::vector<Instance*>& drawn) {
  ClearColourDepth(gView.fogColour[0], gView.fogColour[1], gView.fogColour[2], 1.0f);
  SetDemoCamera(gViewWidth, gViewHeight);
  PositionSunLights(gView.sunDirection.x, gView.sunDirection.y, gView.sunDirection.z);
  BeginScenePass(gView.lighting);
  if (gView.fog) {
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_EXP2);
    glFogf(GL_FOG_DENSITY, kSceneFogDensity);
    glFogfv(GL_FOG_COLOR, gView.fogColour);
  }
  const RenderContext& render = ShellRender();
  for (const Instance* i : drawn) {
    // Terrain objects go without face culling, objects with it.
    if (i->drawClass == kDrawTerrain)
      glDisable(GL_CULL_FACE);
    else
      glEnable(GL_CULL_FACE);
    glPushMatrix();
    ApplyInstanceTransform(render, *i);
    glCallList(i->mesh->displayList);
    glPopMatrix();
  }
  glDisable(GL_CULL_FACE);
  glDisable(GL_FOG);
  EndScenePass();
  glFinish();
}

void BM_ListReference(benchmark::State& state) {
  gView.drawTerrainInsts = state.range(0) != 0;
  for (int i = 0; i < 2; ++i) DrawDemoFrame(gView, gViewWidth, gViewHeight);
  SetDemoCamera(gViewWidth, gViewHeight);
  const std::vector<Instance*> drawn = ListDrawn();
  int64_t trisPerFrame = 0;
  for (const Instance* i : drawn) trisPerFrame += static_cast<int64_t>(i->mesh->faces.size());
  ShellRender().draw.viewer = gView.viewer;
  int64_t frames = 0;
  for (auto _ : state) {
    ReferenceFrame(drawn);
    ++frames;
  }
  state.counters["tris_per_s"] =
      benchmark::Counter(static_cast<double>(trisPerFrame * frames), benchmark::Counter::kIsRate);
  state.counters["tris_per_frame"] = static_cast<double>(trisPerFrame);
  state.counters["lists_per_frame"] = static_cast<double>(drawn.size());
  state.SetLabel(gView.drawTerrainInsts ? "terrain objects as ground" : "objects only");
}

// The pass as built (the sky first, flushed once), the pass in one
// batch with the sky behind the objects, the pass without the sky and the
// list reference, one frame of each in every iteration, so that the load of
// a shared machine falls on all four alike. The counters are the passes'
// triangle throughputs over the reference's.
void BM_SideBySide(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  gView.drawTerrainInsts = false;
  Texture* sky = gView.sky;
  for (int i = 0; i < 3; ++i) DrawDemoFrame(gView, gViewWidth, gViewHeight);
  SetDemoCamera(gViewWidth, gViewHeight);
  const std::vector<Instance*> drawn = ListDrawn();
  int64_t referenceTris = 0;
  for (const Instance* i : drawn) referenceTris += static_cast<int64_t>(i->mesh->faces.size());
  ShellRender().draw.viewer = gView.viewer;
  double seconds[4] = {0, 0, 0, 0};  // batches, behind, no sky, reference
  std::vector<double> frames[4];     // every frame's time, in the same order
  int64_t tris[3] = {0, 0, 0};
  // The four frames take turns at coming first, so that none of them
  // always follows the same one.
  int turn = 0;
  for (auto _ : state) {
    turn = (turn + 1) % 4;
    for (int j = 0; j < 4; ++j) {
      const int k = (j + turn) % 4;
      const Clock::time_point a = Clock::now();
      if (k < 3) {
        SetSkyDrawnFirst(ShellRender(), k != 1);
        gView.sky = k == 2 ? nullptr : sky;
        DrawDemoFrame(gView, gViewWidth, gViewHeight);
        glFinish();
        tris[k] += gVisibleTris.value;
      } else {
        ReferenceFrame(drawn);
      }
      const double t = std::chrono::duration<double>(Clock::now() - a).count();
      seconds[k] += t;
      frames[k].push_back(t);
    }
  }
  gView.sky = sky;
  SetSkyDrawnFirst(ShellRender(), true);
  if (seconds[3] <= 0.0 || state.iterations() == 0) return;
  const double reference =
      static_cast<double>(referenceTris) * static_cast<double>(state.iterations()) / seconds[3];
  auto meanShare = [&](int k) { return seconds[k] > 0 ? tris[k] / seconds[k] / reference : 0.0; };
  // From the medians of the frame times: a frame that another process's
  // burst delays lands in the tail instead of moving the figure. Every
  // frame of a kind draws the same triangles.
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  const double referenceMedian = median(frames[3]);
  auto share = [&](int k) {
    const double m = median(frames[k]);
    if (m <= 0.0 || referenceMedian <= 0.0) return 0.0;
    const double trisPerFrame = static_cast<double>(tris[k]) / state.iterations();
    return trisPerFrame / m / (static_cast<double>(referenceTris) / referenceMedian);
  };
  state.counters["batches"] = share(0);
  state.counters["behind"] = share(1);
  state.counters["no_sky"] = share(2);
  state.counters["mean_batches"] = meanShare(0);
  state.counters["mean_behind"] = meanShare(1);
  gResults.sideBatches = share(0);
  gResults.sideBehind = share(1);
  gResults.sideNoSky = share(2);
  gResults.sideMeanBatches = meanShare(0);
  gResults.sideMeanBehind = meanShare(1);
}

// Heap allocations per frame once everything is made: after enough frames
// for the lists, the textures and the driver's state variants, count over
// a run of frames.
double SteadyAllocationsPerFrame(bool terrainObjects) {
  gView.drawTerrainInsts = terrainObjects;
  for (int i = 0; i < 30; ++i) DrawDemoFrame(gView, gViewWidth, gViewHeight);
  glFinish();
  constexpr int kFrames = 100;
  const long before = gAllocations.load();
  for (int i = 0; i < kFrames; ++i) DrawDemoFrame(gView, gViewWidth, gViewHeight);
  glFinish();
  return static_cast<double>(gAllocations.load() - before) / kFrames;
}

// Throughputs for the summary: a reporter that keeps the rates.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      auto it = run.counters.find("tris_per_s");
      if (it == run.counters.end() || run.aggregate_name != "") continue;
      const std::string name = run.benchmark_name();
      const double rate = it->second.value;
      if (name.rfind("BM_ScenePass/0", 0) == 0) gResults.passTrisPerSecond = rate;
      if (name.rfind("BM_ScenePass/2", 0) == 0) gResults.passNoSkyTrisPerSecond = rate;
      if (name.rfind("BM_ScenePass/3", 0) == 0) gResults.passBehindTrisPerSecond = rate;
      if (name.rfind("BM_ListReference/0", 0) == 0) gResults.referenceTrisPerSecond = rate;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

// Real time: a software GL draws on threads of its own.
BENCHMARK(BM_ScenePass)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->MinTime(2.0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SideBySide)->MinTime(15.0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListReference)
    ->Arg(0)
    ->Arg(1)
    ->MinTime(2.0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qe

int main(int argc, char** argv) {
  tCounted = true;
  benchmark::Initialize(&argc, argv);
  std::unique_ptr<qe::Platform> platform =
      qe::OpenBenchWindow(argc, argv, qe::kWidth, qe::kHeight, qe::gViewWidth, qe::gViewHeight);
  if (platform == nullptr) return 1;
  qe::ScratchDir dir;
  qe::DemoManifest manifest;
  std::string error;
  if (!dir.Ok() || !qe::LoadDemoView(dir.Path(), qe::DemoOptions(), manifest, &error)) {
    std::fprintf(stderr, "demo level: %s\n", error.c_str());
    return 1;
  }
  qe::gView = qe::CurrentSceneView();

  qe::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double reference = qe::gResults.referenceTrisPerSecond;
  if (reference > 0.0) {
    std::printf(
        "\nview %d x %d; triangle throughput against the list reference (aim: 0.90 or more)\n",
        qe::gViewWidth, qe::gViewHeight);
    if (qe::gResults.passTrisPerSecond > 0.0)
      std::printf("  scene pass:                %.2f\n",
                  qe::gResults.passTrisPerSecond / reference);
    if (qe::gResults.passBehindTrisPerSecond > 0.0)
      std::printf("  scene pass, one batch, sky behind: %.2f\n",
                  qe::gResults.passBehindTrisPerSecond / reference);
    if (qe::gResults.passNoSkyTrisPerSecond > 0.0)
      std::printf("  scene pass without the sky: %.2f\n",
                  qe::gResults.passNoSkyTrisPerSecond / reference);
  }
  if (qe::gResults.sideBatches > 0.0)
    std::printf(
        "side by side in every iteration (medians): scene pass %.2f (sky first, two batches), "
        "%.2f (one batch, sky behind the objects), %.2f (no sky); from the means %.2f and %.2f\n",
        qe::gResults.sideBatches, qe::gResults.sideBehind, qe::gResults.sideNoSky,
        qe::gResults.sideMeanBatches, qe::gResults.sideMeanBehind);
  std::printf(
      "heap allocations per steady-state frame (aim: 0): objects %.2f, with terrain objects %.2f\n",
      qe::SteadyAllocationsPerFrame(false), qe::SteadyAllocationsPerFrame(true));
  qe::KillModels(qe::gShell.document->level);
  qe::Plat().DestroyMainWindow();
  qe::SetPlatform(nullptr);
  platform.reset();
  benchmark::Shutdown();
  return 0;
}

#else  // without the Qt platform there is no window to draw into

int main() {
  std::printf("bench_scene_pass needs the Qt platform (QUORED_BUILD_GUI)\n");
  return 0;
}

#endif
