"""Ozone total-column averaging kernels of o3_avk, computed in the process.

    import o3avk
    station = o3avk.Station.from_directory("ohp")          # as a run in ohp/ would
    k = station.kernels(day=[15.5, 46.0], column=[300.0, 320.0])   # (2, 60), 0.5 km first

The values are the doubles the program writes into o3_avk_output.dat for the
same records; levels the tables cannot give are NaN (fill=999.0 keeps the
program's marker). Missing table values never enter an interpolation, as in
the program's default; gaps="legacy" gives the values of o3_avk --gaps=legacy.
Input failures raise InputError with the program's diagnostic.
"""
import numpy as _np

from ._core import InputError, Station, __version__, format_record_lines, level_count
from . import _core

__all__ = ["Station", "InputError", "read_output", "format_record_lines", "__version__", "level_count"]

_ALTITUDES = _np.arange(level_count) + 0.5  # km, the centres of the 1 km layers


def _real_array(values, name):
    """`values` as float64, from real numbers only (integers and floats of any
    width): dates, strings, objects, complex numbers and booleans are a TypeError."""
    array = _np.asarray(values)
    if array.dtype.kind not in "iuf":
        raise TypeError("%s must hold real numbers (day numbers or DU), not %s" % (name, array.dtype))
    return array.astype(_np.float64, copy=False)


def _kernels(self, day, column, threads=None, fill=_np.nan):
    """Kernels of the records (day, column), numpy arrays or scalars broadcast
    together: a float64 array of shape (records, 60), the 0.5 km level first.

    day: day number of the year (day 1.0 = 1 January 00:00 UTC); column: ozone
    column (DU). threads: worker threads (default as the program: O3AVK_THREADS,
    else every core the process may use); the GIL is released meanwhile.
    fill: the value of levels at 997 or more, which the tables cannot give
    (NaN by default; 999.0 keeps every value exactly as the program writes it).
    """
    day, column = _real_array(day, "day"), _real_array(column, "column")
    day, column = _np.broadcast_arrays(day, column)
    day = _np.ascontiguousarray(day.reshape(-1))
    column = _np.ascontiguousarray(column.reshape(-1))
    return self._kernels(day, column, threads, float(fill))


Station.kernels = _kernels


def _days_since_1970(year, day):
    """Days from 1970-01-01 00:00 UTC to day `day` of `year` (proleptic Gregorian)."""
    year = _np.asarray(year, dtype=_np.int64)
    starts = (_np.asarray(year - 1970, dtype="timedelta64[Y]") + _np.datetime64("1970", "Y")).astype("datetime64[D]")
    return starts.astype(_np.int64).astype(_np.float64) + (_np.asarray(day, dtype=_np.float64) - 1.0)


def _require_xarray():
    try:
        import xarray
    except ImportError as error:  # pragma: no cover - depends on the machine
        raise ImportError("o3avk's datasets need xarray (Debian: python3-xarray; pip: xarray)") from error
    return xarray


def _build_dataset(year, year_known, day, column, kernel, station_name, latitude, longitude, wavelength,
                   texts, source):
    """The variables, coordinates and attributes that o3_avk_to_netcdf writes,
    decoded as xarray decodes them."""
    xr = _require_xarray()
    year = _np.asarray(year)
    dated = year_known & _np.isfinite(day)
    time = _np.where(dated, _days_since_1970(_np.where(year_known, year, 1970), _np.where(dated, day, 1.0)), _np.nan)
    increasing = bool(dated.all() and (len(time) < 2 or _np.all(_np.diff(time) > 0)))
    record = "time" if increasing else "record"
    time_attrs = {"long_name": "time of the measurement", "standard_name": "time", "axis": "T",
                  "units": "days since 1970-01-01 00:00:00", "calendar": "proleptic_gregorian"}
    station = ("latitude", "longitude", "station_name")
    coordinates = " ".join(station) if increasing else "time " + " ".join(station)
    years = year.astype(_np.int32) if bool(year_known.all()) else _np.where(year_known, year, _np.nan)
    bounds = _np.stack([_ALTITUDES - 0.5, _ALTITUDES + 0.5], axis=1)
    ds = xr.Dataset(
        data_vars={
            "altitude_bnds": (("altitude", "nv"), bounds,
                              {"long_name": "edges of the 1 km layer of the kernel level", "units": "km"}),
            "year": ((record,), years, {"long_name": "year of the measurement", "coordinates": coordinates}),
            "day_number": ((record,), _np.asarray(day, dtype=_np.float64),
                           {"long_name": "day of the year as written, day 1.0 being 1 January 00:00 UTC",
                            "units": "1", "coordinates": coordinates}),
            "ozone_column": ((record,), _np.asarray(column, dtype=_np.float64),
                             {"long_name": "ozone vertical column", "units": "DU",
                              "standard_name": "atmosphere_mole_content_of_ozone", "coordinates": coordinates}),
            "averaging_kernel": ((record, "altitude"), _np.asarray(kernel, dtype=_np.float64),
                                 {"long_name": "ozone total-column averaging kernel", "units": "1",
                                  "coordinates": coordinates}),
        },
        coords={
            "time": ((record,), time, time_attrs),
            "latitude": ((), float(latitude), {"long_name": "station latitude", "units": "degrees_north",
                                               "standard_name": "latitude"}),
            "longitude": ((), float(longitude), {"long_name": "station longitude", "units": "degrees_east",
                                                 "standard_name": "longitude"}),
            "station_name": ((), _np.array(station_name, dtype=object),
                             {"long_name": "station name", "cf_role": "timeseries_id"}),
            "radiation_wavelength": ((), float(wavelength), {"long_name": "wavelength of the kernels", "units": "nm",
                                                            "standard_name": "radiation_wavelength"}),
            "altitude": (("altitude",), _ALTITUDES,
                         {"long_name": "altitude of the kernel level", "units": "km", "standard_name": "altitude",
                          "axis": "Z", "positive": "up", "bounds": "altitude_bnds"}),
        },
        attrs={
            "Conventions": "CF-1.8", "featureType": "timeSeries", "title": "Ozone total-column averaging kernels",
            "source": source, "software": "o3avk " + __version__,
            "station_latitude_as_written": texts[0], "station_longitude_as_written": texts[1],
            "wavelength_as_written": texts[2],
        },
    )
    for name in ("year", "day_number", "ozone_column", "averaging_kernel"):
        del ds[name].attrs["coordinates"]  # the coordinates are the Dataset's own
    ds = xr.decode_cf(ds)
    # A netCDF string reads back as a Python str object; the same here.
    return ds.assign_coords(station_name=ds.station_name.astype(object))


def _dataset(self, year, day, column, threads=None):
    """An xarray Dataset of these records, with the variables, coordinates and
    attributes that o3_avk_to_netcdf writes (the kernels as computed, not
    rounded to the output file's four digits; missing levels NaN)."""
    year, day, column = _np.broadcast_arrays(_np.asarray(year, dtype=_np.float64),
                                             _np.asarray(day, dtype=_np.float64),
                                             _np.asarray(column, dtype=_np.float64))
    year, day, column = (_np.ascontiguousarray(a.reshape(-1)) for a in (year, day, column))
    kernel = self.kernels(day, column, threads=threads)
    known = _np.isfinite(year) & (_np.abs(year) < 2**31)
    whole = _np.trunc(_np.where(known, year, 0)).astype(_np.int64)
    texts = tuple("%.2f" % v for v in (self.latitude_as_read, self.longitude_as_read, self.wavelength))
    ds = _build_dataset(whole, known, day, column, kernel, self.name, self.latitude_as_read,
                        self.longitude_as_read, self.wavelength, texts, "o3avk " + __version__)
    # How missing table values were treated: o3_avk's --gaps.
    ds.attrs["table_gaps"] = self.gaps
    return ds


Station.dataset = _dataset


def read_output(path):
    """An o3_avk_output.dat as the Dataset that o3_avk_to_netcdf makes of it:
    every field read exactly by its columns, asterisk fields, non-finite values
    and the 999 fill (997 and more) as NaN. Raises InputError on a damaged file."""
    import os

    arrays = _core._read_output_arrays(os.fspath(path))
    directory = os.path.basename(os.path.dirname(os.path.abspath(path))) or "station"
    texts = (arrays["latitude_text"], arrays["longitude_text"], arrays["wavelength_text"])
    try:
        return _build_dataset(arrays["year"], arrays["year_known"], arrays["day_number"], arrays["ozone_column"],
                              arrays["averaging_kernel"], directory, arrays["latitude"], arrays["longitude"],
                              arrays["wavelength"], texts, "o3_avk output file " + os.fspath(path))
    except (ValueError, OverflowError) as error:  # times xarray cannot decode, say
        raise InputError("file %s: cannot decode it as a dataset: %s" % (os.fspath(path), error)) from error
