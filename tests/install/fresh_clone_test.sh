#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The README's first commands on a fresh clone of HEAD, as CI checks it out:
# scripts/demo.sh, then `cmake --install build/release --prefix DIR`, which
# must find everything it installs already built by the demo. Committed
# files only: what is not yet committed is not tested here. JOBS as for the
# demo.
#   fresh_clone_test.sh SOURCE_DIRECTORY
set -euo pipefail
source "$(dirname "$0")/../support/readme_examples.sh"
require_commands git
clone=$(mktemp -d)
trap 'rm -rf "$clone"' EXIT
git clone -q "$1" "$clone/o3_avk"
cd "$clone/o3_avk"
RECORDS=50 scripts/demo.sh > "$clone/demo.txt" 2>&1 || fail "scripts/demo.sh failed: $(cat "$clone/demo.txt")"
prefix=$(mktemp -d -p "$clone")
cmake --install build/release --prefix "$prefix" > "$clone/install.txt" 2>&1 ||
  fail "cmake --install after the demo failed: $(cat "$clone/install.txt")"
! grep 'Not built yet' "$clone/install.txt" || fail "the demo left out part of what the install puts in place"
source scripts/programs.sh
for program in $(program_names); do
  test -x "$prefix/bin/$program" || fail "not installed: bin/$program"
  gzip -t "$prefix/share/man/man1/$program.1.gz" || fail "no man page for $program"
done
