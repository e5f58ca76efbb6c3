// SPDX-License-Identifier: BSD-3-Clause
#include "input/run_parameters.h"

#include <gtest/gtest.h>

#include <o3avk/errors.h>
#include "input/text_input.h"
#include "support/table_fixtures.h"
#include "support/throws_message.h"

namespace o3avk {
namespace {

using testing::parameter_file_text;
using testing::parameter_values;

// Checks how the parameter file's text becomes a run_parameters and which message a bad file or
// value gives. Most texts come from parameter_file_text, which lays out a set of parameter_values
// as the file's lines; a test changes one value or cuts lines out. Reading and range checking are
// separate steps: parse only reads, and the last test fills the structure by hand for
// check_run_parameters. The input carries the real file name because the expected messages contain
// it.
run_parameters parse(const std::string& text) {
    text_input input = text_input::from_text(parameter_file_name, text);
    return read_run_parameters(input);
}

// The parsed values are dropped, since only the text of the exception matters here.
std::string failure_of(const std::string& text) {
    return testing::thrown_message([&] { parse(text); });
}

TEST(ReadRunParameters, ReadsEveryLine) {
    parameter_values v;
    // Only the first value on a line is taken: the words after 440 are passed over, and the comma
    // ends 1.2d0.
    v.wavelength = "440 nm is the lower end";
    v.latitude = "-45.5";
    v.longitude = "4.4E1";
    v.albedo_source = "3";
    v.fixed_albedo = "1.2d0, a comment";
    // The blanks in front of the name are trimmed away, the one inside it stays.
    v.series_file = "  my series.dat";
    const run_parameters p = parse(parameter_file_text(v));
    EXPECT_EQ(p.wavelength, 440.0);
    EXPECT_EQ(p.station_latitude, -45.5);
    EXPECT_EQ(p.latitude_as_read, -45.5);
    EXPECT_EQ(p.station_longitude, 44.0);
    EXPECT_EQ(p.albedo_source, 3);
    // Reading does not judge the range: 1.2 with switch 3 is stored here, though
    // check_run_parameters refuses that pair.
    EXPECT_EQ(p.fixed_albedo, 1.2);
    EXPECT_EQ(trimmed_series_file_name(p), "my series.dat");
}

TEST(ReadRunParameters, KeepsThirtyCharactersOfTheFileName) {
    parameter_values v;
    // The 26 letters and the digits 0 to 3 make up the thirty that are kept.
    v.series_file = "abcdefghijklmnopqrstuvwxyz0123456789";  // 36 characters
    EXPECT_EQ(trimmed_series_file_name(parse(parameter_file_text(v))),
              "abcdefghijklmnopqrstuvwxyz0123");
}

TEST(ReadRunParameters, AnEmptyValueLineShiftsTheLaterLines) {
    // Line 4 empty: the wavelength comes from line 5, every later read one
    // line further down, so the name is read from line 15.
    const std::string text = "1\n2\n3\n\n500\nfree\n45\nfree\n10\nfree\n1\nfree\n0.5\nfree\nseries.dat\n";
    const run_parameters p = parse(text);
    EXPECT_EQ(p.wavelength, 500.0);
    EXPECT_EQ(p.station_latitude, 45.0);
    EXPECT_EQ(trimmed_series_file_name(p), "series.dat");
}

TEST(ReadRunParameters, ReportsMissingAndBadValues) {
    parameter_values word;
    word.wavelength = "about 440";
    parameter_values point;
    point.albedo_source = "1.0";
    parameter_values huge;
    huge.latitude = "1e999";
    const std::string full = parameter_file_text(parameter_values{});
    // The measurement file name is the last line, so cutting at its last occurrence leaves 13
    // complete lines.
    const std::string thirteen_lines = full.substr(0, full.rfind("series.dat"));

    // The hint is expected only where the token is no number at all, as a description would be.
    // For 1.0 and 1e999 the line does hold a number, so their messages come without it.
    const std::string shifted = " (if the line is a description, a line above it is missing or doubled, which "
                                "shifts every later value)";
    EXPECT_EQ(failure_of(parameter_file_text(word)),
              "file input_file_o3_avk.dat, line 4: 'about' is not a number, reading the "
              "wavelength (line 4)" + shifted);
    EXPECT_EQ(failure_of(parameter_file_text(point)),
              "file input_file_o3_avk.dat, line 10: '1.0' is not an integer (an integer has no "
              "decimal point and no exponent), reading the albedo switch (line 10)");
    EXPECT_EQ(failure_of(parameter_file_text(huge)),
              "file input_file_o3_avk.dat, line 6: '1e999' is beyond the range of a double, "
              "reading the latitude (line 6)");
    EXPECT_EQ(failure_of(thirteen_lines),
              "file input_file_o3_avk.dat, line 14: the file ends after line 13, before the "
              "measurement file name (line 14) could be read");
    EXPECT_EQ(failure_of(""),
              "file input_file_o3_avk.dat: the file is empty (line 1 (free text) is missing)");
    // A wavelength line of free text takes the value from the next value line.
    EXPECT_EQ(failure_of("1\n2\n3\n\nfree text\n"),
              "file input_file_o3_avk.dat, line 5: 'free' is not a number, reading the "
              "wavelength (line 4)" + shifted);
    // A deleted description line: the value's line holds the next description.
    std::string deleted = full;
    for (int line = 1; line < wavelength_line; ++line) deleted.erase(0, deleted.find('\n') + 1);
    EXPECT_EQ(failure_of("line 1\nline 2\n" + deleted),
              "file input_file_o3_avk.dat, line 4: 'Station' is not a number, reading the wavelength (line 4)" + shifted);
}

// The checks run in the order wavelength, latitude, albedo, and the first failure decides: 600
// with latitude 95 and albedo 5 reports only the wavelength. The limits themselves pass, as 440,
// 580, -90, 90 and the albedos 0 and 1 show. A null message means that every check passed.
TEST(CheckRunParameters, ReportsTheFirstFailingCheck) {
    struct check_case {
        double wavelength, latitude;
        std::int32_t source;
        double albedo;
        const char* message;
    };
    const check_case cases[] = {
        {440, -90, 2, 0, nullptr},
        {580, 90, 2, 1, nullptr},
        {439.999, 0, 1, 0.5, wavelength_message},
        {581, 0, 1, 0.5, wavelength_message},
        {600, 95, 2, 5, wavelength_message},  // only the first failure
        {500, 90.5, 1, 0.5, latitude_message},
        {500, -91, 2, 7, latitude_message},
        {500, 45, 2, 1.2, albedo_message},
        {500, 45, 2, -0.01, albedo_message},
        {500, 45, 1, 1.2, nullptr},  // climatology: the fixed albedo is not used
        // Every switch but the climatology's uses the fixed albedo.
        {500, 45, 3, 1.2, albedo_message},
        {500, 45, 0, 5, albedo_message},
        {500, 45, -7, 0.25, nullptr},
    };
    for (const check_case& c : cases) {
        run_parameters p;
        p.wavelength = c.wavelength;
        p.station_latitude = c.latitude;
        p.albedo_source = c.source;
        p.fixed_albedo = c.albedo;
        EXPECT_EQ(check_message(check_run_parameters(p)), c.message) << c.wavelength << " " << c.latitude;
    }
}

}  // namespace
}  // namespace o3avk
