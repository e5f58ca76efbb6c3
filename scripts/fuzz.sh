#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Builds the libFuzzer targets with clang and runs each for SECONDS (default
# 300), starting from the seed corpus; inputs that crash are written to
# build/fuzz/findings/. Copy such an input into fuzz/regressions/TARGET/ once
# the fault is fixed: the test suite replays that folder. Ends with each
# target's rate (inputs per second) and whether it crashed; exit status 1
# when one did.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
scripts/install_dependencies.sh test clang libclang-rt-14-dev
cmake -S . -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DO3AVK_FUZZ=ON -DO3AVK_BUILD_TESTS=OFF -DO3AVK_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build/fuzz -j "${JOBS:-$(nproc)}" --target o3avk_fuzzers
mkdir -p build/fuzz/findings build/fuzz/logs
summary=()
crashed=0
# Each target has its seed folder.
for seeds in fuzz/corpus/*/; do
  target=$(basename "$seeds")
  work=build/fuzz/corpus/$target
  log=build/fuzz/logs/$target.txt
  mkdir -p "$work"
  cp -n "$seeds"* "$work/" 2>/dev/null || true
  echo "fuzzing $target for $seconds s"
  status=0
  build/fuzz/fuzz/${target}_fuzzer "$work" -max_total_time="$seconds" -max_len=4096 \
    -artifact_prefix=build/fuzz/findings/$target- -print_final_stats=1 >"$log" 2>&1 || status=$?
  tail -n 12 "$log"
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  outcome="no crash"
  if [ "$status" -ne 0 ]; then
    outcome="CRASHED (exit $status; see $log and build/fuzz/findings/)"
    crashed=1
  fi
  summary+=("$(printf '%-20s %8s inputs/s  %10s inputs  %s' "$target" "${rate:-?}" "${runs:-?}" "$outcome")")
done
echo
echo "fuzz.sh: $seconds s per target"
printf '%s\n' "${summary[@]}"
exit "$crashed"
