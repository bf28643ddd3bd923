#pragma once
// main() of the benchmark programs that write files: runs the benchmarks,
// then removes the temporary directory the generated files went to.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <system_error>

#include "demo/container_builder.h"

#define QE_BENCHMARK_MAIN()                                             \
  int main(int argc, char** argv) {                                     \
    ::benchmark::Initialize(&argc, argv);                               \
    if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1; \
    ::benchmark::RunSpecifiedBenchmarks();                              \
    ::benchmark::Shutdown();                                            \
    std::error_code ec;                                                 \
    std::filesystem::remove_all(qe::TestTempPath(""), ec);              \
    return 0;                                                           \
  }
