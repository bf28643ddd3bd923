// Object-shadow bookkeeping without GL: eligibility, the candidates, which
// candidates hold textures (the nearest 30 within 50 units), release of
// textures, the sun-line reach, what a moved object marks dirty, the option
// turned off and on, and the pool. Textures come from a fake backend.
#include "render/object_shadows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "render/render_context.h"
#include "scene/instance.h"
#include "support/mesh_builder.h"

namespace qe {
namespace {

int gMade = 0;
bool gFailCreate = false;
bool FakeCreate(ShadowTexture& t) {
  if (gFailCreate) return false;
  t.glName = static_cast<unsigned>(++gMade);
  return true;
}
void FakeDestroy(ShadowTexture& t) {
  t.glName = 0;
}

class ShadowBookTest : public testing::Test {
 protected:
  static ShadowTextureBackend Fake() {
    ShadowTextureBackend fake;
    fake.create = &FakeCreate;
    fake.destroy = &FakeDestroy;
    return fake;
  }
  void SetUp() override {
    SetShadowTextureBackend(Context(), Fake());
    gMade = 0;
    gFailCreate = false;
    mesh_ = MakeCubeMesh(2.0f);  // corners at +-1: radius sqrt 3 at scale 1
    Sys().ForgetAll();
    Sys().Pool().DestroyAll();
    Sys().SetSunDirection(Vector3(0, 0, -1));
  }
  void TearDown() override {
    for (auto& i : instances_) Sys().Forget(*i);
    Sys().ForgetAll();
    Sys().Pool().DestroyAll();
    SetShadowTextureBackend(Context(), GLShadowTextureBackend());
  }
  static RenderContext& Context() {
    static RenderContext context;
    return context;
  }
  static ObjectShadowSystem& Sys() { return ObjectShadows(Context()); }

  // A listed shadow caster at `at` whose bounding sphere has `radius`.
  Instance* Add(const Vector3& at, float radius = 1.0f, bool casts = true) {
    auto inst = std::make_unique<Instance>();
    inst->mesh = mesh_.get();
    inst->position = at;
    inst->scale = radius / std::sqrt(3.0f);
    inst->castsShadow = casts;
    inst->UpdateBounds();
    objects_.push_back(inst.get());
    instances_.push_back(std::move(inst));
    return objects_.back();
  }
  // One frame's bookkeeping with the option on: the textures to render,
  // which are then marked rendered as the GL pass would.
  std::vector<Instance*> Frame(const Vector3& viewer) {
    Sys().BuildCandidates(objects_, viewer);
    std::vector<Instance*> render = Sys().PlanTextures();
    for (Instance* i : render) i->shadowDirty = false;
    return render;
  }
  size_t Holding() const {
    return static_cast<size_t>(std::count_if(objects_.begin(), objects_.end(),
                                             [](const Instance* i) { return i->Shadow(); }));
  }

  std::unique_ptr<Mesh> mesh_;
  std::vector<std::unique_ptr<Instance>> instances_;
  std::vector<Instance*> objects_;
};

TEST_F(ShadowBookTest, EligibilityByRadiusAgainstDistance) {
  struct Row {
    const char* what;
    float radius, distance;
    bool casts;
    bool eligible;
  };
  const Row rows[] = {
      {"radius 1 at 30 units (0.033)", 1.0f, 30.0f, true, false},
      {"radius 1 at 20 units (0.05)", 1.0f, 20.0f, true, true},
      {"radius 1 at 25 units (exactly 0.04)", 1.0f, 25.0f, true, true},
      {"radius 1 at 25.1 units", 1.0f, 25.1f, true, false},
      {"casts no shadow", 1.0f, 5.0f, false, false},
      {"large and far", 3.0f, 70.0f, true, true},
  };
  for (const Row& r : rows) {
    Instance* i = Add(Vector3(r.distance, 0, 0), r.radius, r.casts);
    i->sphereRadius = r.radius;  // exactly, whatever the bounds' rounding
    EXPECT_EQ(ShadowEligible(*i, Vector3()), r.eligible) << r.what;
  }
  Instance* flat = Add(Vector3(1, 0, 0));
  flat->sphereRadius = 0.0f;
  EXPECT_FALSE(ShadowEligible(*flat, 0.0f)) << "no size";
}

TEST_F(ShadowBookTest, CandidatesAreNearNotHiddenAndSortedByDistance) {
  Instance* far = Add(Vector3(0, 85, 0));
  Instance* edge = Add(Vector3(0, 80, 0));  // not less than 80
  Instance* b = Add(Vector3(0, 40, 0));
  Instance* hidden = Add(Vector3(0, 5, 0));
  hidden->loadedHidden = true;
  Instance* a = Add(Vector3(10, 0, 0));
  Instance* c = Add(Vector3(0, 0, -79));
  Sys().BuildCandidates(objects_, Vector3());
  std::vector<Instance*> got;
  for (const ShadowCandidate& k : Sys().Candidates()) got.push_back(k.instance);
  EXPECT_EQ(got, (std::vector<Instance*>{a, b, c}));
  (void)far;
  (void)edge;
}

TEST_F(ShadowBookTest, OnlyTheNearestThirtyOfFortyHoldTextures) {
  // 40 eligible casters between 5 and 44 units, listed in a scrambled order.
  std::vector<int> order;
  for (int k = 0; k < 40; ++k) order.push_back((k * 17) % 40);
  for (int k : order) Add(Vector3(5.0f + static_cast<float>(k), 0, 0), 2.0f);
  std::vector<Instance*> render = Frame(Vector3());
  ASSERT_EQ(render.size(), 30u);
  for (size_t n = 0; n < render.size(); ++n)
    EXPECT_FLOAT_EQ(render[n]->position.x, 5.0f + static_cast<float>(n)) << n;
  for (Instance* i : objects_) EXPECT_EQ(i->Shadow() != nullptr, i->position.x < 35.0f);
  EXPECT_EQ(Sys().Pool().Total(), 30u);

  // A still scene renders nothing again.
  EXPECT_TRUE(Frame(Vector3()).empty());
  EXPECT_EQ(Holding(), 30u);
  EXPECT_EQ(gMade, 30);

  // The viewer moves past the row: the ten beyond it come near, ten at the
  // start fall behind the 30th; their textures move over without new ones.
  render = Frame(Vector3(49, 0, 0));
  EXPECT_EQ(Holding(), 30u);
  EXPECT_EQ(gMade, 30);
  EXPECT_EQ(render.size(), 10u);
}

TEST_F(ShadowBookTest, TexturesGoBackBeyondFiftyUnitsAndOutsideTheCandidates) {
  Instance* i = Add(Vector3(0, 0, 0), 3.0f);
  ASSERT_EQ(Frame(Vector3(40, 0, 0)).size(), 1u);
  ASSERT_NE(i->Shadow(), nullptr);
  // 60 units: still a candidate, eligible (3 >= 2.4), but beyond 50.
  Frame(Vector3(60, 0, 0));
  EXPECT_EQ(i->Shadow(), nullptr);
  EXPECT_EQ(Sys().Pool().FreeCount(), 1u);
  // Back within 50: a texture again, dirty, so rendered.
  EXPECT_EQ(Frame(Vector3(45, 0, 0)).size(), 1u);
  EXPECT_NE(i->Shadow(), nullptr);

  // Straight past 80 in one frame (no 50-unit release on the way): no
  // candidate any more, and its texture goes back anyway.
  Sys().Stats() = ShadowFrameStats();
  Sys().BuildCandidates(objects_, Vector3(100, 0, 0));
  EXPECT_EQ(i->Shadow(), nullptr);
  EXPECT_EQ(Sys().Pool().InUse(), 0u);
  EXPECT_EQ(Sys().Stats().released, 1u);
}

TEST_F(ShadowBookTest, IneligibleCandidatesGiveTheirTexturesBack) {
  Instance* i = Add(Vector3(0, 0, 0), 1.0f);
  Frame(Vector3(20, 0, 0));
  ASSERT_NE(i->Shadow(), nullptr);
  Frame(Vector3(30, 0, 0));  // 1 < 0.04 x 30
  EXPECT_EQ(i->Shadow(), nullptr);
}

TEST(SunLineReachTest, SpheresNearTheLine) {
  struct Row {
    const char* what;
    Vector3 c2;
    float r2;
    bool reached;
  };
  // The line through the origin (radius 1) along -z.
  const Vector3 u(0, 0, -1);
  const Row rows[] = {
      {"straight above, towards the sun", {0, 0, 10}, 0.5f, true},
      {"straight below, away from the sun", {0, 0, -10}, 0.5f, true},
      {"beside, touching", {1.5f, 0, 8}, 0.5f, true},
      {"beside, just apart", {1.51f, 0, 8}, 0.5f, false},
      {"far beside", {0, 20, 3}, 2.0f, false},
      {"large enough to reach", {0, 20, 3}, 19.0f, true},
  };
  for (const Row& r : rows)
    EXPECT_EQ(WithinSunLineReach(Vector3(), 1.0f, u, r.c2, r.r2), r.reached) << r.what;
  // A slanted sun: the line through (0,0,0) along (1,0,-1)/sqrt2.
  const Vector3 slant = Normalised(Vector3(1, 0, -1));
  EXPECT_TRUE(WithinSunLineReach(Vector3(), 0.5f, slant, Vector3(-10, 0, 10), 0.5f));
  EXPECT_FALSE(WithinSunLineReach(Vector3(), 0.5f, slant, Vector3(0, 0, 10), 0.5f));
}

TEST(ShadowViewUpTest, VerticalSunTakesAnotherUp) {
  EXPECT_EQ(ShadowViewUp(Vector3(-0.7f, 0.5f, -0.5f)), Vector3(0, 0, 1));
  EXPECT_EQ(ShadowViewUp(Vector3(0, 0, -1)), Vector3(0, 1, 0));
  EXPECT_EQ(ShadowViewUp(Vector3(0.001f, 0, -1)), Vector3(0, 1, 0));
  EXPECT_EQ(ShadowViewUp(Vector3(0.1f, 0, -1)), Vector3(0, 0, 1));
}

TEST_F(ShadowBookTest, AMovedCasterMarksWhatLiesOnItsSunLine) {
  Sys().SetSunDirection(Normalised(Vector3(1, 0, -1)));
  Instance* mover = Add(Vector3(0, 0, 5), 1.0f);
  Instance* below = Add(Vector3(5, 0, 0), 1.0f);            // downwind: in its shadow
  Instance* above = Add(Vector3(-5, 0, 10), 1.0f);          // upwind: shadows it
  Instance* aside = Add(Vector3(0, 6, 5), 1.0f);            // off the line
  Instance* quiet = Add(Vector3(5, 0, 0.2f), 1.0f, false);  // on it, no caster itself
  Frame(Vector3(0, 0, 5));
  for (Instance* i : {mover, below, above, aside}) ASSERT_NE(i->Shadow(), nullptr) << i->position.x;
  EXPECT_EQ(quiet->Shadow(), nullptr) << "casts no shadow: not eligible";
  for (Instance* i : objects_) i->shadowDirty = false;

  struct Row {
    const char* what;
    Instance* instance;
    bool dirty;
    bool holds;
  };
  Sys().CasterChanged(*mover);
  const Row rows[] = {
      {"the mover", mover, true, false},
      {"below", below, true, true},
      {"above", above, true, true},
      {"aside", aside, false, true},
      {"non-caster on the line", quiet, true, false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.instance->shadowDirty, r.dirty) << r.what;
    EXPECT_EQ(r.instance->Shadow() != nullptr, r.holds) << r.what;
  }
  // Next frame: the mover takes a texture again; the dirty ones render.
  std::vector<Instance*> render = Frame(Vector3(0, 0, 5));
  EXPECT_EQ(render.size(), 3u);
  EXPECT_NE(mover->Shadow(), nullptr);
  EXPECT_EQ(std::count(render.begin(), render.end(), aside), 0);
}

TEST_F(ShadowBookTest, AChangedNonCasterOnlyGivesItsTextureBack) {
  Instance* a = Add(Vector3(0, 0, 0), 1.0f);
  Instance* b = Add(Vector3(0, 0, 3), 1.0f);
  Frame(Vector3(5, 0, 0));
  ASSERT_NE(a->Shadow(), nullptr);
  a->castsShadow = false;
  Sys().CasterChanged(*a);
  EXPECT_EQ(a->Shadow(), nullptr);
  EXPECT_FALSE(b->shadowDirty);
}

TEST_F(ShadowBookTest, PlacementEditsRunTheInstalledInvalidator) {
  Instance* a = Add(Vector3(0, 0, 0), 1.0f);
  Instance* b = Add(Vector3(0, 0, 3), 1.0f);
  Instance* far = Add(Vector3(10, 0, 3), 1.0f);
  for (Instance* i : {a, b, far})
    i->SetShadowInvalidator([](Instance& instance) { ShadowCasterChanged(Context(), instance); });
  Frame(Vector3(5, 0, 0));
  ASSERT_NE(a->Shadow(), nullptr);
  // Moved away from b's sun line: b is dirty from the "before" call.
  a->MoveTo(Vector3(0, 10, 0));
  EXPECT_EQ(a->Shadow(), nullptr);
  EXPECT_TRUE(b->shadowDirty);
  EXPECT_FALSE(far->shadowDirty);
  // Moved under far: far is dirty from the "after" call.
  Frame(Vector3(5, 0, 0));
  a->MoveTo(Vector3(10, 0, 0));
  EXPECT_TRUE(far->shadowDirty);
}

TEST_F(ShadowBookTest, OptionOffReturnsEveryTextureAndOnRendersAllAgain) {
  for (int k = 0; k < 5; ++k) Add(Vector3(static_cast<float>(3 * k), 0, 0), 1.0f);
  EXPECT_EQ(Frame(Vector3()).size(), 5u);
  EXPECT_TRUE(Sys().Active());
  Sys().ReleaseForOptionOff();
  EXPECT_FALSE(Sys().Active());
  EXPECT_EQ(Holding(), 0u);
  EXPECT_EQ(Sys().Pool().FreeCount(), 5u);
  // Off again with shadows inactive: nothing more to do.
  Sys().ReleaseForOptionOff();
  EXPECT_EQ(Sys().Pool().FreeCount(), 5u);
  // On: all taken again, all dirty, all rendered; no new texture made.
  EXPECT_EQ(Frame(Vector3()).size(), 5u);
  EXPECT_EQ(gMade, 5);
}

TEST_F(ShadowBookTest, ForgetAndForgetAll) {
  Instance* a = Add(Vector3(0, 0, 0), 1.0f);
  Instance* b = Add(Vector3(3, 0, 0), 1.0f);
  Frame(Vector3());
  Sys().Forget(*a);
  EXPECT_EQ(a->Shadow(), nullptr);
  for (const ShadowCandidate& c : Sys().Candidates()) EXPECT_NE(c.instance, a);
  // The level goes: textures back without touching the instances; b's
  // stale pointer is then dropped by its own release without a second give.
  Sys().ForgetAll();
  EXPECT_EQ(Sys().Pool().InUse(), 0u);
  EXPECT_TRUE(Sys().Candidates().empty());
  EXPECT_NE(b->Shadow(), nullptr);
  Sys().Release(*b);
  EXPECT_EQ(b->Shadow(), nullptr);
  EXPECT_EQ(Sys().Pool().FreeCount(), 2u);
}

TEST_F(ShadowBookTest, AnInstanceThatOutlivesForgetAllTakesAFreshTexture) {
  Instance* a = Add(Vector3(0, 0, 0), 1.0f);
  Frame(Vector3(5, 0, 0));
  ASSERT_NE(a->Shadow(), nullptr);
  Sys().ForgetAll();
  // Its old texture is free (and may serve another): the next frame drops
  // the stale pointer and takes one properly, dirty.
  std::vector<Instance*> render = Frame(Vector3(5, 0, 0));
  ASSERT_EQ(render.size(), 1u);
  EXPECT_EQ(a->Shadow()->owner, a);
  EXPECT_EQ(Sys().Pool().InUse(), 1u);
}

TEST_F(ShadowBookTest, WithoutEightAlphaBitsNothingIsRendered) {
  Add(Vector3(0, 0, 0), 1.0f);
  ShadowFrame f;
  f.viewer = Vector3(5, 0, 0);
  f.objects = &objects_;
  f.objectShadows = true;
  f.shadowsPossible = false;
  UpdateShadowCandidates(Context(), f);
  EXPECT_EQ(Sys().Candidates().size(), 1u);
  EXPECT_FALSE(Sys().Stats().rendered);
  EXPECT_EQ(Holding(), 0u);
  EXPECT_EQ(Sys().Pool().Total(), 0u);
}

TEST_F(ShadowBookTest, PoolTakesTheLastFreeAndMakesNewOnesOnlyWhenEmpty) {
  ShadowTexturePool pool(Fake());
  ShadowTexture* t1 = pool.Take();
  ShadowTexture* t2 = pool.Take();
  ASSERT_NE(t1, nullptr);
  ASSERT_NE(t2, nullptr);
  EXPECT_EQ(t1->width, 128);
  EXPECT_EQ(t1->height, 128);
  pool.Give(t1);
  pool.Give(t2);
  pool.Give(t2);  // already free: no second entry
  EXPECT_EQ(pool.FreeCount(), 2u);
  EXPECT_EQ(pool.Take(), t2);
  EXPECT_EQ(pool.Take(), t1);
  EXPECT_EQ(pool.Total(), 2u);
  gFailCreate = true;
  EXPECT_EQ(pool.Take(), nullptr);
  EXPECT_EQ(pool.Total(), 2u);
  pool.DestroyAll();
  EXPECT_EQ(pool.Total(), 0u);
}

TEST_F(ShadowBookTest, NoTextureToBeHadLeavesTheCandidateUnshadowed) {
  Instance* a = Add(Vector3(0, 0, 0), 1.0f);
  gFailCreate = true;
  EXPECT_TRUE(Frame(Vector3(5, 0, 0)).empty());
  EXPECT_EQ(a->Shadow(), nullptr);
}

TEST(CasterFacesTest, TexturedOnlyWithTransparencyAndNeverHidden) {
  auto mesh = MakeTriangleMesh(0, 0, 1, 0, 0, 1, false);
  // Untextured, visible: plain.
  EXPECT_FALSE(CasterFaceTextured(*mesh, 0));
  EXPECT_TRUE(CasterFacePlain(*mesh, 0));
  EXPECT_TRUE(MaskFaceDrawn(*mesh, 0));
  // Its only material hidden: the caster skips it, the mask draws it (the
  // plain draw shows a mesh whose only material is hidden in full).
  mesh->materials[0].hidden = true;
  EXPECT_FALSE(CasterFacePlain(*mesh, 0));
  EXPECT_TRUE(MaskFaceDrawn(*mesh, 0));
  // Out of range.
  EXPECT_FALSE(CasterFacePlain(*mesh, 5));
  EXPECT_FALSE(MaskFaceDrawn(*mesh, 5));
}

}  // namespace
}  // namespace qe
