#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Builds the program, generates a complete example set of inputs in a working
# directory (default: demo/), runs o3_avk there and shows the output's start.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install_dependencies.sh demo
records=${RECORDS:-1460}
workdir=${1:-demo}
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
# Everything `cmake --install build/release` puts in place: the programs, their
# man pages and the Python module (for the README's Python example too,
# PYTHONPATH=build/release/python).
cmake --build build/release -j "${JOBS:-$(nproc)}" --target o3avk_installable
[ -e build/release/python/o3avk/__init__.py ] ||
  echo "(the o3avk Python module was not built: configure found no pybind11 or numpy)"
mkdir -p "$workdir"
source scripts/programs.sh
root=$(pwd)
"$(program_path "$root/build/release" o3_avk_make_inputs)" "$workdir" --records "$records" --force  # the demo's own directory
(cd "$workdir" && "$(program_path "$root/build/release" o3_avk)" > console.txt &&
  "$(program_path "$root/build/release" o3_avk_plot)")
echo "o3_avk ran in $workdir/ on $records generated records."
echo "Output: $workdir/o3_avk_output.dat (console lines in $workdir/console.txt, a picture in $workdir/o3_avk_kernels.svg)."
echo "Its first lines, cut at 160 columns:"
head -n 8 "$workdir/o3_avk_output.dat" | cut -c1-160 | tr -d '\r' | iconv -f latin1 -t utf-8
