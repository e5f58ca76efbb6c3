# SPDX-License-Identifier: BSD-3-Clause
"""Ozone total-column averaging kernels of o3_avk, computed in the process.

    import o3avk
    station = o3avk.Station.from_directory("ohp")          # as a run in ohp/ would
    k = station.kernels(day=[15.5, 46.0], column=[300.0, 320.0])   # (2, 60), 0.5 km first

The values are the doubles the program writes into o3_avk_output.dat for the
same records; levels the tables cannot give are NaN (fill=999.0 keeps the
program's marker). Missing table values never enter an interpolation, as in
the program's default; gaps="legacy" gives the values of o3_avk --gaps=legacy.
Failures raise the program's diagnostic as an InputError, or as one of its
subclasses where the kind is known: ParameterError (a value out of its
range), ResourceError (the system ran short of memory or open files),
OutputError (a scratch copy that cannot be written). Bad arguments are a
ValueError or a TypeError.

Arrays are taken as plain numbers: a numpy masked array with masked entries
is refused (ValueError), since the numbers under its mask would count as
data; pass the values to use, such as a[~a.mask] or a.filled(numpy.nan) (a
record with a NaN day or column gets NaN kernels). A masked array with
nothing masked is taken as its values.
"""
import functools as _functools

import numpy as _np

from ._core import InputError, OutputError, ParameterError, ResourceError, Station, __version__, level_count
from . import _core

__all__ = ["Station", "InputError", "ParameterError", "ResourceError", "OutputError", "read_output",
           "smoothed_column", "format_record_lines", "__version__", "level_count"]

_ALTITUDES = _np.arange(level_count) + 0.5  # km, the centres of the 1 km layers
_LAYER_EDGES = _np.arange(level_count + 1, dtype=_np.float64)  # km, the kernel's layers' edges


def _onto_kernel_layers(partial_columns, bounds):
    """Partial columns (DU) on the layers `bounds` (km, (layers, 2) or one such
    array per profile) as partial columns on the kernel's 1 km layers: each
    layer's column split evenly over its depth, as HARP regrids partial
    columns. Parts outside 0-60 km are dropped."""
    bounds = _np.asarray(bounds, dtype=_np.float64)
    low = _np.minimum(bounds[..., 0], bounds[..., 1])[..., None]  # (..., layers, 1)
    high = _np.maximum(bounds[..., 0], bounds[..., 1])[..., None]
    overlap = _np.clip(_np.minimum(high, _LAYER_EDGES[1:]) - _np.maximum(low, _LAYER_EDGES[:-1]), 0.0, None)
    share = _np.divide(overlap, high - low, out=_np.zeros_like(overlap), where=high > low)
    return _np.einsum("...j,...jk->...k", partial_columns, share)


def smoothed_column(kernels, partial_columns, bounds=None):
    """The column (DU) that each kernel sees of a profile: the sum over the 60
    layers of kernel times the profile's partial column in that layer.

    kernels: (..., 60), the 0.5 km level first, as Station.kernels gives them.
    partial_columns: (..., layers) in DU, on the kernel's 1 km layers when
    `bounds` is None (layers = 60), otherwise on the layers whose lower and
    upper edges (km) `bounds` gives, (layers, 2) or one per profile; each such
    layer's column is split evenly over its overlap with the kernel's layers,
    as HARP's derive_smoothed_column does. NaN where a kernel level is missing.
    Bounds that are not finite are a ValueError (such a layer has no place).
    """
    kernels = _real_array(kernels, "kernels")
    partial_columns = _real_array(partial_columns, "partial_columns")
    if kernels.shape[-1:] != (level_count,):
        raise ValueError("kernels need %d levels in their last axis, not shape %s" % (level_count, kernels.shape))
    if bounds is None:
        if partial_columns.shape[-1:] != (level_count,):
            raise ValueError("partial_columns on the kernel's layers need %d values in their last axis "
                             "(or give bounds), not shape %s" % (level_count, partial_columns.shape))
        on_layers = partial_columns
    else:
        bounds = _real_array(bounds, "bounds")
        if bounds.shape[-1:] != (2,) or bounds.shape[-2:-1] != partial_columns.shape[-1:]:
            raise ValueError("bounds need shape (layers, 2) with the layers of partial_columns, not %s"
                             % (bounds.shape,))
        unplaced = _np.argwhere(~_np.isfinite(bounds).all(axis=-1))
        if len(unplaced):
            at = tuple(int(i) for i in unplaced[0])
            raise ValueError("bounds must be finite altitudes (km): bounds[%s] is %s (%d of %d layers)"
                             % (", ".join(map(str, at)), bounds[at].tolist(), len(unplaced), bounds[..., 0].size))
        on_layers = _onto_kernel_layers(partial_columns, bounds)
    return _np.sum(kernels * on_layers, axis=-1)


def _unmasked(values, name):
    """`values` unchanged; a ValueError when it is a masked array with masked
    entries, whose numbers underneath are no data."""
    if _np.ma.is_masked(values):
        raise ValueError("%s is a masked array with %d masked values, and o3avk reads no masks: pass the values "
                         "to use, such as %s[~%s.mask] or %s.filled(numpy.nan)"
                         % (name, _np.ma.count_masked(values), name, name, name))
    return values


def _real_array(values, name):
    """`values` as float64, from real numbers only (integers and floats of any
    width): dates, strings, objects, complex numbers and booleans are a
    TypeError, masked values a ValueError."""
    array = _np.asarray(_unmasked(values, name))
    if array.dtype.kind not in "iuf":
        raise TypeError("%s must hold real numbers (day numbers or DU), not %s" % (name, array.dtype))
    return array.astype(_np.float64, copy=False)


def _kernels(self, day, column, threads=None, fill=_np.nan):
    """Kernels of the records (day, column), numpy arrays or scalars broadcast
    together: a float64 array of shape (records, 60), the 0.5 km level first.

    day: day number of the year (day 1.0 = 1 January 00:00 UTC); column: ozone
    column (DU). threads: worker threads (default as the program: O3AVK_THREADS,
    else every core the process may use); the GIL is released meanwhile.
    fill: the value of missing levels: at 997 or more, which the tables cannot
    give, or not a number, as for a column that is none (NaN by default; 999.0
    keeps every value exactly as the program writes it).
    """
    day, column = _real_array(day, "day"), _real_array(column, "column")
    day, column = _np.broadcast_arrays(day, column)
    day = _np.ascontiguousarray(day.reshape(-1))
    column = _np.ascontiguousarray(column.reshape(-1))
    return self._kernels(day, column, threads, float(fill))


Station.kernels = _kernels


def _once(initialise):
    """Station's `initialise` (__init__, __setstate__), refusing a Station that
    is made already: pybind11 would ignore the call and keep the old station."""
    @_functools.wraps(initialise)
    def initialise_once(self, *args, **kwargs):
        if _core._initialised(self):
            raise TypeError("this o3avk.Station is initialised already and cannot be made again: make a new one "
                            "with Station(...) or Station.from_directory(...)")
        initialise(self, *args, **kwargs)
    return initialise_once


Station.__init__ = _once(Station.__init__)
Station.__setstate__ = _once(Station.__setstate__)


def _blank_station():
    """A Station not yet made, which unpickling gives its state (__setstate__)."""
    return Station.__new__(Station)


def _reduce_ex(self, protocol=0):
    """The same form for every pickle protocol, 0 to pickle.HIGHEST_PROTOCOL:
    the inherited one of protocols 0 and 1 (copyreg) would make a bare base
    instance, which pybind11 refuses by ending the interpreter."""
    return (_blank_station, (), self.__getstate__())


def _reduce(self):
    return _reduce_ex(self)


_reduce.__doc__ = _reduce_ex.__doc__
Station.__reduce_ex__ = _reduce_ex
Station.__reduce__ = _reduce


@_functools.wraps(_core.format_record_lines)
def format_record_lines(year, day, column, kernels):
    return _core.format_record_lines(_unmasked(year, "year"), _unmasked(day, "day"),
                                     _unmasked(column, "column"), _unmasked(kernels, "kernels"))


# The days from 1970-01-01 that a time of datetime64[ns] can be: 1677-09-22 to
# 2262-04-10, whole days.
_TIME_RANGE = tuple((_np.datetime64(d) - _np.datetime64("1970-01-01")) / _np.timedelta64(1, "D")
                    for d in ("1677-09-22", "2262-04-11"))


def _require_xarray():
    try:
        import xarray
    except ImportError as error:  # pragma: no cover - depends on the machine
        raise ImportError("o3avk's datasets need xarray (Debian: python3-xarray; pip: xarray)") from error
    return xarray


# The netCDF library's default fill values, which the export writes as _FillValue.
_EXPORT_FILL = {"int32": _np.int32(-2147483647), "float32": _np.float32(9.9692099683868690e36),
                "float64": _np.float64(9.9692099683868690e36)}


def _history_line(call):
    """A line of the history attribute, as the export writes one: the time (UTC) and what made the data."""
    import datetime
    now = datetime.datetime.now(datetime.timezone.utc)
    return "%s: o3avk %s %s" % (now.strftime("%Y-%m-%dT%H:%M:%SZ"), __version__, call)


def _build_dataset(year, year_known, day, column, kernel, station_name, latitude, longitude, wavelength,
                   texts, source, time_source, run, history, time_days=None):
    """The variables, dimensions and attributes that o3_avk_to_netcdf writes
    (the layout is the export's own, from _core), decoded as xarray decodes
    them, and encoded as the export stores them, so that to_netcdf() writes a
    _FillValue only where the export does (no coordinate has one). run: the
    program, the gap treatment that computed the kernels and the run's note on
    the tables' gaps (o3avk_version, o3avk_gaps, o3avk_gap_note); time_days: the exact day numbers the times come from
    (default: day)."""
    xr = _require_xarray()
    year = _np.asarray(year)
    time_days = _np.asarray(day if time_days is None else time_days, dtype=_np.float64)
    dated = year_known & _np.isfinite(time_days)
    time = _core._days_since_1970(_np.where(year_known, year, 1970), _np.where(dated, time_days, 1.0))
    # A time that datetime64[ns] cannot hold, such as that of a day number of
    # 1e308 (which the output shows as asterisks), counts as none.
    dated &= (_TIME_RANGE[0] <= time) & (time < _TIME_RANGE[1])
    time = _np.where(dated, time, _np.nan)
    increasing = bool(dated.all() and (len(time) < 2 or _np.all(_np.diff(time) > 0)))
    layout = _core._netcdf_layout("cf", increasing, not bool(dated.all()), not bool(year_known.all()))
    years = year.astype(_np.int32) if bool(year_known.all()) else _np.where(year_known, year, _np.nan)
    kernel = _np.asarray(kernel, dtype=_np.float64)
    missing = _np.isnan(kernel).sum(axis=1)
    complete, some_missing, none = layout["kernel_status"]
    values = {
        "time": time, "year": years, "day_number": _np.asarray(day, dtype=_np.float64),
        "ozone_column": _np.asarray(column, dtype=_np.float64),
        "kernel": kernel,
        "kernel_status": _np.where(missing == 0, complete, _np.where(missing < level_count, some_missing, none))
        .astype(_np.int8),
        "record_flags": _np.asarray(_core._record_flags(time_days, _np.asarray(column, dtype=_np.float64)),
                                    dtype=_np.int8).reshape(-1),
        "latitude": float(latitude), "longitude": float(longitude), "wavelength": float(wavelength),
        "station_name": _np.array(station_name, dtype=object), "altitude": _ALTITUDES,
        "altitude_bounds": _np.stack([_ALTITUDES - 0.5, _ALTITUDES + 0.5], axis=1),
    }
    # The kernels as the file stores them; the text variable is a plain string.
    dtypes = {"float32": _np.float32, "float64": _np.float64}
    data_vars, coords, encoding = {}, {}, {}
    coordinates = set()
    for v in layout["variables"]:
        if v["fill_value"]:
            encoding[v["name"]] = {"_FillValue": _EXPORT_FILL[v["storage"]], "dtype": v["storage"]}
        else:
            encoding[v["name"]] = {"_FillValue": None}
        attrs = dict(v["attributes"])
        attrs.pop("_Encoding", None)
        coordinates.update(attrs.pop("coordinates", "").split())
        dims = tuple(d for d in v["dimensions"] if d != "name_strlen")
        value = values[v["content"]]
        if v["storage"] in dtypes and v["content"] != "year":
            value = _np.asarray(value, dtype=dtypes[v["storage"]])
        data_vars[v["name"]] = (dims, value, attrs)
    for name in list(data_vars):
        if name in coordinates or name in ("altitude", "time"):
            coords[name] = data_vars.pop(name)
    attrs = _core._global_attributes("cf", station_name, source, history, "o3avk " + __version__, time_source,
                                     *texts, float(wavelength), *run)
    ds = xr.Dataset(data_vars=data_vars, coords=coords, attrs=attrs)
    ds = xr.decode_cf(ds)
    # A netCDF string reads back as a Python str object; the same here.
    ds = ds.assign_coords(station_name=ds.station_name.astype(object))
    for name, settings in encoding.items():
        ds.variables[name].encoding.update(settings)
    return ds


def _dataset(self, year, day, column, threads=None):
    """An xarray Dataset of these records, with the variables, coordinates and
    attributes that o3_avk_to_netcdf writes (the kernels as computed, not
    rounded to the output file's four digits, in float32 as the export stores
    them; missing levels NaN)."""
    year, day, column = _np.broadcast_arrays(_np.asarray(_unmasked(year, "year"), dtype=_np.float64),
                                             _np.asarray(_unmasked(day, "day"), dtype=_np.float64),
                                             _np.asarray(_unmasked(column, "column"), dtype=_np.float64))
    year, day, column = (_np.ascontiguousarray(a.reshape(-1)) for a in (year, day, column))
    kernel = self.kernels(day, column, threads=threads)
    known = _np.isfinite(year) & (_np.abs(year) < 2**31)
    whole = _np.trunc(_np.where(known, year, 0)).astype(_np.int64)
    texts = tuple("%.2f" % v for v in (self.latitude_as_read, self.longitude_as_read, self.wavelength))
    ds = _build_dataset(whole, known, day, column, kernel, self.name, self.latitude_as_read,
                        self.longitude_as_read, self.wavelength, texts, "o3avk " + __version__,
                        "exact, the day numbers given", (_core._program_and_version(), self.gaps, ""),
                        _history_line("Station.dataset() of the station %s" % self.name))
    # How missing table values were treated: o3_avk's --gaps.
    ds.attrs["table_gaps"] = self.gaps
    return ds


Station.dataset = _dataset


def read_output(path, series=None, station=None):
    """An o3_avk_output.dat as the Dataset that o3_avk_to_netcdf makes of it:
    every field read exactly by its columns, asterisk fields, non-finite values
    and the 999 fill (997 and more) as NaN. The times are exact when the
    measurement series matches the output record for record: by default the
    series that input_file_o3_avk.dat beside it names, or `series`; otherwise
    they are the rounded day numbers, with a warning. A record whose time lies
    outside 1677-09-22 to 2262-04-10 (what datetime64[ns] holds), such as one
    with the day number 1e308, has none (NaT), as one without a year; its
    other fields are read as they stand. The station is `station`, or the
    name of the directory holding the file; a stream (standard input "-", a
    pipe, /dev/fd/N) needs `station` (ValueError without it). The version, gap
    treatment and gap note are those the run recorded with the file, and
    "unknown (...)" where it has no record that fits its bytes. Raises
    InputError on a damaged file, or a `series` that does not match."""
    import os
    import warnings

    arrays = _core._read_output_arrays(os.fspath(path), station)
    texts = (arrays["latitude_text"], arrays["longitude_text"], arrays["wavelength_text"])
    exact, time_source, note = _core._exact_day_numbers(
        os.fspath(path), None if series is None else os.fspath(series), arrays["year"], arrays["year_known"],
        arrays["day_number"])
    if note:
        warnings.warn(note, stacklevel=2)
    try:
        call = "read_output(%r%s%s)" % (os.fspath(path), "" if series is None else ", series=%r" % os.fspath(series),
                                        "" if station is None else ", station=%r" % station)
        return _build_dataset(arrays["year"], arrays["year_known"], arrays["day_number"], arrays["ozone_column"],
                              arrays["averaging_kernel"], arrays["station_name"], arrays["latitude"],
                              arrays["longitude"], arrays["wavelength"], texts, "o3_avk output file " + os.fspath(path),
                              time_source, (arrays["o3avk_version"], arrays["o3avk_gaps"], arrays["o3avk_gap_note"]),
                              _history_line(call),
                              time_days=exact)
    except (ValueError, OverflowError) as error:  # times xarray cannot decode, say
        raise InputError("file %s: cannot decode it as a dataset: %s" % (os.fspath(path), error)) from error
