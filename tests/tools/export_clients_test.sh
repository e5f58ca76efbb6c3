#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The exports as a user hands them to HARP, ncdump and CDO: two years of one
# station (each run in a directory named after the station) and a polar
# station. harpcheck accepts the three HARP products; harpmerge of their
# directory keeps every record of both years and the stations apart, derives
# an index, and selects records by the labels of kernel_status as the output
# file's text counts them; ncdump -h and cdo -s sinfon show the run's version
# and gaps and the status variable, with nothing on standard error; an output
# copied without its attributes is exported with the run said to be unknown.
#   export_clients_test.sh BIN_DIRECTORY...
set -euo pipefail
source "$(dirname "$0")/../support/readme_examples.sh"
put_on_path "$@"
require_commands harpcheck harpmerge ncdump cdo
enter_scratch

# quiet FILE COMMAND...: runs it with standard error to FILE, which must stay empty.
quiet() {
  local errors=$1; shift
  "$@" 2> "$errors" || fail "$* failed: $(cat "$errors")"
  [ ! -s "$errors" ] || fail "$* wrote to standard error: $(cat "$errors")"
}

for year in 2010 2011; do
  mkdir "$year"
  o3_avk_make_inputs "$year/ohp" --records 300 > /dev/null
done
sed -i 's/^2010 /2011 /' 2011/ohp/example_series.dat
o3_avk_make_inputs polar --records 300 > /dev/null
sed -i '6s/.*/78.92/' polar/input_file_o3_avk.dat  # polar night: records without a kernel
for station in 2010/ohp 2011/ohp polar; do (cd "$station" && o3_avk > console.txt 2> notes.txt); done
mkdir -p copied/ohp
cp 2010/ohp/o3_avk_output.dat copied/ohp/  # cp keeps no extended attributes

# The run records itself with its output where the filesystem takes extended attributes.
version=$(o3_avk --version | head -n 1); gaps=skip
if ! /usr/bin/python3 -c 'import os, sys; os.getxattr(sys.argv[1], "user.o3avk.run")' 2010/ohp/o3_avk_output.dat \
    2> /dev/null; then
  version="unknown (no o3_avk provenance recorded with the output)"; gaps=$version
fi
unknown="unknown (no o3_avk provenance recorded with the output)"

mkdir kernels
o3_avk_to_netcdf --harp 2010/ohp/o3_avk_output.dat -o kernels/ohp_2010.nc
o3_avk_to_netcdf --harp 2011/ohp/o3_avk_output.dat -o kernels/ohp_2011.nc
o3_avk_to_netcdf --harp polar/o3_avk_output.dat -o kernels/polar.nc
harpcheck kernels/*.nc > check.txt 2>&1 || fail "harpcheck rejects an export: $(cat check.txt)"
[ "$(grep -c '\[OK\]$' check.txt)" = 3 ] || fail "harpcheck did not accept all three exports: $(cat check.txt)"
! grep -qiE 'error|warning' check.txt || fail "harpcheck complains: $(cat check.txt)"

# One product per source_product: both years of ohp stay, and each record keeps its station.
quiet errors.txt harpmerge kernels merged.nc
# (ncdump into a file: grep -q would close the pipe before ncdump ends)
ncdump -h merged.nc > header.txt
grep -q 'time = 900 ;' header.txt || fail "harpmerge kept $(grep 'time =' header.txt) of 900 records"
ncdump -t -v datetime merged.nc > dates.txt
[ "$(grep -o '"2010-' dates.txt | wc -l)" = 600 ] || fail "the merged product lacks records of 2010"
[ "$(grep -o '"2011-' dates.txt | wc -l)" = 300 ] || fail "the merged product lacks records of 2011"
ncdump -v sensor_name merged.nc > names.txt
[ "$(grep -o '"ohp"' names.txt | wc -l)" = 600 ] || fail "the merged product does not name ohp for its records"
[ "$(grep -o '"polar"' names.txt | wc -l)" = 300 ] || fail "the merged product does not name polar for its records"
quiet errors.txt harpmerge -ap 'derive(index {time})' kernels indexed.nc
ncdump -v index indexed.nc > index.txt
grep -q ' 899 ;' index.txt || fail "harpmerge derived no index of the 900 records"

# kernel_status's labels, against the levels written as 999 in the output file.
for status in complete some_levels_missing no_kernel; do
  expected=$(awk -v status=$status 'NR > 5 {
      n = 0; for (k = 0; k < 60; k++) n += substr($0, 48 + 11 * k, 10) == "0.9990E+03"
      if ((status == "complete" && n == 0) || (status == "no_kernel" && n == 60) ||
          (status == "some_levels_missing" && n > 0 && n < 60)) count++ }
      END { print count + 0 }' polar/o3_avk_output.dat)
  set +e
  harpmerge -a "kernel_status == \"$status\"" kernels/polar.nc "$status.nc" 2> errors.txt
  merged=$?
  set -e
  if [ "$expected" = 0 ]; then
    [ "$merged" = 2 ] || fail "harpmerge found '$status' records where the output has none"
  else
    [ "$merged" = 0 ] || fail "harpmerge selecting '$status' failed: $(cat errors.txt)"
    ncdump -h "$status.nc" > header.txt
    grep -q "time = $expected ;" header.txt ||
      fail "harpmerge selects $(grep 'time =' header.txt) '$status' records, the output has $expected"
  fi
done
grep -q '0.9990E+03' polar/o3_avk_output.dat || fail "the polar station has no record without a kernel"

# The CF export, and one of the copy, as ncdump and CDO show them.
o3_avk_to_netcdf 2010/ohp/o3_avk_output.dat -o ohp_2010.nc
o3_avk_to_netcdf copied/ohp/o3_avk_output.dat -o copied.nc 2> /dev/null
for product in ohp_2010.nc kernels/ohp_2010.nc copied.nc; do
  quiet errors.txt ncdump -h "$product" > header.txt
  want_version=$version; want_gaps=$gaps
  [ "$product" != copied.nc ] || { want_version=$unknown; want_gaps=$unknown; }
  for line in ":o3avk_version = \"$want_version\" ;" ":o3avk_gaps = \"$want_gaps\" ;" 'byte kernel_status(time) ;' \
      'kernel_status:flag_values = 0b, 1b, 2b ;' 'kernel_status:flag_meanings = "complete some_levels_missing no_kernel" ;' \
      ':history = "'; do
    grep -qF "$line" header.txt || fail "ncdump -h $product shows no '$line': $(cat header.txt)"
  done
done
quiet errors.txt cdo -s sinfon ohp_2010.nc > sinfon.txt
! grep -qi warning sinfon.txt || fail "cdo sinfon warns: $(cat sinfon.txt)"
grep -qE 'I8 +: kernel_status' sinfon.txt || fail "cdo sinfon shows no int8 kernel_status: $(cat sinfon.txt)"
echo "harpcheck, harpmerge, ncdump and cdo read the exports' provenance, stations and kernel status"
