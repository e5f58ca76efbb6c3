#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The README's recipes for a model's profiles, run as written and in the
# README's order on freshly generated example inputs: its two runs of one
# station (2009 and 2010, the latter with records a few minutes from the
# model's profiles), its CDL text made into a HARP product with ncgen,
# smoothed by the HARP recipe with the runs' kernels, the station's column put beside each
# smoothed column, the two runs merged into one product (its index derived
# again) and smoothed once more, and the same smoothing with xarray. Every
# smoothed column is checked against the kernels read from the output file's
# text and the profiles read from the product.
#   harp_model_recipes_test.sh README PYTHONPATH BIN_DIRECTORY...
set -euo pipefail
source "$(dirname "$0")/../support/readme_examples.sh"
readme=$1; python_path=$2; shift 2
put_on_path "$@"
python=$(debian_python)
require_commands ncgen ncks harpcheck harpcollocate harpmerge harpdump
section="Applying the kernels"
cdl=$(readme_block "$readme" "$section" cdl)
make_runs=$(readme_block "$readme" "$section" sh 1)
make_profiles=$(readme_block "$readme" "$section" sh 2)
recipe=$(readme_block "$readme" "$section" sh 3)
beside=$(readme_block "$readme" "$section" sh 4)
merged=$(readme_block "$readme" "$section" sh 5)
snippet=$(readme_block "$readme" "$section" python)
for block in "$make_runs" "$cdl" "$recipe" "$make_profiles" "$beside" "$merged" "$snippet"; do
  [ -n "$block" ] || fail "a recipe of \"$section\" is missing from $readme"
done
enter_scratch

run_block() {  # run_block NAME BLOCK: runs a README block, its output in NAME.txt
  bash -euo pipefail -c "$2" > "$1.txt" 2>&1 || fail "the README's $1 recipe failed: $(cat "$1.txt")"
}

run_block runs "$make_runs"
printf '%s\n' "$cdl" > model.cdl
run_block profiles "$make_profiles"
grep -q '^import: .*\[OK\]' profiles.txt || fail "harpcheck does not accept the model's product: $(cat profiles.txt)"

run_block HARP "$recipe"
[ "$(tail -n +2 collocations.csv | wc -l)" = 3 ] || fail "the recipe paired $(tail -n +2 collocations.csv | wc -l) records, not 3"
cp smoothed/model.nc smoothed_by_run.nc
run_block beside "$beside"
run_block merged "$merged"
PYTHONPATH=$python_path run_block xarray "$python - <<'PY'
$snippet
PY"

"$python" - <<'PY'
import csv, datetime, math, numpy as np, netCDF4

EPOCH = datetime.datetime(2000, 1, 1)

def run(name):
    lines = open(name + "/o3_avk_output.dat", encoding="latin-1").read().splitlines()[5:]
    kernels = np.array([[float(line[47 + 11 * k:57 + 11 * k]) for k in range(60)] for line in lines])
    series = np.loadtxt(name + "/example_series.dat")
    days = np.array([(datetime.datetime(int(y), 1, 1) - EPOCH).days + d - 1.0 for y, d in series[:, :2]])
    return np.where(kernels >= 997, np.nan, kernels), series[:, 2], days   # days since 2000-01-01

def days_since_2000(variable):
    return np.array([(t - EPOCH).total_seconds() / 86400
                     for t in netCDF4.num2date(variable[:], variable.units, only_use_cftime_datetimes=False)])

def values(nc, name):
    return nc[name][:].filled(np.nan) if np.ma.isMaskedArray(nc[name][:]) else np.asarray(nc[name][:])

kernels, columns, record_days = run("ohp_2010")
records_2009 = len(run("ohp_2009")[1])
with netCDF4.Dataset("profiles/model.nc") as nc:
    partial, model_days = values(nc, "O3_column_number_density"), days_since_2000(nc["datetime"])
# The record paired with each profile: the one less than 15 minutes from it.
paired = [int(np.flatnonzero(np.abs(record_days - day) < 15 / 1440)[0]) for day in model_days]
expected = [float(np.sum(kernels[r] * p)) for r, p in zip(paired, partial)]
assert all(math.isfinite(e) for e in expected), expected

def check_smoothed(path):
    with netCDF4.Dataset(path) as nc:
        got, days = values(nc, "O3_column_number_density"), days_since_2000(nc["datetime"])
    profiles = [int(np.argmin(np.abs(model_days - day))) for day in days]
    assert sorted(profiles) == [0, 1, 2], (path, days)
    for column, j in zip(got, profiles):
        assert abs(column - expected[j]) <= 1e-9, (path, j, column, expected[j])

check_smoothed("smoothed_by_run.nc")

# The station's column beside each smoothed column, row by row.
with netCDF4.Dataset("compared.nc") as nc:
    rows = zip(days_since_2000(nc["datetime"]), values(nc, "O3_column_number_density"),
               values(nc, "smoothed_O3_column_number_density"))
    assert len(nc.dimensions["time"]) == 3
    for day, station, smoothed in rows:
        r = int(np.argmin(np.abs(record_days - day)))
        j = paired.index(r)
        assert abs(station - columns[r]) <= 1e-9, (r, station, columns[r])
        assert abs(smoothed - expected[j]) <= 1e-9, (r, smoothed, expected[j])

# The merged runs: their index again, the pairs counted in the merged product.
with netCDF4.Dataset("merged/ohp.nc") as nc:
    # HARP names a product without a source_product attribute by its file name.
    merged_name = nc.__dict__.get("source_product", "ohp.nc")
    assert list(nc["index"][:]) == list(range(records_2009 + len(columns))), nc["index"][:]
pairs = list(csv.DictReader(open("collocations.csv")))
assert sorted(int(p["index_a"]) for p in pairs) == [records_2009 + r for r in paired], pairs
assert all(p["source_product_a"] == merged_name for p in pairs), (pairs, merged_name)
check_smoothed("smoothed/model.nc")

# xarray's smoothing of every record: NaN where no profile is near (no 0.0), the
# paired records as above but for the float32 kernels; no _FillValue on coordinates.
with netCDF4.Dataset("ohp_2010_smoothed.nc") as nc:
    nc.set_auto_mask(False)
    smoothed = nc["smoothed_column"][:]
    assert np.flatnonzero(np.isfinite(smoothed)).tolist() == sorted(paired), smoothed
    for j, r in enumerate(paired):
        assert abs(smoothed[r] - expected[j]) <= 1e-6 * expected[j], (r, smoothed[r], expected[j])
    for name in ("time", "altitude", "latitude", "longitude"):
        assert "_FillValue" not in nc[name].ncattrs(), (name, nc[name].ncattrs())
    assert np.allclose(days_since_2000(nc["time"]), record_days, rtol=0, atol=1e-5), nc["time"][:5]
PY
echo "the README's model profile, its smoothing by HARP (per run and merged), the columns side by side and xarray's smoothing agree with the kernels' sums"
