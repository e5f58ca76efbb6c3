// SPDX-License-Identifier: BSD-3-Clause
// Inputs that used to give wrong numbers, or a failure reported as success,
// with exit status 0 and nothing on standard error: each is now refused or
// noted, from the user's side (exit status, standard error, the files left).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <o3avk/inputs.h>
#include <o3avk/output_writer.h>
#include "support/table_fixtures.h"
#include "support/test_directory.h"

namespace o3avk {
namespace {
using testing::parameter_values;
using testing::run_o3_avk;
using testing::test_directory;
namespace fs = std::filesystem;

// 0.5 to 1 by level, and by day, albedo and column along straight lines, so
// that no interpolation leaves that range.
double smooth_kernel(int albedo, int wavelength, int day, int ozone, int level) {
    return 0.5 + level / 236.0 + albedo / 16.0 + wavelength / 160.0 + day / 480.0 + ozone / 400.0;
}
double all_present(int, int, int, int) { return testing::valid_column; }

std::vector<std::string> directory_listing(const test_directory& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The kernel fields of every record line (the header and the record's own
// fields left out).
std::vector<std::string> kernel_fields(const std::string& output) {
    std::vector<std::string> lines = testing::split_lines(output, "\r\n");
    std::vector<std::string> kernels;
    for (std::size_t i = header_line_count; i < lines.size(); ++i) {
        if (!lines[i].empty()) kernels.push_back(lines[i].substr(first_kernel_offset));
    }
    return kernels;
}

std::vector<double> kernel_values(const std::string& output) {
    std::vector<double> values;
    for (const std::string& fields : kernel_fields(output)) {
        for (int k = 0; k < level_count; ++k) {
            values.push_back(std::strtod(fields.substr(static_cast<std::size_t>(k * kernel_field_stride), exponent_field_width).c_str(), nullptr));
        }
    }
    return values;
}

constexpr char earlier_output[] = "an earlier run's output\r\n";

// A name mistyped on line 14 fails every time, never turning into a
// header-only success on the next run, and leaves nothing behind.
TEST(DoubtfulInput, AMistypedSeriesNameFailsEveryRunAndCreatesNothing) {
    test_directory dir;
    testing::write_station_inputs(dir, "1", "2012 46 300\n");
    auto lines = testing::split_lines(dir.read("input_file_o3_avk.dat"));
    lines[series_file_line - 1] = "serie.dat";
    dir.write("input_file_o3_avk.dat", testing::join_lines(lines));
    dir.write("o3_avk_output.dat", earlier_output);
    const auto files = directory_listing(dir);
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        const auto result = run_o3_avk(dir);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "o3_avk: error: file serie.dat: the measurement file, named on line 14 of "
                              "input_file_o3_avk.dat (columns 1-30), does not exist in " +
                                  dir.path().string() + "; no output written\n");
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(dir.read("o3_avk_output.dat"), earlier_output);
        EXPECT_EQ(directory_listing(dir), files);
    }
}

// Every albedo switch but the climatology's uses the fixed albedo, so each
// checks it; the climatology's ignores it.
TEST(DoubtfulInput, TheFixedAlbedoIsCheckedWheneverItIsUsed) {
    const struct {
        const char* source;
        const char* albedo;
        int status;
    } cases[] = {{"0", "5", 1}, {"2", "5", 1}, {"3", "-0.5", 1}, {"-1", "1.01", 1}, {"1", "5", 0}, {"0", "1", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " " + c.albedo);
        test_directory dir;
        parameter_values p;
        p.albedo_source = c.source;
        p.fixed_albedo = c.albedo;
        testing::write_run_inputs(dir, p, "2012 46 300\n", smooth_kernel, all_present);
        dir.write("o3_avk_output.dat", earlier_output);
        const auto result = run_o3_avk(dir);
        EXPECT_EQ(result.status, c.status) << result.err;
        if (c.status == 0) {
            EXPECT_EQ(result.err, "");
            continue;
        }
        EXPECT_EQ(result.out, "  !! PLEASE CHOOSE GROUND ALBEDO IN THE 0 - 1 RANGE !!\n");
        EXPECT_EQ(result.err, "o3_avk: error: file input_file_o3_avk.dat, line 12: the fixed albedo " +
                                  std::string(c.albedo) + " lies outside 0 to 1; no output written\n");
        EXPECT_EQ(dir.read("o3_avk_output.dat"), earlier_output);
    }
}

// A longitude beyond 180 degrees is the same meridian as its remainder of
// division by 360: the albedo, and so the kernels, are those of the
// longitude within -180..180; the header keeps the value as read.
TEST(DoubtfulInput, ALongitudeBeyondTheAntimeridianWrapsForTheAlbedo) {
    const auto albedo_by_cell = [](int i, int j) { return 0.1 + 0.8 * ((i * 7 + j) % 13) / 12.0; };
    const auto run_at = [&](const char* longitude, std::string& header_line) {
        test_directory dir;
        parameter_values p;
        p.albedo_source = "1";
        p.longitude = longitude;
        testing::write_run_inputs(dir, p, "2012 46 300\n2012 200 310\n2012 320 290\n", smooth_kernel, all_present);
        for (int month = 1; month <= 12; ++month) {
            char name[32];
            std::snprintf(name, sizeof name, "albedo_%02d_494nm.dat", month);
            dir.write(name, testing::albedo_map_text(albedo_by_cell));
        }
        const auto result = run_o3_avk(dir);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        const std::string output = dir.read("o3_avk_output.dat");
        header_line = testing::split_lines(output, "\r\n")[2];
        return kernel_fields(output);
    };
    const struct {
        const char* as_read;
        const char* same_as;
        const char* header;
    } cases[] = {
        {"354.3", "-5.7", "354.30"},
        {"-354.3", "5.7", "-354.30"},
        {"540", "-180", "540.00"},
        {"-540", "180", "-540.00"},
        {"725.5", "5.5", "725.50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.as_read);
        std::string header, unused;
        const auto wrapped = run_at(c.as_read, header);
        EXPECT_EQ(wrapped, run_at(c.same_as, unused));
        EXPECT_NE(wrapped, run_at("0", unused));
        EXPECT_NE(header.find(c.header), std::string::npos) << header;
    }
}

// Tables that mark missing values in the kernel numbers (999 at some levels,
// or at all 60 of an entry, with a present column) in one band: the default
// run never lets such a value pass as a kernel, and the legacy run, which
// mixes them in, says so.
TEST(DoubtfulInput, FillsInTheKernelNumbersOfOneBandNeverPassAsKernels) {
    test_directory dir;
    parameter_values p;
    p.latitude = "50";  // between the centres of bands 14 (45) and 15 (55)
    testing::write_run_inputs(dir, p, "", smooth_kernel, all_present);
    // Band 15: January and February entries of 275 DU hold 999 at levels
    // 10-19, and every 325 DU entry of July holds 999 at every level.
    dir.write("o3_avk_lat_15.dat", testing::band_table_text(
                                       [](int a, int w, int d, int o, int level) {
                                           if (d <= 1 && o == 3 && level >= 10 && level < 20) return 999.0;
                                           if (d == 6 && o == 4) return 999.0;
                                           return smooth_kernel(a, w, d, o, level);
                                       },
                                       all_present));
    std::string series;
    for (int day = 1; day <= 365; day += 4) {
        for (int column : {250, 290, 330, 360}) {
            series += "2012 " + std::to_string(day) + " " + std::to_string(column) + "\n";
        }
    }
    dir.write("series.dat", series);

    const auto skip = run_o3_avk(dir);
    ASSERT_EQ(skip.status, 0) << skip.err;
    EXPECT_EQ(skip.err,
              "o3_avk: note: the station's table (50 N, from the 45 N and 55 N bands) lacks kernels of 15 Jan-15 Feb, "
              "which no interpolation crosses: the kernels of 15 Jul (10 of the table's 1200 entries) are the 45 N "
              "band's alone, 5 degrees from the station, which the 55 N band lacks; at 10.5-19.5 km on 15 Jan-15 Feb "
              "one band holds a kernel and the other 999, which leaves those levels missing\n");
    const std::string skip_output = dir.read("o3_avk_output.dat");
    // The column step leaves out the ozone node that one band lacks at a level.
    for (double value : kernel_values(skip_output)) {
        EXPECT_GE(value, 0.5);
        EXPECT_LE(value, 1.2);
    }

    const auto straightforward = testing::run_program(O3AVK_STRAIGHTFORWARD, {}, dir.path());
    ASSERT_EQ(straightforward.status, 0) << straightforward.err;
    EXPECT_TRUE(dir.read("o3_avk_output.dat") == skip_output);

    const auto legacy = testing::run_program(O3AVK_EXECUTABLE, {"--gaps=legacy"}, dir.path());
    ASSERT_EQ(legacy.status, 0) << legacy.err;
    EXPECT_EQ(legacy.err,
              "o3_avk: note: --gaps=legacy: the station's table (50 N, from the 45 N and 55 N bands): at 0.5-59.5 "
              "km on 15 Jan-15 Feb, 15 Jul one band holds a kernel and the other 999, which is interpolated; these "
              "missing values entered the interpolations, so kernels near them hold values that are not marked "
              "missing (why: GAPS in man o3_avk, or \"Gaps in the tables\" in the README)\n");
    const auto legacy_values = kernel_values(dir.read("o3_avk_output.dat"));
    EXPECT_TRUE(std::any_of(legacy_values.begin(), legacy_values.end(),
                            [](double v) { return v > 10.0 && !is_missing_value(v); }));
}

// Where the tables lack nothing, the two treatments of gaps are one: the
// same bytes, and nothing on standard error.
TEST(DoubtfulInput, TablesWithoutGapsGiveOneOutputAndNoNote) {
    test_directory dir;
    parameter_values p;
    p.latitude = "71.3";
    p.albedo_source = "1";
    testing::write_run_inputs(dir, p, "2012 1.5 300\n2012 180 420\n2012 366.5 130\n", smooth_kernel, all_present);
    std::string outputs[2];
    const char* const treatments[] = {"--gaps=skip", "--gaps=legacy"};
    for (int t = 0; t < 2; ++t) {
        const auto result = testing::run_program(O3AVK_EXECUTABLE, {treatments[t]}, dir.path());
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "") << treatments[t];
        outputs[t] = dir.read("o3_avk_output.dat");
    }
    EXPECT_TRUE(outputs[0] == outputs[1]);
}

// Records no measurement can hold are written as always, and noted once,
// after the output is in place; the other notes come first.
TEST(DoubtfulInput, ImplausibleRecordsAreWrittenAndNoted) {
    const struct {
        const char* series;
        const char* note;  // the whole of standard error
    } cases[] = {
        {"2012 46 300\n2012 400 300\n",
         "o3_avk: note: 1 of 2 records of series.dat have a day number outside 1 to below 367 or an ozone column "
         "outside 50 to 800 DU (line 2); their kernels are written as computed (a damaged series line? "
         "o3_avk_check shows them)\n"},
        // One value short on line 2: the next line's year becomes its column.
        {"2012 -3 300\n2012 47\n2010 48 305\n2012 366.99 800\n2012 367 50\n2012 1 49.9\n",
         "o3_avk: note: 4 of 5 records of series.dat have a day number outside 1 to below 367 or an ozone column "
         "outside 50 to 800 DU (lines 1, 2-3, 5, 6); their kernels are written as computed (a damaged series line? "
         "o3_avk_check shows them)\n"},
        {"2012 1 50\n2012 366.99 800\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.series);
        test_directory dir;
        testing::write_run_inputs(dir, parameter_values{}, c.series, smooth_kernel, all_present);
        const auto result = run_o3_avk(dir);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, c.note);
        const std::string output = dir.read("o3_avk_output.dat");
        const long records = std::count(c.series, c.series + std::char_traits<char>::length(c.series), '\n') -
                             (std::string(c.series).find("2012 47\n") != std::string::npos ? 1 : 0);
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), header_line_count + records);
    }
}

}  // namespace
}  // namespace o3avk
