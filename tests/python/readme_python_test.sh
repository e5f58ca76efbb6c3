#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Runs the README's two Python examples exactly as written: the mean kernel of
# the demo station, and a station network computed in worker processes.
#   readme_python_test.sh README PYTHON MODULE_DIRECTORY BIN_DIRECTORY...
set -euo pipefail
source "$(dirname "$0")/../support/readme_examples.sh"
readme=$1 python=$2 module=$3; shift 3
put_on_path "$@"
first=$(readme_block "$readme" "From Python" python 1)
second=$(readme_block "$readme" "From Python" python 2)
[ -n "$first" ] && [ -n "$second" ] || fail "no Python examples in $readme"
enter_scratch
for station in demo ohp sodankyla dumont; do o3_avk_make_inputs "$station" --records 10 > /dev/null; done
sed -i '6s/.*/67.37/' sodankyla/input_file_o3_avk.dat
sed -i '6s/.*/-66.66/' dumont/input_file_o3_avk.dat
printf '%s\n' "$first" > example.py
printf '%s\n' "$second" > network.py
MPLBACKEND=Agg PYTHONPATH="$module" "$python" example.py
[ -s mean_kernel.png ] || { echo "the first example drew no picture"; exit 1; }
PYTHONPATH="$module" "$python" network.py > network.txt
[ "$(grep -c '^\(ohp\|sodankyla\|dumont\) \[' network.txt)" -eq 3 ] || { echo "the network example printed:"; cat network.txt; exit 1; }
# Kernels of a physical size at the polar stations too (no fill leaks in).
tr -d '[]' < network.txt | awk '{ for (i = 2; i <= NF; i++) if ($i !~ /^[0-9.]+$/ || $i + 0 > 3) bad = 1 } END { exit bad }' ||
  { echo "the network example printed kernels outside 0 to 3:"; cat network.txt; exit 1; }
echo "both README Python examples ran"
