#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Reproduces the figures of the README's "The physics of a kernel" from the
# example inputs, and checks that the section states each as computed.
#   readme_physics_test.sh README BIN_DIRECTORY...
set -euo pipefail
source "$(dirname "$0")/../support/readme_examples.sh"
readme=$1; shift
put_on_path "$@"
python=$(debian_python)
# The section as one line of words, so that a figure may be wrapped in it.
section=$(awk '/^## The physics of a kernel/ { on = 1; next } on && /^## / { exit } on' "$readme" | tr -s ' \n' '  ')
[ -n "$section" ] || fail "no section 'The physics of a kernel' in $readme"
enter_scratch
states() {
  case "$section" in *"$1"*) echo "stated: $1" ;; *) fail "the README does not state '$1'" ;; esac
}
# Level LEVEL's kernel value of output record RECORD (from 1), as written.
kernel_value() { grep -v '^%' "$1" | awk -v r="$2" -v k="$3" 'NR == r { printf "%.4g", $(3 + k) }'; }

# The smoothed column of the reference profile, over every present entry.
o3_avk_make_inputs tables --records 0 > /dev/null
"$python" - tables > ratio.txt <<'PY'
import glob, math, sys
weights = [math.exp(-((k + 0.5 - 22) / 7) ** 2) + 0.08 * math.exp(-(k + 0.5) / 7) for k in range(60)]
ratios = []
for name in glob.glob(sys.argv[1] + "/o3_avk_lat_*.dat"):
    for line in open(name):
        if line.startswith("#"):
            continue
        values = [float(v) for v in line.split()]
        if values[0] < 1e17 or max(values[1:]) >= 997:
            continue
        ratios.append(sum(a * x for a, x in zip(values[1:], weights)) / sum(weights))
print("%s %.4f %.4f" % ("{:,}".format(len(ratios)).replace(",", "_"), min(ratios), max(ratios)))
PY
read -r entries lowest highest < ratio.txt
[ "$lowest" = 1.0000 ] && [ "$highest" = 1.0000 ] || fail "the smoothed columns run from $lowest to $highest"
states "(1.0000 to 5 digits)"
states "every one of the ${entries//_/ } present entries"

# The column unit: the 325 DU node in molecules per cm^2.
column=$(grep -v '^#' tables/o3_avk_lat_10.dat | awk '{ print $1 }' | sort -u | grep -x '8.7328E+18')
states "the 325 DU node is written $column"

# The levels' altitudes, as the output header gives them.
o3_avk_make_inputs station --records 1 > /dev/null
(cd station && o3_avk > /dev/null 2>&1)
altitudes=$(grep -o 'altitude range: [^)]*' station/o3_avk_output.dat)
states "\"$altitudes\""

# The albedo line: a fixed albedo of 0, 1 and 0.5 at the example station.
for albedo in 0 1 0.5; do
  sed -i "10s/.*/0/; 12s/.*/$albedo/" station/input_file_o3_avk.dat
  (cd station && o3_avk > /dev/null 2>&1)
  eval "at_${albedo/./_}=$(kernel_value station/o3_avk_output.dat 1 1)"
done
[ "$("$python" -c "print('%.4g' % ((${at_0} + ${at_1}) / 2))")" = "$at_0_5" ] || fail "$at_0_5 is not halfway"
states "the kernel at 0.5 km is $(printf '%.5f' "$at_0") at albedo 0, $at_1 at 1 and $at_0_5 at 0.5"

# The albedo of the calendar month: a record each side of 1 September at 78.92 N.
o3_avk_make_inputs polar --records 0 --station 78.92,11.93 > /dev/null
printf '2010 243.9 300.0\n2010 244.1 300.0\n' > polar/example_series.dat
(cd polar && o3_avk > /dev/null 2>&1)
states "kernel at 0.5 km is $(kernel_value polar/o3_avk_output.dat 1 1) at day 243.9 and $(kernel_value polar/o3_avk_output.dat 2 1) at day 244.1"

# One day node (15 June, day 166) missing from both bands of a 50 N station.
o3_avk_make_inputs fifty --station 50,5 > /dev/null
for band in 14 15; do
  awk '/^#/ { blank = $NF == "166"; print; next } blank { $1 = "0.0000E+00" } { print }' \
    "fifty/o3_avk_lat_$band.dat" > band.dat
  mv band.dat "fifty/o3_avk_lat_$band.dat"
done
(cd fifty && o3_avk > /dev/null 2>&1)
records=$(grep -vc '^%' fifty/o3_avk_output.dat)
lost=$(grep -v '^%' fifty/o3_avk_output.dat | awk '{ n = 0; for (k = 4; k <= NF; ++k) if ($k + 0 >= 997) n++ } n == 60' | wc -l)
between=$(awk '$2 > 135 && $2 < 196' fifty/example_series.dat | wc -l)
[ "$lost" = "$between" ] || fail "$lost records lost their kernel, $between lie between 15 May and 15 July"
states "$lost of the $records records of that station's series (all those between 15 May and 15 July)"
