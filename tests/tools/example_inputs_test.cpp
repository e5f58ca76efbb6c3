// SPDX-License-Identifier: BSD-3-Clause
// The physics of the generated inputs, judged against the sky and the map
// rather than against the generator's own formulas: tables without kernels
// where the sun neither rises nor sets, kernels that change smoothly with
// latitude, seasonal snow, and series times at sunrise and sunset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <o3avk/band_tables.h>
#include <o3avk/inputs.h>
#include <o3avk/kernel_values.h>
#include <o3avk/station.h>
#include "support/test_directory.h"

namespace o3avk {
namespace {

using testing::test_directory;

constexpr double pi = 3.14159265358979323846;
constexpr double degree = pi / 180.0;

std::unique_ptr<band_table> read_band(const test_directory& dir, int band) {
    auto table = std::make_unique<band_table>();
    text_input input(dir.file(band_table_file_name(band)).string());
    read_band_table(input, *table);
    return table;
}

bool entry_missing(const band_table& t, int a, int w, int d, int o) {
    if (t.column[entry_index(a, w, d, o)] < missing_column_limit) return true;
    for (int k = 0; k < level_count; ++k) {
        if (!is_missing_value(t.kernel.at(k, a, w, d, o))) return false;
    }
    return true;
}

// "x" for a day node without any kernel, "." for one with some: Jan first.
std::string months_without_kernels(const band_table& t) {
    std::string months;
    for (int d = 0; d < day_node_count; ++d) {
        bool none = true;
        for (int a = 0; a < albedo_node_count; ++a) {
            for (int w = 0; w < wavelength_node_count; ++w) {
                for (int o = 0; o < ozone_node_count; ++o) none = none && entry_missing(t, a, w, d, o);
            }
        }
        months += none ? 'x' : '.';
    }
    return months;
}

// Days of a 365-day year, from `first` to `last` through the new year when
// first > last.
struct span {
    int first = 0, last = 0;
};

double days_apart(double a, double b) {
    const double d = std::fmod(std::abs(a - b), 365.0);
    return std::min(d, 365.0 - d);
}

// The polar nights and days at the band centres from 55 to 85 degrees, as
// the NOAA solar position formulas give them for 2021 (the sun's centre at
// 90 degrees zenith angle, without refraction). The generated tables lack
// exactly the months the sun neither rises nor sets in at the band's centre:
// each run of months without kernels belongs to one polar night or day and
// begins and ends within a month of it, and there are no others.
TEST(ExampleInputs, MonthsWithoutKernelsFollowTheSun) {
    test_directory dir;
    ASSERT_EQ(testing::run_program(O3AVK_MAKE_INPUTS, {dir.path().string(), "--records", "0"}, dir.path()).status, 0);
    const struct {
        int band;
        std::vector<span> nights, days;  // sun below, above the horizon all day
        const char* months;              // as months_without_kernels writes them
    } cases[] = {
        {18, {{280, 67}}, {{94, 253}}, "xx.xxxxx.xxx"},   // 85 N: 7 Oct - 8 Mar, 4 Apr - 10 Sep
        {17, {{308, 39}}, {{123, 224}}, "x...xxx...xx"},  // 75 N: 4 Nov - 8 Feb, 3 May - 12 Aug
        {16, {}, {}, "............"},                      // 65 N
        {15, {}, {}, "............"},                      // 55 N
        {4, {}, {}, "............"},                       // 55 S
        {3, {}, {}, "............"},                       // 65 S
        {2, {{122, 224}}, {{308, 39}}, "x...xxx...xx"},   // 75 S: 2 May - 12 Aug, 4 Nov - 8 Feb
        {1, {{93, 253}}, {{280, 67}}, "xx.xxxxx.xxx"},    // 85 S: 3 Apr - 10 Sep, 7 Oct - 8 Mar
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(band_centre(c.band));
        const std::string months = months_without_kernels(*read_band(dir, c.band));
        EXPECT_EQ(months, c.months);
        // The runs of months without kernels, each from its first to its last node.
        std::vector<span> runs;
        for (int d = 0; d < day_node_count; ++d) {
            if (months[d] != 'x' || months[(d + day_node_count - 1) % day_node_count] == 'x') continue;
            int last = d;
            while (months[(last + 1) % day_node_count] == 'x' && (last + 1) % day_node_count != d) ++last;
            runs.push_back({static_cast<int>(day_grid[d]), static_cast<int>(day_grid[last % day_node_count])});
        }
        std::vector<span> polar = c.nights;
        polar.insert(polar.end(), c.days.begin(), c.days.end());
        EXPECT_EQ(runs.size(), polar.size());
        for (const span& p : polar) {
            const auto run = std::find_if(runs.begin(), runs.end(),
                                          [&](const span& r) { return days_apart(r.first, p.first) <= 31.0; });
            ASSERT_NE(run, runs.end()) << "no months without kernels from day " << p.first;
            EXPECT_LE(days_apart(run->last, p.last), 31.0) << "from day " << p.first;
        }
    }
}

// Neighbouring bands of a hemisphere hold different kernels for every entry
// both have (a kernel taken from the next band is no copy), and the change
// from band to band is smooth: three neighbours never bend by more than half
// the step between them.
TEST(ExampleInputs, KernelsChangeSmoothlyWithLatitude) {
    test_directory dir;
    ASSERT_EQ(testing::run_program(O3AVK_MAKE_INPUTS, {dir.path().string(), "--records", "0"}, dir.path()).status, 0);
    std::vector<std::unique_ptr<band_table>> bands;
    for (int band = 1; band <= band_count; ++band) bands.push_back(read_band(dir, band));
    const auto present = [&](int band, int a, int w, int d, int o) {
        return !entry_missing(*bands[band - 1], a, w, d, o);
    };
    const auto step = [&](int from, int to, int a, int w, int d, int o) {
        double largest = 0;
        for (int k = 0; k < level_count; ++k) {
            largest = std::max(largest, std::abs(bands[to - 1]->kernel.at(k, a, w, d, o) -
                                                 bands[from - 1]->kernel.at(k, a, w, d, o)));
        }
        return largest;
    };
    long compared = 0;
    for (const auto& [south, north] : {std::pair{1, 9}, std::pair{10, 18}}) {
        for (int a = 0; a < albedo_node_count; ++a) {
            for (int w = 0; w < wavelength_node_count; ++w) {
                for (int d = 0; d < day_node_count; ++d) {
                    for (int o = 0; o < ozone_node_count; ++o) {
                        for (int b = south; b < north; ++b) {
                            if (!present(b, a, w, d, o) || !present(b + 1, a, w, d, o)) continue;
                            ++compared;
                            ASSERT_GE(step(b, b + 1, a, w, d, o), 0.01) << entry_description(a, w, d, o) << ", band "
                                                                        << b;
                            if (b + 2 > north || !present(b + 2, a, w, d, o)) continue;
                            double bend = 0;
                            for (int k = 0; k < level_count; ++k) {
                                bend = std::max(bend, std::abs(bands[b + 1]->kernel.at(k, a, w, d, o) -
                                                               2 * bands[b]->kernel.at(k, a, w, d, o) +
                                                               bands[b - 1]->kernel.at(k, a, w, d, o)));
                            }
                            ASSERT_LE(bend, 0.5 * std::max(step(b, b + 1, a, w, d, o), step(b + 1, b + 2, a, w, d, o)))
                                << entry_description(a, w, d, o) << ", bands " << b << " to " << b + 2;
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(compared, 0);
}

// Snow where the land lies under it in winter, gone in summer; ice sheets
// bright all year; dark ocean and snow-free mid-latitude land.
TEST(ExampleInputs, AlbedoHasSeasonalSnowOnLand) {
    test_directory dir;
    ASSERT_EQ(testing::run_program(O3AVK_MAKE_INPUTS, {dir.path().string(), "--records", "0"}, dir.path()).status, 0);
    const std::string directory = dir.path().string() + "/";
    const struct {
        const char* place;
        double latitude, longitude;
        std::vector<int> snowy_months;  // albedo at least `snow` (from 1, January)
        double snow;
        std::vector<int> bare_months;  // albedo at most `bare`
        double bare;
    } cases[] = {
        {"Sodankyla", 67.37, 26.63, {12, 1, 2, 3}, 0.5, {6, 7, 8, 9}, 0.15},
        {"Ny-Alesund", 78.92, 11.93, {11, 12, 1, 2, 3, 4}, 0.5, {8}, 0.2},
        {"Observatoire de Haute-Provence", 43.93, 5.71, {}, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 0.15},
        {"Summit, Greenland", 72.58, -38.46, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 0.7, {}, 1},
        {"Dumont d'Urville", -66.66, 140.0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 0.8, {}, 1},
        {"Central Arctic Ocean", 87.0, 0.0, {1, 2, 3, 4}, 0.6, {}, 1},
        {"Equatorial Pacific", 0.0, -140.0, {}, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 0.07},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.place);
        run_parameters p = read_station_parameters(directory);
        p.latitude_as_read = c.latitude;
        p.longitude_as_read = c.longitude;
        const auto station = prepare_station(p, directory, gap_mode::skip);
        for (int m : c.snowy_months) EXPECT_GE(station->albedo[m - 1], c.snow) << "month " << m;
        for (int m : c.bare_months) EXPECT_LE(station->albedo[m - 1], c.bare) << "month " << m;
    }
}

// The sun's zenith angle (degrees) at a station at day number `day` (1.0 is
// 1 January 00:00 UTC) of `year`, by the NOAA general solar position
// formulas (declination and equation of time as Fourier series).
double solar_zenith_angle(int year, double day, double latitude, double longitude) {
    const double year_days = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0 ? 366.0 : 365.0;
    const double g = 2.0 * pi / year_days * (day - 1.0);
    const double declination = 0.006918 - 0.399912 * std::cos(g) + 0.070257 * std::sin(g) -
                               0.006758 * std::cos(2 * g) + 0.000907 * std::sin(2 * g) -
                               0.002697 * std::cos(3 * g) + 0.00148 * std::sin(3 * g);
    const double equation_of_time = 229.18 * (0.000075 + 0.001868 * std::cos(g) - 0.032077 * std::sin(g) -
                                              0.014615 * std::cos(2 * g) - 0.040849 * std::sin(2 * g));
    const double true_solar_minutes = (day - std::floor(day)) * 1440.0 + equation_of_time + 4.0 * longitude;
    const double hour_angle = (true_solar_minutes / 4.0 - 180.0) * degree;
    const double phi = latitude * degree;
    const double cosine = std::sin(phi) * std::sin(declination) + std::cos(phi) * std::cos(declination) * std::cos(hour_angle);
    return std::acos(std::clamp(cosine, -1.0, 1.0)) / degree;
}

// Every record of a series lies at a sunrise or a sunset at its station, in
// UTC: within 2 degrees (the generator's sun is within 1.3 degrees of this
// one) of 90 degrees zenith angle when each twilight holds one measurement,
// of the twilight's 86 to 91 degrees when a long series holds more. So no
// record falls in a polar day or night. The times increase and the series
// has the records asked for; the parameter file names the station.
TEST(ExampleInputs, SeriesTimesAreSunrisesAndSunsets) {
    const struct {
        const char* station;
        double latitude, longitude;
        long records;
        double lowest, highest;  // zenith angles
    } cases[] = {
        {"", 43.93, 5.71, 730, 88, 92},  // the default station
        {"78.92,11.93", 78.92, 11.93, 1000, 88, 92},
        {"-66.66,140.0", -66.66, 140.0, 1000, 88, 92},
        {"0,-170", 0.0, -170.0, 500, 88, 92},
        {"43.93,5.71", 43.93, 5.71, 30000, 84, 93},
        {"85,-60", 85.0, -60.0, 20000, 84, 93},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.station) + " " + std::to_string(c.records));
        test_directory dir;
        std::vector<std::string> arguments = {"set", "--records", std::to_string(c.records)};
        if (*c.station) arguments.insert(arguments.end(), {"--station", c.station});
        const auto made = testing::run_program(O3AVK_MAKE_INPUTS, arguments, dir.path());
        ASSERT_EQ(made.status, 0) << made.err;
        const auto parameters = read_station_parameters(dir.path().string() + "/set/");
        EXPECT_EQ(parameters.latitude_as_read, c.latitude);
        EXPECT_EQ(parameters.longitude_as_read, c.longitude);
        const auto lines = testing::split_lines(dir.read("set/example_series.dat"));
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(c.records));
        double previous = -1;
        for (const std::string& line : lines) {
            int year = 0;
            double day = 0, column = 0;
            ASSERT_EQ(std::sscanf(line.c_str(), "%d %lf %lf", &year, &day, &column), 3) << line;
            ASSERT_GE(day, 1.0) << line;
            ASSERT_LT(day, 367.0) << line;
            const double time = (year - 2010) * 366.0 + day;
            ASSERT_GT(time, previous) << line;
            previous = time;
            const double zenith = solar_zenith_angle(year, day, c.latitude, c.longitude);
            ASSERT_GE(zenith, c.lowest) << line;
            ASSERT_LE(zenith, c.highest) << line;
        }
    }
}

}  // namespace
}  // namespace o3avk
