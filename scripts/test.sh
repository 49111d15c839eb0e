#!/bin/sh
# Builds and runs every test: the optimised build, the sanitizer build, the
# HCL tests without SIMD and a short fuzzing run.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)

cmake --preset release
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs"

cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

# The scalar fallbacks of the SIMD scans: the HCL tests, which hold the
# lexer's fast loops to its general step, the response writer's tests
# (its escaper held to a plain one) and the request decoder's tests (long
# strings across its 64-byte blocks), on a build without SIMD.
cmake --preset nosimd
cmake --build --preset nosimd -j "$jobs" --target hcl_tests core_tests main_tests
ctest --preset nosimd -j "$jobs" -R '^(hcl|core|main)_tests$'

./scripts/fuzz.sh 60
