#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# What leaves the run says truly what it is, tried as a user would:
# - an output written over or copied (cp onto it, cat >, cp --preserve=xattr,
#   cp -a, sed -i, a copy to /dev/shm) is exported, read by o3avk.read_output
#   and drawn with its true gap mode or "unknown", never another;
# - one HARP directory with the skip and legacy exports, a second table set
#   and a second wavelength of one station: harpmerge keeps every record, and
#   each says its wavelength and gap treatment;
# - a station named with a comma, a slash, spaces and non-ASCII letters goes
#   through harpcollocate and derive_smoothed_column;
# - a stream without --station is a usage error, and the picture of one says
#   "station unknown";
# - cdo seldate keeps the station and the wavelength of the CF export;
# - the run's gap note and the per-record flags reach the exports.
#   export_truth_test.sh PYTHONPATH BIN_DIRECTORY...
set -euo pipefail
source "$(dirname "$0")/../support/readme_examples.sh"
python_path=$1; shift
put_on_path "$@"
python=$(debian_python)
require_commands harpcheck harpmerge harpcollocate ncdump cdo
enter_scratch

# The polar station's tables lack months: its runs give a gap note, and its
# skip and legacy kernels differ.
o3_avk_make_inputs skip/polar --records 200 > /dev/null
sed -i '6s/.*/78.92/' skip/polar/input_file_o3_avk.dat
cp -r skip legacy
(cd skip/polar && o3_avk > console.txt 2> notes.txt)
(cd legacy/polar && o3_avk --gaps=legacy > console.txt 2> notes.txt)
grep -q 'note:' skip/polar/notes.txt || fail "the polar run gave no gap note: $(cat skip/polar/notes.txt)"
! cmp -s skip/polar/o3_avk_output.dat legacy/polar/o3_avk_output.dat || fail "skip and legacy kernels are the same"
records=$(($(wc -l < skip/polar/o3_avk_output.dat) - 5))

records_provenance=yes
"$python" -c 'import os, sys; os.getxattr(sys.argv[1], "user.o3avk.run")' skip/polar/o3_avk_output.dat 2> /dev/null ||
  records_provenance=no

# gaps_of FILE: the gap mode every reader states for FILE (the CF and HARP
# exports, the HARP gap_treatment, read_output and the picture), or the
# readers' disagreement.
gaps_of() {
  local file=$1 cf harp treatment python_gaps picture
  o3_avk_to_netcdf "$file" -o check_cf.nc 2> check_notes.txt
  cf=$(ncdump -h check_cf.nc | sed -n 's/^\t\t:o3avk_gaps = "\(.*\)" ;$/\1/p')
  o3_avk_to_netcdf --harp "$file" -o check_harp.nc 2>> check_notes.txt
  harp=$(ncdump -h check_harp.nc | sed -n 's/^\t\t:o3avk_gaps = "\(.*\)" ;$/\1/p')
  treatment=$(ncdump -v gap_treatment check_harp.nc | sed -n 's/^ gap_treatment = \([0-9]\) ;$/\1/p')
  treatment=$(echo "skip legacy unknown" | cut -d' ' -f$((treatment + 1)))
  python_gaps=$(PYTHONPATH=$python_path "$python" -c \
    'import sys, o3avk; print(o3avk.read_output(sys.argv[1]).attrs["o3avk_gaps"])' "$file" 2> /dev/null)
  o3_avk_plot "$file" -o check.svg
  picture=$(sed -n 's/.*averaging kernels: station [^,]*, gap mode \([a-z]*\)<.*/\1/p' check.svg)
  case $cf in unknown*) cf=unknown ;; esac
  case $harp in unknown*) harp=unknown ;; esac
  case $python_gaps in unknown*) python_gaps=unknown ;; esac
  if [ "$cf" = unknown ]; then
    grep -q "the run that made it is unknown" check_notes.txt || fail "$file: no note says the run is unknown"
  fi
  if [ "$cf $harp $treatment $python_gaps $picture" = "$cf $cf $cf $cf $cf" ]; then echo "$cf"
  else echo "disagree: cf $cf, harp $harp, gap_treatment $treatment, read_output $python_gaps, picture $picture"; fi
}

# Each way of making FILE: the mode of its bytes, and whether the readers
# must state it ("exact") or may say unknown ("or_unknown", a copy that keeps
# no record) or must say unknown ("unknown", written over or edited).
copy_with_attributes() { mkdir -p "$(dirname "$2")"; cp -a "$1" "$2"; }
shm=$(mktemp -d /dev/shm/o3avk_truth.XXXXXX)
trap 'rm -rf "$scratch" "$shm"' EXIT
while IFS='|' read -r label mode expect make; do
  [ -n "$label" ] || continue
  rm -rf case && mkdir -p case/polar
  eval "$make"
  file=case/polar/o3_avk_output.dat
  [ -n "${where:-}" ] && file=$where
  got=$(gaps_of "$file")
  where=
  case $expect in
    exact) want=$mode; [ "$records_provenance" = yes ] || want=unknown
           [ "$got" = "$want" ] || fail "$label: the readers say '$got', the bytes were made by $want" ;;
    or_unknown) [ "$got" = "$mode" ] || [ "$got" = unknown ] || fail "$label: the readers say '$got', not $mode or unknown" ;;
    unknown) [ "$got" = unknown ] || fail "$label: the readers say '$got' of bytes made by $mode" ;;
  esac
done <<'CASES'
the run's own output|legacy|exact|where=legacy/polar/o3_avk_output.dat
cp -a (bytes and times kept)|skip|exact|copy_with_attributes skip/polar/o3_avk_output.dat case/polar/o3_avk_output.dat
cp onto an existing output|legacy|unknown|copy_with_attributes skip/polar/o3_avk_output.dat case/polar/o3_avk_output.dat; cp legacy/polar/o3_avk_output.dat case/polar/o3_avk_output.dat
cat > onto an existing output|legacy|unknown|copy_with_attributes skip/polar/o3_avk_output.dat case/polar/o3_avk_output.dat; cat legacy/polar/o3_avk_output.dat > case/polar/o3_avk_output.dat
cp --preserve=xattr|legacy|or_unknown|cp --preserve=xattr legacy/polar/o3_avk_output.dat case/polar/
sed -i on the output|skip|unknown|copy_with_attributes skip/polar/o3_avk_output.dat case/polar/o3_avk_output.dat; sed -i '6s/^ 2010/ 2011/' case/polar/o3_avk_output.dat
a copy to /dev/shm|skip|or_unknown|mkdir -p "$shm/polar"; cp -a skip/polar/o3_avk_output.dat "$shm/polar/"; where=$shm/polar/o3_avk_output.dat
CASES

# The gap note travels with the run's record into both exports.
if [ "$records_provenance" = yes ]; then
  note=$(sed -n 's/^o3_avk: note: //p' legacy/polar/notes.txt | head -n 1)
  for kind in "" --harp; do
    o3_avk_to_netcdf $kind legacy/polar/o3_avk_output.dat -o noted.nc
    "$python" -c 'import sys, netCDF4; sys.exit(netCDF4.Dataset("noted.nc").o3avk_gap_note != sys.argv[1])' "$note" ||
      fail "the export ${kind:-(cf)} lacks the run's gap note '$note'"
  done
  PYTHONPATH=$python_path "$python" -c \
    'import sys, o3avk; sys.exit(o3avk.read_output(sys.argv[1]).attrs["o3avk_gap_note"] != sys.argv[2])' \
    legacy/polar/o3_avk_output.dat "$note" || fail "read_output lacks the run's gap note" 
fi

# One directory of HARP products of one station: skip, legacy, a second table
# set and a second wavelength, the same series and times.
cp -r skip tables && cp -r skip wavelength
sed -i -E '/^#/!s/^([^ ]+) ([0-9])\.[0-9]/\1 \2.9/' tables/polar/o3_avk_lat_1[78].dat
sed -i '4s/.*/450.0/' wavelength/polar/input_file_o3_avk.dat
for set in tables wavelength; do (cd "$set/polar" && o3_avk > console.txt 2> notes.txt); done
! cmp -s skip/polar/o3_avk_output.dat tables/polar/o3_avk_output.dat || fail "the second table set gives the same kernels"
mkdir kernels
for set in skip legacy tables wavelength; do o3_avk_to_netcdf --harp "$set/polar/o3_avk_output.dat" -o "kernels/$set.nc"; done
harpcheck kernels/*.nc > check.txt 2>&1 || fail "harpcheck rejects an export: $(cat check.txt)"
[ "$(grep -c '\[OK\]$' check.txt)" = 4 ] || fail "harpcheck did not accept all four exports: $(cat check.txt)"
for set in skip legacy tables wavelength; do ncdump -h "kernels/$set.nc" | grep ':source_product = '; done > products.txt
[ "$(sort -u products.txt | wc -l)" = 4 ] || fail "two exports share a source_product: $(cat products.txt)"
! grep -v ':source_product = "[A-Za-z0-9._-]*" ;' products.txt || fail "a source_product has other characters"
harpmerge kernels merged.nc 2> errors.txt || fail "harpmerge failed: $(cat errors.txt)"
ncdump -v wavelength,gap_treatment merged.nc > merged.txt
grep -q "time = $((4 * records)) ;" merged.txt || fail "harpmerge kept $(grep 'time =' merged.txt) of $((4 * records)) records"
"$python" - "$records" "$records_provenance" <<'PY'
import sys, netCDF4, numpy as np
records, recorded = int(sys.argv[1]), sys.argv[2] == "yes"
with netCDF4.Dataset("merged.nc") as nc:
    wavelength, treatment = nc["wavelength"][:], nc["gap_treatment"][:]
assert wavelength.shape == treatment.shape == (4 * records,), (wavelength.shape, treatment.shape)
assert sorted(np.unique(wavelength).tolist()) == [450.0, 500.0], np.unique(wavelength)
assert (wavelength == 450.0).sum() == records, (wavelength == 450.0).sum()
# skip 0, legacy 1, unknown 2: three products of skip, one of legacy.
want = {0: 3 * records, 1: records} if recorded else {2: 4 * records}
assert {int(k): int((treatment == k).sum()) for k in np.unique(treatment)} == want, np.unique(treatment)
PY

# A station name HARP's collocation file would split or misread, through
# harpcollocate and derive_smoothed_column.
mkdir -p odd/kernels odd/profiles odd/smoothed
o3_avk_to_netcdf --harp skip/polar/o3_avk_output.dat --station "Ny-Ålesund, AWIPEV/Koldewey station" -o odd/kernels/odd.nc
ncdump -h odd/kernels/odd.nc > odd/header.txt
grep -qF ':station_name = "Ny-Ålesund, AWIPEV/Koldewey station" ;' odd/header.txt || fail "the name is not kept whole"
grep -q ':source_product = "Ny-_lesund__AWIPEV_Koldewey_station_o3_avk_500.00nm_' odd/header.txt ||
  fail "the source_product is not made safe: $(grep source_product odd/header.txt)"
"$python" - <<'PY'
import numpy as np, netCDF4
with netCDF4.Dataset("odd/kernels/odd.nc") as k:
    times = k["datetime"][:].filled(np.nan)
    status = k["kernel_status"][:]
record = int(np.argmax(status == 0))
edges = np.arange(0.0, 61.0)
with netCDF4.Dataset("odd/profiles/model.nc", "w", format="NETCDF3_64BIT_OFFSET") as nc:
    nc.Conventions = "HARP-1.0"
    nc.datetime_start = nc.datetime_stop = times[record] + 2.0 / 1440
    nc.createDimension("time", 1)
    nc.createDimension("vertical", 60)
    nc.createDimension("independent_2", 2)
    def variable(name, dims, units, values):
        v = nc.createVariable(name, "f8", dims)
        v.units = units
        v[:] = values
    variable("datetime", ("time",), "days since 2000-01-01", [times[record] + 2.0 / 1440])
    variable("latitude", ("time",), "degree_north", [78.9])
    variable("longitude", ("time",), "degree_east", [5.7])
    variable("altitude", ("vertical",), "km", edges[:-1] + 0.5)
    variable("altitude_bounds", ("vertical", "independent_2"), "km", np.stack([edges[:-1], edges[1:]], axis=1))
    variable("O3_column_number_density", ("time", "vertical"), "DU", np.full((1, 60), 5.0))
PY
(cd odd && harpcollocate -d 'datetime 15 [min]' -d 'point_distance 50 [km]' kernels profiles collocations.csv) \
  > odd/harp.txt 2>&1 || fail "harpcollocate failed: $(cat odd/harp.txt)"
[ "$(wc -l < odd/collocations.csv)" -ge 2 ] || fail "harpcollocate found no pair: $(cat odd/collocations.csv)"
(cd odd && harpmerge -a 'collocate_right("collocations.csv"); derive_smoothed_column(O3_column_number_density {time} [DU], altitude [km], "collocations.csv", a, "kernels")' profiles/model.nc smoothed/model.nc) \
  > odd/harp.txt 2>&1 || fail "derive_smoothed_column failed: $(cat odd/harp.txt)"
ncdump -v O3_column_number_density odd/smoothed/model.nc | grep -qE 'O3_column_number_density = [0-9.]+ ;' ||
  fail "no smoothed column: $(ncdump -v O3_column_number_density odd/smoothed/model.nc | tail -3)"

# A stream names no station: the exports stop with a usage error, the picture says so.
for kind in "" --harp; do
  rm -f stream.nc
  set +e
  o3_avk_to_netcdf $kind - -o stream.nc < skip/polar/o3_avk_output.dat 2> stream.txt
  status=$?
  set -e
  [ "$status" = 2 ] || fail "a stream without --station exits $status: $(cat stream.txt)"
  grep -q -- '--station NAME' stream.txt || fail "the usage error does not ask for --station: $(cat stream.txt)"
  [ ! -e stream.nc ] || fail "a stream without --station left a file"
  o3_avk_to_netcdf $kind <(cat skip/polar/o3_avk_output.dat) --station polar -o stream.nc 2> stream.txt ||
    fail "a stream with --station failed: $(cat stream.txt)"
done
o3_avk_plot - -o stream.svg < skip/polar/o3_avk_output.dat
grep -q 'averaging kernels: station unknown, gap mode unknown<' stream.svg || fail "the picture of a stream names a station"

# cdo seldate keeps where and at what wavelength the kernels are, and the flags.
o3_avk_to_netcdf skip/polar/o3_avk_output.dat -o cf.nc
first=$(ncdump -t -v time cf.nc | sed -n 's/^ time = "\([0-9-]*\).*/\1/p')
cdo -s seldate,"$first",2100-01-01 cf.nc selected.nc 2> errors.txt || fail "cdo seldate failed: $(cat errors.txt)"
ncdump -h selected.nc > selected.txt
grep -q ':station_name = "polar" ;' selected.txt || fail "cdo seldate lost the station: $(cat selected.txt)"
grep -q ':wavelength_nm = 500\. ;' selected.txt || fail "cdo seldate lost the wavelength: $(cat selected.txt)"
ncdump -h cf.nc > cf.txt
grep -q 'averaging_kernel:ancillary_variables = "kernel_status record_flags" ;' cf.txt || fail "no ancillary_variables"
grep -q 'record_flags:flag_masks = 1b, 2b, 4b ;' cf.txt || fail "record_flags has no flag_masks: $(cat cf.txt)"
echo "the exports, read_output and the picture say truly what they read, and HARP and CDO keep it"
