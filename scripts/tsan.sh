#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# ThreadSanitizer: builds build/tsan (GCC's -fsanitize=thread; the hot loops
# without their per-processor clones, which its runtime cannot start with),
# runs the tests that use threads, then a 500 000-record run on the default
# number of threads, whose output and console must equal a one-thread run's.
# Any data race or deadlock report ends it with a failure.
#   scripts/tsan.sh [RECORDS]     default 500000
set -euo pipefail
cd "$(dirname "$0")/.."
records=${1:-500000}
jobs=${JOBS:-$(nproc)}
scripts/install_dependencies.sh test
# The tsan preset of CMakePresets.json: its tests are those labelled threads
# (tests/CMakeLists.txt), which compute records, read tables or take signals
# on threads.
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
ctest --preset tsan -j "$jobs"
work=build/tsan/run
rm -rf "$work"
build/tsan/tools/o3_avk_make_inputs "$work" --records "$records" >/dev/null
(cd "$work" && ../src/o3_avk > console.txt && mv o3_avk_output.dat threads.dat &&
  O3AVK_THREADS=1 ../src/o3_avk > console_1.txt)
cmp "$work/threads.dat" "$work/o3_avk_output.dat"
cmp "$work/console.txt" "$work/console_1.txt"
echo "ThreadSanitizer: no report; $records records on $(nproc) threads give the bytes of one thread"
