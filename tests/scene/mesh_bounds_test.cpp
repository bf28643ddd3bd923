// Instance bounds through the mesh's point copy against the plain per-vertex
// loop: bit for bit the same box and radius for every vertex count (the copy
// is walked four points at a time), for turned and scaled placements, for
// points at 0 and -0, infinities and NaN, and with the copy missing, stale
// or rebuilt.

#include "scene/mesh_bounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "math/euler.h"
#include "scene/instance.h"
#include "scene/mesh.h"

namespace qe {
namespace {

uint32_t Bits(float f) {
  uint32_t u = 0;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

struct Bounds {
  Vector3 lo{kEmptyBounds, kEmptyBounds, kEmptyBounds};
  Vector3 hi{-kEmptyBounds, -kEmptyBounds, -kEmptyBounds};
  float radius = 0.0f;
};

// The bounds walk as an instance's bounds are defined: one vertex after the
// other, a root per vertex.
Bounds PlainBounds(const Instance& inst) {
  Bounds b;
  const Matrix3 m = inst.PlacementMatrix();
  for (const MeshVertex& v : inst.mesh->vertices) {
    const Vector3 p = m * v.position;
    b.radius = std::max(b.radius, Length(p));
    const Vector3 w = p + inst.position;
    b.lo.x = std::min(b.lo.x, w.x);
    b.lo.y = std::min(b.lo.y, w.y);
    b.lo.z = std::min(b.lo.z, w.z);
    b.hi.x = std::max(b.hi.x, w.x);
    b.hi.y = std::max(b.hi.y, w.y);
    b.hi.z = std::max(b.hi.z, w.z);
  }
  return b;
}

void ExpectSameBits(const Instance& inst, const std::string& what) {
  const Bounds want = PlainBounds(inst);
  const float got[7] = {inst.boundsMin.x, inst.boundsMin.y, inst.boundsMin.z, inst.boundsMax.x,
                        inst.boundsMax.y, inst.boundsMax.z, inst.sphereRadius};
  const float exp[7] = {want.lo.x, want.lo.y, want.lo.z,  want.hi.x,
                        want.hi.y, want.hi.z, want.radius};
  for (int k = 0; k < 7; ++k)
    EXPECT_EQ(Bits(got[k]), Bits(exp[k]))
        << what << ", value " << k << ": " << got[k] << " vs " << exp[k];
  EXPECT_EQ(Bits(inst.sphereCentre.x), Bits(inst.position.x)) << what;
}

// A small deterministic generator, so that failures repeat.
struct Lcg {
  uint32_t state;
  float Next(float lo, float hi) {
    state = state * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(state >> 8) / 16777216.0f;
  }
};

std::unique_ptr<Mesh> PointMesh(const std::vector<Vector3>& points, bool finish) {
  auto mesh = std::make_unique<Mesh>();
  for (const Vector3& p : points) {
    MeshVertex v;
    v.position = p;
    v.normal = Vector3(0, 0, 1);
    mesh->vertices.push_back(v);
  }
  mesh->materials.emplace_back();
  if (finish) mesh->Finish();
  return mesh;
}

struct Placement {
  Vector3 position;
  Vector3 euler;
  float scale;
};

const Placement kPlacements[] = {
    {Vector3(0, 0, 0), Vector3(0, 0, 0), 1.0f},
    {Vector3(10, -4, 0.5f), Vector3(0, 0, 0.7f), 2.5f},
    {Vector3(-3, 7, -2), Vector3(0.3f, -1.1f, 2.9f), 0.37f},
    {Vector3(-0.0f, -0.0f, -0.0f), Vector3(0, 0, 3.14159265f), 1.0f},
    {Vector3(1e6f, -1e6f, 3), Vector3(1.5f, 0.2f, -0.4f), 1e-3f},
    {Vector3(0, 0, 0), Vector3(0, 0, 0), 0.0f},
    {Vector3(0, 0, 0), Vector3(0, 0, 0), -1.0f},
};

void CheckAllPlacements(Mesh& mesh, const std::string& what) {
  for (const Placement& p : kPlacements) {
    Instance inst;
    inst.mesh = &mesh;
    inst.position = p.position;
    inst.SetRotationEuler(p.euler);
    inst.scale = p.scale;
    inst.UpdateBounds();
    ExpectSameBits(inst, what + " at (" + std::to_string(p.position.x) + ", scale " +
                             std::to_string(p.scale) + ")");
  }
}

TEST(MeshBoundsTest, RandomMeshesOfEveryCountMatchThePlainLoop) {
  Lcg rng{12345u};
  for (size_t count = 1; count <= 13; ++count) {
    for (int round = 0; round < 4; ++round) {
      std::vector<Vector3> points;
      for (size_t i = 0; i < count; ++i)
        points.emplace_back(rng.Next(-50, 50), rng.Next(-50, 50), rng.Next(-5, 20));
      for (bool finish : {true, false}) {
        auto mesh = PointMesh(points, finish);
        EXPECT_EQ(mesh->boundsPoints.Matches(mesh->vertices), finish);
        CheckAllPlacements(
            *mesh, std::to_string(count) + " points" + (finish ? ", finished" : ", not finished"));
      }
    }
  }
}

// Values where the order of the walk could show: zeros of both signs (the
// plain loop keeps the first zero it meets), infinities (0 times infinity is
// NaN) and NaN, which never enters a bound.
TEST(MeshBoundsTest, ZerosInfinitiesAndNaNMatchThePlainLoop) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<std::vector<Vector3>> sets = {
      {Vector3(0, 0, 0), Vector3(-0.0f, -0.0f, -0.0f), Vector3(1, 1, 1), Vector3(-0.0f, 0, 2),
       Vector3(0, -0.0f, -0.0f)},
      {Vector3(-0.0f, -0.0f, -0.0f), Vector3(0, 0, 0), Vector3(0, 0, 0), Vector3(0, 0, 0),
       Vector3(-0.0f, 0, 0), Vector3(0, 0, -0.0f)},
      {Vector3(1, 2, 3), Vector3(nan, 0, 0), Vector3(-1, nan, 4), Vector3(2, 2, nan)},
      {Vector3(nan, nan, nan)},
      {Vector3(inf, 0, 0), Vector3(1, -inf, 0), Vector3(0, 0, 1)},
      {Vector3(3e38f, -3e38f, 3e38f), Vector3(-3e38f, 3e38f, 1)},
  };
  for (size_t s = 0; s < sets.size(); ++s) {
    auto mesh = PointMesh(sets[s], true);
    CheckAllPlacements(*mesh, "special set " + std::to_string(s));
    // Zeros in different lanes of the four-point walk: every rotation of the
    // order.
    std::vector<Vector3> turned = sets[s];
    for (size_t r = 1; r < turned.size(); ++r) {
      std::rotate(turned.begin(), turned.begin() + 1, turned.end());
      auto other = PointMesh(turned, true);
      CheckAllPlacements(*other,
                         "special set " + std::to_string(s) + " turned " + std::to_string(r));
    }
  }
}

TEST(MeshBoundsTest, PointCopyIsPaddedWithTheLastPoint) {
  auto mesh = PointMesh({Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9), Vector3(-1, -2, -3),
                         Vector3(10, 11, 12)},
                        true);
  const BoundsPoints& pts = mesh->boundsPoints;
  ASSERT_EQ(pts.Count(), 5u);
  ASSERT_EQ(pts.Groups(), 2u);
  for (size_t i = 0; i < 8; ++i) {
    const Vector3& want = mesh->vertices[std::min<size_t>(i, 4)].position;
    const float* g = pts.Group(i / 4);
    EXPECT_EQ(g[i % 4], want.x) << i;
    EXPECT_EQ(g[4 + i % 4], want.y) << i;
    EXPECT_EQ(g[8 + i % 4], want.z) << i;
  }
}

TEST(MeshBoundsTest, EmptyMeshHasNoPointCopy) {
  auto mesh = PointMesh({}, true);
  EXPECT_FALSE(mesh->boundsPoints.Matches(mesh->vertices));
  Instance inst;
  inst.mesh = mesh.get();
  inst.UpdateBounds();
  EXPECT_EQ(inst.boundsMin, Vector3(kEmptyBounds, kEmptyBounds, kEmptyBounds));
  EXPECT_EQ(inst.boundsMax, Vector3(-kEmptyBounds, -kEmptyBounds, -kEmptyBounds));
  EXPECT_EQ(inst.sphereRadius, 0.0f);
}

// A vertex list that grew or was replaced after Finish is not walked
// through the old copy; Finish again brings the copy up to date.
TEST(MeshBoundsTest, ChangedVertexListIsNotWalkedThroughAStaleCopy) {
  auto mesh = PointMesh({Vector3(1, 1, 1), Vector3(-1, -1, -1)}, true);
  Instance inst;
  inst.mesh = mesh.get();
  inst.position = Vector3(5, 0, 0);
  inst.UpdateBounds();
  EXPECT_EQ(inst.boundsMax, Vector3(6, 1, 1));

  MeshVertex far;
  far.position = Vector3(100, 0, 0);
  mesh->vertices.push_back(far);
  EXPECT_FALSE(mesh->boundsPoints.Matches(mesh->vertices));
  inst.UpdateBounds();
  EXPECT_EQ(inst.boundsMax, Vector3(105, 1, 1));
  ExpectSameBits(inst, "grown list");

  std::vector<MeshVertex> replaced(2);
  replaced[0].position = Vector3(2, 3, 4);
  replaced[1].position = Vector3(-2, -3, -4);
  mesh->vertices = std::vector<MeshVertex>();  // new storage
  mesh->vertices = replaced;
  inst.UpdateBounds();
  EXPECT_EQ(inst.boundsMax, Vector3(7, 3, 4));

  // Moved in place: seen once Finish has run again.
  mesh->Finish();
  mesh->vertices[0].position = Vector3(9, 9, 9);
  mesh->Finish();
  EXPECT_TRUE(mesh->boundsPoints.Matches(mesh->vertices));
  inst.UpdateBounds();
  EXPECT_EQ(inst.boundsMax, Vector3(14, 9, 9));
  ExpectSameBits(inst, "rebuilt copy");
}

TEST(MeshBoundsTest, DestroyDropsThePointCopy) {
  auto mesh = PointMesh({Vector3(1, 1, 1), Vector3(2, 2, 2), Vector3(3, 3, 3)}, true);
  ASSERT_TRUE(mesh->boundsPoints.Matches(mesh->vertices));
  mesh->Destroy();
  EXPECT_EQ(mesh->boundsPoints.Count(), 0u);
  EXPECT_FALSE(mesh->boundsPoints.Matches(mesh->vertices));
  Instance inst;
  inst.mesh = mesh.get();
  inst.UpdateBounds();
  EXPECT_EQ(inst.sphereRadius, 0.0f);
  EXPECT_EQ(inst.boundsMin, Vector3(kEmptyBounds, kEmptyBounds, kEmptyBounds));
}

// The vertex-list form of the walk widens the box it is given.
TEST(MeshBoundsTest, WidensTheGivenBox) {
  auto mesh = PointMesh({Vector3(1, 2, 3)}, false);
  Vector3 lo(0, 0, 0), hi(0.5f, 0.5f, 10);
  const float r2 =
      WidenPlacedBounds(Matrix3::Identity(), Vector3(0, 0, 0), mesh->vertices.data(), 1, lo, hi);
  EXPECT_EQ(r2, 14.0f);
  EXPECT_EQ(lo, Vector3(0, 0, 0));
  EXPECT_EQ(hi, Vector3(1, 2, 10));
  EXPECT_EQ(WidenPlacedBounds(Matrix3::Identity(), Vector3(), nullptr, 0, lo, hi), 0.0f);
}

}  // namespace
}  // namespace qe
