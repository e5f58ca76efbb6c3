// SPDX-License-Identifier: BSD-3-Clause
// Writes a complete, plausible set of o3_avk inputs into a directory: the 18
// band tables, the 12 albedo maps, a parameter file for a station (by default
// a mid-latitude one) and a measurement series at its sunrises and sunsets.
// The numbers are synthetic (smooth functions, not radiative-transfer
// results) but have the shapes and the gaps of real tables: the tables are
// for twilight measurements, so a band has no entries on the days its centre
// has neither sunrise nor sunset (polar night and polar day), nor for ozone
// columns that do not occur at its latitude; its kernels are shaped and
// normalised as those of a total column and change with latitude; the albedo
// has seasonal snow and sea ice; the sun is NOAA's (sun_at). A missing entry is
// marked by its column, or (--fills=kernel) as some real tables mark it, by
// 999 in its kernel numbers with a present column. The same seed gives the
// same files.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <o3avk/albedo_maps.h>
#include <o3avk/band_tables.h>
#include <o3avk/calendar.h>
#include <o3avk/command_line.h>
#include <o3avk/errors.h>
#include <o3avk/inputs.h>
#include <o3avk/kernel_values.h>
#include <o3avk/output_writer.h>
#include <o3avk/process_guard.h>
#include "tool_edge.h"

namespace {

using namespace o3avk;

constexpr double pi = 3.14159265358979323846;
constexpr double molecules_per_dobson_unit = 2.687e16;  // per cm^2
constexpr double days_per_year = 365.0;

// splitmix64: small, fast and the same on every machine.
struct random_source {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    double normal() {
        const double u = uniform() + 1e-12;
        return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * pi * uniform());
    }
};

// How the band tables mark an entry that is missing.
enum class fill_marking {
    column,  // a column of 0 (below missing_column_limit), the kernel numbers 0
    kernel,  // the column a present entry has, missing_fill_value at every level
};

// Where the parameter file puts the station and the series takes its sun.
struct station {
    double latitude = 43.93, longitude = 5.71;            // degrees north, east
    std::string latitude_text = "43.93", longitude_text = "5.71";  // as given
};

struct options {
    std::string directory;
    long records = 730;
    std::uint64_t seed = 1;
    fill_marking fills = fill_marking::column;
    station site;
};

std::string path_of(const options& opt, const std::string& name) { return opt.directory + "/" + name; }

// The lines of one file, each formatted by printf's conversions (the same
// text fprintf writes), into the file's writer.
class line_writer {
public:
    explicit line_writer(buffered_writer& out) : out_(out) {}
    template <typename... Values>
    void add(const char* format, Values... values) {
        char text[256];
        const int n = std::snprintf(text, sizeof text, format, values...);
        line_.append(text, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof text) - 1)));
    }
    void add_text(std::string_view text) { line_.append(text); }
    void end_line() {
        line_ += '\n';
        out_.append_lines(line_, 1);
        line_.clear();
    }

private:
    buffered_writer& out_;
    std::string line_;
};

// The files of one input set, each written under a temporary name beside its
// final one (output_target) and all given their names together at the end,
// so that a failure (a full disk, a file-size limit, a write-protected file,
// a stop signal) leaves the directory as it was. A symbolic link of the
// directory (a station's link to shared tables) is replaced by the new file:
// nothing outside the directory is ever written.
class input_set {
public:
    explicit input_set(const options& opt) : opt_(opt) {}

    // Writes the file `name` by `lines`; it takes its name with the others.
    template <typename Lines>
    void write_file(const std::string& name, Lines&& lines) {
        const std::string path = path_of(opt_, name);
        auto target = std::make_unique<output_target>(path, link_handling::replace);
        if (target->replaces_link()) ++replaced_links_;
        buffered_writer out(target->fd(), false, path, write_buffer_bytes);
        try {
            line_writer writer(out);
            lines(writer);
            out.flush();
        } catch (const run_error& error) {
            if (out.last_error() == 0) throw;
            // Nothing of it stays: say why, not how many lines the temporary file held.
            throw run_error(failure_kind::output, path, error.line(),
                            "cannot write the line: " + system_message(out.last_error()), out.last_error());
        }
        target->close_file();
        targets_.push_back(std::move(target));
    }

    void commit() {
        std::vector<output_target*> all;
        for (const auto& target : targets_) all.push_back(target.get());
        commit_together(all);
    }

    // How many of the files took the place of a symbolic link.
    int replaced_links() const { return replaced_links_; }

private:
    static constexpr std::size_t write_buffer_bytes = 1 << 16;
    const options& opt_;
    std::vector<std::unique_ptr<output_target>> targets_;
    int replaced_links_ = 0;
};

constexpr double degree = pi / 180.0;
constexpr double minutes_per_day = 1440.0;

// Seasonal phase: 1 in local winter, -1 in local summer.
double winter_factor(double latitude, double day) {
    const double north = std::cos(2.0 * pi * (day - 15.0) / days_per_year);
    return latitude >= 0 ? north : -north;
}

// The sun's position by NOAA's formulas: those of the NOAA Global Monitoring
// Laboratory's Solar Calculator (its spreadsheet, "General Solar Position
// Calculations", gml.noaa.gov/grad/solcalc/calcdetails.html), which follow
// J. Meeus, Astronomical Algorithms (1991): the sun's apparent longitude and
// the corrected obliquity of the ecliptic give the declination, the mean
// longitude, anomaly and orbit's eccentricity the equation of time; within
// about 0.01 degrees and a few seconds of the sun from 1900 to 2100.
struct sun_position {
    double declination;       // degrees north
    double equation_of_time;  // minutes by which true solar time runs ahead of mean solar time
};

// The Julian date (days) of 00:00 UTC of 1 January of `year`: days counted
// through the Gregorian calendar from 1 January 2000, 12:00 UTC (2451545.0).
double julian_date_of_year(int year) {
    long days = 0;
    for (int y = 2000; y < year; ++y) days += is_leap_year(y) ? 366 : 365;
    for (int y = year; y < 2000; ++y) days -= is_leap_year(y) ? 366 : 365;
    return 2451544.5 + static_cast<double>(days);
}

// At day number `day` of `year` (1.0 is 1 January 00:00 UTC; any real, also
// beyond the year's end).
sun_position sun_at(int year, double day) {
    const double t = (julian_date_of_year(year) + day - 1.0 - 2451545.0) / 36525.0;  // Julian centuries
    const double mean_longitude = std::fmod(280.46646 + t * (36000.76983 + t * 0.0003032), 360.0);
    const double mean_anomaly = 357.52911 + t * (35999.05029 - 0.0001537 * t);
    const double eccentricity = 0.016708634 - t * (0.000042037 + 0.0000001267 * t);
    const double m = mean_anomaly * degree;
    const double centre = std::sin(m) * (1.914602 - t * (0.004817 + 0.000014 * t)) +
                          std::sin(2 * m) * (0.019993 - 0.000101 * t) + std::sin(3 * m) * 0.000289;
    const double omega = (125.04 - 1934.136 * t) * degree;  // the moon's ascending node
    const double apparent_longitude = (mean_longitude + centre - 0.00569 - 0.00478 * std::sin(omega)) * degree;
    const double mean_obliquity = 23.0 + (26.0 + (21.448 - t * (46.815 + t * (0.00059 - t * 0.001813))) / 60.0) / 60.0;
    const double obliquity = (mean_obliquity + 0.00256 * std::cos(omega)) * degree;
    const double y = std::pow(std::tan(obliquity / 2.0), 2.0);
    const double l0 = mean_longitude * degree;
    const double equation = y * std::sin(2 * l0) - 2 * eccentricity * std::sin(m) +
                            4 * eccentricity * y * std::sin(m) * std::cos(2 * l0) -
                            0.5 * y * y * std::sin(4 * l0) - 1.25 * eccentricity * eccentricity * std::sin(2 * m);
    return {std::asin(std::sin(obliquity) * std::sin(apparent_longitude)) / degree, 4.0 * equation / degree};
}

// The sun's zenith angle (degrees) at `latitude`, `longitude` at day number
// `day` of `year`: the geometric one, without refraction.
double solar_zenith_angle(int year, double day, double latitude, double longitude) {
    const sun_position sun = sun_at(year, day);
    const double minutes = (day - std::floor(day)) * minutes_per_day + sun.equation_of_time + 4.0 * longitude;
    const double hour_angle = (minutes / 4.0 - 180.0) * degree;  // true solar time, from noon
    const double phi = latitude * degree, delta = sun.declination * degree;
    const double cosine = std::sin(phi) * std::sin(delta) + std::cos(phi) * std::cos(delta) * std::cos(hour_angle);
    return std::acos(std::clamp(cosine, -1.0, 1.0)) / degree;
}

// The year whose sky decides the tables' gaps: the day nodes are dates of
// the year, whose declination differs from year to year by under 0.4
// degrees, far less than any band's centre lies from a change of its sky.
constexpr int table_sky_year = 2021;

// The tables are for twilight measurements, which need a sunrise or a sunset.
// At latitude phi and declination delta the sun's zenith angle runs over the
// day from |phi - delta| at noon to 180 - |phi + delta| at midnight, so it
// passes 90 degrees iff |phi| < 90 - |delta|. Otherwise the sun stays above
// the horizon all day where phi * delta > 0 (polar day) and below it where
// phi * delta < 0 (polar night), and there is nothing to measure. The
// declination is the one at noon of the day node's date.
enum class sky { sunrise_and_sunset, polar_day, polar_night };

sky sky_on(double latitude, double day) {
    const double declination = sun_at(table_sky_year, std::floor(day) + 0.5).declination;
    if (std::abs(latitude) < 90.0 - std::abs(declination)) return sky::sunrise_and_sunset;
    return latitude * declination > 0 ? sky::polar_day : sky::polar_night;
}

// Columns that do not occur at a latitude are missing from its table.
bool column_occurs(double latitude, double column) {
    const double polar = std::abs(latitude);
    if (polar < 25.0) return column >= 175.0 && column <= 375.0;
    if (polar < 55.0) return column >= 175.0 && column <= 525.0;
    return true;
}

// The reference ozone profile the kernels are normalised with, a
// standard-atmosphere-like one: the partial column of the 1 km layer centred
// at `altitude` (km) is proportional to exp(-((z - 22) / 7)^2) + 0.08
// exp(-z / 7): a layer peaking at 22 km with a little ozone in the
// troposphere (4 % of the column below 10 km). Its scale is the entry's
// column, which the ratio below does not depend on.
double reference_profile(double altitude) {
    return std::exp(-std::pow((altitude - 22.0) / 7.0, 2.0)) + 0.08 * std::exp(-altitude / 7.0);
}

// Synthetic kernels with the shape of a twilight zenith-sky total-column
// kernel (the sensitivity of the column retrieved from light scattered into
// the zenith at sunrise or sunset to each layer's partial column): small near
// the ground over a dark surface, where the scattered light passes the layer
// once, more over snow, whose reflected light adds paths through it; rising
// through the upper troposphere to a maximum just above the ozone layer's
// scattering altitude, falling off above 45 km. The scattering altitude lies
// lower at longer wavelengths (less Rayleigh scattering), at larger columns
// and towards the poles, where the ozone layer lies lower and the seasons
// grow stronger; `polar` grows linearly with the distance from the equator,
// so that a kernel taken from the next band is off by what 10 degrees make
// (2 to 9 % at 15-35 km). Each kernel is scaled so that it gives the
// reference profile's own column: the sum over the levels of A x equals the
// sum of x, which makes it depend on the column non-linearly.
kernel_profile kernel_values(double latitude, double albedo, double wavelength, double day, double column) {
    const double polar = std::abs(latitude) / 90.0;
    const double loading = std::log(column / 325.0);
    // Near the ground: a fraction of the stratosphere's sensitivity, more over a bright surface.
    const double low = 0.08 + 0.45 * albedo + 0.001 * (wavelength - 510.0);
    const double rise_altitude = 11.0 - 3.0 * polar - 0.01 * (wavelength - 510.0);
    // Above the scattering altitude the slant path through the layer is longest.
    const double peak = 26.0 - 12.0 * polar - 1.5 * polar * winter_factor(latitude, day) - 3.0 * loading;
    const double bulge = (0.15 + 0.15 * polar) * std::exp(0.6 * loading);
    kernel_profile shape{};
    double smoothed = 0.0, total = 0.0;
    for (int k = 1; k <= level_count; ++k) {
        const double z = altitude_level(k);
        const double rise = 1.0 / (1.0 + std::exp(-(z - rise_altitude) / 2.5));
        const double top = 1.0 / (1.0 + std::exp((z - 45.0) / 5.0));
        shape[k - 1] = (low + (1.0 - low) * rise) * (1.0 + bulge * std::exp(-std::pow((z - peak) / 6.0, 2.0))) *
                       (0.5 + 0.5 * top);
        smoothed += shape[k - 1] * reference_profile(z);
        total += reference_profile(z);
    }
    for (double& value : shape) value *= total / smoothed;
    return shape;
}

const char* sky_note(sky s) {
    switch (s) {
        case sky::polar_day: return " (polar day: no sunset, no entries)";
        case sky::polar_night: return " (polar night: no sunrise, no entries)";
        case sky::sunrise_and_sunset: break;
    }
    return "";
}

void write_band_table(const options& opt, input_set& set, int band) {
    const double latitude = band_centre(band);
    const bool by_column = opt.fills == fill_marking::column;
    const double fill = by_column ? 0.0 : missing_fill_value;
    static_assert(block_heading_lines == 1);
    set.write_file(band_table_file_name(band), [&](line_writer& f) {
        for (const auto [a, w, d] : band_blocks()) {
            const sky s = sky_on(latitude, day_grid[d]);
            f.add("# band %02d (%+.0f deg), albedo %.1f, %.0f nm, day %.0f%s", band, latitude, albedo_grid[a],
                  wavelength_grid[w], day_grid[d], sky_note(s));
            f.end_line();
            for (int o = 0; o < ozone_node_count; ++o) {
                const bool present = s == sky::sunrise_and_sunset && column_occurs(latitude, ozone_grid[o]);
                const double column = present || !by_column ? ozone_grid[o] * molecules_per_dobson_unit : 0.0;
                f.add("%.4E", column);
                const kernel_profile values =
                    kernel_values(latitude, albedo_grid[a], wavelength_grid[w], day_grid[d], ozone_grid[o]);
                for (int k = 0; k < level_count; ++k) f.add(" %.5E", present ? values[k] : fill);
                f.end_line();
            }
        }
    });
}

// A crude world: the continents and larger islands as coarse coastlines
// (longitude, latitude), enough for a station to lie on land or at sea where
// it really does.
struct place {
    double longitude, latitude;
};
using coast = std::vector<place>;

const std::vector<coast>& land_masses() {
    static const std::vector<coast> masses = {
        // North America
        {{-77.5, 8.5},   {-80.0, 7.5},   {-83.0, 8.5},   {-85.7, 11.0},  {-87.5, 13.0},  {-91.5, 14.0},
         {-94.5, 16.0},  {-96.5, 15.7},  {-101.0, 17.5}, {-105.5, 20.0}, {-105.5, 23.0}, {-109.0, 26.0},
         {-112.5, 29.5}, {-117.0, 32.5}, {-120.5, 34.5}, {-122.5, 37.5}, {-124.2, 40.5}, {-124.0, 46.0},
         {-124.7, 48.4}, {-127.5, 50.5}, {-130.5, 54.5}, {-135.0, 57.5}, {-139.5, 59.5}, {-146.0, 60.8},
         {-151.5, 59.3}, {-156.0, 57.5}, {-161.5, 55.5}, {-157.5, 58.5}, {-162.0, 59.8}, {-165.5, 61.5},
         {-164.5, 63.2}, {-168.0, 65.6}, {-163.0, 66.5}, {-166.5, 68.5}, {-161.5, 70.3}, {-156.5, 71.3},
         {-150.0, 70.5}, {-141.0, 69.7}, {-133.0, 69.5}, {-124.0, 69.5}, {-115.0, 68.0}, {-98.0, 67.8},
         {-94.0, 69.0},  {-88.0, 68.5},  {-86.0, 66.5},  {-90.5, 63.5},  {-94.5, 60.0},  {-93.0, 58.5},
         {-88.0, 56.5},  {-82.5, 55.0},  {-80.0, 51.5},  {-79.0, 54.5},  {-77.0, 58.0},  {-78.0, 62.2},
         {-73.0, 62.0},  {-69.5, 59.0},  {-64.5, 60.3},  {-61.5, 56.0},  {-57.0, 52.5},  {-60.0, 50.2},
         {-64.5, 49.5},  {-64.2, 48.5},  {-66.5, 45.0},  {-70.0, 43.5},  {-70.0, 41.7},  {-74.0, 40.5},
         {-76.0, 37.0},  {-75.5, 35.2},  {-78.0, 33.8},  {-81.0, 31.5},  {-80.2, 27.0},  {-80.5, 25.2},
         {-81.8, 26.5},  {-82.8, 28.5},  {-84.5, 30.0},  {-89.0, 30.3},  {-94.0, 29.5},  {-97.2, 27.5},
         {-97.5, 22.5},  {-96.0, 19.0},  {-91.5, 18.5},  {-90.5, 21.0},  {-87.0, 21.5},  {-88.5, 16.0},
         {-84.0, 15.8},  {-83.5, 11.0},  {-81.5, 9.0},   {-79.0, 9.5}},
        // The Canadian Arctic islands
        {{-125.0, 71.8}, {-120.0, 76.0}, {-105.0, 78.5}, {-95.0, 80.5}, {-80.0, 83.0}, {-62.0, 82.5},
         {-70.0, 80.0},  {-75.0, 78.5},  {-80.0, 76.5},  {-78.0, 74.0}, {-72.0, 71.5}, {-66.0, 68.0},
         {-62.0, 66.5},  {-64.5, 63.0},  {-68.0, 62.5},  {-72.0, 64.0}, {-78.0, 64.5}, {-74.0, 67.0},
         {-82.0, 70.0},  {-90.0, 71.0},  {-100.0, 69.5}, {-110.0, 69.0}, {-118.0, 69.5}},
        // South America
        {{-77.5, 8.5},   {-75.5, 10.5},  {-71.5, 12.3},  {-68.0, 10.5},  {-62.0, 10.7},  {-60.0, 8.5},
         {-57.0, 6.0},   {-52.0, 5.0},   {-50.0, 1.8},   {-48.5, -1.0},  {-44.5, -2.5},  {-39.0, -3.5},
         {-35.0, -5.5},  {-35.2, -9.0},  {-39.0, -13.5}, {-39.5, -18.0}, {-41.0, -22.0}, {-44.5, -23.2},
         {-48.5, -26.0}, {-50.0, -29.5}, {-53.5, -34.0}, {-58.3, -34.5}, {-57.5, -38.0}, {-62.3, -38.8},
         {-65.0, -41.0}, {-65.0, -45.0}, {-67.5, -46.5}, {-69.0, -51.5}, {-68.5, -55.0}, {-71.0, -54.5},
         {-74.5, -52.5}, {-75.5, -47.5}, {-73.5, -42.0}, {-73.5, -37.0}, {-71.5, -32.0}, {-71.3, -28.0},
         {-70.3, -18.5}, {-76.0, -14.5}, {-79.5, -7.5},  {-81.2, -5.5},  {-80.0, -2.5},  {-80.5, 0.0},
         {-78.9, 1.5},   {-77.3, 4.0},   {-77.5, 7.0}},
        // Eurasia
        {{-9.5, 36.9},  {-8.9, 42.0},  {-9.3, 43.2},  {-1.8, 43.4},  {-1.2, 46.0},  {-4.7, 48.0},
         {-1.5, 48.8},  {1.5, 50.0},   {3.0, 51.2},   {5.0, 53.3},   {8.5, 53.8},   {8.1, 57.0},
         {10.5, 57.7},  {8.0, 58.0},   {5.5, 58.8},   {5.0, 61.0},   {7.0, 62.7},   {11.0, 64.5},
         {13.5, 67.5},  {17.0, 69.3},  {21.0, 70.2},  {25.7, 71.1},  {31.0, 70.3},  {36.0, 69.1},
         {41.0, 67.7},  {44.0, 68.5},  {53.0, 68.0},  {59.0, 68.8},  {66.0, 69.5},  {70.0, 73.0},
         {80.0, 73.5},  {87.0, 75.0},  {104.0, 77.7}, {113.5, 73.5}, {127.0, 73.5}, {131.0, 71.0},
         {140.0, 72.5}, {150.0, 71.5}, {160.0, 69.7}, {170.0, 70.0}, {180.0, 69.0}, {180.0, 65.0},
         {177.0, 62.5}, {170.0, 60.0}, {163.5, 56.0}, {156.7, 51.0}, {155.5, 57.0}, {151.0, 59.3},
         {143.0, 59.3}, {137.0, 54.0}, {141.0, 52.5}, {140.5, 48.0}, {135.5, 43.5}, {131.0, 42.5},
         {129.5, 40.0}, {129.4, 35.5}, {126.5, 34.5}, {126.0, 37.5}, {124.5, 40.0}, {121.5, 40.8},
         {117.8, 39.0}, {121.5, 37.0}, {119.0, 35.0}, {121.0, 32.0}, {121.5, 30.0}, {119.5, 25.5},
         {116.5, 23.0}, {113.0, 22.2}, {110.0, 21.0}, {108.0, 21.5}, {106.0, 18.5}, {109.0, 12.5},
         {105.0, 8.7},  {103.0, 10.5}, {100.5, 13.0}, {99.5, 10.0},  {100.5, 7.0},  {103.5, 1.3},
         {101.0, 2.8},  {98.5, 8.0},   {98.0, 16.0},  {94.5, 17.5},  {92.0, 21.5},  {90.0, 22.0},
         {87.0, 21.5},  {85.0, 19.5},  {80.2, 15.5},  {80.0, 10.0},  {77.5, 8.0},   {76.0, 10.0},
         {73.0, 17.0},  {72.5, 21.0},  {69.0, 22.5},  {67.0, 24.8},  {61.5, 25.2},  {57.0, 25.8},
         {56.5, 24.0},  {59.8, 22.5},  {55.0, 17.0},  {52.0, 16.0},  {45.0, 12.8},  {43.3, 12.7},
         {42.7, 15.5},  {39.0, 21.5},  {35.0, 28.0},  {34.3, 31.3},  {35.8, 34.5},  {36.0, 36.5},
         {32.0, 36.1},  {28.0, 36.7},  {26.3, 39.5},  {26.0, 40.8},  {23.0, 40.5},  {22.5, 36.5},
         {21.0, 38.5},  {19.5, 41.5},  {13.5, 45.5},  {12.3, 45.3},  {12.5, 44.0},  {14.5, 42.0},
         {18.5, 40.2},  {16.5, 38.0},  {15.7, 38.0},  {15.5, 40.0},  {13.5, 41.2},  {12.0, 42.0},
         {10.5, 43.0},  {10.0, 44.0},  {8.8, 44.4},   {7.5, 43.75},  {6.0, 43.05},  {4.8, 43.3},
         {3.0, 43.2},   {3.2, 41.9},   {0.9, 41.0},   {-0.3, 39.5},  {0.2, 38.7},   {-0.8, 37.6},
         {-2.1, 36.7},  {-5.5, 36.0},  {-6.3, 36.8},  {-7.5, 37.2}},
        // Africa
        {{-5.9, 35.8},  {-1.5, 35.2},  {3.0, 36.8},   {10.0, 37.2},  {11.0, 35.5},  {10.0, 34.0},
         {11.5, 33.2},  {15.2, 32.3},  {19.5, 30.3},  {20.5, 32.5},  {23.0, 32.6},  {25.0, 31.7},
         {29.5, 31.0},  {32.3, 31.3},  {32.5, 29.9},  {33.5, 27.5},  {35.5, 23.5},  {37.3, 18.5},
         {39.5, 15.5},  {43.3, 11.8},  {44.5, 10.4},  {51.2, 11.8},  {51.0, 10.4},  {47.5, 4.5},
         {42.0, -1.0},  {39.5, -5.0},  {40.5, -10.5}, {40.5, -15.0}, {35.5, -22.0}, {35.5, -24.0},
         {32.8, -26.0}, {32.5, -28.5}, {30.0, -31.3}, {25.5, -34.0}, {20.0, -34.8}, {18.4, -34.2},
         {17.8, -32.0}, {15.0, -27.0}, {14.5, -22.5}, {11.8, -17.2}, {13.5, -11.5}, {12.0, -5.0},
         {9.3, -1.0},   {9.5, 3.5},    {8.5, 4.5},    {5.5, 4.2},    {2.0, 6.3},    {-2.0, 4.8},
         {-7.5, 4.4},   {-11.5, 6.9},  {-13.3, 9.2},  {-16.7, 12.4}, {-17.5, 14.7}, {-16.2, 19.5},
         {-17.0, 21.0}, {-14.5, 26.0}, {-11.5, 28.0}, {-9.7, 30.0},  {-9.0, 32.5},  {-6.8, 34.0}},
        // Australia
        {{114.0, -22.0}, {113.5, -26.0}, {115.0, -34.0}, {118.0, -35.0}, {123.0, -34.0}, {131.0, -31.5},
         {135.5, -35.0}, {138.0, -35.5}, {140.0, -38.0}, {146.0, -39.0}, {150.0, -37.5}, {153.5, -28.0},
         {153.0, -25.0}, {146.0, -19.0}, {142.5, -10.7}, {141.5, -13.0}, {140.0, -17.5}, {136.0, -15.0},
         {137.0, -12.0}, {132.0, -11.5}, {130.0, -13.0}, {126.0, -14.0}, {122.0, -17.5}},
        // Great Britain, Ireland, Iceland, Svalbard
        {{-5.5, 50.0}, {1.5, 51.0}, {1.7, 52.8}, {-0.2, 54.0}, {-2.0, 55.8}, {-1.8, 57.6}, {-3.0, 58.6},
         {-5.0, 58.6}, {-6.2, 56.5}, {-4.8, 54.8}, {-3.0, 53.4}, {-5.0, 51.7}},
        {{-10.0, 51.5}, {-6.0, 52.0}, {-6.0, 54.5}, {-8.0, 55.2}, {-10.0, 54.0}},
        {{-24.0, 65.5}, {-22.0, 66.4}, {-15.0, 66.5}, {-13.5, 65.0}, {-18.5, 63.4}, {-22.5, 63.8}},
        {{10.5, 79.7}, {16.0, 80.1}, {23.0, 80.5}, {27.5, 80.2}, {27.0, 79.0}, {21.0, 78.0}, {17.0, 76.5},
         {13.5, 77.5}, {10.5, 78.5}},
        // Madagascar, Japan, New Zealand, Borneo, Sumatra, New Guinea
        {{49.3, -12.0}, {50.5, -15.5}, {47.0, -25.0}, {44.0, -24.5}, {43.5, -21.0}, {44.5, -16.0}},
        {{130.5, 31.0}, {135.5, 33.5}, {140.0, 35.0}, {141.0, 38.0}, {142.0, 41.5}, {141.5, 45.5},
         {145.5, 43.5}, {140.0, 41.5}, {139.5, 38.0}, {136.5, 37.0}, {132.0, 35.0}, {129.5, 33.5}},
        {{172.5, -34.5}, {178.5, -37.5}, {175.5, -41.5}, {171.0, -44.5}, {167.0, -46.5}, {166.5, -45.5},
         {172.0, -40.5}, {174.5, -37.0}},
        {{109.0, 1.5}, {111.0, 2.0}, {117.0, 7.0}, {119.0, 5.0}, {117.5, 1.0}, {116.0, -3.5}, {111.0, -3.0}},
        {{95.5, 5.5}, {98.0, 4.0}, {104.0, -1.0}, {106.0, -6.0}, {101.5, -3.5}},
        {{131.0, -1.0}, {135.0, -3.5}, {141.0, -2.5}, {150.0, -10.5}, {143.0, -9.0}, {138.0, -8.5}},
    };
    return masses;
}

// Greenland, whose ice stays through the summer.
const coast& greenland() {
    static const coast ice = {{-73.0, 78.3}, {-66.0, 80.5}, {-60.0, 82.0}, {-32.0, 83.6}, {-20.0, 82.0},
                              {-12.0, 81.5}, {-18.5, 77.0}, {-20.0, 73.0}, {-22.0, 70.0}, {-28.0, 68.3},
                              {-35.0, 66.0}, {-40.0, 65.0}, {-43.0, 60.0}, {-48.0, 61.0}, {-51.5, 64.0},
                              {-53.5, 67.0}, {-54.0, 70.5}, {-57.0, 74.5}, {-62.0, 76.0}, {-69.0, 76.5}};
    return ice;
}

// Whether a point lies inside a coastline: the edges a ray from it towards
// the north pole crosses, counted.
bool inside(const coast& c, double longitude, double latitude) {
    bool in = false;
    for (std::size_t i = 0, j = c.size() - 1; i < c.size(); j = i++) {
        const place& a = c[i];
        const place& b = c[j];
        if ((a.longitude > longitude) != (b.longitude > longitude)) {
            const double crossing =
                a.latitude + (longitude - a.longitude) * (b.latitude - a.latitude) / (b.longitude - a.longitude);
            if (crossing > latitude) in = !in;
        }
    }
    return in;
}

bool is_land(double longitude, double latitude) {
    for (const coast& c : land_masses()) {
        if (inside(c, longitude, latitude)) return true;
    }
    return false;
}

// The Antarctic coast (ice shelves included) by longitude: everything south
// of it is ice.
double antarctic_coast(double longitude) {
    static const place coast_line[] = {
        {-180.0, -78.0}, {-150.0, -77.0}, {-140.0, -75.0}, {-120.0, -73.5}, {-100.0, -72.5}, {-75.0, -73.0},
        {-70.0, -69.0},  {-63.0, -64.0},  {-57.0, -64.0},  {-60.0, -72.0},  {-45.0, -77.5},  {-30.0, -76.0},
        {-20.0, -73.0},  {0.0, -70.0},    {30.0, -69.0},   {55.0, -66.5},   {70.0, -68.0},   {75.0, -69.5},
        {85.0, -66.5},   {110.0, -66.0},  {140.0, -66.0},  {160.0, -69.0},  {170.0, -71.5},  {175.0, -77.5},
        {180.0, -78.0}};
    for (std::size_t i = 1; i < std::size(coast_line); ++i) {
        const place& a = coast_line[i - 1];
        const place& b = coast_line[i];
        if (longitude <= b.longitude) {
            return a.latitude + (longitude - a.longitude) * (b.latitude - a.latitude) / (b.longitude - a.longitude);
        }
    }
    return coast_line[0].latitude;
}

// 0 below `edge` - `width` / 2, 1 above `edge` + `width` / 2, linear between.
double ramp(double x, double edge, double width) { return std::clamp((x - edge) / width + 0.5, 0.0, 1.0); }

// A cosine over the year with its maximum on day `peak`.
double annual(double day, double peak) { return std::cos(2.0 * pi * (day - peak) / days_per_year); }

// The Arctic sea ice edge (degrees north) by sector: where it lies in mid-March
// (the largest extent) and in mid-September (the smallest), a cosine between.
// Hudson Bay, Foxe Basin and Hudson Strait freeze over wholly in winter and
// clear in summer; the cold currents take the ice far south off Labrador and
// East Greenland and into the Bering Sea; the warm Atlantic water keeps the
// Norwegian and Barents Seas open up to about 75 N all year.
struct ice_sector {
    double west, east;  // degrees east
    double south, north;  // degrees north: the sector's sea
    double march_edge, september_edge;
};

double arctic_ice_edge(double longitude, double latitude, double day) {
    static const ice_sector sectors[] = {
        {-96.0, -64.0, 50.0, 70.0, 40.0, 80.0},    // Hudson Bay, Foxe Basin, Hudson Strait
        {-96.0, -50.0, 0.0, 90.0, 55.0, 78.0},     // Labrador Sea, Baffin Bay, the Canadian Arctic
        {-50.0, -10.0, 0.0, 90.0, 62.0, 79.0},     // the East Greenland Current
        {-10.0, 60.0, 0.0, 90.0, 75.0, 81.0},      // Norwegian and Barents Seas
        {60.0, 180.0, 0.0, 90.0, 66.0, 78.0},      // Kara, Laptev and East Siberian Seas
        {-180.0, -96.0, 0.0, 90.0, 58.0, 74.0},    // Bering, Chukchi and Beaufort Seas
    };
    for (const ice_sector& s : sectors) {
        if (longitude < s.west || longitude >= s.east || latitude < s.south || latitude > s.north) continue;
        const double middle = (s.march_edge + s.september_edge) / 2, half = (s.september_edge - s.march_edge) / 2;
        return middle + half * annual(day, 258.0);
    }
    return 90.0;
}

// Albedo at 494 nm on day `day`: dark ocean, vegetation, brighter deserts, ice sheets, sea
// ice growing in winter and seasonal snow on land: in the north the snow line
// runs from 47 N in early February to 82 N in early August (so that Svalbard
// has a snow-free summer and Greenland keeps its ice), in the south half a
// year later; forest hides part of the snow below 75 degrees, the tundra does not.
double surface_albedo(double longitude, double latitude, double day) {
    const double polar = std::abs(latitude);
    const bool north = latitude >= 0;
    const double season_day = north ? day : day + days_per_year / 2;  // the same season in both hemispheres
    if (!north && latitude < antarctic_coast(longitude)) return 0.85;
    if (north && inside(greenland(), longitude, latitude)) return 0.80 - 0.05 * std::max(0.0, annual(day, 196.0));
    if (is_land(longitude, latitude)) {
        const double bare = 0.08 + 0.14 * std::exp(-std::pow((polar - 25.0) / 8.0, 2.0));  // deserts near 25
        const double snow_line = 64.5 - 17.5 * annual(season_day, 35.0);
        const double snow = ramp(polar, snow_line, 6.0);
        const double snow_albedo = 0.45 + 0.35 * std::clamp((polar - 55.0) / 20.0, 0.0, 1.0);
        return bare + (snow_albedo - bare) * snow;
    }
    // Sea ice, in the Arctic by sector, in the Antarctic from 60 S in
    // September to 70 S in March; snow-covered in winter, wet and darker in
    // summer.
    const double ice_edge = north ? arctic_ice_edge(longitude, latitude, day) : 65.0 - 5.0 * annual(day, 258.0);
    const double ice = ramp(polar, ice_edge, 4.0);
    const double ice_albedo = 0.62 + 0.13 * annual(season_day, 45.0);
    return 0.06 + (ice_albedo - 0.06) * ice;
}

void write_albedo_map(input_set& set, int month) {
    set.write_file(albedo_file_name(month), [&](line_writer& f) {
        for (int i = 0; i < albedo_map_longitude_count; ++i) {
            const double longitude = albedo_cell_longitude(i);
            for (int j = 0; j < albedo_map_latitude_count; ++j) {
                f.add(j == 0 ? "%.4f" : " %.4f", surface_albedo(longitude, albedo_cell_latitude(j), day_grid[month - 1]));
            }
            f.end_line();
        }
    });
}

constexpr char series_name[] = "example_series.dat";

void write_parameter_file(const options& opt, input_set& set) {
    const std::string text =
        parameter_file_text({"500.0", opt.site.latitude_text, opt.site.longitude_text, "1", "0.05", series_name},
                            "o3_avk run parameters (example station, generated)");
    set.write_file(parameter_file_name, [&](line_writer& f) {
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t end = std::min(text.find('\n', start), text.size());
            f.add_text(std::string_view(text).substr(start, end - start));
            f.end_line();
            start = end + 1;
        }
    });
}

// The time (UTC minutes from 00:00 of day number `day` of `year`, which may
// fall outside 0..1440) at which the sun's centre stands at `zenith` degrees
// at the station, rising before local noon or setting after it; nothing when
// it does not reach that angle that day. Local noon is at 720 - 4 longitude -
// the equation of time; the sun is at zenith angle z at the hour angles +-h
// with cos h = (cos z - sin(latitude) sin(declination)) / (cos(latitude)
// cos(declination)), which for z = 90 is -tan(latitude) tan(declination).
// The declination and the equation of time are taken at the time found, in
// turn until it stays; a time whose sun is not within a hundredth of a
// degree of `zenith` (a polar sun that only grazes it) is none.
std::optional<double> time_at_zenith_angle(const station& s, int year, int day, double zenith, bool rising) {
    constexpr int rounds = 4;
    const double latitude = s.latitude * degree;
    double minutes = 720.0 - 4.0 * s.longitude;
    for (int round = 0; round < rounds; ++round) {
        const sun_position sun = sun_at(year, day + minutes / minutes_per_day);
        const double declination = sun.declination * degree;
        const double cos_hour = (std::cos(zenith * degree) - std::sin(latitude) * std::sin(declination)) /
                                (std::cos(latitude) * std::cos(declination));
        if (!(std::abs(cos_hour) < 1.0)) return std::nullopt;
        const double hour_angle = std::acos(cos_hour) / degree;  // 4 minutes a degree
        minutes = 720.0 - 4.0 * s.longitude - sun.equation_of_time + (rising ? -4.0 : 4.0) * hour_angle;
    }
    const double reached = solar_zenith_angle(year, day + minutes / minutes_per_day, s.latitude, s.longitude);
    if (!(std::abs(reached - zenith) < 0.01)) return std::nullopt;
    return minutes;
}

// A twilight's measurements: the one at sunrise or sunset itself (90 degrees
// solar zenith angle), or a burst of them around it, within 0.08 degrees,
// when a twilight holds more.
double measurement_zenith_angle(int k, int per_twilight) {
    constexpr double burst = 0.16;  // degrees of zenith angle
    return per_twilight == 1 ? 90.0 : 90.0 - burst / 2 + burst * (k + 0.5) / per_twilight;
}

// The year whose sunrises and sunsets size a series: its first.
constexpr int first_series_year = 2010;

// How many measurements a year of `per_twilight` a twilight holds at the
// station (without clouds).
long measurements_a_year(const station& s, int per_twilight) {
    long count = 0;
    for (int day = 1; day <= 365; ++day) {
        if (!time_at_zenith_angle(s, first_series_year, day, 90.0, true)) continue;  // no sunrise or sunset
        for (int k = 0; k < per_twilight; ++k) {
            const double zenith = measurement_zenith_angle(k, per_twilight);
            count += time_at_zenith_angle(s, first_series_year, day, zenith, true).has_value();
            count += time_at_zenith_angle(s, first_series_year, day, zenith, false).has_value();
        }
    }
    return count;
}

// Years a series spans at most: a longer one is sampled more often in each
// twilight instead, so that every generated time is one a station could have
// (500 000 records at the example station then end in 2028, not in 2700; a
// year short of 20, so that no share of clouds takes a series past 2029).
constexpr int most_series_years = 19;
constexpr double clear_share = 0.95;  // twilights without clouds

// The fewest measurements per twilight that fit the records into most_series_years.
int measurements_per_twilight(const station& s, long records) {
    int per_twilight = 1;
    for (;;) {
        const double fitting = clear_share * most_series_years * static_cast<double>(measurements_a_year(s, per_twilight));
        if (fitting >= static_cast<double>(records)) return per_twilight;
        const double grown = fitting > 0 ? std::ceil(per_twilight * static_cast<double>(records) / fitting) : 0.0;
        per_twilight = std::max(per_twilight + 1, static_cast<int>(std::min(grown, 1e6)));
    }
}

// Total ozone (DU): more towards the poles, where its seasonal cycle is also
// stronger, with the maximum in local spring.
double mean_column(double latitude, double day) {
    const double polar = std::pow(std::sin(latitude * degree), 2.0);
    const double spring = latitude >= 0 ? 90.0 : 90.0 + days_per_year / 2;
    return 260.0 + 100.0 * polar + (10.0 + 70.0 * polar) * annual(day, spring);
}

// From 2010 on, measurements at the station's sunrise and sunset (day numbers
// in UTC) on the days that have them, none in polar day or night: one at each
// sunrise and sunset, or more in each twilight for a series that would span
// more than most_series_years. A cloudy twilight (1 in 20) has none; the
// column follows the seasonal cycle, with weather from one twilight to the
// next and a little noise from one measurement to the next.
void write_series_lines(const options& opt, random_source& random, line_writer& f) {
    const station& s = opt.site;
    const int per_twilight = opt.records > 0 ? measurements_per_twilight(s, opt.records) : 1;
    // Enough decimals to keep the times of a twilight's burst apart.
    const int decimals = per_twilight > 1 ? 7 : 5;
    const double resolution = std::pow(10.0, -decimals);
    double start = 0.0;  // of the year, in days from 2010-01-01 00:00 UTC
    double last = -1.0;
    long written = 0;
    for (int year = first_series_year; written < opt.records; ++year) {
        const int year_days = is_leap_year(year) ? 366 : 365;
        for (int day = 1; day <= year_days && written < opt.records; ++day) {
            if (!time_at_zenith_angle(s, year, day, 90.0, true)) continue;  // polar day or night
            for (const bool rising : {true, false}) {
                if (random.uniform() < 1.0 - clear_share) continue;  // clouds
                const double column = mean_column(s.latitude, day) + 18.0 * random.normal();
                for (int m = 0; m < per_twilight && written < opt.records; ++m) {
                    // The sun's zenith angle falls in the morning twilight and rises in the evening one.
                    const int k = rising ? per_twilight - 1 - m : m;
                    const auto minutes =
                        time_at_zenith_angle(s, year, day, measurement_zenith_angle(k, per_twilight), rising);
                    const double measured = column + 2.0 * random.normal();
                    if (!minutes) continue;
                    const double time = start + day - 1 + *minutes / minutes_per_day;
                    if (time < 0.0 || time < last + resolution) continue;  // before 2010, or a time already taken
                    last = time;
                    // The day number in the year the time falls in: a sunrise east of
                    // about 90 E can fall on the day before in UTC.
                    int in_year = year;
                    double day_number = time - start + 1.0;
                    if (day_number < 1.0) {
                        --in_year;
                        day_number += is_leap_year(in_year) ? 366 : 365;
                    } else if (day_number >= year_days + 1.0) {
                        ++in_year;
                        day_number -= year_days;
                    }
                    f.add("%d %.*f %.1f", in_year, decimals, day_number, measured);
                    f.end_line();
                    ++written;
                }
            }
        }
        start += year_days;
    }
}

void write_series(const options& opt, input_set& set, random_source& random) {
    set.write_file(series_name, [&](line_writer& f) { write_series_lines(opt, random, f); });
}

// The files this tool writes, in the order it writes them.
std::vector<std::string> written_file_names() {
    std::vector<std::string> names;
    for (int band = 1; band <= band_count; ++band) names.push_back(band_table_file_name(band));
    for (int month = 1; month <= month_count; ++month) names.push_back(albedo_file_name(month));
    names.push_back(parameter_file_name);
    names.push_back(series_name);
    return names;
}

// Far beyond what a run reads (500000), but a count a file system can hold.
constexpr unsigned long long max_records = 100000000;

const command make_inputs_command{
    "o3_avk_make_inputs",
    "DIRECTORY [--records N] [--seed S] [--station LAT,LON] [--fills column|kernel] [--force]",
    "Writes a complete, synthetic set of o3_avk inputs into DIRECTORY (created when missing):\n"
    "the 18 band tables, the 12 albedo maps, a parameter file and a measurement series.\n",
    "Exit status: 0 written, 1 a file could not be written (DIRECTORY stays as it was), 2 usage\n"
    "error, 128+n stopped by signal n (the same).\n",
    1};

// A whole number of digits only (strtoull would take "-5" as a huge number).
std::optional<unsigned long long> count_argument(const std::string& text, unsigned long long most) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (errno == ERANGE || value > most) return std::nullopt;
    return value;
}

int usage_error(const std::string& why) { return usage_error(make_inputs_command, why); }

// A number of degrees within [-most, most], the whole text, written as the
// parameter file's reader reads it (no blanks, no hexadecimal).
std::optional<double> degrees_argument(const std::string& text, double most) {
    if (text.empty() || text.find_first_not_of("0123456789+-.eE") != std::string::npos) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !(std::abs(value) <= most)) return std::nullopt;
    return value;
}

// "LAT,LON", as the parameter file will hold them.
std::optional<station> station_argument(const std::string& text) {
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos) return std::nullopt;
    station s;
    s.latitude_text = text.substr(0, comma);
    s.longitude_text = text.substr(comma + 1);
    const auto latitude = degrees_argument(s.latitude_text, 90.0);
    const auto longitude = degrees_argument(s.longitude_text, 180.0);
    if (!latitude || !longitude) return std::nullopt;
    s.latitude = *latitude;
    s.longitude = *longitude;
    return s;
}

// The directories from DIRECTORY up that did not exist, created from the top
// down; unless kept, they are removed again (they are then empty), also by a
// stop signal, so that a failed set leaves no trace.
class created_directories {
public:
    explicit created_directories(const std::string& directory) {
        std::filesystem::path path = std::filesystem::path(directory).lexically_normal();
        if (path.filename().empty()) path = path.parent_path();
        std::vector<std::filesystem::path> missing;
        std::error_code error;
        for (; !path.empty() && !std::filesystem::exists(path, error); path = path.parent_path()) {
            missing.push_back(path);
        }
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            const signals_held held;
            if (::mkdir(it->c_str(), 0777) != 0) {
                const int cause = errno;
                throw run_error(failure_kind::output, directory, 0,
                                "cannot create the directory " + it->string() + ": " + system_message(cause), cause);
            }
            made_.push_back({it->string(), removed_on_stop(it->string(), directory)});
        }
    }
    ~created_directories() {
        for (auto it = made_.rbegin(); it != made_.rend() && !kept_; ++it) ::rmdir(it->first.c_str());
    }
    created_directories(const created_directories&) = delete;
    created_directories& operator=(const created_directories&) = delete;
    void keep() const { kept_ = true; }

private:
    std::vector<std::pair<std::string, removed_on_stop>> made_;
    mutable bool kept_ = false;
};

int make_inputs(int argc, char** argv) {
    std::optional<std::string> records_text, seed_text, station_text, fills_text;
    bool force = false;
    std::vector<std::string> operands;
    if (const auto status = parse_command_line(
            argc, argv, make_inputs_command,
            {{.long_name = "records",
              .value = &records_text,
              .argument = "N",
              .description = "records in the series (default " + diagnostic_number(options{}.records) +
                             ", at most " + diagnostic_number(max_records) + "; a run reads the first " +
                             diagnostic_number(series_capacity) + ")"},
             {.long_name = "seed",
              .value = &seed_text,
              .argument = "S",
              .description = "the seed of the series' random columns (default " + diagnostic_number(options{}.seed) +
                             ")"},
             {.long_name = "station",
              .value = &station_text,
              .argument = "P",
              .description = "the station (LATITUDE,LONGITUDE in degrees north and east, default\n" +
                             options{}.site.latitude_text + "," + options{}.site.longitude_text +
                             ") of the parameter file, at whose sunrises and sunsets the\n"
                             "series' times lie"},
             {.long_name = "fills",
              .value = &fills_text,
              .argument = "HOW",
              .description = "how the band tables mark a missing entry: column (the default), a\n"
                             "column of 0 (below 1e17) and kernel numbers of 0; kernel, 999 in all\n"
                             "60 kernel numbers and the column a present entry has"},
             {.long_name = "force",
              .flag = &force,
              .description = "overwrite the files of an earlier set in DIRECTORY (without it, a\n"
                             "DIRECTORY that holds any of them is refused); a symbolic link among\n"
                             "them is replaced by the new file, and what it leads to is unchanged"}},
            operands)) {
        return *status;
    }
    if (operands.empty()) return usage_error("no DIRECTORY given");
    options opt;
    opt.directory = operands[0];
    if (records_text) {
        const auto records = count_argument(*records_text, max_records);
        if (!records) return usage_error("--records takes a whole number from 0 to " + diagnostic_number(max_records));
        opt.records = static_cast<long>(*records);
    }
    if (seed_text) {
        const auto seed = count_argument(*seed_text, ~0ull);
        if (!seed) return usage_error("--seed takes a whole number");
        opt.seed = *seed;
    }
    if (station_text) {
        const auto site = station_argument(*station_text);
        if (!site) {
            return usage_error("--station takes LATITUDE,LONGITUDE in degrees, -90 to 90 north and -180 to 180 "
                               "east, not '" + *station_text + "'");
        }
        opt.site = *site;
    }
    if (opt.records > 0 && measurements_a_year(opt.site, 1) == 0) {
        return usage_error("the sun neither rises nor sets at latitude " + opt.site.latitude_text +
                           " on any day of the year: no series can be made there (--records 0 makes the rest)");
    }
    if (fills_text) {
        if (*fills_text == "column") {
            opt.fills = fill_marking::column;
        } else if (*fills_text == "kernel") {
            opt.fills = fill_marking::kernel;
        } else {
            return usage_error("--fills takes column or kernel, not '" + *fills_text + "'");
        }
    }
    const created_directories made(opt.directory);
    if (!force) {
        std::vector<std::string> present;
        std::error_code error;
        for (const std::string& name : written_file_names()) {
            // A link counts, even one that leads nowhere.
            if (std::filesystem::exists(std::filesystem::symlink_status(path_of(opt, name), error))) {
                present.push_back(name);
            }
        }
        if (!present.empty()) {
            throw run_error(failure_kind::output, opt.directory, 0,
                            "the directory already holds " + present.front() +
                                (present.size() > 1 ? " and " + diagnostic_number(present.size() - 1) + " more" : "") +
                                " of the files this tool writes; --force overwrites them");
        }
    }
    int replaced_links = 0;
    try {
        naming_memory_shortage(opt.directory, "writing the input set", [&] {
            input_set set(opt);
            random_source random{opt.seed};
            for (int band = 1; band <= band_count; ++band) write_band_table(opt, set, band);
            for (int month = 1; month <= month_count; ++month) write_albedo_map(set, month);
            write_parameter_file(opt, set);
            write_series(opt, set, random);
            set.commit();
            replaced_links = set.replaced_links();
        });
    } catch (const run_error& e) {
        throw run_error(e.kind(), e.file(), e.line(), e.message() + "; " + opt.directory + " is left as it was",
                        e.system_error());
    }
    made.keep();
    if (replaced_links > 0) {
        report(diagnostic_severity::note,
               diagnostic_number(replaced_links) + " of the files in " + opt.directory +
                   (replaced_links == 1 ? " was a symbolic link and is now" : " were symbolic links and are now") +
                   " a generated file; what the links led to is unchanged");
    }
    if (opt.records > series_capacity) {
        // A bigger series is made on purpose (to see what a run leaves), but
        // should not be taken for one a run reads whole.
        report(diagnostic_severity::note, std::string(series_name) + " holds " + diagnostic_number(opt.records) +
                                              " records: a run reads only the first " +
                                              diagnostic_number(series_capacity) + " and notes the rest");
    }
    return exit_ok;
}

}  // namespace

int main(int argc, char** argv) {
    return run_guarded(make_inputs_command, [&] { return make_inputs(argc, argv); });
}
