// SPDX-License-Identifier: BSD-3-Clause
// The edges of the inputs, from the user's side: a parameter line that gives
// no value stops the run; the series' unread end and a latitude beyond the
// band tables are noted after a successful run; an entry one band lacks is
// the other band's kernel at every latitude. Each case is judged by what a
// station network sees: the exit status, the whole of standard error and the
// files left in the directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <o3avk/output_writer.h>
#include "support/table_fixtures.h"
#include "support/test_directory.h"

namespace o3avk {
namespace {
using testing::parameter_values;
using testing::run_o3_avk;
using testing::test_directory;

constexpr char earlier_output[] = "an earlier run's output\r\n";

double smooth_kernel(int albedo, int wavelength, int day, int ozone, int level) {
    return 0.5 + level / 236.0 + albedo / 16.0 + wavelength / 160.0 + day / 480.0 + ozone / 400.0;
}
double all_present(int, int, int, int) { return testing::valid_column; }

std::string with_line(const std::string& text, int line, const std::string& replacement) {
    auto lines = testing::split_lines(text);
    lines.at(static_cast<std::size_t>(line - 1)) = replacement;
    return testing::join_lines(lines);
}

long record_lines(const std::string& output) {
    return static_cast<long>(std::count(output.begin(), output.end(), '\n')) - header_line_count;
}

// Every form of a null value on every value line, the fixed albedo also when
// the switch selects the maps: exit 1, one line naming the file and the
// line, nothing written and nothing else left behind.
TEST(EdgeInput, AValueLineThatGivesNoValueStopsTheRun) {
    const char* const nulls[] = {",", "/", "1*", "3*", ", 45", "\t,", ",,", "/ 45", " , 45 / x"};
    const struct {
        int line;
        const char* albedo_source;
        const char* what;
    } lines[] = {
        {4, "2", "the wavelength (line 4)"},       {6, "2", "the latitude (line 6)"},
        {8, "2", "the longitude (line 8)"},        {10, "2", "the albedo switch (line 10)"},
        {12, "2", "the surface albedo (line 12)"}, {12, "1", "the surface albedo (line 12)"},
    };
    test_directory dir;
    parameter_values p;
    testing::write_run_inputs(dir, p, "2012 46 300\n", smooth_kernel, all_present);
    const std::string good = dir.read("input_file_o3_avk.dat");
    for (const auto& l : lines) {
        for (const char* null : nulls) {
            SCOPED_TRACE(std::to_string(l.line) + " '" + null + "' switch " + l.albedo_source);
            dir.write("input_file_o3_avk.dat", with_line(with_line(good, 10, l.albedo_source), l.line, null));
            dir.write("o3_avk_output.dat", earlier_output);
            const auto before = testing::directory_entries(dir.path());
            const auto result = run_o3_avk(dir);
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, "o3_avk: error: file input_file_o3_avk.dat, line " + std::to_string(l.line) +
                                      ": the line gives no value (a comma, a slash or r* before any value stands for "
                                      "none), reading " + l.what + "; no output written\n");
            EXPECT_EQ(testing::directory_entries(dir.path()), before);
        }
    }
}

// A value before the comma or slash, or repeated, is read as it always was.
TEST(EdgeInput, AValueBeforeACommaOrSlashIsRead) {
    for (const char* latitude : {"45,", "45 /", "45, 3", "1*45", "45,,"}) {
        SCOPED_TRACE(latitude);
        test_directory dir;
        parameter_values p;
        p.latitude = latitude;
        testing::write_run_inputs(dir, p, "2012 46 300\n", smooth_kernel, all_present);
        const auto result = run_o3_avk(dir);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_NE(dir.read("o3_avk_output.dat").find("45.00"), std::string::npos);
    }
}

// What the series holds beyond what a run reads: the records read are written
// as always, and one note says what was not read.
TEST(EdgeInput, TheSeriesUnreadEndIsNoted) {
    std::string full;
    full.reserve(static_cast<std::size_t>(600000) * 14);
    for (int i = 0; i < 500000; ++i) full += "2012 46 300\n";
    const std::string beyond_capacity =
        "o3_avk: note: the measurement file series.dat holds more records than the 500000 read (the most a run "
        "holds): from line ";
    const struct {
        std::string series;
        long records;
        std::string err;
    } cases[] = {
        {full + std::string(100000 * 12, ' ').replace(0, 12, "2012 47 300\n"), 500000,
         beyond_capacity + "500001 on it was not read\n"},
        {full + "2012 47 300\n", 500000, beyond_capacity + "500001 on it was not read\n"},
        {full + " \t\r\n\n", 500000, ""},
        {"2010 1 300\n2010 109.76\n", 1,
         "o3_avk: note: the measurement file series.dat ends inside the record of line 2, which was not read (the "
         "file ends before its 3 values)\n"},
        {"2010 1 300\n2010\n109.76", 1,
         "o3_avk: note: the measurement file series.dat ends inside the record of lines 2-3, which was not read (the "
         "file ends before its 3 values)\n"},
        {"2010 1 300\n, ,\n", 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.series.size() > 100 ? c.series.substr(c.series.size() - 40) : c.series);
        test_directory dir;
        testing::write_run_inputs(dir, parameter_values{}, c.series, smooth_kernel, all_present);
        const auto result = run_o3_avk(dir);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(record_lines(dir.read("o3_avk_output.dat")), c.records);
    }
}

// A generated series longer than a run reads says so when it is made, and
// the run says what it did not read.
TEST(EdgeInput, AGeneratedSeriesBeyondTheCapacityIsNotedTwice) {
    test_directory dir;
    const auto made = testing::run_program(O3AVK_MAKE_INPUTS, {"set", "--records", "500001"}, dir.path());
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.err, "o3_avk_make_inputs: note: example_series.dat holds 500001 records: a run reads only the "
                        "first 500000 and notes the rest\n");
    const auto run = testing::run_program(O3AVK_EXECUTABLE, {}, dir.path() / "set");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "o3_avk: note: the measurement file example_series.dat holds more records than the 500000 "
                       "read (the most a run holds): from line 500001 on it was not read\n");
    EXPECT_EQ(record_lines(testing::read_file(dir.path() / "set" / "o3_avk_output.dat")), 500000);
}

// A latitude the band tables do not reach is noted with the one used instead.
TEST(EdgeInput, ALatitudeBeyondTheBandsIsNoted) {
    const struct {
        const char* latitude;
        const char* err;
    } cases[] = {
        {"85", "o3_avk: note: the station latitude 85 N lies beyond the band tables (85 S to below 85 N): its "
               "kernels are those of 84.99 N\n"},
        {"89.5", "o3_avk: note: the station latitude 89.5 N lies beyond the band tables (85 S to below 85 N): its "
                 "kernels are those of 84.99 N\n"},
        {"-85.5", "o3_avk: note: the station latitude 85.5 S lies beyond the band tables (85 S to below 85 N): "
                  "its kernels are those of 84.99 S\n"},
        {"84.99", ""},
        {"-85", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.latitude);
        test_directory dir;
        parameter_values p;
        p.latitude = c.latitude;
        testing::write_run_inputs(dir, p, "2012 46 300\n", smooth_kernel, all_present);
        const auto result = run_o3_avk(dir);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, c.err);
    }
}

// Tables mirrored about the equator whose band nearer the equator lacks 15
// March: in the north and in the south, in the southern window of the earlier
// rule and outside it, the station takes the poleward band's kernel, and no
// record loses its kernel; --gaps=legacy keeps the earlier rule.
TEST(EdgeInput, AnEntryOneBandLacksIsTheOtherBandsKernelAtEveryLatitude) {
    constexpr int march = 2;
    const auto band_kernel = [](double offset) {
        return [offset](int, int, int, int, int level) { return offset + level / 236.0; };
    };
    const auto lacking_march = [](int, int, int day, int) {
        return day == march ? testing::missing_column : testing::valid_column;
    };
    const struct {
        const char* latitude;
        const char* equatorward;  // the band file that lacks 15 March
        const char* poleward;
        bool legacy_loses;        // whether the earlier rule fills the entry
    } cases[] = {
        {"70", "o3_avk_lat_16.dat", "o3_avk_lat_17.dat", true},
        {"-68", "o3_avk_lat_03.dat", "o3_avk_lat_02.dat", false},
        {"-70", "o3_avk_lat_03.dat", "o3_avk_lat_02.dat", true},
        {"-72", "o3_avk_lat_03.dat", "o3_avk_lat_02.dat", true},
    };
    std::string series;
    for (double day = 60; day <= 90; day += 0.5) series += "2012 " + std::to_string(day) + " 300\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.latitude);
        test_directory dir;
        parameter_values p;
        p.latitude = c.latitude;
        testing::write_run_inputs(dir, p, series, smooth_kernel, all_present);
        dir.write(c.equatorward, testing::band_table_text(band_kernel(0.5), lacking_march));
        dir.write(c.poleward, testing::band_table_text(band_kernel(0.7), all_present));
        const auto skip = run_o3_avk(dir);
        ASSERT_EQ(skip.status, 0) << skip.err;
        const std::string output = dir.read("o3_avk_output.dat");
        EXPECT_EQ(output.find("0.9990E+03"), std::string::npos) << "a record lost its kernel";
        const std::string poleward_band = std::string(c.latitude[0] == '-' ? "75 S" : "75 N");
        EXPECT_NE(skip.err.find("(100 of the table's 1200 entries) are the " + poleward_band + " band's alone"),
                  std::string::npos)
            << skip.err;
        // On 15 March itself the kernel is the poleward band's: 0.7 at the lowest level.
        const auto day_74 = output.find("\n  2012   74.00");
        ASSERT_NE(day_74, std::string::npos);
        EXPECT_EQ(output.substr(day_74 + 1 + first_kernel_offset, exponent_field_width), "0.7000E+00");
        const auto legacy = testing::run_program(O3AVK_EXECUTABLE, {"--gaps=legacy"}, dir.path());
        ASSERT_EQ(legacy.status, 0) << legacy.err;
        EXPECT_EQ(dir.read("o3_avk_output.dat").find("0.9990E+03") != std::string::npos, c.legacy_loses);
    }
}

}  // namespace
}  // namespace o3avk
