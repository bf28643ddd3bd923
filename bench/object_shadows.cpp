// Object shadows on the demo level's start view at 800 x 600, measured side
// by side in every iteration:
//   - a still frame with Object Shadows on (textures rendered already)
//     against the same frame with them off (candidates built, instances
//     drawn plainly); the aim is at most 1.3 times;
//   - a frame in which one object moves (a small step back and forth)
//     against the still frame with shadows on, counting the textures
//     re-rendered per frame next to the number the dirty marking predicts
//     (the mover and the holders within reach of its sun line, before and
//     after the step).
//
// Needs a display: run it as
//   xvfb-run -a -s "-screen 0 1280x1024x24" env LIBGL_ALWAYS_SOFTWARE=1 ./bench_object_shadows
#include "render/object_shadows.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/scene_view.h"
#include "app/shell.h"
#include "level/level_load.h"
#include "level/scene_state.h"
#include "render/gl_state.h"
#include "render/mesh_draw.h"
#include "render/offscreen.h"
#include "scene/instance.h"
#include "support/demo_view.h"
#include "support/scratch_dir.h"

#ifdef QE_BENCH_WITH_QT
#include <GL/gl.h>

#include "bench_window.h"
#include "platform/platform.h"

namespace qe {
namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

SceneView gView;
int gViewWidth = kWidth, gViewHeight = kHeight;

struct Summary {
  double stillRatio = 0.0;
  double movingRatio = 0.0;
  double held = 0.0;
  double redrawn = 0.0;
  double predicted = 0.0;
};
Summary gSummary;

double Now() {
  using Clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

ShadowFrame FrameInput(bool on) {
  ShadowFrame f;
  f.viewer = gView.viewer;
  f.sunDirection = gView.sunDirection;
  f.objects = gView.objects;
  f.objectShadows = on;
  f.shadowsPossible = Offscreen(ShellRender()).shadowsPossible;
  return f;
}

// A frame with shadows on: the near-object update, then the frame.
double ShadowedFrame() {
  const double t0 = Now();
  gShell.hooks.render.drawShadowed = &DrawShadowedInstance;
  UpdateShadowCandidates(ShellRender(), FrameInput(true));
  DrawDemoFrame(gView, gViewWidth, gViewHeight);
  glFinish();
  return Now() - t0;
}

// The same frame with shadows off: the candidates are still built (as the
// program does every frame), the shadowed instances drawn plainly. The held
// textures stay, so the next frame with shadows on renders none.
double PlainFrame() {
  const double t0 = Now();
  gShell.hooks.render.drawShadowed = nullptr;
  ObjectShadows(ShellRender()).BuildCandidates(*gView.objects, gView.viewer);
  DrawDemoFrame(gView, gViewWidth, gViewHeight);
  glFinish();
  return Now() - t0;
}

void Warm() {
  for (int i = 0; i < 5; ++i) ShadowedFrame();
  PlainFrame();
}

void BM_StillFrame(benchmark::State& state) {
  Warm();
  double on = 0.0, off = 0.0;
  size_t redrawn = 0;
  for (auto _ : state) {
    off += PlainFrame();
    on += ShadowedFrame();
    redrawn += ObjectShadows(ShellRender()).Stats().redrawn;
  }
  const double n = static_cast<double>(state.iterations());
  gSummary.stillRatio = off > 0.0 ? on / off : 0.0;
  gSummary.held = static_cast<double>(ObjectShadows(ShellRender()).Stats().held);
  state.counters["on_over_off"] = gSummary.stillRatio;
  state.counters["ms_on"] = 1000.0 * on / n;
  state.counters["ms_off"] = 1000.0 * off / n;
  state.counters["held"] = gSummary.held;
  state.counters["redrawn_per_frame"] = static_cast<double>(redrawn) / n;
}

// The held instance nearest the viewer: the one that moves.
Instance* Mover() {
  for (const ShadowCandidate& c : ObjectShadows(ShellRender()).Candidates())
    if (c.instance->Shadow() != nullptr) return c.instance;
  return nullptr;
}

// Adds the holders other than `mover` within reach of its sun line.
void HoldersInReach(const Instance& mover, std::vector<const Instance*>& out) {
  const Vector3 sun = ObjectShadows(ShellRender()).SunDirection();
  for (const ShadowCandidate& c : ObjectShadows(ShellRender()).Candidates()) {
    const Instance* i = c.instance;
    if (i == &mover || i->Shadow() == nullptr || !WithinSunLineReach(mover, *i, sun)) continue;
    if (std::find(out.begin(), out.end(), i) == out.end()) out.push_back(i);
  }
}

void BM_OneObjectMoves(benchmark::State& state) {
  Warm();
  Instance* mover = Mover();
  if (mover == nullptr) {
    state.SkipWithError("no object holds a shadow texture in this view");
    return;
  }
  gShell.document->level.instances.SetShadowInvalidator(
      [](Instance& instance) { ShadowCasterChanged(ShellRender(), instance); });
  double moving = 0.0, still = 0.0;
  size_t redrawn = 0, predicted = 0;
  float step = 0.05f;
  for (auto _ : state) {
    still += ShadowedFrame();
    // Before and after: the holders within reach of either placement.
    std::vector<const Instance*> reached;
    HoldersInReach(*mover, reached);
    mover->TranslateBy(Vector3(step, 0.0f, 0.0f));
    step = -step;
    HoldersInReach(*mover, reached);
    predicted += 1 + reached.size();
    moving += ShadowedFrame();
    redrawn += ObjectShadows(ShellRender()).Stats().redrawn;
  }
  gShell.document->level.instances.SetShadowInvalidator(nullptr);
  const double n = static_cast<double>(state.iterations());
  gSummary.movingRatio = still > 0.0 ? moving / still : 0.0;
  gSummary.redrawn = static_cast<double>(redrawn) / n;
  gSummary.predicted = static_cast<double>(predicted) / n;
  state.counters["moving_over_still"] = gSummary.movingRatio;
  state.counters["redrawn_per_frame"] = gSummary.redrawn;
  state.counters["predicted_per_frame"] = gSummary.predicted;
  state.counters["held"] = static_cast<double>(ObjectShadows(ShellRender()).Stats().held);
}

// Real time: a software GL draws on threads of its own.
BENCHMARK(BM_StillFrame)->MinTime(2.0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneObjectMoves)->MinTime(2.0)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qe

int main(int argc, char** argv) {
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
  qe::InitPBuffer(qe::ShellRender());
  if (!qe::Offscreen(qe::ShellRender()).shadowsPossible) {
    std::fprintf(stderr, "no 8 alpha bits: no shadows to measure\n");
    return 1;
  }
  qe::gView = qe::CurrentSceneView();

  benchmark::RunSpecifiedBenchmarks();
  std::printf(
      "\nview %d x %d, framebuffer object %s, %.0f shadow textures held\n"
      "  still frame, shadows on / off (aim: 1.3 or less): %.2f\n"
      "  one object moving / still, shadows on:            %.2f\n"
      "  textures re-rendered per moving frame: %.2f (the dirty marking predicts %.2f)\n",
      qe::gViewWidth, qe::gViewHeight,
      qe::Offscreen(qe::ShellRender()).pbufferAvailable ? "yes" : "no", qe::gSummary.held,
      qe::gSummary.stillRatio, qe::gSummary.movingRatio, qe::gSummary.redrawn,
      qe::gSummary.predicted);
  qe::KillModels(qe::gShell.document->level);
  qe::ObjectShadows(qe::ShellRender()).ForgetAll();
  qe::ObjectShadows(qe::ShellRender()).Pool().DestroyAll();
  qe::ReleasePBuffer(qe::ShellRender());
  qe::Plat().DestroyMainWindow();
  qe::SetPlatform(nullptr);
  platform.reset();
  benchmark::Shutdown();
  return 0;
}

#else  // without the Qt platform there is no window to draw into

int main() {
  std::printf("bench_object_shadows needs the Qt platform (QUORED_BUILD_GUI)\n");
  return 0;
}

#endif
