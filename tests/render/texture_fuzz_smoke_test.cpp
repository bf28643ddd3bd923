// A short deterministic run of the texture fuzz target over damaged copies
// of a valid directory and texel file, so the suite catches crashes and
// out-of-bounds reads without a libFuzzer build.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "demo/texture_files.h"

// The fuzz target itself, compiled into this test.
#include "../../fuzz/texture_files.cpp"

namespace qe {
namespace {

std::vector<uint8_t> FuzzInput(const fixture::TextureFileBytes& files) {
  std::vector<uint8_t> input;
  const uint32_t n = static_cast<uint32_t>(files.pid.size());
  for (int i = 0; i < 4; ++i) input.push_back(static_cast<uint8_t>(n >> (8 * i)));
  input.insert(input.end(), files.pid.begin(), files.pid.end());
  input.insert(input.end(), files.swp.begin(), files.swp.end());
  return input;
}

TEST(TextureFuzzSmokeTest, DamagedInputsDoNotCrash) {
  fixture::TextureSetSpec set;
  set.palettes.push_back({{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}});
  fixture::TextureSpec a = fixture::SolidTexture("a", "", 16, 16, 2);
  a.transparent = true;
  a.reduced.push_back({8, 8, {}});
  fixture::TextureSpec b = fixture::SolidTexture("b", "", 8, 4, 1);
  b.bitsPerTexel = 16;
  b.rowPadding = 3;
  b.paletteIndex = -1;
  set.textures = {a, b};
  const std::vector<uint8_t> seed = FuzzInput(fixture::BuildTextureFiles(set));
  ASSERT_EQ(LLVMFuzzerTestOneInput(seed.data(), seed.size()), 0);

  uint64_t state = 0x9E3779B97F4A7C15ull;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  // Field values worth hitting: zero, small, sign bits, all ones.
  const uint32_t interesting[] = {0,   1,    3,    4,          8,           16,         255,
                                  256, 4096, 4097, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> input = seed;
    const int edits = 1 + static_cast<int>(next() % 4);
    for (int e = 0; e < edits; ++e) {
      const size_t at = 4 + static_cast<size_t>(next() % (input.size() - 4));
      switch (next() % 4) {
        case 0:
          input[at] = static_cast<uint8_t>(next());
          break;
        case 1: {
          const uint32_t v = interesting[next() % (sizeof interesting / sizeof *interesting)];
          const size_t word = at & ~size_t(3);
          for (int i = 0; i < 4 && word + i < input.size(); ++i)
            input[word + i] = static_cast<uint8_t>(v >> (8 * i));
          break;
        }
        case 2:
          input.resize(at);
          break;
        default:
          input[0] = static_cast<uint8_t>(next());  // move the .pid / .swp split
          break;
      }
      if (input.size() <= 4) break;
    }
    ASSERT_EQ(LLVMFuzzerTestOneInput(input.data(), input.size()), 0) << round;
  }
}

}  // namespace
}  // namespace qe
