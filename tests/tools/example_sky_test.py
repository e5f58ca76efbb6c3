# SPDX-License-Identifier: BSD-3-Clause
"""The generated series' times against an independent sun: PyEphem's (Debian's
python3-ephem), its geometric altitude (pressure 0: no refraction) of the
sun's centre at each record's time, at five stations from the equator to
both polar regions. Each record lies at a sunrise or a sunset, so its
altitude is within 0.1 degrees of 0; a long series (several measurements a
twilight) too.

    example_sky_test.py O3_AVK_MAKE_INPUTS
"""
import datetime
import math
import os
import subprocess
import sys
import tempfile

import ephem

STATIONS = [  # latitude, longitude (degrees north, east), records
    ("0", "9.0", 730),
    ("43.93", "5.71", 730),
    ("43.93", "5.71", 30000),  # 3 measurements in each twilight
    ("67.37", "26.63", 730),
    ("78.92", "11.93", 730),
    ("-77.85", "166.67", 730),
]
MOST_ALTITUDE = 0.1  # degrees


def record_time(year, day_number):
    """Day number 1.0 is 1 January 00:00 UTC."""
    return datetime.datetime(year, 1, 1) + datetime.timedelta(days=day_number - 1.0)


def worst_altitude(make_inputs, latitude, longitude, records, directory):
    subprocess.run([make_inputs, directory, "--records", str(records), "--station", latitude + "," + longitude],
                   check=True, stdout=subprocess.DEVNULL)
    observer = ephem.Observer()
    observer.lat, observer.lon = str(latitude), str(longitude)
    observer.elevation = 0
    observer.pressure = 0  # no refraction
    sun = ephem.Sun()
    worst, where, count = 0.0, "", 0
    with open(os.path.join(directory, "example_series.dat")) as series:
        for line in series:
            year, day, _column = line.split()
            observer.date = ephem.Date(record_time(int(year), float(day)))
            sun.compute(observer)
            altitude = math.degrees(float(sun.alt))
            count += 1
            if abs(altitude) > abs(worst):
                worst, where = altitude, line.strip()
    if count != records:
        raise SystemExit("%s,%s: %d records, not %d" % (latitude, longitude, count, records))
    return worst, where


def main():
    make_inputs = sys.argv[1]
    failed = False
    for latitude, longitude, records in STATIONS:
        with tempfile.TemporaryDirectory() as scratch:
            worst, where = worst_altitude(make_inputs, latitude, longitude, records, os.path.join(scratch, "set"))
        verdict = "ok" if abs(worst) <= MOST_ALTITUDE else "FAILED"
        failed = failed or verdict != "ok"
        print("%s %s,%s (%d records): the sun's altitude reaches %.4f degrees at '%s'"
              % (verdict, latitude, longitude, records, worst, where))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
