#!/usr/bin/env bash
# Builds everything and runs the whole test suite: the normal build, then the
# same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install_dependencies.sh
jobs=${JOBS:-$(nproc)}

# Warnings are errors here and every optional part must be found.
strict=(-DO3AVK_WARNINGS_AS_ERRORS=ON -DO3AVK_REQUIRE_ALL=ON)
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release "${strict[@]}" >/dev/null
cmake --build build/release -j "$jobs"
ctest --test-dir build/release -j "$jobs" --output-on-failure

cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DO3AVK_SANITIZE=ON \
  -DO3AVK_BUILD_BENCHMARKS=OFF "${strict[@]}" >/dev/null
cmake --build build/sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/sanitize -j "$jobs" --output-on-failure

# Data races and deadlocks: the threaded tests and a long threaded run.
scripts/tsan.sh

# The program and its library need nothing but a compiler and CMake.
cmake -S . -B build/minimal -DCMAKE_BUILD_TYPE=Release -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON >/dev/null
cmake --build build/minimal -j "$jobs" --target o3_avk o3_avk_check o3_avk_plot o3_avk_make_inputs
build/minimal/src/o3_avk --version

# The benchmark as a short smoke run: both builds must write identical bytes.
scripts/benchmark.sh --smoke
