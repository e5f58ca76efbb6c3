#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Exports generated runs and reads them with the real netCDF clients: ncdump
# (header and times) and cdo print nothing on standard error, ncrcat joins two
# exports into the sum of their records (and, as the README warns, two
# stations' exports under the first one's name), the README's cut of a year
# keeps 31 December, and the README's xarray snippet runs as written, with a
# selection by month, and saves its plot.
# Last, the README's commands that turn the picture into PNG and PDF.
#   readme_clients_test.sh README BIN_DIRECTORY...
set -euo pipefail
source "$(dirname "$0")/../support/readme_examples.sh"
readme=$1; shift
put_on_path "$@"
python=$(debian_python)
require_commands ncdump ncrcat cdo
"$python" -c 'import xarray, netCDF4, matplotlib' || { echo "$python lacks xarray, netCDF4 or matplotlib"; exit 1; }
snippet=$(readme_block "$readme" "Looking at the kernels" python)
[ -n "$snippet" ] || fail "no xarray snippet in $readme"
enter_scratch

for run in first second; do
  mkdir "$run"
  o3_avk_make_inputs "$run" --records 100 > /dev/null
  (cd "$run" && O3AVK_THREADS=1 o3_avk > console.txt)
done
# The second run's series continues the first's in time.
sed -i 's/^2010 /2013 /; s/^2011 /2014 /' second/example_series.dat
(cd second && o3_avk > console.txt)
o3_avk_to_netcdf first/o3_avk_output.dat -o first.nc
o3_avk_to_netcdf second/o3_avk_output.dat -o second.nc --station first

ncdump -h first.nc > header.txt 2> errors.txt
[ ! -s errors.txt ] || fail "ncdump -h: $(cat errors.txt)"
grep -q 'time = UNLIMITED ; // (100 currently)' header.txt || fail "time is not the unlimited record dimension"
grep -q ':featureType = "timeSeriesProfile"' header.txt || fail "no featureType"
grep -q 'float averaging_kernel(time, altitude)' header.txt || fail "the kernels are not float32"
ncdump -t -v time first.nc > times.txt 2> errors.txt
[ ! -s errors.txt ] || fail "ncdump -t: $(cat errors.txt)"
grep -q '"2010-01-01' times.txt || fail "ncdump -t shows no dates: $(tail -3 times.txt)"

cdo sinfo first.nc > sinfo.txt 2> errors.txt || fail "cdo sinfo failed: $(cat errors.txt)"
! grep -qi 'warning' errors.txt sinfo.txt || fail "cdo sinfo warns: $(cat errors.txt)"
grep -q 'Calendar = proleptic_gregorian' sinfo.txt || fail "cdo sees no calendar: $(cat sinfo.txt)"
grep -q 'longitude : 5.71 degrees_east' sinfo.txt || fail "cdo cannot place the station: $(cat sinfo.txt)"

cdo -s monmean first.nc monthly.nc > monmean.txt 2> errors.txt || fail "cdo monmean failed: $(cat errors.txt)"
! grep -qi 'warning' errors.txt monmean.txt || fail "cdo monmean warns: $(cat errors.txt)"

# The README's join, as written there.
join=$(grep -o 'ncrcat --no_cll_mth [^`]*' "$readme" | head -n 1)
[ "$join" = "ncrcat --no_cll_mth a.nc b.nc ab.nc" ] || fail "the README joins with '$join'"
cp first.nc a.nc; cp second.nc b.nc
$join 2> errors.txt || fail "ncrcat: $(cat errors.txt)"
ncdump -h ab.nc > joined.txt
grep -q "time = UNLIMITED ; // (200 currently)" joined.txt || fail "ncrcat did not join the records"
! grep -q cell_methods joined.txt || fail "ncrcat added cell_methods"
# Two stations join without complaint, all records named after the first.
o3_avk_to_netcdf second/o3_avk_output.dat -o other_station.nc
ncrcat --no_cll_mth first.nc other_station.nc two_stations.nc 2> errors.txt || fail "ncrcat refused two stations: $(cat errors.txt)"
ncdump -v station_name two_stations.nc > names.txt
grep -q 'station_name = "first"' names.txt || fail "ncrcat did not keep the first station's name: $(tail -3 names.txt)"

# The README's cut of a year, on a run from 1 January 2010 into 2011.
cut=$(grep -o 'ncks -d time,[^`]*' "$readme" | head -n 1)
[ -n "$cut" ] || fail "no ncks cut in $readme"
mkdir year
o3_avk_make_inputs year --records 760 > /dev/null
(cd year && o3_avk > console.txt)
o3_avk_to_netcdf year/o3_avk_output.dat -o all.nc
bash -c "$cut" 2> errors.txt || fail "$cut: $(cat errors.txt)"
records_2010=$(grep -c '^2010 ' year/example_series.dat)
ncdump -h 2010.nc > year.txt
grep -q "time = UNLIMITED ; // ($records_2010 currently)" year.txt ||
  fail "'$cut' did not keep the $records_2010 records of 2010: $(grep UNLIMITED year.txt)"

cp first.nc o3_avk_output.nc
MPLBACKEND=Agg "$python" - <<PY || fail "the README's snippet failed"
$snippet
assert ds.sizes["time"] == 100, ds.sizes
assert ds.sel(time="2010-01").sizes["time"] > 0
assert str(ds.year.dtype) == "int32", ds.year.dtype
assert ds.station_name.item() == "first", ds.station_name.item()
assert float(ds.radiation_wavelength) == 500.0
assert float(ds.longitude) == 5.71 and float(ds.latitude) == 43.93
PY
[ "$(head -c 4 monthly_kernels.png | tail -c 3)" = PNG ] || fail "the README's snippet saved no plot"
# The picture, turned into PNG and PDF by the README's commands.
command -v rsvg-convert > /dev/null || fail "rsvg-convert is not installed (scripts/install_dependencies.sh)"
conversions=$(grep '^    rsvg-convert ' "$readme" | sed 's/^    //')
[ -n "$conversions" ] || fail "no rsvg-convert commands in $readme"
(cd first && o3_avk_plot && bash -ec "$conversions") || fail "the README's picture conversions failed"
[ "$(head -c 4 first/o3_avk_kernels.png | tail -c 3)" = PNG ] || fail "no PNG written"
[ "$(head -c 4 first/o3_avk_kernels.pdf)" = %PDF ] || fail "no PDF written"
echo "ncdump, cdo, ncrcat and xarray read the exports; rsvg-convert converts the picture"
