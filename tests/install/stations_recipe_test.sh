#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Runs the README's several-stations recipe exactly as written on three
# generated stations, one of them with a wavelength out of range: the two
# good ones get their output, the bad one is reported and named in the last
# line, the status is 1, and -q leaves standard output empty.
#   stations_recipe_test.sh README BIN_DIRECTORY...
set -euo pipefail
source "$(dirname "$0")/../support/readme_examples.sh"
readme=$1; shift
put_on_path "$@"
making=$(readme_block "$readme" "Several stations" sh 1)
recipe=$(readme_block "$readme" "Several stations" sh 2)
[ -n "$making" ] && [ -n "$recipe" ] || fail "no recipe in $readme"
enter_scratch
bash -c "$making" > /dev/null
[ "$(sed -n 6p sodankyla/input_file_o3_avk.dat)" = "67.37" ] || { echo "sodankyla's latitude not set"; exit 1; }
sed -i '4s/.*/600/' dumont/input_file_o3_avk.dat
status=0
bash -c "$recipe" > console.txt 2> errors.txt || status=$?
[ "$status" -eq 1 ] || { echo "the recipe ended with status $status although dumont failed"; exit 1; }
[ ! -s console.txt ] || { echo "the quiet recipe wrote to standard output"; exit 1; }
grep -q '^dumont: o3_avk: error: file dumont/input_file_o3_avk.dat, line 4: the wavelength 600 nm' errors.txt ||
  { echo "dumont's failure not reported:"; cat errors.txt; exit 1; }
[ "$(tail -n 1 errors.txt)" = "o3_avk: error: 1 of 3 stations failed: dumont" ] ||
  { echo "no summary naming dumont alone:"; cat errors.txt; exit 1; }
# The notes of a successful run are shown with its station's name.
grep -q "^sodankyla: o3_avk: note: the station's table (67.37 N, from the 65 N and 75 N bands)" errors.txt ||
  { echo "sodankyla's note not shown:"; cat errors.txt; exit 1; }
! grep -q '^ohp:' errors.txt || { echo "ohp has a note:"; cat errors.txt; exit 1; }
for s in ohp sodankyla; do
  [ "$(wc -l < "$s/o3_avk_output.dat")" -eq 735 ] || { echo "$s has no complete output"; exit 1; }
done
[ ! -e dumont/o3_avk_output.dat ] || { echo "dumont wrote an output"; exit 1; }
