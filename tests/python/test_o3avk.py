# SPDX-License-Identifier: BSD-3-Clause
"""The o3avk module against the program: the same doubles, the same
diagnostics, and the Dataset of the netCDF export."""
import copy
import errno
import os
import pickle
import re
import shutil
import subprocess

import numpy as np
import pytest

import o3avk

BIN = os.environ.get("O3AVK_BIN_DIRS", "").split(os.pathsep)


def program(name):
    for directory in BIN:
        path = os.path.join(directory, name)
        if os.path.isfile(path) and os.access(path, os.X_OK):
            return path
    raise RuntimeError(name + " not found in O3AVK_BIN_DIRS")


@pytest.fixture(scope="module")
def station_dir(tmp_path_factory):
    """A generated station with the program's output of its series."""
    directory = tmp_path_factory.mktemp("ohp")
    subprocess.run([program("o3_avk_make_inputs"), str(directory), "--records", "800"], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run([program("o3_avk")], cwd=directory, check=True, stdout=subprocess.DEVNULL)
    return directory


def series(directory):
    return np.loadtxt(directory / "example_series.dat", ndmin=2)


def output_records(directory):
    text = (directory / "o3_avk_output.dat").read_bytes()
    return text.split(b"\r\n", 5)[5]


def same_attributes(got, expected):
    """Attributes equal, numpy arrays (flag_values) by their values."""
    return got.keys() == expected.keys() and all(np.array_equal(got[k], expected[k]) for k in expected)


def records_provenance(path):
    """Whether the run could record its provenance with the output (a filesystem with extended attributes)."""
    try:
        os.getxattr(path, "user.o3avk.run")
    except OSError as error:
        if error.errno in (errno.ENOTSUP, errno.EOPNOTSUPP):
            return False
        raise
    return True


HISTORY_LINE = r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ: o3avk %s " % re.escape(o3avk.__version__)
UNKNOWN_RUN = "unknown (no o3_avk provenance recorded with the output)"


def test_kernels_are_the_doubles_the_program_writes(station_dir):
    station = o3avk.Station.from_directory(station_dir)
    s = series(station_dir)
    kernels = station.kernels(s[:, 1], s[:, 2], fill=999.0)
    assert kernels.shape == (len(s), 60) and kernels.dtype == np.float64
    lines = o3avk.format_record_lines(list(s[:, 0]), s[:, 1], s[:, 2], kernels)
    assert lines == output_records(station_dir)
    # Levels the tables cannot give are NaN by default, and only those.
    default = station.kernels(s[:, 1], s[:, 2])
    assert np.array_equal(np.isnan(default), kernels >= 997)
    assert np.array_equal(default[~np.isnan(default)], kernels[kernels < 997])
    # A column that is no number gives no kernel value: the fill, as for 999.
    assert (station.kernels([200.0, 200.0], [np.nan, 300.0], fill=-1.0)[0] == -1.0).all()


def test_the_same_bits_on_any_number_of_threads_and_after_pickling(station_dir):
    station = o3avk.Station.from_directory(station_dir)
    s = series(station_dir)
    one = station.kernels(s[:, 1], s[:, 2], threads=1)
    for threads in (2, 3, 7):
        assert np.array_equal(station.kernels(s[:, 1], s[:, 2], threads=threads), one, equal_nan=True)
    copy = pickle.loads(pickle.dumps(station))
    assert np.array_equal(copy.kernels(s[:, 1], s[:, 2]), one, equal_nan=True)
    assert (copy.name, copy.latitude, copy.wavelength) == (station.name, station.latitude, station.wavelength)
    assert np.array_equal(copy.albedo, station.albedo)


def test_every_pickle_protocol_and_reduce_give_the_same_station(station_dir):
    station = o3avk.Station.from_directory(station_dir)
    days, columns = [15.5, 200.25, 349.0], [300.0, 350.5, 280.0]
    reference = station.kernels(days, columns)
    copies = [pickle.loads(pickle.dumps(station, protocol=p)) for p in range(pickle.HIGHEST_PROTOCOL + 1)]
    make, arguments, state = station.__reduce__()
    rebuilt = make(*arguments)
    rebuilt.__setstate__(state)
    copies += [rebuilt, copy.copy(station), copy.deepcopy(station)]
    for other in copies:
        assert (other.name, other.latitude, other.longitude, other.gaps) == \
            (station.name, station.latitude, station.longitude, station.gaps)
        assert np.array_equal(other.kernels(days, columns), reference, equal_nan=True)
    blank = o3avk.Station.__new__(o3avk.Station)
    for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
        with pytest.raises(TypeError, match="not initialised"):
            pickle.dumps(blank, protocol=protocol)


def test_an_empty_thread_setting_is_a_usage_error(station_dir, monkeypatch):
    station = o3avk.Station.from_directory(station_dir)
    monkeypatch.setenv("O3AVK_THREADS", "")
    with pytest.raises(ValueError, match="O3AVK_THREADS must be a whole number from 1 to 1024"):
        station.kernels(100.0, 300.0)
    assert station.kernels(100.0, 300.0, threads=1).shape == (1, 60)


def test_a_station_from_values_matches_its_parameter_file(station_dir):
    by_file = o3avk.Station.from_directory(station_dir)
    by_values = o3avk.Station(tables=str(station_dir), latitude=43.93, longitude=5.71, wavelength=500.0)
    assert np.array_equal(by_values.kernels([15.5, 200.25], [300.0, 350.5]),
                          by_file.kernels([15.5, 200.25], [300.0, 350.5]), equal_nan=True)
    fixed = o3avk.Station(tables=str(station_dir), latitude=43.93, longitude=5.71, wavelength=500.0, albedo=0.3)
    assert np.array_equal(fixed.albedo, np.full(12, 0.3))
    clamped = o3avk.Station(tables=str(station_dir), latitude=89.0, longitude=200.0, wavelength=440.0)
    assert (clamped.latitude, clamped.longitude) == (84.99, -160.0)  # 200 E is 160 W
    assert (clamped.latitude_as_read, clamped.longitude_as_read) == (89.0, 200.0)
    assert o3avk.__version__ == "1.0.0"


def test_inputs_broadcast_in_any_numeric_type(station_dir):
    station = o3avk.Station.from_directory(station_dir)
    days = np.array([15.0, 46.0, 74.0, 105.0])
    reference = station.kernels(days, np.full(4, 300.0))
    assert np.array_equal(station.kernels(days, 300), reference, equal_nan=True)
    assert np.array_equal(station.kernels(days.astype(np.int32), np.int64(300)), reference, equal_nan=True)
    assert np.array_equal(station.kernels(days.astype(np.float32), np.float32(300.0)), reference, equal_nan=True)
    strided = np.repeat(days, 2)[::2]
    assert not strided.flags.c_contiguous or strided.base is not None
    assert np.array_equal(station.kernels(strided, 300.0), reference, equal_nan=True)
    assert station.kernels(15.0, 300.0).shape == (1, 60)
    assert station.kernels([], []).shape == (0, 60)
    grid = station.kernels(days[:, None], np.array([250.0, 300.0])[None, :])
    assert grid.shape == (8, 60) and np.array_equal(grid[1::2], reference, equal_nan=True)


def write_station(tmp_path, station_dir, change):
    target = tmp_path / "station"
    target.mkdir()
    for name in os.listdir(station_dir):
        if name.endswith(".dat"):
            (target / name).write_bytes((station_dir / name).read_bytes())
    change(target)
    return target


def replace_line(path, number, text):
    lines = path.read_text(encoding="latin-1").split("\n")
    lines[number - 1] = text
    path.write_text("\n".join(lines), encoding="latin-1")


# Each failure's class is its kind's, every one of them an InputError.
@pytest.mark.parametrize("change, kind, message", [
    (lambda d: (d / "input_file_o3_avk.dat").unlink(), o3avk.InputError,
     "file {d}/input_file_o3_avk.dat: the file does not exist in {d}"),
    (lambda d: replace_line(d / "input_file_o3_avk.dat", 4, "600"), o3avk.ParameterError,
     "file {d}/input_file_o3_avk.dat, line 4: the wavelength 600 nm lies outside 440 to 580 nm"),
    (lambda d: replace_line(d / "input_file_o3_avk.dat", 6, "north"), o3avk.InputError,
     "file {d}/input_file_o3_avk.dat, line 6: 'north' is not a number, reading the latitude"),
    (lambda d: replace_line(d / "o3_avk_lat_14.dat", 2, "1e19 x*0.5"), o3avk.InputError,
     "file {d}/o3_avk_lat_14.dat, line 2: 'x*0.5' has no positive repeat count before '*'"),
    (lambda d: (d / "albedo_07_494nm.dat").unlink(), o3avk.InputError,
     "file {d}/albedo_07_494nm.dat: the file does not exist in {d}"),
])
def test_each_input_failure_is_the_programs_diagnostic(tmp_path, station_dir, change, kind, message):
    directory = write_station(tmp_path, station_dir, change)
    with pytest.raises(o3avk.InputError) as raised:
        o3avk.Station.from_directory(directory)
    assert type(raised.value) is kind
    assert str(raised.value).startswith(message.format(d=directory)), str(raised.value)


def test_the_failure_classes_keep_except_input_error_catching_them():
    for name in ("ParameterError", "ResourceError", "OutputError"):
        assert issubclass(getattr(o3avk, name), o3avk.InputError), name
    assert issubclass(o3avk.InputError, ValueError)
    assert o3avk.ParameterError.__module__ == "o3avk._core" and o3avk.ParameterError.__doc__


def test_read_output_is_the_netcdf_export(tmp_path, station_dir):
    xr = pytest.importorskip("xarray")
    exported = tmp_path / "export.nc"
    subprocess.run([program("o3_avk_to_netcdf"), str(station_dir / "o3_avk_output.dat"), "-o", str(exported)],
                   check=True)
    with xr.open_dataset(exported) as expected:
        got = o3avk.read_output(station_dir / "o3_avk_output.dat")
        assert set(got.variables) == set(expected.variables)
        assert set(got.coords) == set(expected.coords)
        assert got.sizes == expected.sizes
        for name in expected.variables:
            assert got[name].dims == expected[name].dims, name
            assert same_attributes(got[name].attrs, expected[name].attrs), name
            assert got[name].dtype == expected[name].dtype, name
            assert np.array_equal(got[name].values, expected[name].values,
                                  equal_nan=got[name].dtype.kind == "f"), name
        skipped = {"history", "software", "source"}
        assert {k: v for k, v in got.attrs.items() if k not in skipped} == \
               {k: v for k, v in expected.attrs.items() if k not in skipped}
        # How the run computed the kernels, as it recorded it with the output.
        if records_provenance(station_dir / "o3_avk_output.dat"):
            assert (got.attrs["o3avk_version"], got.attrs["o3avk_gaps"]) == ("o3_avk " + o3avk.__version__, "skip")
        assert re.fullmatch(HISTORY_LINE + re.escape("read_output(%r)" % str(station_dir / "o3_avk_output.dat")),
                            got.attrs["history"]), got.attrs["history"]
        # The station's own Dataset: the same structure, kernels before the four-digit rounding.
        station = o3avk.Station.from_directory(station_dir)
        s = series(station_dir)
        ds = station.dataset(s[:, 0], s[:, 1], s[:, 2])
        assert set(ds.variables) == set(expected.variables) and ds.sizes == expected.sizes
        assert (ds.attrs["o3avk_version"], ds.attrs["o3avk_gaps"]) == ("o3_avk " + o3avk.__version__, "skip")
        assert re.fullmatch(HISTORY_LINE + r"Station\.dataset\(\) of the station .*", ds.attrs["history"])
        assert np.array_equal(ds.kernel_status, expected.kernel_status)
        # Both take the times from the series the run read.
        assert np.array_equal(ds.time.values, expected.time.values)
        assert expected.attrs["time_source"] == "exact, from the measurement series " + str(
            station_dir / "example_series.dat")
        assert np.array_equal(ds.day_number.values, s[:, 1])
        assert np.allclose(ds.averaging_kernel.values, expected.averaging_kernel.values, rtol=1e-3, equal_nan=True)
        assert ds.sel(time="2010-01").sizes["time"] > 0


@pytest.fixture(scope="module")
def polar_dir(tmp_path_factory):
    """A generated station at 78.92 N, where polar night and polar day leave months out of the tables."""
    directory = tmp_path_factory.mktemp("polar")
    subprocess.run([program("o3_avk_make_inputs"), str(directory), "--records", "800"], check=True,
                   stdout=subprocess.DEVNULL)
    replace_line(directory / "input_file_o3_avk.dat", 6, "78.92")
    return directory


@pytest.mark.parametrize("gaps", ["skip", "legacy"])
def test_each_treatment_of_gaps_gives_the_programs_doubles(polar_dir, gaps):
    subprocess.run([program("o3_avk"), "--gaps=" + gaps], cwd=polar_dir, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    station = o3avk.Station.from_directory(polar_dir, gaps=gaps)
    assert station.gaps == gaps
    s = series(polar_dir)
    kernels = station.kernels(s[:, 1], s[:, 2], fill=999.0)
    assert o3avk.format_record_lines(list(s[:, 0]), s[:, 1], s[:, 2], kernels) == output_records(polar_dir)
    by_values = o3avk.Station(tables=str(polar_dir), latitude=78.92, longitude=5.71, wavelength=500.0, gaps=gaps)
    assert np.array_equal(by_values.kernels(s[:, 1], s[:, 2], fill=999.0), kernels)
    copy = pickle.loads(pickle.dumps(station))
    assert copy.gaps == gaps and np.array_equal(copy.kernels(s[:, 1], s[:, 2], fill=999.0), kernels)
    if gaps == "skip":
        # No kernel in polar night (December) nor polar day (June); kernels at the equinoxes.
        assert np.isnan(station.kernels([349.0, 166.0], 300.0)).all()
        assert not np.isnan(station.kernels([74.0, 258.0], 300.0)).any()
    attrs = station.dataset(s[:5, 0], s[:5, 1], s[:5, 2]).attrs
    assert attrs["table_gaps"] == attrs["o3avk_gaps"] == gaps


def test_an_unknown_treatment_of_gaps_is_refused(polar_dir):
    with pytest.raises(ValueError, match=r"invalid argument 'none' for '--gaps' \(skip or legacy\)"):
        o3avk.Station.from_directory(polar_dir, gaps="none")
    assert o3avk.Station.from_directory(polar_dir).gaps == "skip"


def test_a_station_never_made_is_a_type_error_not_a_crash(station_dir):
    blank = o3avk.Station.__new__(o3avk.Station)
    for use in (lambda s: s.kernels(100.0, 300.0), lambda s: s.latitude, lambda s: s.name, pickle.dumps):
        with pytest.raises(TypeError, match="not initialised"):
            use(blank)
    # An unpickling that fails leaves such a Station too.
    station = o3avk.Station.from_directory(station_dir)
    make, arguments, state = station.__reduce_ex__(2)[:3]
    damaged = make(*arguments)
    with pytest.raises(o3avk.InputError):
        damaged.__setstate__(state[:9] + (b"short",) + state[10:])
    with pytest.raises(TypeError, match="not initialised"):
        damaged.kernels(100.0, 300.0)


@pytest.mark.parametrize("place, value, message", [
    (2, 700.0, "the wavelength 700 nm lies outside 440 to 580 nm"),
    (2, float("nan"), "the wavelength nan is not a finite number"),
    (4, float("nan"), "the latitude nan is not a finite number"),
    (3, 12.0, "a pickled Station's position or albedo is damaged"),
    (6, float("inf"), "the longitude inf is not a finite number"),
])
def test_a_tampered_pickle_is_refused_by_the_constructors_checks(station_dir, place, value, message):
    station = o3avk.Station.from_directory(station_dir)
    make, arguments, state = station.__reduce_ex__(2)[:3]
    tampered = list(state)
    tampered[place] = value
    with pytest.raises(o3avk.InputError, match=message):
        make(*arguments).__setstate__(tuple(tampered))


@pytest.mark.parametrize("values, message", [
    (dict(wavelength=float("nan")), "the wavelength nan is not a finite number"),
    (dict(albedo=float("nan")), "the fixed albedo nan is not a finite number"),
    (dict(longitude=float("nan")), "the longitude nan is not a finite number"),
    (dict(latitude=float("-inf")), "the latitude -inf is not a finite number"),
])
def test_values_that_are_not_finite_are_refused(station_dir, values, message):
    arguments = dict(tables=str(station_dir), latitude=43.93, longitude=5.71, wavelength=500.0)
    arguments.update(values)
    with pytest.raises(o3avk.ParameterError, match=message):
        o3avk.Station(**arguments)


@pytest.mark.parametrize("day", [np.array(["2010-01-01"], dtype="datetime64[D]"), None, "15.5",
                                 np.array([1 + 2j]), np.array([15.5], dtype=object), True])
def test_kernels_take_real_numbers_only(station_dir, day):
    station = o3avk.Station.from_directory(station_dir)
    with pytest.raises(TypeError, match="must hold real numbers"):
        station.kernels(day, 300.0)


def test_read_output_raises_input_error_on_a_damaged_file(tmp_path, station_dir):
    lines = (station_dir / "o3_avk_output.dat").read_bytes().split(b"\r\n")
    lines[7] = lines[7][:60] + b"x" + lines[7][61:]
    (tmp_path / "damaged.dat").write_bytes(b"\r\n".join(lines))
    with pytest.raises(o3avk.InputError, match=r"line 8: column 59 \(an averaging kernel\): .* is not a number"):
        o3avk.read_output(tmp_path / "damaged.dat")
    with pytest.raises(o3avk.InputError, match="longer than any line"):
        o3avk.read_output("/dev/zero", station="zero")


def test_read_output_rounds_the_times_only_without_the_runs_series(tmp_path, station_dir):
    pytest.importorskip("xarray")
    output = tmp_path / "o3_avk_output.dat"
    shutil.copy(station_dir / "o3_avk_output.dat", output)
    with pytest.warns(UserWarning, match="rounded to 0.01 day .there is no input_file_o3_avk.dat beside"):
        rounded = o3avk.read_output(output)
    # A copy keeps no record of the run: that is said, not guessed.
    assert rounded.attrs["o3avk_version"] == rounded.attrs["o3avk_gaps"] == UNKNOWN_RUN
    exact = o3avk.read_output(output, series=station_dir / "example_series.dat")
    s = series(station_dir)
    assert np.all(np.abs(rounded.time.values - exact.time.values) <= np.timedelta64(432, "s"))
    assert exact.time.values[0] == np.datetime64("2010-01-01") + np.timedelta64(round((s[0, 1] - 1) * 86400e9), "ns")
    other = tmp_path / "other.dat"
    other.write_text("2010 1.5 300\n")
    with pytest.raises(o3avk.InputError, match="not the series of .*: record 1 of .* is not the record at line 6 of the output"):
        o3avk.read_output(output, series=other)


@pytest.mark.parametrize("make", [
    lambda directory, station: o3avk.read_output(directory / "o3_avk_output.dat"),
    lambda directory, station: station.dataset(*series(directory)[:50].T),
    # Records without a date: the times need their fill value.
    lambda directory, station: station.dataset([2010.0, np.nan], [15.5, 16.0], [300.0, 310.0]),
], ids=["read_output", "dataset", "undated"])
def test_a_dataset_written_by_xarray_has_the_exports_fill_values(tmp_path, station_dir, make):
    xr = pytest.importorskip("xarray")
    netCDF4 = pytest.importorskip("netCDF4")
    exported = tmp_path / "export.nc"
    subprocess.run([program("o3_avk_to_netcdf"), str(station_dir / "o3_avk_output.dat"), "-o", str(exported)],
                   check=True)
    ds = make(station_dir, o3avk.Station.from_directory(station_dir))
    ds.to_netcdf(tmp_path / "written.nc")
    undated = bool(np.isnat(ds.time.values).any())
    with netCDF4.Dataset(tmp_path / "written.nc") as written, netCDF4.Dataset(exported) as export:
        assert "_FillValue" not in written["altitude"].ncattrs()
        assert ("_FillValue" in written["time"].ncattrs()) == undated
        for name in export.variables:
            # time and year need one where a record has no date, as the export's would.
            filled = "_FillValue" in export[name].ncattrs() or (undated and name in ("time", "year"))
            assert ("_FillValue" in written[name].ncattrs()) == filled, name
        assert written["kernel_status"].dtype == np.int8 and written["averaging_kernel"].dtype == np.float32
    with xr.open_dataset(tmp_path / "written.nc") as back:
        xr.testing.assert_identical(back, ds)


def test_a_station_reached_through_a_link_is_named_after_the_link(tmp_path, station_dir, monkeypatch):
    pytest.importorskip("xarray")
    link = tmp_path / "sodankyla"
    link.symlink_to(station_dir, target_is_directory=True)
    assert o3avk.read_output(link / "o3_avk_output.dat").station_name.item() == "sodankyla"
    assert o3avk.Station.from_directory(link).name == "sodankyla"
    # In the link, as a shell that changed into it leaves $PWD.
    monkeypatch.chdir(link)
    monkeypatch.setenv("PWD", str(link))
    assert o3avk.read_output("o3_avk_output.dat").station_name.item() == "sodankyla"
    assert o3avk.Station.from_directory(".").name == "sodankyla"


LAYERS_2KM = np.stack([np.arange(0.0, 60.0, 2.0), np.arange(2.0, 62.0, 2.0)], axis=1)


@pytest.mark.parametrize("partial, bounds, expected", [
    # On the kernel's layers: the plain sum.
    (np.arange(60.0), None, np.sum(np.arange(60.0) * (np.arange(60) + 1.0))),
    # Each 2 km layer split evenly over its two 1 km layers.
    (np.ones(30), LAYERS_2KM, np.sum((np.arange(60) + 1.0) / 2)),
    # Edges given top first, a layer reaching above 60 km: only its part below counts.
    (np.array([4.0, 6.0]), np.array([[2.0, 0.0], [58.0, 62.0]]), 2.0 * (1 + 2) + 1.5 * (59 + 60)),
    # A layer within one kernel layer.
    (np.array([3.0]), np.array([[10.25, 10.75]]), 3.0 * 11),
])
def test_smoothed_column_is_the_kernel_weighted_sum(partial, bounds, expected):
    kernel = np.arange(60) + 1.0  # 1 at 0.5 km ... 60 at 59.5 km
    assert o3avk.smoothed_column(kernel, partial, bounds) == pytest.approx(expected, rel=1e-12)


def test_smoothed_column_broadcasts_and_is_nan_where_a_kernel_is_missing():
    kernels = np.ones((3, 60))
    kernels[1, 7] = np.nan
    got = o3avk.smoothed_column(kernels, np.full((3, 30), 2.0), LAYERS_2KM)
    assert got.shape == (3,) and got[0] == got[2] == 60.0 and np.isnan(got[1])
    with pytest.raises(ValueError, match="60 values in their last axis"):
        o3avk.smoothed_column(kernels, np.ones((3, 30)))
    with pytest.raises(ValueError, match="bounds need shape"):
        o3avk.smoothed_column(kernels, np.ones((3, 30)), LAYERS_2KM[:10])
    with pytest.raises(ValueError, match="kernels need 60 levels"):
        o3avk.smoothed_column(np.ones(59), np.ones(60))


@pytest.mark.parametrize("bounds, named", [
    (np.array([[0.0, 2.0], [np.nan, 4.0]]), r"bounds\[1\] is \[nan, 4.0\] \(1 of 2 layers\)"),
    (np.array([[0.0, 2.0], [2.0, np.inf]]), r"bounds\[1\] is \[2.0, inf\]"),
    (np.array([[-np.inf, 2.0], [2.0, np.inf]]), r"bounds\[0\] is \[-inf, 2.0\] \(2 of 2 layers\)"),
    # One per profile: the second profile's second layer.
    (np.array([[[0.0, 2.0], [2.0, 4.0]], [[0.0, 2.0], [2.0, np.nan]]]), r"bounds\[1, 1\] is \[2.0, nan\] \(1 of 4"),
])
def test_smoothed_column_refuses_bounds_that_are_not_finite(bounds, named):
    with pytest.raises(ValueError, match=r"bounds must be finite altitudes \(km\): " + named):
        o3avk.smoothed_column(np.ones((2, 60)), np.ones((2, 2)), bounds)


def test_a_station_cannot_be_initialised_again(station_dir):
    station = o3avk.Station.from_directory(station_dir)
    state = station.__getstate__()
    other = o3avk.Station(tables=str(station_dir), latitude=-60.0, longitude=5.71, wavelength=440.0)
    for again in (lambda: station.__init__(tables=str(station_dir), latitude=-60.0, longitude=5.71, wavelength=440.0),
                  lambda: station.__setstate__(other.__getstate__())):
        with pytest.raises(TypeError, match="initialised already"):
            again()
    assert station.__getstate__()[2:8] == state[2:8] and station.latitude == 43.93


@pytest.mark.parametrize("use", [
    lambda station, masked: station.kernels(masked, 300.0),
    lambda station, masked: station.kernels(100.0, masked * 0 + 300.0),
    lambda station, masked: station.dataset(2010.0, masked, 300.0),
    lambda station, masked: o3avk.smoothed_column(np.ones((3, 60)), masked[:, None] * np.ones(60)),
    lambda station, masked: o3avk.format_record_lines([2010.0] * 3, masked, np.full(3, 300.0), np.ones((3, 60))),
], ids=["day", "column", "dataset", "smoothed_column", "format_record_lines"])
def test_masked_values_are_refused_and_an_empty_mask_is_no_mask(station_dir, use):
    station = o3avk.Station.from_directory(station_dir)
    values = np.array([15.5, 100.0, 200.25])
    with pytest.raises(ValueError, match=r"is a masked array with \d+ masked values, and o3avk reads no masks"):
        use(station, np.ma.masked_array(values, mask=[False, True, False]))
    plain, unmasked = use(station, values), use(station, np.ma.masked_array(values))
    if isinstance(plain, np.ndarray):
        assert np.array_equal(plain, unmasked, equal_nan=True)
    else:
        assert type(plain) == type(unmasked)


def test_read_output_takes_a_day_of_1e308_as_the_output_shows_it(tmp_path, station_dir):
    pytest.importorskip("xarray")
    directory = write_station(tmp_path, station_dir, lambda d: replace_line(d / "example_series.dat", 3, "2010 1e308 300"))
    subprocess.run([program("o3_avk")], cwd=directory, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    line = output_records(directory).split(b"\r\n")[2]
    assert line[7:14] == b"*******"
    ds = o3avk.read_output(directory / "o3_avk_output.dat").load()
    reference = o3avk.read_output(station_dir / "o3_avk_output.dat")
    # The record without a day has no time; the others keep their exact ones.
    assert np.isnan(ds.day_number.values[2]) and np.isnat(ds.time.values[2]) and ds.year.values[2] == 2010
    others = np.arange(len(ds.day_number)) != 2
    assert np.array_equal(ds.time.values[others], reference.time.values[others])
    assert np.array_equal(ds.averaging_kernel.values[2], np.float32(
        [float(line[47 + 11 * k:57 + 11 * k].replace(b"E", b"e")) for k in range(60)]))
