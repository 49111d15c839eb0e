// The main function of every benchmark program: the service's allocator
// set-up, then Google Benchmark. Include from exactly one .cpp of a program,
// in place of BENCHMARK_MAIN().
#pragma once

#include <benchmark/benchmark.h>

#include "helper/main/serve.h"

int main(int argc, char** argv) {
  tfh::tuneAllocator();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
