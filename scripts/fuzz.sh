#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Builds the libFuzzer targets with clang and runs each for SECONDS (default
# 300), starting from the seed corpus; inputs that crash are written to
# build/fuzz/findings/. Copy such an input into fuzz/regressions/TARGET/ once
# the fault is fixed: the test suite replays that folder.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
scripts/install_dependencies.sh clang libclang-rt-14-dev
cmake -S . -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DO3AVK_FUZZ=ON -DO3AVK_BUILD_TESTS=OFF -DO3AVK_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build/fuzz -j "${JOBS:-$(nproc)}" --target reader_fuzzer parsers_fuzzer engine_fuzzer tables_fuzzer patches_fuzzer
mkdir -p build/fuzz/findings
for target in reader parsers engine tables patches; do
  work=build/fuzz/corpus/$target
  mkdir -p "$work"
  cp -n fuzz/corpus/$target/* "$work/" 2>/dev/null || true
  echo "fuzzing $target for $seconds s"
  build/fuzz/fuzz/${target}_fuzzer "$work" -max_total_time="$seconds" -max_len=4096 \
    -artifact_prefix=build/fuzz/findings/$target- -print_final_stats=1 2>&1 | tail -n 12
done
