// The frame's steps in order, recorded through the shell's seams and the
// texts the overlay measures: the level work, the clear, camera, scene,
// read-outs with their formats, the frame-rate average and the selection
// line with the parent's name.

#include "app/frame.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/readouts.h"
#include "app/viewer.h"
#include "render/render_context.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "shell_fixture.h"
#include "support/level_hooks_stub.h"
#include "support/shell_slots.h"

namespace qe {
namespace {

// A scripted platform that also notes every text the overlay measures: each
// boxed read-out is measured once, just before it is drawn.
class TextRecorder : public ScriptedPlatform {
 public:
  // Logs the text, then hands over to the scripted measurement, so the overlay still gets its
  // usual extents. The method is const, but the vector it appends to lies behind a pointer and can
  // still grow.
  void TextExtent(const FontSpec& font, const std::string& text, int& cx, int& cy) const override {
    if (events) events->push_back("text:" + text);
    ScriptedPlatform::TextExtent(font, text, cx, cy);
  }
  // Not owned. Null switches recording off; SetUp points it at the fixture's event list and
  // TearDown cuts it again.
  std::vector<std::string>* events = nullptr;
};

// Kept at namespace scope because TestSelection is a free function and has no fixture to read
// from. Tests put pointers to their own local instances in it, so the source must be unregistered
// before those locals can be read again.
SelectionSummary gSummary;
SelectionSummary TestSelection() {
  return gSummary;
}

// Merges two kinds of evidence into one list: the slots push step names and the recorder pushes
// "text:" entries. One comparison can therefore check the order of drawing steps and read-outs
// together.
class FrameTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // Connected before Start(), so anything measured from there on lands in events_.
    recorder_.events = &events_;
    ResetViewer();
    gSummary = SelectionSummary();
    SetSelectionSummarySource(&TestSelection);
    Start();
    // Has to come after Start(), which leaves the help shown. Tests that need the help switch it
    // on themselves.
    gShell.helpVisible = false;
  }
  void TearDown() override {
    SetSelectionSummarySource(nullptr);
    // Cut before the base teardown, so texts measured there are not recorded. events_ is declared
    // after recorder_ and so is destroyed first, which is one more reason not to leave the pointer
    // set.
    recorder_.events = nullptr;
    ShellTest::TearDown();
  }
  // Replaces the slots with lambdas that only log a name. They capture the fixture, so they are
  // valid for the running test only. The fog slot leaves its three outputs untouched, while the
  // sun slot has to fill in a direction.
  void RecordSteps() {
    TestSlots().sunDirection = [&](float& x, float& y, float& z) {
      events_.push_back("sun");
      x = 0.0f;
      y = 0.0f;
      z = -2.0f;
    };
    TestSlots().updateTerrain = [&] { events_.push_back("terrain"); };
    TestSlots().updateShadowCandidates = [&] { events_.push_back("shadows"); };
    TestSlots().fogColour = [&](float&, float&, float&) { events_.push_back("fog"); };
    TestSlots().applyCameraView = [&] { events_.push_back("camera"); };
    TestSlots().drawScene = [&] { events_.push_back("scene"); };
    TestSlots().drawLevelReadouts = [&] { events_.push_back("extra"); };
  }
  // Filters the read-outs out of the mixed list. rfind with position 0 matches only at the start,
  // so it is a prefix test, and substr(5) drops "text:". "text:11fps" gives "11fps", while "sun"
  // is skipped.
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const std::string& e : events_)
      if (e.rfind("text:", 0) == 0) out.push_back(e.substr(5));
    return out;
  }

  TextRecorder recorder_;  // installed over the fixture's platform
  std::vector<std::string> events_;
};

TEST_F(FrameTest, StepsInOrderWithALevel) {
  RecordSteps();
  // Setting the state directly skips the loading steps, so no model loading shows up in the list.
  gShell.levelState = LevelState::Loaded;
  gShell.options.DisplayFPS = true;
  Instance one;
  one.name = "Crate";
  gSummary = {&one, 1};
  EXPECT_TRUE(DrawFrame());
  EXPECT_EQ(events_,
            (std::vector<std::string>{"sun", "terrain", "shadows", "fog", "camera", "scene",
                                      "text:Location: 9.0, -3.0, 5.0", "text:Facing: 0.0, 1.0, 0.0",
                                      "text:11fps", "text:Selected: 'Crate'", "extra"}));
}

// Without a level the sun direction and the camera are still set, but terrain, shadows, fog and
// scene are left out. The frame rate is switched on and an instance is selected here, so the
// missing texts are due to the level state and not to the options.
TEST_F(FrameTest, NoLevelDrawsNoReadouts) {
  RecordSteps();
  gShell.options.DisplayFPS = true;
  Instance one;
  gSummary = {&one, 1};
  EXPECT_TRUE(DrawFrame());
  EXPECT_EQ(events_, (std::vector<std::string>{"sun", "camera"}));
}

// Loading takes two frames, so that "Loading..." is on screen before the slow work begins. The
// first DrawFrame only moves LoadRequested to LoadingShown; the second loads the models and
// carries on to draw.
TEST_F(FrameTest, LoadingFramesDrawOnlyLoadingThenLoad) {
  RecordSteps();
  TestSlots().initModels = [&] {
    events_.push_back("load");
    return true;
  };
  gShell.levelState = LevelState::LoadRequested;
  // Shown on purpose, so that the check for false below proves the loading frame hides it.
  gShell.helpVisible = true;
  EXPECT_TRUE(DrawFrame());
  EXPECT_TRUE(events_.empty());  // "Loading..." uses its own font, nothing else runs
  EXPECT_FALSE(gShell.helpVisible);
  EXPECT_EQ(gShell.levelState, LevelState::LoadingShown);
  EXPECT_TRUE(DrawFrame());
  EXPECT_EQ(gShell.levelState, LevelState::Loaded);
  // Stops the test here if the list is too short, because the next two lines index into it.
  ASSERT_GE(events_.size(), 2u);
  EXPECT_EQ(events_[0], "load");
  EXPECT_EQ(events_[1], "sun");  // the loaded level is drawn in the same frame
}

TEST_F(FrameTest, FailedLoadDrawsTheStartViewInTheSameFrame) {
  RecordSteps();
  gShell.options.DisplayFPS = true;
  // The frame of a program that has just started.
  gShell.helpVisible = true;
  EXPECT_TRUE(DrawFrame());
  // A copy of the start frame's steps, used at the end as the tail of the expected list. events_
  // itself is cleared later, so a reference would not do.
  const std::vector<std::string> start = events_;

  // A load whose files did not load: nothing of it is kept or indexed, and
  // the view is the one at start (the help is back; no fog colour, scene or
  // read-outs of a level).
  TestSlots().initModels = [&] {
    events_.push_back("load");
    events_.push_back("loaded?");
    return false;
  };
  // Both hooks are recorded so the list can show that a failed load runs the closing hook and not
  // the indexing one.
  LevelHooks().levelAboutToClose = [&] { events_.push_back("kill"); };
  LevelHooks().levelLoaded = [&] { events_.push_back("index"); };
  gShell.levelState = LevelState::LoadRequested;
  // Set beforehand, so the later check proves the failed load clears the flag.
  gShell.levelModified = true;
  EXPECT_TRUE(DrawFrame());  // "Loading..."
  events_.clear();
  EXPECT_TRUE(DrawFrame());

  EXPECT_EQ(gShell.levelState, LevelState::NoLevel);
  EXPECT_FALSE(gShell.levelModified);
  EXPECT_TRUE(gShell.helpVisible);
  std::vector<std::string> expected = {"load", "loaded?", "kill"};
  // Expects load, loaded?, kill and then exactly the steps of the start frame. A stray "index",
  // "fog" or "scene" would make the lists differ.
  expected.insert(expected.end(), start.begin(), start.end());
  EXPECT_EQ(events_, expected);
}

TEST_F(FrameTest, SuccessfulLoadIsIndexedAndDrawn) {
  RecordSteps();
  TestSlots().initModels = [&] {
    events_.push_back("load");
    return true;
  };
  LevelHooks().levelAboutToClose = [&] { events_.push_back("kill"); };
  LevelHooks().levelLoaded = [&] { events_.push_back("index"); };
  // Starts at the second loading frame, so one DrawFrame covers loading, indexing and drawing.
  gShell.levelState = LevelState::LoadingShown;
  EXPECT_TRUE(DrawFrame());
  EXPECT_EQ(gShell.levelState, LevelState::Loaded);
  ASSERT_GE(events_.size(), 4u);
  // Only the first four events are compared. Indexing must come before the first drawing step, and
  // the closing hook must not run in between.
  EXPECT_EQ(std::vector<std::string>(events_.begin(), events_.begin() + 4),
            (std::vector<std::string>{"load", "index", "sun", "terrain"}));
}

// Yaw and pitch are in degrees. A positive pitch looks down, which gives a negative z in the
// facing.
struct ReadoutCase {
  const char* what;
  Vector3 position;
  float yaw, pitch;
  std::string location, facing;
};

TEST_F(FrameTest, LocationAndFacingFormats) {
  gShell.levelState = LevelState::Loaded;
  // The expected facing is (sin yaw · cos pitch, cos yaw · cos pitch, -sin pitch). Yaw 45 and
  // pitch 30 give 0.707 · 0.866 = 0.61 for x and y, and -0.5 for z. The positions probe rounding
  // to one decimal: -0.04 keeps its sign as -0.0, and -7.25, which is exact in binary, rounds to
  // the even digit, -7.2.
  const ReadoutCase cases[] = {
      {"start", {9, -3, 5}, 0, 0, "Location: 9.0, -3.0, 5.0", "Facing: 0.0, 1.0, 0.0"},
      {"yaw 90",
       {1234.56f, -0.04f, 0.05f},
       90,
       0,
       "Location: 1234.6, -0.0, 0.1",
       "Facing: 1.0, 0.0, 0.0"},
      {"turned and looking down",
       {0, 0, 0},
       45,
       30,
       "Location: 0.0, 0.0, 0.0",
       "Facing: 0.6, 0.6, -0.5"},
      {"looking up behind",
       {-7.25f, 3, 1e6f},
       200,
       -60,
       "Location: -7.2, 3.0, 1000000.0",
       "Facing: -0.2, -0.5, 0.9"},
  };
  for (const ReadoutCase& c : cases) {
    SCOPED_TRACE(c.what);
    gShell.viewer.position = c.position;
    gShell.viewer.yaw = c.yaw;
    gShell.viewer.pitch = c.pitch;
    events_.clear();
    DrawFrame();
    EXPECT_EQ(Texts(), (std::vector<std::string>{c.location, c.facing}));
  }
  // One option governs both lines, so switching it off must remove the facing as well.
  gShell.options.DisplayLocation = false;
  events_.clear();
  DrawFrame();
  EXPECT_TRUE(Texts().empty());
}

TEST_F(FrameTest, FrameRateStartsNearTenAndConverges) {
  gShell.levelState = LevelState::Loaded;
  gShell.options.DisplayLocation = false;
  gShell.options.DisplayFPS = true;
  DrawFrame();                                            // the first frame time is 0
  EXPECT_EQ(Texts(), std::vector<std::string>{"11fps"});  // 1 / 0.09
  // Moves the scripted clock, so frame times are exact and do not depend on how fast the test
  // runs.
  recorder_.AdvanceSeconds(0.02);
  events_.clear();
  DrawFrame();
  EXPECT_EQ(Texts(), std::vector<std::string>{"12fps"});  // 1 / 0.083
  // The average after the second frame, 0.081 + 0.002 = 0.083. The loop continues the same
  // recurrence beside the program's own value.
  double expected = 0.9 * 0.09 + 0.1 * 0.02;
  for (int i = 0; i < 80; ++i) {
    recorder_.AdvanceSeconds(0.02);
    DrawFrame();
    expected = 0.9 * expected + 0.1 * 0.02;
    ASSERT_NEAR(gShell.fpsAverage, expected, 1e-6);
  }
  events_.clear();
  recorder_.AdvanceSeconds(0.02);
  DrawFrame();
  // The distance from 0.02 shrinks by 0.9 a frame, from 0.063 to about 0.00001 after 81 frames.
  // The rate is then about 49.97, so this also shows that the text is rounded and not truncated.
  EXPECT_EQ(Texts(), std::vector<std::string>{"50fps"});
}

TEST(FpsAverageTest, Steps) {
  EXPECT_DOUBLE_EQ(NextFpsAverage(0.1, 0.0f), 0.09);
  // The float is widened in the expectation too, because 0.1f is not the double 0.1 and the
  // difference exceeds what EXPECT_DOUBLE_EQ tolerates.
  EXPECT_DOUBLE_EQ(NextFpsAverage(0.1, 0.1f), 0.9 * 0.1 + 0.1 * static_cast<double>(0.1f));
  // The unclamped frame time counts: a 2 s frame pulls the average up.
  EXPECT_NEAR(NextFpsAverage(0.1, 2.0f), 0.29, 1e-9);
  // A zero average yields 0 and not the infinity a plain division would give.
  EXPECT_EQ(FramesPerSecond(0.0), 0.0);
  EXPECT_DOUBLE_EQ(FramesPerSecond(0.04), 25.0);
}

TEST_F(FrameTest, SelectionLineWithCountAndParent) {
  gShell.levelState = LevelState::Loaded;
  gShell.options.DisplayLocation = false;
  Mesh subMesh;
  Instance parent;
  parent.name = "Foo";
  Instance sub;
  sub.name = "Foo-01";
  sub.mesh = &subMesh;

  // master becomes the parent of the selected instance's mesh, and texts lists the lines expected
  // in drawing order.
  struct Case {
    const char* what;
    SelectionSummary summary;
    Instance* master;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"nothing", {nullptr, 0}, nullptr, {}},
      {"one", {&sub, 1}, nullptr, {"Selected: 'Foo-01'"}},
      {"one with a parent", {&sub, 1}, &parent, {"Selected: 'Foo-01'", "  Parent: 'Foo'"}},
      {"several", {&sub, 2}, nullptr, {"Selected: multiple"}},
      {"several with a parent", {&sub, 5}, &parent, {"Selected: multiple", "  Parent: 'Foo'"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The parent is reached through the selected instance's mesh, so changing this one pointer
    // adds or removes the parent line. It depends on the summary's instance and not on the count,
    // which is why "multiple" can have a parent too.
    subMesh.masterInstance = c.master;
    gSummary = c.summary;
    events_.clear();
    DrawFrame();
    EXPECT_EQ(Texts(), c.texts);
    // The console's form of the same line.
    const std::string first = SelectionText(c.summary);
    const std::string second = ParentText(c.summary);
    // An empty string from either function means there is no such line, so it is left out before
    // comparing.
    std::vector<std::string> parts;
    if (!first.empty()) parts.push_back(first);
    if (!second.empty()) parts.push_back(second);
    EXPECT_EQ(parts, c.texts);
  }
}

TEST_F(FrameTest, NamesWithPercentSignsAreShownAsTheyAre) {
  gShell.levelState = LevelState::Loaded;
  gShell.options.DisplayLocation = false;
  Instance odd;
  // If the name were used as a format string, these signs would ask for arguments that do not
  // exist. It must only be passed as data.
  odd.name = "100%s%d";
  gSummary = {&odd, 1};
  DrawFrame();
  EXPECT_EQ(Texts(), std::vector<std::string>{"Selected: '100%s%d'"});
}

TEST_F(FrameTest, LongNamesAreCutToTheTextBuffer) {
  gShell.levelState = LevelState::Loaded;
  gShell.options.DisplayLocation = false;
  Instance big;
  big.name = std::string(10000, 'x');
  gSummary = {&big, 1};
  DrawFrame();
  const std::vector<std::string> texts = Texts();
  ASSERT_EQ(texts.size(), 1u);
  // That is a 4096-byte buffer less its terminator. The prefix "Selected: '" takes 11 characters,
  // so 4084 of the name's 10000 remain and the closing quote is cut off.
  EXPECT_EQ(texts[0].size(), 4095u);
  EXPECT_EQ(texts[0].rfind("Selected: 'xxx", 0), 0u);
}

TEST(ReadoutPlaceTest, PlacesFollowTheClientSize) {
  const RenderContext context;
  struct Case {
    int w, h;
  };
  // At 800x600 the location is at (10, 576) and the frame rate at (750, 580). The 1x1 size shows
  // that nothing is clamped: the frame rate lands at (-49, -19).
  for (const Case c : {Case{800, 600}, Case{1024, 768}, Case{1, 1}}) {
    EXPECT_EQ(LocationPlace(context, c.h).x, 10);
    EXPECT_EQ(LocationPlace(context, c.h).y, c.h - 24);
    EXPECT_EQ(FacingPlace(context, c.h).y, c.h - 40);
    EXPECT_EQ(FpsPlace(context, c.w, c.h).x, c.w - 50);
    EXPECT_EQ(FpsPlace(context, c.w, c.h).y, c.h - 20);
  }
  EXPECT_EQ(SelectionPlace(context).x, 20);
  EXPECT_EQ(SelectionPlace(context).y, 30);
}

// On a high-DPI view the offsets from the edges grow with the ratio; the
// client size is in device pixels already.
TEST(ReadoutPlaceTest, OffsetsScaleWithTheOverlay) {
  RenderContext context;
  // At scale 2 the 24 below the location becomes 48, so 1200 - 48 = 1152. At 1.5 the frame rate's
  // 50 becomes 75, so 1200 - 75 = 1125. Only the offsets are multiplied; w and h are used as they
  // are.
  struct Case {
    double scale;
    int w, h;
    int left, locationY, facingY, fpsX, fpsY, selectionX, selectionY;
  } cases[] = {
      {2.0, 1600, 1200, 20, 1152, 1120, 1500, 1160, 40, 60},
      {1.5, 1200, 900, 15, 864, 840, 1125, 870, 30, 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    SetOverlayScale(context, c.scale);
    EXPECT_EQ(LocationPlace(context, c.h).x, c.left);
    EXPECT_EQ(LocationPlace(context, c.h).y, c.locationY);
    EXPECT_EQ(FacingPlace(context, c.h).x, c.left);
    EXPECT_EQ(FacingPlace(context, c.h).y, c.facingY);
    EXPECT_EQ(FpsPlace(context, c.w, c.h).x, c.fpsX);
    EXPECT_EQ(FpsPlace(context, c.w, c.h).y, c.fpsY);
    EXPECT_EQ(SelectionPlace(context).x, c.selectionX);
    EXPECT_EQ(SelectionPlace(context).y, c.selectionY);
  }
  SetOverlayScale(context, 1.0);
}

}  // namespace
}  // namespace qe
