// SPDX-License-Identifier: BSD-3-Clause
// The real executable in a temporary working directory with real files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <o3avk/band_tables.h>
#include <o3avk/inputs.h>
#include <o3avk/provenance.h>
#include "support/table_fixtures.h"
#include "support/test_directory.h"

namespace o3avk {
namespace {

using testing::parameter_values;
using testing::run_o3_avk;
using testing::test_directory;

// Kernel by level only (counted from 0): -1/64, 0, then k/64, and 999 at the
// top level; exact in binary, so every step of the run reproduces it exactly
// at these days, wavelength and albedo.
double level_only(int, int, int, int, int level) {
    if (level == 0) return -1.0 / 64;
    if (level == 1) return 0.0;
    if (level == level_count - 1) return 999.0;
    return (level + 1) / 64.0;
}

// The 125 DU node is missing in every table.
double column_125_missing(int, int, int, int ozone) {
    return ozone == 0 ? testing::missing_column : testing::valid_column;
}

parameter_values hand_checked_parameters() {
    parameter_values p;
    p.wavelength = "510";
    p.latitude = "45";
    p.longitude = "10";
    p.albedo_source = "2";
    p.fixed_albedo = "0.5";
    return p;
}

TEST(EndToEnd, WritesTheHandCheckedOutputByteForByte) {
    test_directory dir;
    testing::write_run_inputs(dir, hand_checked_parameters(),
                              "2011.7 3 300\n2012 46 125\n-5 365.5 50.5\n2147483648 15 10000\n"
                              "1999 0.125 0.375\n2000 7",
                              level_only, column_125_missing);
    const auto result = run_o3_avk(dir);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err,
              "o3_avk: note: 2 of 5 records of series.dat have a day number outside 1 to below 367 or an ozone "
              "column outside 50 to 800 DU (lines 4, 5); their kernels are written as computed (a damaged series "
              "line? o3_avk_check shows them)\n"
              "o3_avk: note: the measurement file series.dat ends inside the record of line 6, which was not read "
              "(the file ends before its 3 values)\n");
    const std::string data = O3AVK_TEST_DATA "/hand_checked/";
    EXPECT_EQ(dir.read("o3_avk_output.dat"), testing::read_file(data + "expected_output.dat"));
    EXPECT_EQ(result.out, testing::read_file(data + "expected_console.txt"));
}

TEST(EndToEnd, AParameterCheckEndsTheRunBeforeAnyOutputWithStatus1) {
    struct check_case {
        const char* wavelength;
        const char* latitude;
        const char* fixed_albedo;
        const char* console;
        const char* diagnostic;
    };
    const check_case cases[] = {
        {"600", "95", "0.5", "  !! PLEASE CHOOSE WAVELENGTH IN THE 440-580 NM RANGE !!\n",
         "o3_avk: error: file input_file_o3_avk.dat, line 4: the wavelength 600 nm lies outside 440 to "
         "580 nm; no output written\n"},
        {"510", "-90.5", "0.5", "  !! PLEASE CHOOSE LATITUDE IN THE -90deg - +90deg RANGE !!\n",
         "o3_avk: error: file input_file_o3_avk.dat, line 6: the latitude -90.5 lies outside -90 to 90 "
         "degrees; no output written\n"},
        {"510", "45", "1.25", "  !! PLEASE CHOOSE GROUND ALBEDO IN THE 0 - 1 RANGE !!\n",
         "o3_avk: error: file input_file_o3_avk.dat, line 12: the fixed albedo 1.25 lies outside 0 to 1; "
         "no output written\n"},
    };
    for (const check_case& c : cases) {
        SCOPED_TRACE(c.console);
        test_directory dir;
        parameter_values p = hand_checked_parameters();
        p.wavelength = c.wavelength;
        p.latitude = c.latitude;
        p.fixed_albedo = c.fixed_albedo;
        p.series_file = "not_there.dat";
        dir.write("input_file_o3_avk.dat", testing::parameter_file_text(p));
        dir.write("o3_avk_output.dat", "an earlier run\r\n");
        const auto result = run_o3_avk(dir);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, c.console);
        EXPECT_EQ(result.err, c.diagnostic);  // the check comes before the missing series
        EXPECT_FALSE(dir.exists("not_there.dat"));  // looked for before the checks, never created
        EXPECT_EQ(dir.read("o3_avk_output.dat"), "an earlier run\r\n");
        EXPECT_FALSE(dir.exists("o3_avk_lat_01.dat"));
    }
}

// The names in a directory.
std::set<std::string> names_in(const test_directory& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.insert(entry.path().filename());
    return names;
}

// Named as the station is named: by the link a shell changed into ($PWD),
// not by the directory getcwd() resolves it to.
TEST(EndToEnd, AMissingInputIsLookedForInTheDirectoryAsReachedThroughALink) {
    test_directory dir;
    testing::write_run_inputs(dir, hand_checked_parameters(), "2012 46 300\n", level_only,
                              column_125_missing);
    std::filesystem::remove(dir.file("o3_avk_lat_15.dat"));
    std::filesystem::create_directory_symlink(".", dir.file("ohp"));
    const auto result = testing::run_program("/bin/sh", {"-c", "cd ohp && exec \"$0\"", O3AVK_EXECUTABLE}, dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "o3_avk: error: file o3_avk_lat_15.dat: the file does not exist in " +
                              (std::filesystem::canonical(dir.path()) / "ohp").string() + "\n");
}

// A run that fails ends with status 1 and one diagnostic naming the file (and
// the line where there is one), shows nothing on the console and leaves the
// directory as it was: no output, no input created in place of a missing one.
TEST(EndToEnd, AFailureNamesTheFileAndLeavesTheDirectoryAsItWas) {
    const struct failure_case {
        const char* series;
        void (*damage)(const test_directory&);
        const char* diagnostic;  // after "o3_avk: error: "; DIR for the directory
    } cases[] = {
        {"2012 46 300\n", [](const test_directory& dir) { std::filesystem::remove(dir.file("o3_avk_lat_15.dat")); },
         "file o3_avk_lat_15.dat: the file does not exist in DIR"},
        {"2012 46 300\n2012 47 three\n", [](const test_directory&) {},
         "file series.dat, line 2: 'three' is not a number, reading a measurement record"},
        {"2012 46 300\n", [](const test_directory& dir) { std::filesystem::create_directory(dir.file("o3_avk_output.dat")); },
         "file o3_avk_output.dat: cannot create the output file: Is a directory"},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.diagnostic);
        test_directory dir;
        testing::write_run_inputs(dir, hand_checked_parameters(), c.series, level_only, column_125_missing);
        c.damage(dir);
        const auto before = names_in(dir);
        const auto result = run_o3_avk(dir);
        EXPECT_EQ(result.status, 1);
        std::string diagnostic = c.diagnostic;
        if (const std::size_t at = diagnostic.find("DIR"); at != std::string::npos) {
            diagnostic.replace(at, 3, dir.path().string());
        }
        EXPECT_EQ(result.err, "o3_avk: error: " + diagnostic + "\n");
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(names_in(dir), before);
    }
}

TEST(EndToEnd, AnEmptySeriesReplacesAnEarlierOutputWithTheHeader) {
    test_directory dir;
    testing::write_run_inputs(dir, hand_checked_parameters(), "", level_only, column_125_missing);
    dir.write("o3_avk_output.dat", std::string(5000, 'x'));
    const auto result = run_o3_avk(dir);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    const std::string expected = testing::read_file(O3AVK_TEST_DATA "/hand_checked/expected_output.dat");
    std::size_t header_end = 0;
    for (int line = 0; line < 5; ++line) header_end = expected.find('\n', header_end) + 1;
    EXPECT_EQ(dir.read("o3_avk_output.dat"), expected.substr(0, header_end));
}

TEST(EndToEnd, CommandLine) {
    test_directory dir;
    const auto help = testing::run_program(O3AVK_EXECUTABLE, {"--help"}, dir.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: o3_avk"), std::string::npos);
    const auto version = testing::run_program(O3AVK_EXECUTABLE, {"--version"}, dir.path());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("o3_avk ", 0), 0u);
    EXPECT_NE(help.out.find("--gaps=MODE"), std::string::npos);
    EXPECT_NE(help.out.find("legacy: the earlier treatment"), std::string::npos);
    // Usage errors, and --help or --version where they stand: nothing is run.
    const struct {
        std::vector<std::string> arguments;
        int status;
        const char* first_line;  // of standard error, or of standard output with status 0
    } cases[] = {
        {{""}, 2, "o3_avk: an empty operand names no station directory"},
        {{"--gaps=none", "station"}, 2, "o3_avk: invalid argument 'none' for '--gaps' (skip or legacy)"},
        {{"--bogus"}, 2, "o3_avk: unrecognized option '--bogus'"},
        {{"--gaps"}, 2, "o3_avk: option '--gaps' requires an argument"},
        {{"--gaps=none"}, 2, "o3_avk: invalid argument 'none' for '--gaps' (skip or legacy)"},
        {{"--gaps", "Legacy"}, 2, "o3_avk: invalid argument 'Legacy' for '--gaps' (skip or legacy)"},
        {{"--gaps=none", "--help"}, 2, "o3_avk: invalid argument 'none' for '--gaps' (skip or legacy)"},
        {{"--gaps=legacy", "--help", "--gaps=none"}, 0, "usage: o3_avk [-q] [--gaps=skip|legacy] [DIR]... | --help | --version"},
        {{"--version", "--help"}, 0, "o3_avk "},
        {{"-h"}, 0, "usage: o3_avk [-q] [--gaps=skip|legacy] [DIR]... | --help | --version"},
        {{"--ga=legacy", "--he"}, 0, "usage: o3_avk [-q] [--gaps=skip|legacy] [DIR]... | --help | --version"},
        {{"-x"}, 2, "o3_avk: invalid option -- 'x'"},
        {{"--help=yes"}, 2, "o3_avk: option '--help' doesn't allow an argument"},
        {{"--gaps", "skip", "--version"}, 0, "o3_avk "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        const auto result = testing::run_program(O3AVK_EXECUTABLE, c.arguments, dir.path());
        EXPECT_EQ(result.status, c.status);
        const std::string& text = c.status == 0 ? result.out : result.err;
        EXPECT_EQ(text.substr(0, text.find('\n')).rfind(c.first_line, 0), 0u) << text;
        if (c.status == 2) {
            EXPECT_NE(result.err.find("Try 'o3_avk --help' for more information.\n"), std::string::npos);
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));  // no file touched
}

// The forms of --gaps pick the treatment (the last one wins): the bytes of
// the legacy run differ at a polar station, and each says what it did.
TEST(EndToEnd, GapsOptionPicksTheTreatment) {
    test_directory dir;
    ASSERT_EQ(testing::run_program(O3AVK_MAKE_INPUTS, {dir.path().string(), "--records", "730"}, dir.path()).status, 0);
    auto lines = testing::split_lines(dir.read("input_file_o3_avk.dat"));
    lines[latitude_line - 1] = "78.92";
    dir.write("input_file_o3_avk.dat", testing::join_lines(lines));
    std::map<std::string, std::string> outputs;
    const struct {
        std::vector<std::string> arguments;
        const char* treatment;
    } cases[] = {
        {{}, "skip"},
        {{"--gaps=skip"}, "skip"},
        {{"--gaps", "legacy", "--gaps=skip"}, "skip"},
        {{"--gaps=legacy"}, "legacy"},
        {{"--gaps", "legacy"}, "legacy"},
        {{"--gaps=skip", "--gaps=legacy"}, "legacy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::join_lines(c.arguments));
        const auto result = testing::run_program(O3AVK_EXECUTABLE, c.arguments, dir.path());
        ASSERT_EQ(result.status, 0) << result.err;
        const std::string output = dir.read("o3_avk_output.dat");
        // Which treatment made the file is recorded with it, not in its bytes.
        const auto provenance = read_provenance(dir.file("o3_avk_output.dat"));
        ASSERT_TRUE(provenance.known());
        EXPECT_EQ(run_text(provenance.run), std::string("o3_avk ") + program_version + " --gaps=" + c.treatment);
        if (outputs.count(c.treatment) == 0) outputs[c.treatment] = output;
        EXPECT_TRUE(outputs[c.treatment] == output);
        if (std::string(c.treatment) == "legacy") {
            EXPECT_EQ(result.err,
                      "o3_avk: note: --gaps=legacy: the station's table (78.92 N, from the 75 N and 85 N bands) "
                      "lacks kernels of 15 Jan, 15 May-15 Jul, 15 Nov-15 Dec; the kernels of 15 Feb, 15 Apr, 15 Aug, "
                      "15 Oct (400 of the table's 1200 entries) are interpolated with the numbers of the band that "
                      "lacks them; these "
                      "missing values entered the interpolations, so kernels near them hold values that are not "
                      "marked missing (why: GAPS in man o3_avk, or \"Gaps in the tables\" in the README)\n");
        } else {
            EXPECT_EQ(result.err,
                      "o3_avk: note: the station's table (78.92 N, from the 75 N and 85 N bands) lacks kernels of 15 "
                      "Jan, 15 May-15 Jul, 15 Nov-15 Dec, which no interpolation crosses: 499 of 730 records have no "
                      "kernel (999); the kernels of 15 Feb, 15 Apr, 15 Aug, 15 Oct (400 of the table's 1200 entries) "
                      "are the 75 N band's alone, 3.92 degrees from the station, which the 85 N band lacks\n");
        }
    }
    EXPECT_FALSE(outputs["skip"] == outputs["legacy"]);
}

// Over a sweep of latitudes on the generated tables, where the two
// treatments give the same bytes and where they note gaps. Both note what a
// station's table lacks in some months; the default also notes every entry
// it takes from one band alone, which gives the legacy bytes where the
// station stands on that band's centre (65 S is the one pair whose gaps lie
// in both bands). At 15 N the 15 N band lacks entries the 25 N band holds:
// the legacy rule fills them, the default takes the 25 N kernels.
TEST(EndToEnd, LatitudeSweepSaysWhereBothTreatmentsAgree) {
    test_directory dir;
    ASSERT_EQ(testing::run_program(O3AVK_MAKE_INPUTS, {dir.path().string(), "--records", "200"}, dir.path()).status, 0);
    const auto lines = testing::split_lines(dir.read("input_file_o3_avk.dat"));
    const struct {
        const char* latitude;
        bool same_bytes;
        bool skip_note, legacy_note;
    } cases[] = {
        {"-90", false, true, true},    {"-80", false, true, true},   {"-75", false, true, true},
        {"-70.5", false, true, true},  {"-65.5", false, true, true}, {"-65", true, false, false},
        {"-55", true, true, false},    {"-25", true, true, false},   {"-5", true, false, false},
        {"0", true, false, false},     {"15", false, true, false},   {"43.93", true, false, false},
        {"55", true, false, false},    {"64.99", true, false, false}, {"65", true, true, true},
        {"65.01", false, true, true},  {"71.3", false, true, true},  {"75", false, true, true},
        {"84.99", false, true, true},  {"90", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.latitude);
        auto edited = lines;
        edited[latitude_line - 1] = c.latitude;
        dir.write("input_file_o3_avk.dat", testing::join_lines(edited));
        const auto skip = testing::run_program(O3AVK_EXECUTABLE, {}, dir.path());
        ASSERT_EQ(skip.status, 0) << skip.err;
        const std::string skip_output = dir.read("o3_avk_output.dat");
        const auto legacy = testing::run_program(O3AVK_EXECUTABLE, {"--gaps=legacy"}, dir.path());
        ASSERT_EQ(legacy.status, 0) << legacy.err;
        EXPECT_EQ(skip_output == dir.read("o3_avk_output.dat"), c.same_bytes);
        EXPECT_EQ(skip.err.rfind("o3_avk: note: the station's table (", 0) == 0, c.skip_note) << skip.err;
        EXPECT_EQ(legacy.err.rfind("o3_avk: note: --gaps=legacy: the station's table (", 0) == 0, c.legacy_note)
            << legacy.err;
    }
}

}  // namespace
}  // namespace o3avk

namespace o3avk {
namespace {

// On generated inputs (missing entries, polar night and day, seasonal snow),
// at a station in every regime of the band substitution and with both albedo
// sources, the program and its straightforward build write the same bytes.
TEST(EndToEnd, GeneratedInputsGiveTheStraightforwardBytes) {
    test_directory dir;
    ASSERT_EQ(testing::run_program(O3AVK_MAKE_INPUTS, {dir.path().string(), "--records", "60"}, dir.path()).status, 0);
    struct station {
        const char* latitude;
        const char* longitude;
        const char* albedo_source;
    };
    for (const station s : {station{"43.93", "5.71", "1"}, station{"-75", "-60", "1"}, station{"-82", "140", "2"},
                            station{"69.5", "20", "1"}, station{"0", "-170", "3"}, station{"89", "0", "1"}}) {
        SCOPED_TRACE(s.latitude);
        parameter_values p;
        p.wavelength = "457.5";
        p.latitude = s.latitude;
        p.longitude = s.longitude;
        p.albedo_source = s.albedo_source;
        p.fixed_albedo = "0.8";
        p.series_file = "example_series.dat";
        dir.write("input_file_o3_avk.dat", testing::parameter_file_text(p));
        for (const char* gaps : {"--gaps=skip", "--gaps=legacy"}) {
            SCOPED_TRACE(gaps);
            const auto fast = testing::run_program(O3AVK_EXECUTABLE, {gaps}, dir.path());
            ASSERT_EQ(fast.status, 0) << fast.err;
            const std::string fast_output = dir.read("o3_avk_output.dat");
            const auto plain = testing::run_program(O3AVK_STRAIGHTFORWARD, {gaps}, dir.path());
            ASSERT_EQ(plain.status, 0) << plain.err;
            EXPECT_EQ(fast.out, plain.out);
            EXPECT_EQ(fast.err, plain.err);
            EXPECT_TRUE(fast_output == dir.read("o3_avk_output.dat"));
            // 262 header bytes, one more for a longitude west of 100 W written in full.
            EXPECT_EQ(fast_output.size(),
                      (s.longitude[0] == '-' && std::strlen(s.longitude) > 3 ? 263u : 262u) + 60u * 708u);
        }
    }
}

// Blocks of records computed on several threads reach the file and the
// console in record order: the bytes are those of one thread, whatever the
// number of threads, and a thread count that is no number is a usage error.
TEST(EndToEnd, EveryThreadCountWritesTheSameBytes) {
    test_directory dir;
    ASSERT_EQ(testing::run_program(O3AVK_MAKE_INPUTS, {dir.path().string(), "--records", "5000"}, dir.path()).status, 0);
    testing::run_options one;
    one.environment = {"O3AVK_THREADS=1"};
    const auto reference = run_o3_avk(dir, one);
    ASSERT_EQ(reference.status, 0) << reference.err;
    const std::string reference_output = dir.read("o3_avk_output.dat");
    ASSERT_EQ(reference_output.size(), 262u + 5000u * 708u);
    for (const char* threads : {"2", "3", "7"}) {
        SCOPED_TRACE(threads);
        testing::run_options options;
        options.environment = {std::string("O3AVK_THREADS=") + threads};
        const auto result = run_o3_avk(dir, options);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(result.out == reference.out);
        EXPECT_TRUE(dir.read("o3_avk_output.dat") == reference_output);
    }
    // Set but empty (a variable that expanded to nothing) is no number either.
    for (const char* bad : {"", "0", "many", "-2", "4x", " 4"}) {
        testing::run_options options;
        options.environment = {std::string("O3AVK_THREADS=") + bad};
        const auto result = run_o3_avk(dir, options);
        EXPECT_EQ(result.status, 2) << bad;
        EXPECT_EQ(result.err, "o3_avk: error: O3AVK_THREADS must be a whole number from 1 to 1024\n");
    }
}

// The maps read at the same time give what reading them in turn gives: a
// slash carries the previous month's cells over (0 in January), the first
// month that fails is the one reported, and a missing map after it is not
// created.
TEST(EndToEnd, MapsReadAtOnceGiveWhatReadingThemInTurnGives) {
    const auto damage = [](const test_directory& dir, int month, std::size_t line, const std::string& text) {
        char name[32];
        std::snprintf(name, sizeof name, "albedo_%02d_494nm.dat", month);
        std::string map = dir.read(name);
        std::size_t start = 0;
        for (std::size_t l = 1; l < line; ++l) start = map.find('\n', start) + 1;
        map.replace(start, map.find('\n', start) - start, text);
        dir.write(name, map);
    };
    struct maps_case {
        const char* name;
        std::function<void(const test_directory&)> apply;
    };
    const maps_case cases[] = {
        {"slashes carry cells over", [&](const test_directory& d) {
             for (int month : {1, 2, 3, 7, 12}) {
                 for (std::size_t line = 185; line <= 195; ++line) damage(d, month, line, "0.25 /");
             }
         }},
        {"two months fail, a later one is missing", [&](const test_directory& d) {
             damage(d, 5, 10, "snow");
             damage(d, 9, 10, "ice");
             std::filesystem::remove(d.file("albedo_11_494nm.dat"));
         }},
        {"a missing month", [&](const test_directory& d) { std::filesystem::remove(d.file("albedo_04_494nm.dat")); }},
    };
    for (const maps_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, std::string> files[2];
        testing::run_result results[2];
        for (int t = 0; t < 2; ++t) {
            test_directory dir;
            parameter_values p = hand_checked_parameters();
            p.albedo_source = "1";
            p.latitude = "-0.5";
            p.longitude = "10.3";
            const auto by_albedo = [](int albedo, int, int, int, int level) { return (level + 1) / 64.0 + albedo / 4.0; };
            testing::write_run_inputs(dir, p, "2012 15 300\n2012 100 300\n2012 200 300\n2012 300 300\n", by_albedo,
                                      column_125_missing);
            for (int month = 1; month <= 12; ++month) {
                char name[32];
                std::snprintf(name, sizeof name, "albedo_%02d_494nm.dat", month);
                dir.write(name, testing::albedo_map_text([month](int i, int j) { return 0.01 * month + 0.001 * ((i + j) % 7); }));
            }
            c.apply(dir);
            testing::run_options options;
            options.environment = {t == 0 ? "O3AVK_THREADS=1" : "O3AVK_THREADS=12"};
            results[t] = run_o3_avk(dir, options);
            // The two runs' directories differ by name only.
            for (std::size_t at; (at = results[t].err.find(dir.path().string())) != std::string::npos;) {
                results[t].err.replace(at, dir.path().string().size(), "DIR");
            }
            for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
                files[t][entry.path().filename()] = dir.read(entry.path().filename());
            }
        }
        EXPECT_EQ(results[1].status, results[0].status);
        EXPECT_EQ(results[1].err, results[0].err);
        EXPECT_EQ(results[1].out, results[0].out);
        EXPECT_TRUE(files[1] == files[0]);
    }
}

// Header line 3 shows the longitude as read; one too wide for its six
// columns is written in full, so that stations west of 100 W keep their place.
TEST(EndToEnd, HeaderShowsEveryLongitudeInFull) {
    const struct {
        const char* longitude;
        const char* shown;
    } cases[] = {{"179.9", "179.90"}, {"-99.99", "-99.99"}, {"999.994", "999.99"}, {"-105.24", "-105.24"},
                 {"1000", "1000.00"}, {"-155.578", "-155.58"}, {"-1e20", "-100000000000000000000.00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.longitude);
        test_directory dir;
        parameter_values p = hand_checked_parameters();
        p.longitude = c.longitude;
        testing::write_run_inputs(dir, p, "", level_only, column_125_missing);
        ASSERT_EQ(run_o3_avk(dir).status, 0);
        const std::string output = dir.read("o3_avk_output.dat");
        std::size_t start = 0;
        for (int line = 1; line < 3; ++line) start = output.find('\n', start) + 1;
        EXPECT_EQ(output.substr(start, output.find('\n', start) + 1 - start),
                  std::string("% Longitude (\xB0)                   : ") + std::string(6 - std::min<std::size_t>(6, std::strlen(c.shown)), ' ') +
                      c.shown + "\r\n");
    }
}

}  // namespace
}  // namespace o3avk
