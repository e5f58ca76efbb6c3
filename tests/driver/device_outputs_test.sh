#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The programs with their output or console on a device, for the build with
# a compiler and CMake alone (the other builds have these cases among their
# GoogleTest tests): each run through dev_null_guard.sh, which fails naming
# the run if /dev/null is another file afterwards.
#   device_outputs_test.sh BIN_DIRECTORY...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/readme_examples.sh"
guard=$here/../support/dev_null_guard.sh
for dir in "$@"; do PATH="$(realpath "$dir"):$PATH"; done
enter_scratch
o3_avk_make_inputs . --records 20 > /dev/null

# expect STATUS NAME COMMAND...: COMMAND, guarded, ends with STATUS (the
# caller may point standard output at a device, so the findings go to stderr).
expect() {
  local want=$1 name=$2 status=0
  shift 2
  "$guard" "$name" "$@" 2> errors.txt || status=$?
  [ "$status" -eq "$want" ] || { echo "$name: status $status, not $want: $(cat errors.txt)" >&2; exit 1; }
}
linked_to() { [ "$(readlink "$1")" = "$2" ] || fail "$1 is no longer a link to $2"; }

ln -s /dev/null o3_avk_output.dat
expect 0 "o3_avk, its output a link to /dev/null" o3_avk > /dev/null
linked_to o3_avk_output.dat /dev/null
ln -sf /dev/full o3_avk_output.dat
expect 1 "o3_avk, its output a link to /dev/full" o3_avk > /dev/null
linked_to o3_avk_output.dat /dev/full
rm o3_avk_output.dat
expect 1 "o3_avk, its console /dev/full" o3_avk > /dev/full
expect 1 "o3_avk_check, its console /dev/full" o3_avk_check > /dev/full
ln -s /dev/null kernels.svg
expect 0 "o3_avk_plot, its output a link to /dev/null" o3_avk_plot -o kernels.svg
linked_to kernels.svg /dev/null
expect 1 "o3_avk_plot, its output standard output on /dev/full" o3_avk_plot -o - > /dev/full
echo "the programs wrote to /dev/null and /dev/full and left /dev/null as it was"
