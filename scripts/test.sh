#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Builds everything and runs the whole test suite: the normal build, the same
# tests under AddressSanitizer and UndefinedBehaviorSanitizer, the threaded
# ones under ThreadSanitizer, a build with a compiler and CMake alone, and the
# benchmark's byte checks. Ends with one line saying what ran and what was
# skipped, and why.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install_dependencies.sh test
jobs=${JOBS:-$(nproc)}
logs=build/test-logs
mkdir -p "$logs"

# "N tests" and the skipped ones of a ctest log.
tally() {
  local ran skipped
  ran=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$1" | tail -n 1)
  skipped=$(grep -c '(Skipped)' "$1" || true)
  printf '%s tests' "${ran:-0}"
  [ "$skipped" -eq 0 ] || printf ' (%s skipped: %s)' "$skipped" "$2"
}

# The configurations are CMakePresets.json's, each in build/PRESET. In
# release and sanitize warnings are errors and every optional part must be
# found.
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs" | tee "$logs/release.txt"
# Every test has a time limit (not a test itself: listing the tests rewrites
# the log of the ctest run in progress).
cmake -DCTEST=ctest -DBUILD_DIR=build/release -P tests/support/every_test_timed.cmake

cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs" | tee "$logs/sanitize.txt"
cmake -DCTEST=ctest -DBUILD_DIR=build/sanitize -P tests/support/every_test_timed.cmake

# Data races and deadlocks: the threaded tests and a long threaded run.
scripts/tsan.sh | tee "$logs/tsan.txt"

# The program and its library need nothing but a compiler and CMake.
cmake --preset minimal >/dev/null
cmake --build --preset minimal -j "$jobs"
build/minimal/src/o3_avk --version
# Its programs with outputs and consoles on devices, each run checked for
# leaving /dev/null as it was (the other builds check every GoogleTest test).
source scripts/programs.sh
mapfile -t minimal_folders < <(program_folders build/minimal minimal)
tests/driver/device_outputs_test.sh "${minimal_folders[@]}"

# The benchmark as a short smoke run: both builds must write identical bytes.
scripts/benchmark.sh --smoke

limits="address-space and descriptor limits, below what the sanitizers themselves reserve and hold"
echo
echo "test.sh: all passed: release build $(tally "$logs/release.txt" "$limits");" \
  "AddressSanitizer+UBSan $(tally "$logs/sanitize.txt" "$limits");" \
  "ThreadSanitizer $(tally "$logs/tsan.txt" "$limits") and a $(sed -n 's/.*no report; \([0-9]*\) records.*/\1/p' "$logs/tsan.txt")-record threaded run;" \
  "a build with a compiler and CMake alone and its runs on devices; the benchmark's byte checks"
