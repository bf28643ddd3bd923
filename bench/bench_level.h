/*
 * Builds a synthetic level in memory and writes it to disk once per process. Level() sizes it from
 * the environment, adds the models to a container, then places records that refer to those models
 * by handle, so the models have to come first. The region's blocks join the same container before
 * the files are written together with the textures. Everything derives from loop indices, without
 * random numbers, so equal sizes describe the same level in every run.
 */
#pragma once
// The benchmarks' generated level: 50,000 object records over 2,000 models
// of 512 triangles each with 64 textures (QUORED_BENCH_RECORDS and
// QUORED_BENCH_MODELS change the size), written once to the temporary
// directory. Shared by the in-process and the whole-process load benchmarks.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "demo/container_builder.h"
#include "demo/model_builder.h"
#include "demo/texture_files.h"
#include "support/region_builder.h"

namespace bench {

// An unset variable, text that does not start with a number, zero and negative values all give the
// fallback, so a count is at least 1 as long as the fallback is.
inline int EnvCount(const char* name, int fallback) {
  const char* v = std::getenv(name);
  const long n = v ? std::strtol(v, nullptr, 10) : fallback;
  return n > 0 ? static_cast<int>(n) : fallback;
}

constexpr int kGrid = 16;  // 16 x 16 quads: 512 triangles per model
constexpr int kTextures = 64;

// A kGrid x kGrid sheet of quadrilaterals, gently curved, with two materials
// chosen from the shared textures.
inline qe::fixture::ModelSpec GridModel(int index) {
  qe::fixture::ModelSpec s;
  s.name = "model" + std::to_string(index);
  s.geometryType = 2;
  // 16 quads a side need 17 vertices a side, 289 in all, and u and v run from 0 to 1 inclusive.
  const int n = kGrid + 1;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const float z = 0.05f * static_cast<float>((x * y + index) % 7);
      s.positions.push_back(qe::Vector3(static_cast<float>(x), static_cast<float>(y), z));
      qe::fixture::Type2VertexSpec v;
      v.position = static_cast<uint32_t>(y * n + x);
      v.normal = qe::Vector3(0, 0, 1);
      v.u = static_cast<float>(x) / kGrid;
      v.v = static_cast<float>(y) / kGrid;
      s.vertices.push_back(v);
    }
  }
  for (int y = 0; y < kGrid; ++y) {
    for (int x = 0; x < kGrid; ++x) {
      qe::fixture::PolygonSpec p;
      // Vertices are numbered row by row: for x = 2, y = 1, a is 19 and the corners go round the
      // quad as 19, 20, 37, 36.
      const uint32_t a = static_cast<uint32_t>(y * n + x);
      p.corners = {a, a + 1, a + 1 + n, a + static_cast<uint32_t>(n)};
      p.material = (x + y) % 2;
      s.polygons.push_back(p);
    }
  }
  s.materials.push_back({"tex" + std::to_string(index % kTextures), "", ""});
  // Index 5 gets tex5 and tex38. The two numbers differ by an odd amount modulo 64, so a model's
  // materials never share a texture.
  s.materials.push_back({"tex" + std::to_string((index * 7 + 3) % kTextures), "", ""});
  return s;
}

// The values depend on i alone: record 45 is a CInstance with both Visible and Shadow false.
inline qe::ValueSpec ObjectValues(int i) {
  using qe::ValueSpec;
  if (i % 100 == 0)
    return ValueSpec::Group("obj", {ValueSpec::String("Class", "CTerrainObj"),
                                    ValueSpec::Int("Height", 1 + (i / 100) % 3)});
  return ValueSpec::Group(
      "obj", {ValueSpec::String("Class", "CInstance"), ValueSpec::Bool("Visible", i % 9 != 0),
              ValueSpec::Bool("Shadow", i % 5 != 0), ValueSpec::Float("Diffuse", 1.0f),
              ValueSpec::Int("Id", i)});
}

struct BenchLevel {
  qe::fixture::LevelFilePaths paths;
  int records = 0;
  int models = 0;
};

inline const BenchLevel& Level() {
  static BenchLevel level;
  // A filled grf path marks the level as built, so later calls skip the work and ignore changed
  // variables.
  if (!level.paths.grf.empty()) return level;
  level.records = EnvCount("QUORED_BENCH_RECORDS", 50000);
  level.models = EnvCount("QUORED_BENCH_MODELS", 2000);

  qe::ContainerBuilder scene;
  std::vector<uint32_t> handles;
  for (int m = 0; m < level.models; ++m)
    handles.push_back(qe::fixture::AddModel(scene, GridModel(m)).model);
  qe::fixture::RegionBuilder region;
  for (int i = 0; i < level.records; ++i) {
    // Rows of 250 records, 8 units apart: record 503 stands at (24, 16, 0).
    const qe::Vector3 at(static_cast<float>(i % 250) * 8.0f, static_cast<float>(i / 250) * 8.0f,
                         0.0f);
    // Handles are reused in turn, so with the default sizes each model is placed 25 times.
    qe::fixture::RegionObject o(handles[i % level.models], "obj" + std::to_string(i), at,
                                qe::Vector3(0, 0, 0.01f * static_cast<float>(i % 628)), 1.0f);
    // Two records in three carry script values, like a real level.
    if (i % 3 == 2)
      region.Add(o);
    else
      region.Add(o, ObjectValues(i));
  }
  region.AddBlocks(scene);

  qe::fixture::TextureSetSpec textures;
  qe::fixture::PaletteSpec palette;
  for (int c = 0; c < 256; ++c)
    palette.colours.push_back({static_cast<uint8_t>(c), static_cast<uint8_t>(255 - c), 90});
  textures.palettes.push_back(palette);
  for (int t = 0; t < kTextures; ++t) {
    // These names must match the ones GridModel puts in its materials.
    qe::fixture::TextureSpec tex = qe::fixture::SolidTexture("tex" + std::to_string(t), "", 128,
                                                             128, static_cast<uint16_t>(1 + t));
    tex.reduced.push_back({64, 64, {}});
    textures.textures.push_back(tex);
  }
  const std::string dir = qe::TestTempPath("");
  if (!qe::fixture::WriteLevelFiles(dir, "bench", scene, textures, &level.paths)) {
    std::fprintf(stderr, "cannot write the benchmark level to %s\n", dir.c_str());
    std::exit(1);
  }
  return level;
}

}  // namespace bench
