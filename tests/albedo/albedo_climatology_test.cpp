// SPDX-License-Identifier: BSD-3-Clause
#include "albedo/albedo_climatology.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <o3avk/errors.h>
#include <o3avk/inputs.h>
#include <o3avk/interpolation.h>
#include "support/table_fixtures.h"
#include "support/test_directory.h"
#include "support/throws_message.h"

namespace o3avk {
namespace {

// Distinct values per cell, smooth nowhere: any wrong weight shows.
double cell_value(int i, int j) { return 0.001 * ((i * 37 + j * 11) % 997); }

// Fills each of the map's cells, longitude column i first and latitude j within it, so a test can
// name the cells it expects by index.
std::unique_ptr<albedo_map> test_map() {
    auto map = std::make_unique<albedo_map>();
    for (int i = 0; i < albedo_map_longitude_count; ++i) {
        for (int j = 0; j < albedo_map_latitude_count; ++j) map->column(i)[j] = cell_value(i, j);
    }
    return map;
}

// Builds the axes and a fresh interpolation state for each lookup, so no lookup in a test can
// depend on the one before it.
double at_station(const albedo_map& map, double latitude, double longitude) {
    const albedo_map_axes axes;
    interpolation_state state;
    return map_albedo_at_station(map, axes, latitude, longitude, state);
}

// Centres lie at -179.5 + i and -89.5 + j: longitude 20.5 is i = 200 and latitude 10.5 is j = 100.
// No neighbour carries weight there, hence the exact comparison.
TEST(AlbedoAtStation, CellCentreGivesTheCell) {
    const auto map = test_map();
    EXPECT_EQ(at_station(*map, 10.5, 20.5), cell_value(200, 100));
}

// 0, 0 lies halfway between the centres -0.5 and 0.5 on both axes (columns 179 and 180, rows 89
// and 90), so each cell weighs a quarter; the tolerance covers rounding in the sums.
TEST(AlbedoAtStation, OriginIsTheMeanOfFourCells) {
    const auto map = test_map();
    const double mean = (cell_value(179, 89) + cell_value(179, 90) + cell_value(180, 89) +
                         cell_value(180, 90)) / 4;
    EXPECT_NEAR(at_station(*map, 0, 0), mean, 1e-15);
}

TEST(AlbedoAtStation, ClampedLongitudesUseTheEdgeColumns) {
    const auto map = test_map();
    const double latitude = 40.25;
    // Latitude 40.25 lies between the centres 39.5 (j = 129) and 40.5 (j = 130), so the upper cell
    // weighs 0.75. The division by the spacing of 1.0 spells out the linear formula.
    auto column_at = [&](int i) {
        const double below = cell_value(i, 129), above = cell_value(i, 130);
        return (latitude - 39.5) * ((above - below) / 1.0) + below;
    };
    for (double longitude : {-180.0, -179.8, 540.0}) {
        EXPECT_EQ(at_station(*map, latitude, clamp_longitude(longitude)), column_at(0)) << longitude;
    }
    // All three end at 179.5, the last centre, column 359. Interpolating up to the upper end of an
    // interval can round differently from taking that column's value, so this side allows a
    // tolerance.
    for (double longitude : {180.0, 179.8, -540.0}) {
        EXPECT_NEAR(at_station(*map, latitude, clamp_longitude(longitude)), column_at(359), 1e-15)
            << longitude;
    }
    EXPECT_EQ(clamp_longitude(179.9), 179.5);
    EXPECT_EQ(clamp_longitude(-179.5), -179.5);
    EXPECT_EQ(clamp_longitude(12.25), 12.25);
}

// Expected values are written as subtractions where the literal, such as -5.7, need not be the
// same double. 540 is one and a half turns and goes to -180 (two turns taken off), not 180, so it
// ends at the western edge. Infinities are clamped by their sign.
TEST(ClampLongitude, WrapsLongitudesBeyondTheAntimeridianFirst) {
    struct wrap_case {
        double as_read, used;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    const wrap_case cases[] = {
        {354.3, 354.3 - 360.0},  // exact: the meridian 5.7 W
        {-354.3, 360.0 - 354.3},
        {540.0, -179.5},         // -180, then the westernmost cell centre
        {-540.0, 179.5},         // 180, then the easternmost
        {360.0, 0.0},
        {725.5, 5.5},
        {180.0, 179.5},          // within -180..180: clamped only
        {-180.0, -179.5},
        {infinity, 179.5},
        {-infinity, -179.5},
    };
    for (const wrap_case& c : cases) EXPECT_EQ(clamp_longitude(c.as_read), c.used) << c.as_read;
    // NaN equals nothing, itself included, so it cannot be a row of the table above.
    EXPECT_TRUE(std::isnan(clamp_longitude(std::nan(""))));
}

// Both months go into the same map, since the cells a slash leaves out keep whatever the buffer
// held. Column 0 takes 0.5 at j = 0 and 1 and keeps January's 0.25 from j = 2 on; column 1 shows
// that the slash ends its own group only.
TEST(ReadAlbedoMap, ASlashKeepsThePreviousMonthsCells) {
    auto map = std::make_unique<albedo_map>();
    {
        text_input january = text_input::from_text(
            "albedo_01_494nm.dat", testing::albedo_map_text([](int, int) { return 0.25; }));
        read_albedo_map(january, *map);
    }
    std::string february = testing::albedo_map_text([](int, int) { return 0.75; });
    february.replace(0, february.find('\n'), "0.5 0.5 /");  // group 1: two cells only
    text_input input = text_input::from_text("albedo_02_494nm.dat", february);
    read_albedo_map(input, *map);
    EXPECT_EQ(map->column(0)[1], 0.5);
    EXPECT_EQ(map->column(0)[2], 0.25);
    EXPECT_EQ(map->column(0)[179], 0.25);
    EXPECT_EQ(map->column(1)[0], 0.75);
}

TEST(ReadAlbedoMap, GroupsMaySpanLinesAndLaterLinesAreIgnored) {
    std::string text;
    // Each group of 180 latitudes is split over two lines of 90, so a reader that took one line
    // per group would fail.
    for (int i = 0; i < albedo_map_longitude_count; ++i) {
        for (int half = 0; half < 2; ++half) {
            for (int j = 0; j < 90; ++j) text += "0.125 ";
            text += '\n';
        }
    }
    text += "garbage after the last group\n";
    auto map = std::make_unique<albedo_map>();
    text_input input = text_input::from_text("albedo_03_494nm.dat", text);
    read_albedo_map(input, *map);
    EXPECT_EQ(map->column(359)[179], 0.125);
}

TEST(ReadAlbedoMap, TooFewGroupsEndTheRun) {
    std::string text = testing::albedo_map_text([](int, int) { return 0.1; });
    // Half the text may end inside a line; cutting back to the last line end leaves whole groups,
    // so the failure is a missing group 181 and not a partly read one.
    text.resize(text.size() / 2);
    text.resize(text.rfind('\n') + 1);  // 180 whole groups
    auto map = std::make_unique<albedo_map>();
    text_input input = text_input::from_text("albedo_04_494nm.dat", text);
    EXPECT_THROW_MSG(read_albedo_map(input, *map),
                     "file albedo_04_494nm.dat, line 181: the file ends after line 180, before group 181 of 360 (180 "
                     "numbers) could be read");
}

// The run keeps two columns of each map: the months it gives, read in turn
// or each month on its own, are those of whole maps read in turn into one
// buffer and interpolated in every column, slashes in the station's columns
// and elsewhere included.
TEST(MonthlyAlbedo, TwoColumnsGiveWhatWholeMapsGive) {
    testing::test_directory dir;
    for (int month = 1; month <= month_count; ++month) {
        std::string text = testing::albedo_map_text([month](int i, int j) { return 0.01 * month + 0.0007 * ((i * 3 + j) % 11); });
        // Months 1, 4, 7 and 10 stay whole and the two after each are cut, so a kept cell must
        // survive two months: column 0, j = 2 in March still holds January's 0.01 + 0.0007 * 2.
        if (month % 3 != 1) {
            // Groups 1, 10, 11, 190, 191 and 360 cut short on their lines.
            std::size_t start = 0;
            for (int line = 1; line <= albedo_map_longitude_count; ++line) {
                const std::size_t end = text.find('\n', start);
                if (line == 1 || line == 10 || line == 11 || line == 190 || line == 191 || line == 360) {
                    const std::string cut = std::to_string(0.5 + 0.01 * month) + " 0.25 /";
                    text.replace(start, end - start, cut);
                    // The cut changes the text's length, so the old end no longer marks the line
                    // end; the next line starts after the cut and its newline.
                    start += cut.size() + 1;
                } else {
                    start = end + 1;
                }
            }
        }
        dir.write(albedo_file_name(month), text);
    }
    const albedo_map_axes axes;
    const input_location where{dir.path().string() + "/"};
    std::vector<albedo_map> maps(month_count);  // as read in turn into one buffer
    for (int m = 0; m < month_count; ++m) {
        // The copy must come before the read: it supplies the cells the slashes leave out. January
        // has no cuts and needs none.
        if (m > 0) maps[m] = maps[m - 1];
        text_input input = open_input(where, albedo_file_name(m + 1));
        read_albedo_map(input, maps[m]);
    }
    // -89.5 is the row j = 0, which the cut lines still give; 43.93 lies between rows 133 and 134,
    // which they leave to earlier months.
    for (const double latitude : {-89.5, 43.93}) {
        for (const double longitude : {-179.5, 10.3, 179.5}) {
            monthly_albedo expected{};
            for (int m = 0; m < month_count; ++m) {
                interpolation_state state;
                std::array<double, albedo_map_longitude_count> at_latitude{};
                // Latitude first in every column, then longitude across them: the results are
                // compared exactly, and another order could round differently.
                for (int i = 0; i < albedo_map_longitude_count; ++i) {
                    at_latitude[i] = interpolate_linear(state, albedo_map_latitude_count, latitude,
                                                        axes.latitudes.data(), maps[m].column(i));
                }
                expected[m] = interpolate_linear(state, albedo_map_longitude_count, longitude, axes.longitudes.data(),
                                                 at_latitude.data());
            }
            interpolation_state state;
            EXPECT_EQ(build_monthly_albedo(latitude, longitude, state, where), expected) << latitude << " " << longitude;
            const int first = station_first_column(axes, longitude);
            albedo_month_reads reads;
            // Read from December down to January, so no month can lean on an earlier one while it
            // is read; the kept cells have to be filled in when the reads are combined.
            for (int m = month_count; m >= 1; --m) read_existing_station_columns(m, first, reads[m - 1], where);
            EXPECT_EQ(monthly_albedo_from_reads(reads, first, latitude, longitude, state, where), expected)
                << latitude << " " << longitude;
        }
    }
}

TEST(AlbedoFileName, HasTwoDigits) {
    EXPECT_EQ(albedo_file_name(1), "albedo_01_494nm.dat");
    EXPECT_EQ(albedo_file_name(12), "albedo_12_494nm.dat");
}

}  // namespace
}  // namespace o3avk
