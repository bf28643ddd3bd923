// Picking in the whole program under a virtual display: the demo level is
// loaded, the viewer is put in front of an object that the centre of the
// view looks at (found by casting the centre ray against every object's
// front-facing triangles), and a left click there selects exactly that
// object through the GL selection-mode pick. The next frames show it: the
// pink outline appears over the view and the "Selected: ..." read-out is
// boxed at the bottom left. A drag over the whole view then selects many
// objects by the rectangle pick. Pictures before and after the click are
// kept next to the test (picking_before.png, picking_after.png).
//
// The click goes through the view as the window system delivers it, in
// logical pixels, so that the test holds at any device pixel ratio (the
// window tests run it at 1 and at 2).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWindow>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app/camera_hooks.h"
#include "app/level_commands.h"
#include "app/readouts.h"
#include "app/scene_view.h"
#include "app/select_hooks.h"
#include "app/shell.h"
#include "app/viewer.h"
#include "app/window.h"
#include "demo/demo_level.h"
#include "edit/selection.h"
#include "gl_test_util.h"
#include "level/scene_state.h"
#include "platform/platform.h"
#include "platform/qt/qt_platform.h"
#include "render/scene_pass.h"
#include "resources/resource_ids.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "support/current_edit.h"
#include "support/frame_listener.h"
#include "support/level_hooks_stub.h"

namespace qe {
namespace {

struct Shot : gltest::ReadFrame {
  // The primary's outline colour (1, 0.6, 0.85), allowing for fog and
  // smoothing.
  int Pink() const {
    int n = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const uint8_t* p = At(x, y);
        if (p[0] > 225 && p[1] > 125 && p[1] < 185 && p[2] > 190 && p[2] < 240) ++n;
      }
    return n;
  }
};

Shot Take() {
  Shot s;
  Plat().ReadPixels(s.rgba, s.width, s.height);
  return s;
}

void Post(MsgType type, int x = 0, int y = 0, int id = 0) {
  Message m;
  m.type = type;
  m.x = x;
  m.y = y;
  m.id = id;
  Plat().PostMessage(m);
}

// A left click at a point of the view given in device pixels (the unit of
// the messages), sent to the view in its own logical pixels.
void ClickView(int x, int y) {
  QWindow* view = QtGLView(Plat());
  if (!view) return;
  const QPointF pos = QPointF(x, y) / view->devicePixelRatio();
  const QPointF global = view->mapToGlobal(pos);
  QMouseEvent press(QEvent::MouseButtonPress, pos, global, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(view, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, pos, global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(view, &release);
}

// Distance along the ray (origin o, unit direction d) to the triangle
// a, b, c when its front (counter-clockwise) side faces the ray; negative
// when the ray misses it or sees its back.
double FrontHit(const Vector3& o, const Vector3& d, const Vector3& a, const Vector3& b,
                const Vector3& c) {
  const double e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
  const double e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
  const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                       e1[0] * e2[1] - e1[1] * e2[0]};
  const double facing = n[0] * d.x + n[1] * d.y + n[2] * d.z;
  if (facing >= 0.0) return -1.0;  // back side or edge-on: culled
  const double p[3] = {d.y * e2[2] - d.z * e2[1], d.z * e2[0] - d.x * e2[2],
                       d.x * e2[1] - d.y * e2[0]};
  const double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
  if (std::fabs(det) < 1e-12) return -1.0;
  const double t0[3] = {o.x - a.x, o.y - a.y, o.z - a.z};
  const double u = (t0[0] * p[0] + t0[1] * p[1] + t0[2] * p[2]) / det;
  if (u < 0.0 || u > 1.0) return -1.0;
  const double q[3] = {t0[1] * e1[2] - t0[2] * e1[1], t0[2] * e1[0] - t0[0] * e1[2],
                       t0[0] * e1[1] - t0[1] * e1[0]};
  const double v = (d.x * q[0] + d.y * q[1] + d.z * q[2]) / det;
  if (v < 0.0 || u + v > 1.0) return -1.0;
  return (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
}

// Nearest front-facing hit of the ray on the instance's placed mesh;
// negative for none. Instances that turn to face the viewer count as their
// bounding sphere.
double InstanceHit(const Instance& instance, const Vector3& o, const Vector3& d) {
  if (!instance.mesh) return -1.0;
  if (instance.alwaysFace) {
    const Vector3 c = instance.sphereCentre - o;
    const double along = Dot(c, d);
    const double miss = LengthSquared(c) - along * along;
    const double r = instance.sphereRadius;
    return miss <= r * r ? std::max(0.0, along - std::sqrt(r * r - miss)) : -1.0;
  }
  const Matrix3 m = instance.PlacementMatrix();
  const Mesh& mesh = *instance.mesh;
  double best = -1.0;
  for (const MeshFace& f : mesh.faces) {
    if (f.corner[0] >= mesh.vertices.size() || f.corner[1] >= mesh.vertices.size() ||
        f.corner[2] >= mesh.vertices.size())
      continue;
    Vector3 w[3];
    for (int k = 0; k < 3; ++k) w[k] = m * mesh.vertices[f.corner[k]].position + instance.position;
    const double t = FrontHit(o, d, w[0], w[1], w[2]);
    if (t > 0.0 && (best < 0.0 || t < best)) best = t;
  }
  return best;
}

// An object the view's centre ray hits first, clearly before anything else,
// when the viewer stands 3 radii + 1 in front of it (looking along +y).
Instance* ChooseTarget(Vector3& eye) {
  const Vector3 forward(0.0f, 1.0f, 0.0f);
  const std::vector<Instance*>& objects = Level().objects;
  for (Instance* candidate : objects) {
    if (!candidate->mesh || candidate->alwaysFace) continue;
    if (!ShownByMask(candidate->drawClass, gShell.options.geometryMask)) continue;
    if (candidate->sphereRadius < 0.5f || candidate->sphereRadius > 12.0f) continue;
    // Something standing on the island, not a marker up in the sky.
    if (candidate->sphereCentre.z > 60.0f) continue;
    const Vector3 e = candidate->sphereCentre - forward * (3.0f * candidate->sphereRadius + 1.0f);
    const double mine = InstanceHit(*candidate, e, forward);
    if (mine < 0.5) continue;
    bool clear = true;
    for (Instance* other : objects) {
      if (other == candidate || !ShownByMask(other->drawClass, gShell.options.geometryMask))
        continue;
      const double t = InstanceHit(*other, e, forward);
      if (t >= 0.0 && t < mine + 0.5 * candidate->sphereRadius + 0.5) {
        clear = false;
        break;
      }
    }
    if (clear) {
      eye = e;
      return candidate;
    }
  }
  return nullptr;
}

class PickingGLTest : public testing::Test {
 protected:
  void SetUp() override {
    artifactDir_ = std::filesystem::current_path().string();
    ASSERT_TRUE(gltest::EnterScratchDir("/tmp/quored_pick_XXXXXX", runDir_));
  }
  void TearDown() override {
    gShell.hooks = ShellHooks();
    LevelHooks() = LevelLoadHooks();
    TheSelectionSeams() = SelectionSeams();
    SetSceneSelectionSource(nullptr);
    SetSelectionSummarySource(nullptr);
    TheSelection() = Selection();
    std::filesystem::current_path(artifactDir_);
    std::error_code ec;
    std::filesystem::remove_all(runDir_, ec);
  }
  std::string artifactDir_, runDir_;
};

TEST_F(PickingGLTest, ClickSelectsTheObjectUnderTheCursorAndTheFrameShowsIt) {
  DemoOptions options;
  options.objects = 60;
  options.models = 6;
  DemoManifest demo;
  ASSERT_TRUE(MakeDemoLevel(runDir_ + "/demo", options, demo));

  // As quored's main does.
  InstallLevelHooks();
  InstallCameraHooks();
  InstallSelectHooks();
  gltest::SelectDemoLevelFiles(demo);

  enum class Stage { Start, Loading, Loaded, Placed, Clicked, Dragged, Done };
  Stage stage = Stage::Start;
  int mark = 0;
  Instance* target = nullptr;
  // The level is gone once WinMain returns: what the checks need is copied.
  std::string targetName;
  size_t targetFaces = 0;
  bool targetSelected = false;
  size_t countAfterClick = 0;
  int faceAfterClick = -2;
  size_t countAfterDrag = 0;
  std::string pickedName;
  Shot before, after;
  int cx = 0, cy = 0;
  double ratio = 0.0;

  TestFrames().presented = [&](int frame) {
    if (frame > 4000) {  // something never happened: stop rather than hang
      stage = Stage::Done;
      Post(MsgType::Command, 0, 0, cmd::Exit);
      return;
    }
    switch (stage) {
      case Stage::Start:
        if (frame == 3) {
          Post(MsgType::Command, 0, 0, cmd::LoadLevel);
          stage = Stage::Loading;
        }
        break;
      case Stage::Loading:
        if (gShell.levelState == LevelState::Loaded) {
          stage = Stage::Loaded;
          mark = frame;
        }
        break;
      case Stage::Loaded:
        if (frame == mark + 3) {
          gShell.helpVisible = false;  // the help box would cover the view
          Vector3 eye;
          target = ChooseTarget(eye);
          if (!target) {
            stage = Stage::Done;
            Post(MsgType::Command, 0, 0, cmd::Exit);
            break;
          }
          gShell.viewer.position = eye;
          gShell.viewer.yaw = 0.0f;
          gShell.viewer.pitch = 0.0f;
          stage = Stage::Placed;
          mark = frame;
        }
        break;
      case Stage::Placed:
        if (frame == mark + 3) {
          before = Take();
          ratio = Plat().ViewPixelRatio();
          cx = gShell.window.clientWidth / 2;
          cy = gShell.window.clientHeight / 2;
          ClickView(cx, cy);
          stage = Stage::Clicked;
          mark = frame;
        }
        break;
      case Stage::Clicked:
        if (frame == mark + 4) {
          after = Take();
          targetName = target->name;
          targetFaces = target->mesh->faces.size();
          targetSelected = TheSelection().primary == target;
          if (TheSelection().primary) pickedName = TheSelection().primary->name;
          countAfterClick = TheSelection().Count();
          faceAfterClick = TheSelection().pickedFace;
          // Back out to see more, then drag over the whole view.
          gShell.viewer.position = gShell.viewer.position - Vector3(0.0f, 60.0f, -20.0f);
          gShell.viewer.pitch = 15.0f;
          Post(MsgType::LButtonDown, 1, 1);
          Post(MsgType::LButtonUp, gShell.window.clientWidth - 1, gShell.window.clientHeight - 1);
          stage = Stage::Dragged;
          mark = frame;
        }
        break;
      case Stage::Dragged:
        if (frame == mark + 3) {
          countAfterDrag = TheSelection().Count();
          stage = Stage::Done;
          Post(MsgType::Command, 0, 0, cmd::Exit);
        }
        break;
      case Stage::Done:
        break;
    }
  };

  char arg0[] = "quored";
  char* argv[] = {arg0, nullptr};
  EXPECT_EQ(WinMain(Plat(), 1, argv), 0);

  ASSERT_NE(target, nullptr) << "no object of the demo level stands clear of the others";
  ASSERT_EQ(stage, Stage::Done);
  EXPECT_TRUE(targetSelected) << "expected " << targetName << ", picked '" << pickedName << "'";
  EXPECT_EQ(countAfterClick, 1u);
  EXPECT_GE(faceAfterClick, 0);
  EXPECT_LT(static_cast<size_t>(faceAfterClick), targetFaces);
  EXPECT_GT(countAfterDrag, 1u);

  ASSERT_GT(before.width, 100);
  ASSERT_EQ(after.width, before.width);
  before.Save(artifactDir_ + "/picking_before.png");
  after.Save(artifactDir_ + "/picking_after.png");
  // The view has the device pixels of its 800 by 600 logical pixels.
  ASSERT_GT(ratio, 0.0);
  EXPECT_EQ(before.width, static_cast<int>(std::lround(800 * ratio)));
  EXPECT_EQ(before.height, static_cast<int>(std::lround(600 * ratio)));
  // The outline over the object.
  EXPECT_GT(after.Pink(), before.Pink() + 50);
  // "Selected: '<name>'" boxed from (16, 26) logical pixels, only once
  // something is selected.
  auto S = [ratio](int logical) { return static_cast<int>(std::lround(logical * ratio)); };
  EXPECT_TRUE(after.White(S(16) + 1, S(26) + 1));
  EXPECT_TRUE(after.White(S(16) + 1, S(40)));
  EXPECT_GT(after.Dark(S(20), S(28), S(200), S(42)), 20);
  EXPECT_GT(after.Dark(S(20), S(28), S(200), S(42)), before.Dark(S(20), S(28), S(200), S(42)) + 20);
}

}  // namespace
}  // namespace qe
