#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Installs, with apt-get, whatever of a set of packages this machine lacks:
#   scripts/install_dependencies.sh demo [PACKAGE]...   what the demo builds with
#   scripts/install_dependencies.sh test [PACKAGE]...   that, and the test tools
# (and any PACKAGE named after the set).
set -euo pipefail
usage() { echo "usage: $0 demo|test [PACKAGE]..." >&2; exit 2; }
[ $# -ge 1 ] || usage
set_name=$1; shift
# demo: the compiler, CMake and pkg-config; netCDF-C (with HDF5 and zlib) for the
# export; Python's headers, numpy and pybind11 for the module the default build
# makes.
demo=(cmake make g++ pkg-config libnetcdf-dev libhdf5-dev zlib1g-dev python3-dev python3-numpy pybind11-dev)
# test: GoogleTest and Google Benchmark; time for the benchmark's memory; the netCDF
# clients, xarray and librsvg2-bin, which the export and picture tests read the files
# with; pytest for the Python module; R runs the README's R reader of the output
# file; harp, with netcdf-bin's ncgen and nco's ncks, runs the README's HARP recipes;
# python3-matplotlib draws the README's plots; dpkg-dev, file, lintian and man-db make
# and check the Debian package and the man pages; git clones the repository for the
# fresh-clone test; python3-ephem is the independent sun the example inputs' series
# times are checked against.
test_only=(libgtest-dev libbenchmark-dev time dpkg-dev file lintian man-db git
  netcdf-bin nco cdo python3-xarray python3-netcdf4 python3-matplotlib librsvg2-bin
  python3-pytest r-base-core harp python3-ephem)
case "$set_name" in
  demo) packages=("${demo[@]}" "$@") ;;
  test) packages=("${demo[@]}" "${test_only[@]}" "$@") ;;
  *) usage ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
