// The pick decisions without GL: reading the selection buffer (nearest
// two-name record, ties, overflow, truncated records), the rectangle's view
// volume and which instances lie inside it, and the alternate point pick.

#include "render/picking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/log.h"
#include "math/trig_tables.h"
#include "scene/instance.h"
#include "scene/mesh.h"
#include "support/mesh_builder.h"

namespace qe {
namespace {

// --- Selection buffer ------------------------------------------------------------

// One hit record: names then depths as GL writes them.
void Record(std::vector<uint32_t>& buffer, uint32_t minDepth, std::vector<uint32_t> names) {
  buffer.push_back(static_cast<uint32_t>(names.size()));
  buffer.push_back(minDepth);
  buffer.push_back(minDepth + 10);
  for (uint32_t n : names) buffer.push_back(n);
}

struct BufferCase {
  const char* what;
  std::vector<std::vector<uint32_t>> records;  // {minDepth, names...}
  int hitCount;                                // -99: the number of records
  bool expectHit;
  uint32_t expectInstance, expectFace;
};

TEST(ChoosePickNamesTest, Table) {
  const std::vector<BufferCase> cases = {
      {"no hits", {}, 0, false, 0, 0},
      {"terrain only: records without names", {{100}, {50}}, -99, false, 0, 0},
      {"one instance triangle", {{100, 3, 7}}, -99, true, 3, 7},
      {"the nearer of two", {{300, 1, 4}, {200, 2, 5}, {250, 3, 6}}, -99, true, 2, 5},
      {"equal depths go to the later record", {{200, 1, 4}, {200, 2, 5}}, -99, true, 2, 5},
      {"one and three names are skipped", {{10, 9}, {20, 8, 8, 8}, {500, 4, 1}}, -99, true, 4, 1},
      {"deepest possible depth still counts", {{0xFFFFFFFFu, 6, 2}}, -99, true, 6, 2},
      {"records past the hit count are not read", {{300, 1, 4}, {100, 2, 5}}, 1, true, 1, 4},
      {"overflow reads every record", {{300, 1, 4}, {100, 2, 5}}, -1, true, 2, 5},
  };
  for (const BufferCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint32_t> buffer;
    for (const auto& r : c.records)
      Record(buffer, r[0], std::vector<uint32_t>(r.begin() + 1, r.end()));
    const int hits = c.hitCount == -99 ? static_cast<int>(c.records.size()) : c.hitCount;
    uint32_t names[2] = {0xAAAAu, 0xBBBBu};
    EXPECT_EQ(ChoosePickNames(buffer.data(), buffer.size(), hits, 2, names), c.expectHit);
    if (c.expectHit) {
      EXPECT_EQ(names[0], c.expectInstance);
      EXPECT_EQ(names[1], c.expectFace);
    }
  }
}

TEST(ChoosePickNamesTest, MaxNamesLimitsTheCopy) {
  std::vector<uint32_t> buffer;
  Record(buffer, 5, {11, 12});
  uint32_t names[2] = {0, 99};
  ASSERT_TRUE(ChoosePickNames(buffer.data(), buffer.size(), 1, 1, names));
  EXPECT_EQ(names[0], 11u);
  EXPECT_EQ(names[1], 99u);
}

TEST(ChoosePickNamesTest, TruncatedRecordGivesZeroNamesAndALogLine) {
  char path[] = "/tmp/quored_pick_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  ASSERT_TRUE(OpenDebugLog(path));

  // The last record's header fits, its second name does not.
  std::vector<uint32_t> buffer;
  Record(buffer, 300, {1, 4});
  buffer.push_back(2);
  buffer.push_back(100);
  buffer.push_back(110);
  buffer.push_back(9);
  uint32_t names[2] = {77, 77};
  EXPECT_TRUE(ChoosePickNames(buffer.data(), buffer.size(), -1, 2, names));
  EXPECT_EQ(names[0], 9u);
  EXPECT_EQ(names[1], 0u);
  CloseDebugLog();

  std::FILE* f = std::fopen(path, "rb");
  ASSERT_NE(f, nullptr);
  std::string log;
  char chunk[256];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) log.append(chunk, n);
  std::fclose(f);
  std::remove(path);
  EXPECT_NE(log.find("\nERROR: Bad pick offset: 9, from pickbuffer 2 100 9"), std::string::npos)
      << log;
}

TEST(ChoosePickNamesTest, CountsFromTheDriverNeverReadPastTheEnd) {
  // A name count that runs far past the buffer, a header cut short, and a
  // hit count larger than the records there are.
  std::vector<uint32_t> buffer;
  Record(buffer, 50, {1, 2});
  buffer.push_back(0xFFFFFFF0u);
  buffer.push_back(1);
  buffer.push_back(2);
  uint32_t names[2] = {0, 0};
  EXPECT_TRUE(ChoosePickNames(buffer.data(), buffer.size(), 1000, 2, names));
  EXPECT_EQ(names[0], 1u);

  std::vector<uint32_t> cut = {2, 10};  // header without its third entry
  EXPECT_FALSE(ChoosePickNames(cut.data(), cut.size(), 1, 2, names));
  EXPECT_FALSE(ChoosePickNames(nullptr, 0, 3, 2, names));
}

TEST(ChoosePickNamesTest, ArbitraryBuffersStayInsideTheirEntries) {
  // Whatever a driver leaves behind: every read stays inside the buffer
  // (the vectors are exactly as long as the entries given, so a sanitiser
  // build catches any stray read), and a hit always carries a record's
  // names or zeros.
  uint32_t state = 12345u;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state;
  };
  for (int round = 0; round < 2000; ++round) {
    std::vector<uint32_t> buffer(next() % 24);
    for (uint32_t& e : buffer) {
      const uint32_t r = next();
      e = (r & 3u) == 0 ? r : (r >> 8) % 4u;  // mostly small counts
    }
    const int hits = static_cast<int>(next() % 12u) - 2;
    constexpr uint32_t kUntouched = 0xDEADu;
    uint32_t names[3] = {kUntouched, kUntouched, kUntouched};
    const bool hit = ChoosePickNames(buffer.data(), buffer.size(), hits, 3, names);
    auto fromBuffer = [&](uint32_t v) {
      return v == 0 || std::find(buffer.begin(), buffer.end(), v) != buffer.end();
    };
    if (hit) {
      EXPECT_TRUE(fromBuffer(names[0]));
      EXPECT_TRUE(fromBuffer(names[1]));
    } else {
      EXPECT_EQ(names[0], kUntouched);
      EXPECT_EQ(names[1], kUntouched);
    }
    EXPECT_EQ(names[2], kUntouched);  // a two-name record gives two names
  }
}

// --- Rectangle -------------------------------------------------------------------

constexpr int kWidth = 800;
constexpr int kHeight = 600;

// Camera at the origin looking along +y, z up, 800 x 600.
PickCamera StraightCamera() {
  PickCamera c;
  c.eye = Vector3(0.0f, 0.0f, 0.0f);
  c.tanVertical = TableTan(30.0f);
  c.tanHorizontal = TableTan(30.0f * kWidth / kHeight);
  c.width = kWidth;
  c.height = kHeight;
  return c;
}

// The client pixel a camera-space point (x right, y forward, z up) shows at.
void Project(const PickCamera& c, const Vector3& p, float& px, float& py) {
  const float nx = p.x / (p.y * c.tanHorizontal);
  const float ny = p.z / (p.y * c.tanVertical);
  px = (nx + 1.0f) * 0.5f * static_cast<float>(c.width);
  py = static_cast<float>(c.height) - (ny + 1.0f) * 0.5f * static_cast<float>(c.height);
}

// The camera-space point at `depth` along the view that shows at client
// pixel position (px, py).
Vector3 Unproject(const PickCamera& c, float px, float py, float depth) {
  const float nx = 2.0f * px / static_cast<float>(c.width) - 1.0f;
  const float ny = 1.0f - 2.0f * py / static_cast<float>(c.height);
  return Vector3(nx * depth * c.tanHorizontal, depth, ny * depth * c.tanVertical);
}

class PickAreaTest : public ::testing::Test {
 protected:
  Instance* Place(const std::string& name, const Vector3& position, float size,
                  int32_t drawClass = kDrawNormal) {
    meshes_.push_back(MakeCubeMesh(size, name));
    instances_.push_back(std::make_unique<Instance>());
    Instance* i = instances_.back().get();
    i->name = name;
    i->mesh = meshes_.back().get();
    i->position = position;
    i->drawClass = drawClass;
    i->UpdateBounds();
    objects_.push_back(i);
    return i;
  }

  std::vector<std::string> Hits(int x1, int y1, int x2, int y2, uint32_t mask = 1) const {
    std::vector<Instance*> hits;
    PickArea(camera_, x1, y1, x2, y2, objects_, mask, hits);
    std::vector<std::string> names;
    for (Instance* i : hits) names.push_back(i->name);
    return names;
  }

  PickCamera camera_ = StraightCamera();
  std::vector<std::unique_ptr<Mesh>> meshes_;
  std::vector<std::unique_ptr<Instance>> instances_;
  std::vector<Instance*> objects_;
};

TEST_F(PickAreaTest, WholeScreenVolumeIsTheViewCone) {
  const ViewVolume v = PickAreaVolume(camera_, 0, 0, kWidth, kHeight);
  // Normals point out: left, right, bottom, top, backward.
  const float th = camera_.tanHorizontal, tv = camera_.tanVertical;
  const Vector3 expect[5] = {Normalised(Vector3(-1.0f, -th, 0.0f)),
                             Normalised(Vector3(1.0f, -th, 0.0f)),
                             Normalised(Vector3(0.0f, -tv, -1.0f)),
                             Normalised(Vector3(0.0f, -tv, 1.0f)), Vector3(0.0f, -1.0f, 0.0f)};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(v.planes[i].normal.x, expect[i].x, 1e-5f);
    EXPECT_NEAR(v.planes[i].normal.y, expect[i].y, 1e-5f);
    EXPECT_NEAR(v.planes[i].normal.z, expect[i].z, 1e-5f);
    EXPECT_NEAR(v.planes[i].d, 0.0f, 1e-6f);
  }
  EXPECT_FLOAT_EQ(v.rangeRadius, 750.0f);
}

TEST_F(PickAreaTest, VolumeFollowsTheCameraAndItsEye) {
  // Turned a quarter to the right (looking along +x) and moved.
  camera_.eye = Vector3(5.0f, 6.0f, 7.0f);
  camera_.right = Vector3(0.0f, -1.0f, 0.0f);
  camera_.forward = Vector3(1.0f, 0.0f, 0.0f);
  Place("ahead", Vector3(25.0f, 6.0f, 7.0f), 1.0f);
  Place("behind", Vector3(-15.0f, 6.0f, 7.0f), 1.0f);
  Place("old ahead", Vector3(5.0f, 26.0f, 7.0f), 1.0f);
  EXPECT_EQ(Hits(0, 0, kWidth, kHeight), std::vector<std::string>{"ahead"});
  const ViewVolume v = PickAreaVolume(camera_, 0, 0, kWidth, kHeight);
  EXPECT_EQ(v.rangeCentre, camera_.eye);
}

TEST_F(PickAreaTest, CornersInAnyOrder) {
  Place("centre", Vector3(0.0f, 20.0f, 0.0f), 1.0f);
  Place("left", Vector3(-8.0f, 20.0f, 0.0f), 1.0f);
  Place("up", Vector3(0.0f, 20.0f, 6.0f), 1.0f);
  const std::vector<std::string> centre{"centre"};
  EXPECT_EQ(Hits(350, 250, 450, 350), centre);
  EXPECT_EQ(Hits(450, 350, 350, 250), centre);
  EXPECT_EQ(Hits(350, 350, 450, 250), centre);
  EXPECT_EQ(Hits(450, 250, 350, 350), centre);
  EXPECT_EQ(Hits(0, 0, kWidth, kHeight), (std::vector<std::string>{"centre", "left", "up"}));
}

TEST_F(PickAreaTest, PartlyInsideIsNotPicked) {
  Instance* cube = Place("cube", Vector3(0.0f, 20.0f, 0.0f), 2.0f);
  // The cube's right face (x = 1) shows at this column; cut it off there.
  float px = 0, py = 0;
  Project(camera_, Vector3(1.0f, 19.0f, 0.0f), px, py);  // nearest right edge
  const int right = static_cast<int>(std::floor(px)) - 2;
  EXPECT_TRUE(Hits(100, 100, right, 500).empty());
  EXPECT_EQ(Hits(100, 100, right + 10, 500), std::vector<std::string>{"cube"});
  (void)cube;
}

TEST_F(PickAreaTest, BeyondTheRangeIsNotPicked) {
  Place("near", Vector3(0.0f, 740.0f, 0.0f), 2.0f);
  Place("far", Vector3(0.0f, 760.0f, 0.0f), 2.0f);
  EXPECT_EQ(Hits(0, 0, kWidth, kHeight), std::vector<std::string>{"near"});
}

TEST_F(PickAreaTest, BehindTheViewerIsNotPicked) {
  Place("behind", Vector3(0.0f, -20.0f, 0.0f), 1.0f);
  EXPECT_TRUE(Hits(0, 0, kWidth, kHeight).empty());
}

TEST_F(PickAreaTest, HiddenGeometryTypesAreNotPicked) {
  Place("normal", Vector3(0.0f, 20.0f, 0.0f), 1.0f, kDrawNormal);
  Place("class", Vector3(1.0f, 20.0f, 0.0f), 1.0f, kDrawClass);
  Place("both", Vector3(-1.0f, 20.0f, 0.0f), 1.0f, kDrawClass | kDrawNormal);
  EXPECT_EQ(Hits(0, 0, kWidth, kHeight, 1), (std::vector<std::string>{"normal", "both"}));
  EXPECT_EQ(Hits(0, 0, kWidth, kHeight, 8), (std::vector<std::string>{"class", "both"}));
  EXPECT_TRUE(Hits(0, 0, kWidth, kHeight, 0).empty());
}

TEST_F(PickAreaTest, PlacementTurnsAndScalesTheVertices) {
  // A long thin box along x: inside a narrow vertical strip only once it is
  // turned to lie along y (away from the viewer), and not once scaled up.
  Instance* box = Place("box", Vector3(0.0f, 30.0f, 0.0f), 1.0f);
  for (MeshVertex& v : box->mesh->vertices) v.position.x *= 20.0f;
  EXPECT_TRUE(Hits(380, 0, 420, kHeight).empty());
  box->rotation = QuaternionFromAxisAngle(Vector3(0.0f, 0.0f, 1.0f), 1.5707964f);
  EXPECT_EQ(Hits(380, 0, 420, kHeight), std::vector<std::string>{"box"});
  box->scale = 4.0f;
  EXPECT_TRUE(Hits(380, 0, 420, kHeight).empty());
}

TEST_F(PickAreaTest, MeshWithoutVerticesIsPicked) {
  Instance* empty = Place("empty", Vector3(0.0f, -50.0f, 0.0f), 1.0f);
  empty->mesh->vertices.clear();
  empty->mesh->faces.clear();
  EXPECT_EQ(Hits(10, 10, 11, 11), std::vector<std::string>{"empty"});
}

TEST_F(PickAreaTest, ClientWithoutSizePicksNothing) {
  Place("centre", Vector3(0.0f, 20.0f, 0.0f), 1.0f);
  camera_.width = 0;
  EXPECT_TRUE(Hits(0, 0, 10, 10).empty());
  camera_.width = kWidth;
  camera_.height = 0;
  EXPECT_TRUE(Hits(0, 0, 10, 10).empty());
}

// --- Alternate point pick ------------------------------------------------------------

TEST_F(PickAreaTest, AlternatePicksSmallDistantObjectsNotLargeNearOnes) {
  // A large cube right in front fills the pixel's cone: not inside it.
  Place("large", Vector3(0.0f, 5.0f, 0.0f), 3.0f);
  EXPECT_EQ(PickPointAlternate(camera_, 400, 300, objects_, 1), nullptr);
  // A tiny cube far away under the cursor fits into the cone.
  // Centred on the middle of pixel (250, 120), which the click at
  // (251, 121) looks through.
  Instance* tiny = Place("tiny", Unproject(camera_, 250.5f, 120.5f, 400.0f), 0.05f);
  EXPECT_EQ(PickPointAlternate(camera_, 251, 121, objects_, 1), tiny);
  EXPECT_EQ(PickPointAlternate(camera_, 252, 121, objects_, 1), nullptr);
  // Not when its geometry type is hidden.
  EXPECT_EQ(PickPointAlternate(camera_, 251, 121, objects_, 8), nullptr);
}

TEST(ChooseAlternatePickTest, NearestSurfaceInFront) {
  Instance a, b, c, d;
  a.position = Vector3(0.0f, 10.0f, 0.0f);  // 10 - 1 = 9
  a.sphereRadius = 1.0f;
  b.position = Vector3(0.0f, 12.0f, 0.0f);  // 12 - 4 = 8: nearer by its surface
  b.sphereRadius = 4.0f;
  c.position = Vector3(0.0f, -3.0f, 0.0f);  // behind the eye
  c.sphereRadius = 20.0f;
  d.position = Vector3(0.0f, 0.4f, 0.0f);  // in front by less than 0.5
  d.sphereRadius = 0.1f;
  const Vector3 eye(0.0f, 0.0f, 0.0f), forward(0.0f, 1.0f, 0.0f);
  EXPECT_EQ(ChooseAlternatePick({&a, &b, &c, &d}, eye, forward), &b);
  EXPECT_EQ(ChooseAlternatePick({&a, &c, &d}, eye, forward), &a);
  EXPECT_EQ(ChooseAlternatePick({&c, &d}, eye, forward), nullptr);
  EXPECT_EQ(ChooseAlternatePick({}, eye, forward), nullptr);
  // Equal distances keep the first.
  Instance e;
  e.position = a.position;
  e.sphereRadius = a.sphereRadius;
  EXPECT_EQ(ChooseAlternatePick({&a, &e}, eye, forward), &a);
}

}  // namespace
}  // namespace qe
