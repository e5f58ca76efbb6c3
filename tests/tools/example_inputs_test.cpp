// SPDX-License-Identifier: BSD-3-Clause
// The physics of the generated inputs, judged against the sky and the map
// rather than against the generator's own formulas: tables without kernels
// where the sun neither rises nor sets, kernels of a total column that change
// smoothly with latitude, seasonal snow and sea ice, and series times at
// sunrise and sunset.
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

// Whether the sun's centre passes 90 degrees zenith angle on day `day` of
// `year` at `latitude` (at the meridian of Greenwich), by the formulas above
// minute by minute through the date.
bool sun_crosses_horizon(int year, int day, double latitude) {
    bool below = false, above = false;
    for (int minute = 0; minute < 1440; ++minute) {
        const double zenith = solar_zenith_angle(year, day + minute / 1440.0, latitude, 0.0);
        below = below || zenith > 90.0;
        above = above || zenith < 90.0;
    }
    return below && above;
}

// The tables are for twilight measurements: a band lacks every entry of a
// day node exactly when the sun at its centre neither rises nor sets that
// day (in 2021, by NOAA's general solar position formulas, the sun's centre
// at 90 degrees zenith angle, without refraction). On the other day nodes
// the only missing entries are columns that do not occur at the latitude,
// missing in every month. The months without kernels are those of the
// README's table.
TEST(ExampleInputs, TableGapsAreWhereTheSunNeitherRisesNorSets) {
    test_directory dir;
    ASSERT_EQ(testing::run_program(O3AVK_MAKE_INPUTS, {dir.path().string(), "--records", "0"}, dir.path()).status, 0);
    const std::string months_of[band_count + 1] = {
        "",
        "xx.xxxxx.xxx", "x...xxx...xx", "............", "............", "............", "............",
        "............", "............", "............", "............", "............", "............",
        "............", "............", "............", "............", "x...xxx...xx", "xx.xxxxx.xxx"};
    for (int band = 1; band <= band_count; ++band) {
        SCOPED_TRACE(band_centre(band));
        const auto table = read_band(dir, band);
        std::string months;
        for (int d = 0; d < day_node_count; ++d) {
            const bool sky_has_twilight = sun_crosses_horizon(2021, static_cast<int>(day_grid[d]), band_centre(band));
            months += sky_has_twilight ? '.' : 'x';
            for (int a = 0; a < albedo_node_count; ++a) {
                for (int w = 0; w < wavelength_node_count; ++w) {
                    for (int o = 0; o < ozone_node_count; ++o) {
                        const bool missing = entry_missing(*table, a, w, d, o);
                        if (!sky_has_twilight) {
                            ASSERT_TRUE(missing) << entry_description(a, w, d, o) << ": the sun neither rises nor sets";
                            continue;
                        }
                        if (!missing) continue;
                        for (int other = 0; other < day_node_count; ++other) {
                            ASSERT_TRUE(entry_missing(*table, a, w, other, o))
                                << entry_description(a, w, d, o) << " is missing under a rising sun, but not on day node "
                                << day_grid[other];
                        }
                    }
                }
            }
        }
        EXPECT_EQ(months, months_of[band]);
        EXPECT_EQ(months_without_kernels(*table), months_of[band]);
    }
}

// The 18 band tables of a generated set, band 1 first.
void generated_band_tables(std::vector<std::unique_ptr<band_table>>& bands) {
    test_directory dir;
    ASSERT_EQ(testing::run_program(O3AVK_MAKE_INPUTS, {dir.path().string(), "--records", "0"}, dir.path()).status, 0);
    for (int band = 1; band <= band_count; ++band) bands.push_back(read_band(dir, band));
}

// Neighbouring bands of a hemisphere hold different kernels for every entry
// both have (a kernel taken from the next band is no copy), and the change
// from band to band is smooth: three neighbours never bend by more than half
// the step between them.
TEST(ExampleInputs, KernelsChangeSmoothlyWithLatitude) {
    std::vector<std::unique_ptr<band_table>> bands;
    ASSERT_NO_FATAL_FAILURE(generated_band_tables(bands));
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

// The reference profile of the README's "The physics of a kernel": the
// partial column of the layer centred at z km in proportion to
// exp(-((z - 22) / 7)^2) + 0.08 exp(-z / 7).
double reference_partial_column(double altitude) {
    return std::exp(-std::pow((altitude - 22.0) / 7.0, 2.0)) + 0.08 * std::exp(-altitude / 7.0);
}

// The generated kernels are those of a total column: every present entry
// gives the reference profile scaled to its column a smoothed column within
// 5 % of the true one; small near the ground over a dark surface, more over a
// bright one, near 1 in the stratosphere; not linear in the column (three
// column nodes never lie on a line), and different from the next band's at
// 15-35 km by 2 to 10 % (what a kernel taken from 10 degrees away is off by).
TEST(ExampleInputs, KernelsAreThoseOfATotalColumn) {
    std::vector<std::unique_ptr<band_table>> bands;
    ASSERT_NO_FATAL_FAILURE(generated_band_tables(bands));
    const auto present = [&](int band, int a, int w, int d, int o) {
        return !entry_missing(*bands[band - 1], a, w, d, o);
    };
    const auto value = [&](int band, int k, int a, int w, int d, int o) {
        return bands[band - 1]->kernel.at(k, a, w, d, o);
    };
    const auto stratospheric = [](int k) { return altitude_level(k + 1) >= 15.0 && altitude_level(k + 1) <= 35.0; };
    long entries = 0, pairs = 0;
    double lowest_ratio = 2, highest_ratio = 0, smallest_change = 1, largest_change = 0, least_bend = 1;
    for (int band = 1; band <= band_count; ++band) {
        for (int a = 0; a < albedo_node_count; ++a) {
            for (int w = 0; w < wavelength_node_count; ++w) {
                for (int d = 0; d < day_node_count; ++d) {
                    for (int o = 0; o < ozone_node_count; ++o) {
                        if (!present(band, a, w, d, o)) continue;
                        SCOPED_TRACE(entry_description(a, w, d, o) + ", band " + std::to_string(band));
                        ++entries;
                        double smoothed = 0, column = 0;
                        for (int k = 0; k < level_count; ++k) {
                            const double x = ozone_grid[o] * reference_partial_column(altitude_level(k + 1));
                            smoothed += value(band, k, a, w, d, o) * x;
                            column += x;
                            if (stratospheric(k)) {
                                ASSERT_GE(value(band, k, a, w, d, o), 0.7);
                                ASSERT_LE(value(band, k, a, w, d, o), 1.4);
                            }
                        }
                        lowest_ratio = std::min(lowest_ratio, smoothed / column);
                        highest_ratio = std::max(highest_ratio, smoothed / column);
                        if (a == 0) {
                            ASSERT_LE(value(band, 0, 0, w, d, o), 0.2) << "near the ground over a dark surface";
                            ASSERT_GE(value(band, 0, 1, w, d, o), value(band, 0, 0, w, d, o) + 0.2)
                                << "near the ground over a bright surface";
                        }
                        if (o + 2 < ozone_node_count && present(band, a, w, d, o + 1) && present(band, a, w, d, o + 2)) {
                            double bend = 0;
                            for (int k = 0; k < level_count; ++k) {
                                bend = std::max(bend, std::abs(value(band, k, a, w, d, o + 2) -
                                                               2 * value(band, k, a, w, d, o + 1) +
                                                               value(band, k, a, w, d, o)));
                            }
                            least_bend = std::min(least_bend, bend);
                        }
                        const int next = band + 1;
                        if (band == 9 || next > band_count || !present(next, a, w, d, o)) continue;  // 5 S to 5 N
                        ++pairs;
                        double change = 0;
                        for (int k = 0; k < level_count; ++k) {
                            if (!stratospheric(k)) continue;
                            change = std::max(change, std::abs(value(next, k, a, w, d, o) / value(band, k, a, w, d, o) - 1));
                        }
                        smallest_change = std::min(smallest_change, change);
                        largest_change = std::max(largest_change, change);
                    }
                }
            }
        }
    }
    EXPECT_GT(entries, 0);
    EXPECT_GT(pairs, 0);
    EXPECT_GE(lowest_ratio, 0.95);
    EXPECT_LE(highest_ratio, 1.05);
    EXPECT_GE(least_bend, 1e-3) << "three column nodes on a line";
    EXPECT_GE(smallest_change, 0.02);
    EXPECT_LE(largest_change, 0.10);
    std::printf("smoothed column / column %.5f to %.5f over %ld entries; from band to band at 15-35 km %.4f to %.4f; "
                "least bend in the column %.5f\n",
                lowest_ratio, highest_ratio, entries, smallest_change, largest_change, least_bend);
}

// Snow where the land lies under it in winter, gone in summer; ice sheets
// bright all year; sea ice in winter on the polar oceans and Hudson Bay;
// dark open ocean and snow-free mid-latitude land.
TEST(ExampleInputs, AlbedoHasSeasonalSnowAndSeaIce) {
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
        // Sea ice: Hudson Bay frozen over in winter and open in late summer and autumn, the
        // sea off Utqiagvik and Scoresbysund frozen from late autumn to early summer.
        {"Hudson Bay", 60.0, -86.0, {1, 2, 3, 4, 5}, 0.6, {8, 9, 10}, 0.07},
        {"Utqiagvik (its sea)", 71.32, -156.61, {12, 1, 2, 3, 4, 5}, 0.6, {8, 9}, 0.2},
        {"the sea off Scoresbysund", 70.5, -19.0, {1, 2, 3, 4, 5}, 0.6, {8, 9, 10}, 0.07},
        {"Weddell Sea", -70.0, -40.0, {6, 7, 8, 9, 10}, 0.6, {}, 1},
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

// Every record of a series lies at a sunrise or a sunset at its station, in
// UTC: within 0.5 degrees of 90 degrees zenith angle by these formulas
// (whose equation of time is off by up to half a minute and whose
// declination drifts from year to year; the generator's times are within 0.1
// degrees of PyEphem's sun, example_sky_test.py), also
// when a long series holds several measurements in each twilight. So no
// record falls in a polar day or night. The times increase and the series
// has the records asked for; the parameter file names the station.
TEST(ExampleInputs, SeriesTimesAreSunrisesAndSunsets) {
    const struct {
        const char* station;
        double latitude, longitude;
        long records;
        double lowest, highest;  // zenith angles
    } cases[] = {
        {"", 43.93, 5.71, 730, 89.5, 90.5},  // the default station
        {"78.92,11.93", 78.92, 11.93, 1000, 89.5, 90.5},
        {"-66.66,140.0", -66.66, 140.0, 1000, 89.5, 90.5},
        {"0,-170", 0.0, -170.0, 500, 89.5, 90.5},
        {"43.93,5.71", 43.93, 5.71, 30000, 89.5, 90.5},
        {"85,-60", 85.0, -60.0, 20000, 89.5, 90.5},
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
