#pragma once
// Optional hook for fuzz targets: a target file (fuzz/<parser>.cpp) may
// define QeFuzzSeeds to hand the smoke driver seed inputs built in code from
// the test fixtures. The smoke driver runs them before its mutations and
// writes them out with --write-seeds, which is how fuzz/corpus/<parser>/ is
// filled for real libFuzzer runs. Targets without seeds simply leave it out.

#include <cstdint>
#include <vector>

void QeFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds);
