#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The README's HARP recipe, run as written with Debian's harp tools on two
# generated stations (mid-latitude and polar) and generated profile products
# (a Chapman-like ozone layer on 1 km and on 2 km layers, a few minutes from
# some records): harpcheck accepts the kernel products, and every smoothed
# column HARP derives equals the sum computed here from the output file's
# text (to 1e-9 relative), NaN where the kernel is missing; o3avk's
# smoothed_column gives HARP's numbers.
#   harp_workflow_test.sh README PYTHONPATH BIN_DIRECTORY...
set -euo pipefail
source "$(dirname "$0")/../support/readme_examples.sh"
readme=$1; python_path=$2; shift 2
put_on_path "$@"
python=$(debian_python)
require_commands harpcheck harpcollocate harpmerge
recipe=$(readme_block "$readme" "Applying the kernels" sh 3)
[ -n "$recipe" ] || fail "no HARP recipe in $readme"
enter_scratch

o3_avk_make_inputs ohp --records 2000 --seed 3 > /dev/null
o3_avk_make_inputs polar --records 2000 --seed 3 > /dev/null
sed -i '6s/.*/78.92/' polar/input_file_o3_avk.dat  # polar night in its first weeks
for station in ohp polar; do (cd "$station" && o3_avk > console.txt 2> stderr.txt); done

# Profiles a few minutes from chosen records: at ohp on 1 km and on 2 km
# layers, at the polar station on 1 km layers, for a record in the polar
# night and two with kernels.
mkdir profiles
"$python" - <<'PY'
import numpy as np, netCDF4

def record_times(station):
    series = np.loadtxt(station + "/example_series.dat")
    years = series[:, 0].astype(int)
    starts = (np.array(years - 2000, dtype="timedelta64[Y]") + np.datetime64("2000", "Y")).astype("datetime64[D]")
    return (starts - np.datetime64("2000-01-01")).astype(np.int64) + series[:, 1] - 1.0  # days since 2000-01-01

def kernel_missing(station):
    lines = open(station + "/o3_avk_output.dat", encoding="latin-1").read().splitlines()[5:]
    return np.array([line[47:57] == "0.9990E+03" for line in lines])

def chapman_partial_columns(edges, total=300.0, peak=22.0, scale=5.0):
    fine = np.linspace(0.0, 60.0, 600001)
    x = (fine - peak) / scale
    density = np.exp(1 - x - np.exp(-x))
    cumulative = np.concatenate([[0.0], np.cumsum((density[1:] + density[:-1]) / 2 * np.diff(fine))])
    at = np.interp(edges, fine, cumulative)
    return np.diff(at) / cumulative[-1] * total

def write(path, times, latitude, longitude, step):
    edges = np.arange(0.0, 60.0 + step / 2, step)
    with netCDF4.Dataset(path, "w", format="NETCDF3_64BIT_OFFSET") as nc:
        nc.Conventions = "HARP-1.0"
        nc.datetime_start, nc.datetime_stop = min(times), max(times)
        nc.createDimension("time", len(times))
        nc.createDimension("vertical", len(edges) - 1)
        nc.createDimension("independent_2", 2)
        def variable(name, dims, units, values):
            v = nc.createVariable(name, "f8", dims)
            v.units = units
            v[:] = values
        variable("datetime", ("time",), "days since 2000-01-01", times)
        variable("latitude", ("time",), "degree_north", latitude)
        variable("longitude", ("time",), "degree_east", longitude)
        variable("altitude", ("vertical",), "km", (edges[:-1] + edges[1:]) / 2)
        variable("altitude_bounds", ("vertical", "independent_2"), "km", np.stack([edges[:-1], edges[1:]], axis=1))
        variable("O3_column_number_density", ("time", "vertical"), "DU",
                 np.tile(chapman_partial_columns(edges), (len(times), 1)))

minute = 1.0 / 1440
ohp, polar = record_times("ohp"), record_times("polar")
missing = kernel_missing("polar")
polar_records = [int(np.argmax(missing)), int(np.argmin(missing)), int(np.argmin(missing)) + 1]
times_1km = [ohp[0] + 4 * minute, ohp[1] - 3 * minute] + [polar[r] + 2 * minute for r in polar_records]
latitudes = [44.0, 44.0] + [79.0] * 3
write("profiles/model_1km.nc", times_1km, latitudes, [5.8] * 5, 1.0)
write("profiles/model_2km.nc", [ohp[3] + 5 * minute, ohp[4] - 2 * minute], [44.0, 44.0], [5.8, 5.8], 2.0)
PY

bash -euo pipefail -c "$recipe" > recipe.txt 2>&1 || fail "the README's HARP recipe failed: $(cat recipe.txt)"
for station in ohp polar; do
  grep -q "^product: kernels/$station.nc" recipe.txt || fail "harpcheck did not check kernels/$station.nc: $(cat recipe.txt)"
done
! grep -q ERROR recipe.txt || fail "harpcheck rejects a product: $(cat recipe.txt)"

PYTHONPATH=$python_path "$python" - <<'PY'
import csv, math, numpy as np, netCDF4, o3avk

def text_kernels(station):
    lines = open(station + "/o3_avk_output.dat", encoding="latin-1").read().splitlines()[5:]
    values = np.array([[float(line[47 + 11 * k:57 + 11 * k]) for k in range(60)] for line in lines])
    return np.where(values >= 997, np.nan, values)

kernels = {"ohp": text_kernels("ohp"), "polar": text_kernels("polar")}
# The station of each kernel product, by the name HARP gives it (its source_product,
# or else its file name).
station_of = {}
for station in kernels:
    with netCDF4.Dataset("kernels/%s.nc" % station) as nc:
        station_of[nc.__dict__.get("source_product", station + ".nc")] = station
assert len(station_of) == 2, station_of
pairs = {int(row["collocation_index"]): row for row in csv.DictReader(open("collocations.csv"))}
assert len(pairs) == 7, pairs
checked = nan_seen = 0
for name in ("model_1km", "model_2km"):
    with netCDF4.Dataset("smoothed/%s.nc" % name) as smoothed, netCDF4.Dataset("profiles/%s.nc" % name) as profile:
        partial = profile["O3_column_number_density"][0, :].filled(np.nan)
        bounds = profile["altitude_bounds"][:].filled(np.nan)
        for got, index in zip(smoothed["O3_column_number_density"][:].filled(np.nan), smoothed["collocation_index"][:]):
            pair = pairs[int(index)]
            kernel = kernels[station_of[pair["source_product_a"]]][int(pair["index_a"])]
            # Each 2 km layer's column split evenly over its two 1 km layers.
            on_kernel_layers = np.repeat(partial / 2, 2) if len(partial) == 30 else partial
            expected = float(np.sum(kernel * on_kernel_layers))
            by_module = float(o3avk.smoothed_column(kernel, partial, bounds))
            if math.isnan(expected):
                assert math.isnan(got) and math.isnan(by_module), (name, index, got, by_module)
                nan_seen += 1
            else:
                assert abs(got - expected) <= 1e-9 * abs(expected), (name, index, got, expected)
                assert abs(by_module - got) <= 1e-9 * abs(got), (name, index, by_module, got)
            checked += 1
assert checked == 7 and nan_seen == 1, (checked, nan_seen)
PY
echo "harpcheck accepts the kernel products; HARP's smoothed columns are the kernels' sums, NaN where missing"
