#pragma once
// Fixtures of the quadtree tests: a flat grid, the terrain volume's range
// around a viewer, and pool textures without GL.
#include <gtest/gtest.h>

#include <memory>

#include "render/view_volume.h"
#include "terrain/height_field.h"
#include "terrain/quadtree.h"

namespace qe {
namespace fixture {

// A flat program-size grid centred on the origin: every sample at the
// outside height (0.001), as a level without terrain objects leaves it.
inline TerrainMap FlatMap() {
  TerrainMap map;
  EXPECT_TRUE(map.Configure());
  return map;
}

// The terrain volume's range around `eye` with planes that accept
// everything (their normals are zero).
inline ViewVolume RangeAround(const Vector3& eye) {
  ViewVolume v;
  v.rangeCentre = eye;
  v.rangeRadius = kTerrainViewRange;
  return v;
}

// Pool textures without GL: numbered names, the program's smaller size.
inline void FakeFactory(TerrainTexturePool& pool) {
  auto next = std::make_shared<unsigned>(0);
  pool.SetFactory([next] {
    auto t = std::make_unique<TerrainTexture>();
    t->target.glName = (*next)++;  // the first one is named 0
    t->target.width = t->target.height = 128;
    return t;
  });
}

}  // namespace fixture
}  // namespace qe
