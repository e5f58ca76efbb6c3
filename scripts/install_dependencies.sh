#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Installs, with apt-get, whatever of the build and test tools this machine lacks.
set -euo pipefail
# The netCDF clients, xarray and librsvg2-bin are what the export and picture tests read the
# files with; pybind11, numpy and pytest build and test the Python module; R
# runs the README's R reader of the output file; harp, with netcdf-bin's ncgen and nco's
# ncks, runs the README's HARP recipes; python3-matplotlib draws the README's plots;
# dpkg-dev, file and lintian make and check the Debian package, git clones the
# repository for the fresh-clone test; python3-ephem is the independent sun the example
# inputs' series times are checked against.
packages=(cmake make g++ pkg-config libgtest-dev libbenchmark-dev libnetcdf-dev libhdf5-dev zlib1g-dev time dpkg-dev file lintian git
  netcdf-bin nco cdo python3-xarray python3-netcdf4 python3-matplotlib librsvg2-bin
  python3-dev python3-numpy python3-pytest pybind11-dev r-base-core harp python3-ephem "$@")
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
