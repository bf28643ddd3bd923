// The ground of the demo level in the whole program, wired as quored wires
// it: at the start view the lower part of the picture is textured ground,
// "Draw Outline" draws cyan lines over it, a tree's shadow is burnt into the
// texture quad under it and follows the tree when it moves, toggling
// "Terrain Shadows" bakes every held texture again at 12 a frame, and
// "Freeze Update" keeps the quadtree while the viewer flies away. The start
// view is kept as demo_ground.png beside the test.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/camera_hooks.h"
#include "app/level_commands.h"
#include "app/shell.h"
#include "app/terrain_hooks.h"
#include "app/viewer.h"
#include "demo/demo_level.h"
#include "gl_test_util.h"
#include "level/scene_state.h"
#include "platform/platform.h"
#include "render/offscreen.h"
#include "render/scene_pass.h"
#include "resources/resource_ids.h"
#include "scene/instance.h"
#include "support/current_level.h"
#include "support/frame_listener.h"
#include "support/level_hooks_stub.h"
#include "terrain/ground.h"
#include "terrain/terrain.h"

namespace qe {
namespace {

// Distinct colours (quantised to 5 bits a channel) and pixels equal to
// `clear` in the rows [y0, y1) of a frame.
struct RowFigures {
  size_t colours = 0;
  int clearPixels = 0;
  int pixels = 0;
};
RowFigures Figures(const gltest::ReadFrame& f, int y0, int y1, const uint8_t clear[3]) {
  std::set<int> seen;
  RowFigures r;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < f.width; ++x) {
      const uint8_t* p = f.At(x, y);
      seen.insert((p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3));
      ++r.pixels;
      if (std::abs(p[0] - clear[0]) <= 2 && std::abs(p[1] - clear[1]) <= 2 &&
          std::abs(p[2] - clear[2]) <= 2)
        ++r.clearPixels;
    }
  r.colours = seen.size();
  return r;
}

int CyanPixels(const gltest::ReadFrame& f) {
  int n = 0;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      const uint8_t* p = f.At(x, y);
      if (p[0] < 80 && p[1] > 170 && p[2] > 170 && std::abs(p[1] - p[2]) < 30) ++n;
    }
  return n;
}

// The effective texture quad holding a texture whose square contains (x, y).
const TerrainNode* QuadAt(float x, float y) {
  const TerrainNode* found = nullptr;
  gShell.ground->GroundTree().ForEach([&](const TerrainNode& n, bool effective) {
    if (effective && n.texture && x >= n.minX && x < n.maxX && y >= n.minY && y < n.maxY)
      found = &n;
  });
  return found;
}

// Mean brightness (0..765) of the texels of the quad's texture within
// `radius` world units of (x, y).
float TexelBrightness(const TerrainNode& n, float x, float y, float radius) {
  const RenderTargetTexture& t = n.texture->target;
  std::vector<uint8_t> px(static_cast<size_t>(t.width) * t.height * 4);
  glBindTexture(GL_TEXTURE_2D, t.glName);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  const float sx = (n.maxX - n.minX) / t.width;
  const float sy = (n.maxY - n.minY) / t.height;
  double sum = 0;
  int count = 0;
  for (int j = 0; j < t.height; ++j)
    for (int i = 0; i < t.width; ++i) {
      const float wx = n.minX + (i + 0.5f) * sx;
      const float wy = n.minY + (j + 0.5f) * sy;
      if ((wx - x) * (wx - x) + (wy - y) * (wy - y) > radius * radius) continue;
      const uint8_t* p = &px[(static_cast<size_t>(j) * t.width + i) * 4];
      sum += p[0] + p[1] + p[2];
      ++count;
    }
  return count ? static_cast<float>(sum / count) : -1.0f;
}

// The frame-by-frame script of the test: each step runs once its condition
// holds, then the next one waits.
struct Step {
  std::function<bool()> ready;  // null: run at once
  std::function<void()> run;
};

TEST(GroundDemo, TheDemoGroundIsTexturedShadedAndFollowsItsSwitches) {
  const std::string artifactDir = std::filesystem::current_path().string();
  std::string runDir;
  ASSERT_TRUE(gltest::EnterScratchDir("/tmp/quored_ground_XXXXXX", runDir));
  DemoManifest m;
  ASSERT_TRUE(MakeDemoLevel(runDir + "/demo", DemoOptions(), m));
  gltest::AnswerOk answer;

  gltest::ReadFrame start, outlined;
  uint8_t fog[3] = {0, 0, 0};
  int steadyFrame = -1;
  TerrainTree::Counts steadyCounts;
  bool shadowStateAtStart = false;

  int heldSize = 0;
  int held = 0, toggleFrame = 0, maxBakes = 0, totalBakes = 0, rebakeFrames = 0, freezeFrame = 0;
  bool shadowStateOff = true;
  TerrainTree::Counts frozenCounts, afterFlightCounts, unfrozenCounts;
  std::vector<Step> steps;
  size_t next = 0;
  int frameNo = 0, stepFrame = 0;
  auto steady = [] {
    return gShell.ground->LastGroundStats().bakes == 0 &&
           gShell.ground->GroundTree().Count().dirty == 0;
  };

  // 1. Steady start view: its picture.
  steps.push_back({[&] { return frameNo > 3 && steady(); },
                   [&] {
                     steadyFrame = frameNo;
                     steadyCounts = gShell.ground->GroundTree().Count();
                     shadowStateAtStart = gShell.ground->TerrainShadowState();
                     fog[0] = static_cast<uint8_t>(std::lround(Level().fogColour[0] * 255));
                     fog[1] = static_cast<uint8_t>(std::lround(Level().fogColour[1] * 255));
                     fog[2] = static_cast<uint8_t>(std::lround(Level().fogColour[2] * 255));
                     Plat().ReadPixels(start.rgba, start.width, start.height);
                     gShell.options.drawOutline = true;
                     gShell.options.DisplayFPS = true;
                   }});
  // 2. The outline; then a tree near the viewer and the ground under its
  // shadow and beside it.
  Instance* tree = nullptr;
  float shadowX = 0, shadowY = 0, shadowR = 0, besideX = 0, besideY = 0;
  float underBefore = -1, besideBefore = -1, underAfter = -1, besideAfter = -1;
  float besideUnshadowed = -1;
  Vector3 offset;
  steps.push_back({nullptr, [&] {
                     Plat().ReadPixels(outlined.rgba, outlined.width, outlined.height);
                     gShell.options.drawOutline = false;
                     gShell.options.DisplayFPS = false;
                     const Vector3 sun = Normalised(Level().sunDirection);
                     float best = 1e9f;
                     for (Instance* i : Level().objects) {
                       if (i->name.rfind("tree", 0) != 0 || !i->castsShadow) continue;
                       const float d = Distance(i->position, gShell.viewer.position);
                       if (d > 80.0f || d >= best) continue;
                       float px, py, r;
                       // The crown's shadow: the sphere's centre thrown on the ground.
                       const Vector3& c = i->sphereCentre;
                       const float g = gShell.terrain->TerrainHeightAt(c.x, c.y);
                       if (!GroundShadowCircle(c, i->sphereRadius, g, sun, px, py, r)) continue;
                       best = d;
                       tree = i;
                       shadowX = px;
                       shadowY = py;
                       shadowR = r;
                     }
                     if (!tree) return;
                     // Beside the shadow, away from the sun's drift.
                     offset = Vector3(-sun.y, sun.x, 0.0f);
                     offset *= 3.0f * shadowR / Length(offset);
                     besideX = shadowX + offset.x;
                     besideY = shadowY + offset.y;
                     const TerrainNode* a = QuadAt(shadowX, shadowY);
                     const TerrainNode* b = QuadAt(besideX, besideY);
                     if (a) underBefore = TexelBrightness(*a, shadowX, shadowY, 0.25f * shadowR);
                     if (b) besideBefore = TexelBrightness(*b, besideX, besideY, 0.25f * shadowR);
                     // 3. The tree moves beside its old place.
                     tree->TranslateBy(offset);
                   }});
  steps.push_back({[&] { return steady(); },
                   [&] {
                     const TerrainNode* a = QuadAt(shadowX, shadowY);
                     const TerrainNode* b = QuadAt(besideX, besideY);
                     if (a) underAfter = TexelBrightness(*a, shadowX, shadowY, 0.25f * shadowR);
                     if (b) besideAfter = TexelBrightness(*b, besideX, besideY, 0.25f * shadowR);
                     // 4. The tree leaves the drawn list without a placement
                     // edit (as a delete does): its shadow goes.
                     RemoveFromObjectList(tree);
                   }});
  float besideRemoved = -1, besideBack = -1;
  steps.push_back({[&] { return steady(); },
                   [&] {
                     const TerrainNode* b = QuadAt(besideX, besideY);
                     if (b) besideRemoved = TexelBrightness(*b, besideX, besideY, 0.25f * shadowR);
                     // 5. And comes back (as the delete's undo does).
                     AddToObjectList(tree);
                   }});
  steps.push_back({[&] { return steady(); },
                   [&] {
                     const TerrainNode* b = QuadAt(besideX, besideY);
                     if (b) besideBack = TexelBrightness(*b, besideX, besideY, 0.25f * shadowR);
                     heldSize = b ? b->texture->target.width : 0;
                     // 6. "Terrain Shadows" off: every held texture is baked again.
                     held = gShell.ground->GroundTree().Count().withTexture;
                     gShell.options.TerrainShadows = false;
                     toggleFrame = frameNo;
                   }});
  steps.push_back({[&] {
                     maxBakes = std::max(maxBakes, gShell.ground->LastGroundStats().fullBakes);
                     totalBakes += gShell.ground->LastGroundStats().fullBakes;
                     return frameNo > toggleFrame + 1 && steady();
                   },
                   [&] {
                     rebakeFrames = frameNo - toggleFrame;
                     shadowStateOff = gShell.ground->TerrainShadowState();
                     const TerrainNode* b = QuadAt(besideX, besideY);
                     if (b)
                       besideUnshadowed = TexelBrightness(*b, besideX, besideY, 0.25f * shadowR);
                     // 7. "Freeze Update": the tree stays while the viewer flies away.
                     gShell.options.freezeUpdate = true;
                     frozenCounts = gShell.ground->GroundTree().Count();
                     gShell.viewer.position.x += 300.0f;
                     freezeFrame = frameNo;
                   }});
  steps.push_back({[&] { return frameNo >= freezeFrame + 3; },
                   [&] {
                     afterFlightCounts = gShell.ground->GroundTree().Count();
                     gShell.options.freezeUpdate = false;
                     freezeFrame = frameNo;
                   }});
  steps.push_back({[&] { return frameNo >= freezeFrame + 2; },
                   [&] {
                     unfrozenCounts = gShell.ground->GroundTree().Count();
                     gltest::PostExitCommand();
                   }});

  bool bufferSeen = false;
  size_t texturesSeen = 0;
  TestFrames().presented = [&](int frame) {
    frameNo = frame;
    bufferSeen = bufferSeen || Offscreen(ShellRender()).pbufferAvailable;
    texturesSeen = std::max(texturesSeen, gShell.ground->GroundTexturePool().Created());
    if (gShell.levelState != LevelState::Loaded) {
      if (frame > 3000) gltest::PostExitCommand();
      return;
    }
    ++stepFrame;
    if (next < steps.size() && (!steps[next].ready || steps[next].ready())) {
      steps[next].run();
      ++next;
      stepFrame = 0;
    } else if (stepFrame > 400) {
      ADD_FAILURE() << "step " << next << " never became ready";
      gltest::PostExitCommand();
      next = steps.size() + 1;
    }
  };

  InstallLevelHooks();
  InstallCameraHooks();
  InstallTerrainShellHooks();
  EXPECT_EQ(gltest::RunQuoredOn(m.swpPath), 0);
  answer.Stop();
  // The context went at the end: the buffer and the textures with it.
  EXPECT_TRUE(bufferSeen);
  EXPECT_GT(texturesSeen, 0u);
  EXPECT_FALSE(Offscreen(ShellRender()).pbufferAvailable);
  EXPECT_EQ(gShell.ground->GroundTexturePool().Created(), 0u);
  gShell.hooks = ShellHooks();
  LevelHooks() = LevelLoadHooks();
  SetGroundHeightQuery(nullptr);
  gShell.hooks.render.drawTerrain = nullptr;
  gShell.document->level.instances.SetShadowInvalidator(nullptr);
  gShell.ground.reset();
  gShell.terrain.reset();
  std::filesystem::current_path(artifactDir);

  ASSERT_GE(steadyFrame, 0) << "the ground never settled";
  EXPECT_TRUE(shadowStateAtStart);
  EXPECT_GT(steadyCounts.withTexture, 0);
  EXPECT_EQ(steadyCounts.maxLeafDepth, 12) << "leaves near the viewer are 2 units wide";
  ASSERT_GT(start.width, 0);
  EXPECT_TRUE(start.Save(artifactDir + "/demo_ground.png"));
  // The lower third of the view is ground: many colours, hardly any fog.
  const RowFigures lower = Figures(start, 0, start.height / 3, fog);
  EXPECT_GT(lower.colours, 40u);
  EXPECT_LT(lower.clearPixels, lower.pixels / 20);
  EXPECT_TRUE(outlined.Save(artifactDir + "/demo_ground_outline.png"));
  EXPECT_GT(CyanPixels(outlined), 500);
  EXPECT_LT(CyanPixels(start), 50);

  // The tree's shadow darkens the ground under it and follows the tree.
  ASSERT_NE(tree, nullptr) << "no tree near the start view";
  ASSERT_GT(underBefore, 0.0f);
  ASSERT_GT(besideBefore, 0.0f);
  EXPECT_LT(underBefore, 0.8f * besideBefore) << "no shadow under the tree";
  EXPECT_GT(underAfter, 1.25f * underBefore) << "the old shadow stayed";
  EXPECT_LT(besideAfter, 0.8f * besideBefore) << "the shadow did not follow the tree";
  EXPECT_GT(besideRemoved, 1.25f * besideAfter) << "a removed caster kept its shadow";
  EXPECT_LT(besideBack, 0.8f * besideRemoved) << "a caster put back threw no shadow";
  // Loaded without "Use high resolution terrain textures": 128 texels.
  EXPECT_EQ(heldSize, 128);
  // Toggling the option baked every held texture again, 12 a frame at most.
  EXPECT_GT(held, 12);
  EXPECT_LE(maxBakes, 12);
  EXPECT_GE(totalBakes, held);
  EXPECT_LE(rebakeFrames, (held + 11) / 12 + 2);
  EXPECT_FALSE(shadowStateOff);
  EXPECT_GT(besideUnshadowed, 1.25f * besideAfter) << "the shadow stayed after the toggle";
  // Frozen, the tree kept its shape; released, it refines around the viewer.
  EXPECT_EQ(afterFlightCounts.nodes, frozenCounts.nodes);
  EXPECT_EQ(afterFlightCounts.withTexture, frozenCounts.withTexture);
  EXPECT_NE(unfrozenCounts.nodes, frozenCounts.nodes);

  std::error_code ec;
  std::filesystem::remove_all(runDir, ec);
}

// A sun that does not point down, a caster moved to a position that is
// not a number, a level left without terrain objects and an absurd height
// range: the frames go on, the ground is drawn without shadows and the sun
// is reported once.
TEST(GroundDemo, BadInputLeavesTheLevelDrawing) {
  const std::string artifactDir = std::filesystem::current_path().string();
  std::string runDir;
  ASSERT_TRUE(gltest::EnterScratchDir("/tmp/quored_ground_bad_XXXXXX", runDir));
  DemoManifest m;
  ASSERT_TRUE(MakeDemoLevel(runDir + "/demo", DemoOptions(), m));
  gltest::AnswerOk answer;

  int loaded = -1, last = -1;
  bool stateAfterSun = true;
  int leavesWithoutObjects = 0, leavesWithHugeHeights = 0;
  TestFrames().presented = [&](int frame) {
    last = frame;
    if (gShell.levelState != LevelState::Loaded) {
      if (frame > 3000) gltest::PostExitCommand();
      return;
    }
    if (loaded < 0) loaded = frame;
    const int f = frame - loaded;
    if (f == 5) {
      Level().sunDirection = Vector3(0.6f, 0.0f, 0.8f);  // pointing up
      for (Instance* i : Level().objects)
        if (i->castsShadow) {
          const float nan = std::nanf("");
          i->MoveTo(Vector3(nan, nan, nan));
          break;
        }
    } else if (f == 10) {
      stateAfterSun = gShell.ground->TerrainShadowState();
      Level().terrainLayers.clear();
      gShell.ground->InvalidateTextures();
    } else if (f == 25) {
      leavesWithoutObjects = gShell.ground->LastGroundStats().leavesDrawn;
      for (size_t k = 0; k < gShell.terrain->Map().heights.size(); k += 2)
        gShell.terrain->Map().heights[k] = 1e30f;
      gShell.ground->RefreshTerrainBounds();
    } else if (f == 30) {
      leavesWithHugeHeights = gShell.ground->LastGroundStats().leavesDrawn;
      gltest::PostExitCommand();
    }
  };

  InstallLevelHooks();
  InstallCameraHooks();
  InstallTerrainShellHooks();
  EXPECT_EQ(gltest::RunQuoredOn(m.swpPath), 0);
  answer.Stop();
  gShell.hooks = ShellHooks();
  LevelHooks() = LevelLoadHooks();
  SetGroundHeightQuery(nullptr);
  gShell.hooks.render.drawTerrain = nullptr;
  gShell.document->level.instances.SetShadowInvalidator(nullptr);
  gShell.ground.reset();
  gShell.terrain.reset();
  ResetLevelScene();

  std::string log;
  {
    std::ifstream in(runDir + "/debuglog.txt");
    std::stringstream ss;
    ss << in.rdbuf();
    log = ss.str();
  }
  std::filesystem::current_path(artifactDir);

  ASSERT_GE(loaded, 0);
  EXPECT_GE(last, loaded + 30) << "the frames stopped";
  EXPECT_FALSE(stateAfterSun);
  EXPECT_GT(leavesWithoutObjects, 0);
  EXPECT_GT(leavesWithHugeHeights, 0);
  const std::string line = "sun direction does not point down: terrain drawn without shadows";
  const size_t first = log.find(line);
  EXPECT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find(line, first + 1), std::string::npos) << "reported more than once";

  std::error_code ec;
  std::filesystem::remove_all(runDir, ec);
}

// Without framebuffer objects the quads are baked in the back buffer
// before the frame clears it: the ground is textured all the same.
TEST(GroundDemo, TheBackBufferBakesTheGroundWithoutFramebufferObjects) {
  const std::string artifactDir = std::filesystem::current_path().string();
  std::string runDir;
  ASSERT_TRUE(gltest::EnterScratchDir("/tmp/quored_ground_bb_XXXXXX", runDir));
  DemoManifest m;
  ASSERT_TRUE(MakeDemoLevel(runDir + "/demo", DemoOptions(), m));
  gltest::AnswerOk answer;
  ForceOffscreenBackBuffer(ShellRender(), true);

  gltest::ReadFrame frame;
  uint8_t fog[3] = {0, 0, 0};
  bool available = true;
  int loaded = -1;
  TestFrames().presented = [&](int f) {
    if (gShell.levelState != LevelState::Loaded) {
      if (f > 3000) gltest::PostExitCommand();
      return;
    }
    if (loaded < 0) loaded = f;
    const bool settled = gShell.ground->LastGroundStats().bakes == 0 &&
                         gShell.ground->GroundTree().Count().dirty == 0;
    if ((f > loaded + 3 && settled) || f > loaded + 400) {
      available = Offscreen(ShellRender()).pbufferAvailable;
      for (int i = 0; i < 3; ++i)
        fog[i] = static_cast<uint8_t>(std::lround(Level().fogColour[i] * 255));
      Plat().ReadPixels(frame.rgba, frame.width, frame.height);
      gltest::PostExitCommand();
    }
  };

  InstallLevelHooks();
  InstallCameraHooks();
  InstallTerrainShellHooks();
  EXPECT_EQ(gltest::RunQuoredOn(m.swpPath), 0);
  answer.Stop();
  ForceOffscreenBackBuffer(ShellRender(), false);
  gShell.hooks = ShellHooks();
  LevelHooks() = LevelLoadHooks();
  SetGroundHeightQuery(nullptr);
  gShell.hooks.render.drawTerrain = nullptr;
  gShell.document->level.instances.SetShadowInvalidator(nullptr);
  gShell.ground.reset();
  gShell.terrain.reset();
  std::filesystem::current_path(artifactDir);

  ASSERT_GE(loaded, 0);
  EXPECT_FALSE(available);
  ASSERT_GT(frame.width, 0);
  EXPECT_TRUE(frame.Save(artifactDir + "/demo_ground_back_buffer.png"));
  const RowFigures lower = Figures(frame, 0, frame.height / 3, fog);
  EXPECT_GT(lower.colours, 40u);
  EXPECT_LT(lower.clearPixels, lower.pixels / 20);

  std::error_code ec;
  std::filesystem::remove_all(runDir, ec);
}

}  // namespace
}  // namespace qe
