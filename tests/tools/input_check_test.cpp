// SPDX-License-Identifier: BSD-3-Clause
#include "input_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include <o3avk/band_tables.h>
#include <o3avk/errors.h>
#include <o3avk/inputs.h>
#include "support/table_fixtures.h"
#include "support/test_directory.h"

namespace o3avk::check {
namespace {

using o3avk::testing::test_directory;

// Joins the findings, formatted one to a line and each ended by a line feed, so that a test can
// look for parts of messages without depending on how many findings there are or which comes
// first.
std::string all_text(const std::vector<finding>& findings) {
    std::string text;
    for (const finding& f : findings) text += format_finding(f) + "\n";
    return text;
}

std::string good_table() {
    // Built on the first call and copied out on each, so a caller may damage its copy without
    // changing what the next test gets.
    static const std::string table = o3avk::testing::band_table_text(
        [](int, int, int, int, int k) { return 0.3 + 0.01 * k; },
        [](int, int, int d, int o) { return d == 0 && o < 2 ? 0.0 : 1e19; });
    return table;
}

// An albedo map of 0.25 in every cell, which the checker passes without even a note. It is built
// once and returned by copy, as the table is.
std::string good_map() {
    static const std::string map = o3avk::testing::albedo_map_text([](int, int) { return 0.25; });
    return map;
}

// Replaces line `line` (from 1) of text.
std::string with_line(std::string text, long line, const std::string& replacement) {
    // Walks to the character after the (line - 1)th line feed, so the text must have at least that
    // many: a search that finds none returns npos, and adding 1 wraps to 0, the start of the text.
    std::size_t start = 0;
    for (long i = 1; i < line; ++i) start = text.find('\n', start) + 1;
    const std::size_t end = text.find('\n', start);
    // The line feed at `end` stays, so the number of lines is unchanged and the lines after this
    // one keep their numbers, unless the replacement itself holds a line feed.
    return text.replace(start, end - start, replacement);
}

// The first `count` lines with their line feeds, or an empty string for 0. The text must hold at
// least `count` line feeds, since a failed search would wrap `end` back to 0.
std::string first_lines(const std::string& text, long count) {
    std::size_t end = 0;
    for (long i = 0; i < count; ++i) end = text.find('\n', end) + 1;
    return text.substr(0, end);
}

// One damaged input and what the checker says of it. `check` is called in the loop after the table
// of cases, and its lambda holds references to the test's local strings, so those must outlive the
// cases.
struct damage_case {
    const char* name;
    std::function<std::vector<finding>()> check;
    std::vector<std::string> expected;  // each a substring of one finding line
    // Texts that must not occur in any finding. A bare "error" or "warning" here asserts that the
    // input gives no finding of that severity; the default lets a case leave the list out.
    std::vector<std::string> absent = {};
};

// Damages one thing at a time in an otherwise good file and looks for the message with its line
// number. The functions under test take the file's name and its contents as strings, so nothing is
// written to disk here.
TEST(InputCheck, FindsEveryKindOfDamage) {
    const std::string table = good_table();
    // The column and 59 kernel values make 60 numbers, one short of the 61 an entry needs. Three
    // more below make 63, two beyond the entry, which is a warning and not an error because the
    // surplus is ignored.
    std::string sixty = "1e19";
    for (int k = 0; k < 59; ++k) sixty += " 0.5";
    std::string sixty_two = sixty + " 0.5 0.5 0.5";
    // A full entry whose column sits exactly on the limit. Entries are missing below 1e17, so this
    // one is still present, and the checker gives a note to say that it lies on the edge.
    std::string at_limit = "1e17";
    for (int k = 0; k < 60; ++k) at_limit += " 0.5";
    // 61 numbers again, so that the count is right and the 7.5 at the first level, outside the
    // plausible -1 to 5, is the one thing to report.
    std::string implausible = "1e19 7.5";
    for (int k = 0; k < 59; ++k) implausible += " 0.5";
    const std::string map = good_map();
    std::string short_group, half;
    for (int j = 0; j < 179; ++j) short_group += "0.25 ";
    for (int j = 0; j < 90; ++j) half += "0.25 ";
    // Every group over two lines of 90 numbers, 720 lines in all. A group may run on to the next
    // line as long as it ends at a line end, so this is a note and loses nothing.
    std::string split_map;
    for (int i = 0; i < 360; ++i) split_map += half + "\n" + half + "\n";

    const damage_case cases[] = {
        {"clean table", [&] { return check_band_table("t.dat", table); },
         {"t.dat: note: 20 of 1200 entries are missing",
          "t.dat: note: every albedo and wavelength node: 2 missing: day 15 (125, 175 DU)"},
         {"error", "warning"}},
        {"a data line one number short", [&] { return check_band_table("t.dat", with_line(table, 40, sixty)); },
         {"t.dat:40: error: the line holds 60 numbers, not 61", "the layout shifts from here",
          "albedo 0, 440 nm, day 105, 375 DU"}},
        {"a data line with extra numbers", [&] { return check_band_table("t.dat", with_line(table, 40, sixty_two)); },
         {"t.dat:40: warning: 1 data line holds more than 61 numbers"}},
        {"a table of 1319 lines", [&] { return check_band_table("t.dat", first_lines(table, 1319)); },
         {"t.dat:1320: error: the file ends after line 1319; a band table has 1320 lines"}},
        {"a word in a table", [&] { return check_band_table("t.dat", with_line(table, 7, "1e19 0.5 x")); },
         {"t.dat:7: error: 'x' is not a number"}},
        {"a slash in a table", [&] { return check_band_table("t.dat", with_line(table, 7, "1e19 0.5 /")); },
         {"t.dat:7: error: a slash ends the entry after 2 numbers"}},
        {"a column of exactly 1e17", [&] { return check_band_table("t.dat", with_line(table, 9, at_limit)); },
         {"t.dat:9: note: 1 entry has a column of exactly 1e17"}},
        {"an implausible kernel", [&] { return check_band_table("t.dat", with_line(table, 9, implausible)); },
         {"t.dat:9: warning: 1 present entry holds kernel values outside -1 to 5"}},
        // Marks in the kernel numbers, with the column present: missing values, not implausible kernels.
        {"an entry marked missing by its kernel values",
         [&] { return check_band_table("t.dat", with_line(with_line(table, 9, "1e19 60*999"), 10, "1e19 59*997 1000")); },
         {"t.dat: note: 22 of 1200 entries are missing (20 by a column below 1e17, 2 by their kernel values)",
          "t.dat:9: note: 2 entries have a column of 1e17 or more but 997 or more at all 60 levels: with the "
          "table's gaps skipped (the default) such an entry is missing, as if its column were below 1e17 (--gaps=legacy "
          "interpolates the numbers) (first on lines 9, 10)"},
         {"warning", "error"}},
        {"an entry with some levels marked missing",
         [&] { return check_band_table("t.dat", with_line(table, 9, "1e19 30*0.5 30*999")); },
         {"t.dat:9: note: 1 entry holds 997 or more at some of the 60 levels: with the table's "
          "gaps skipped (the default) a station's kernels have those levels missing (written as 999 where the "
          "other band has a value",
          "t.dat: note: 20 of 1200 entries are missing (column below 1e17)"},
         {"warning", "error"}},
        {"content after line 1320", [&] { return check_band_table("t.dat", table + "more\n"); },
         {"t.dat:1321: note: 1 non-blank line after line 1320 is never read"}},
        {"a clean map", [&] { return check_albedo_map("m.dat", map); }, {}, {"error", "warning", "note"}},
        {"a slash in a map", [&] { return check_albedo_map("m.dat", with_line(map, 3, "0.5 0.5 /")); },
         {"m.dat:3: error: a slash cuts group 3 short after 2 of 180 numbers"}},
        {"a group cut short by a line end", [&] { return check_albedo_map("m.dat", with_line(map, 3, short_group)); },
         {"m.dat:4: warning: 1 line holds numbers after the group's 180th", "m.dat:3: note: 1 group runs over several lines",
          "m.dat:361: error: the file ends after line 360, holding 359 of 360 groups"}},
        {"albedo above 1", [&] { return check_albedo_map("m.dat", with_line(map, 5, "1.5 " + short_group)); },
         {"m.dat:5: warning: 1 line holds albedo values outside 0 to 1"}},
        {"groups over two lines", [&] { return check_albedo_map("m.dat", split_map); },
         {"m.dat:1: note: 360 groups run over several lines"}, {"error", "warning"}},
        {"a map short of groups", [&] { return check_albedo_map("m.dat", first_lines(map, 200)); },
         {"m.dat:201: error: the file ends after line 200, holding 200 of 360 groups"}},
        {"an empty map", [&] { return check_albedo_map("m.dat", ""); },
         {"m.dat: error: the file is empty, without any of its 360 groups"}},
        {"a plausible series", [&] { return check_series("s.dat", "2012 15.5 310\n2012 16 300\n"); },
         {"s.dat: note: 2 records read"}, {"warning", "error"}},
        {"odd series values", [&] { return check_series("s.dat", "1850 400 900\n2012 16 20\n2012 17 300\n2012 18\n"); },
         {"s.dat:1: warning: 1 day number lies outside 1 to below 367", "s.dat:1: warning: 2 ozone columns lie outside 50 to 800 DU (first on lines 1, 2)",
          "s.dat:1: warning: 1 year lies outside 1900 to 2100",
          "s.dat:4: warning: the measurement file s.dat ends inside the record of line 4, which was not read"}},
        {"a record cut short across lines", [&] { return check_series("s.dat", "2012 1 300\n2012\n\n5\n"); },
         {"s.dat:2: warning: the measurement file s.dat ends inside the record of lines 2-4, which was not read"}},
        {"nulls alone after the last record", [&] { return check_series("s.dat", "2012 1 300\n, ,\n"); },
         {"s.dat: note: 1 record read"}, {"ends inside"}},
        {"the ends of a year", [&] { return check_series("s.dat", "2011 1 300\n2011 366.99 300\n2012 367 300\n2012 0.99 300\n"); },
         {"s.dat:3: warning: 2 day numbers lie outside 1 to below 367 (first on lines 3, 4)"}},
        {"an empty series", [&] { return check_series("s.dat", ""); },
         {"s.dat: note: 0 records read: a run writes the output's header lines only"}, {"warning", "error"}},
        {"a comma between digits", [&] { return check_series("s.dat", "2012 15 300\n2012 16 312,6\n2012 17 300\n"); },
         {"s.dat:2: warning: 1 line holds a comma between two digits, which separates two values (first on line 2): "
          "'312,6' reads as 312 and 6 (a decimal comma?)",
          "s.dat:2: warning: 1 line holds more than 3 values: those after the 3rd are ignored"}},
        // The record takes 2012 from line 3 as its column, and the rest of line 3 is dropped.
        {"a line one value short", [&] { return check_series("s.dat", "2012 15 300\n2012 16\n2012 17 300\n2012 18 300\n"); },
         {"s.dat:2: warning: 1 line holds fewer than 3 values: the record takes the rest from the line after it "
          "(whose own record is lost), or, on the last line, is not read (first on line 2)",
          "s.dat: note: 3 records read", "s.dat:3: warning: 1 ozone column lies outside 50 to 800 DU"}},
        {"layouts a run reads as meant",
         [&] { return check_series("s.dat", "2012,15.5,310\n\n  2012\t16 300  \r\n2012 17 300 /\n2012 18 300 / 7\n"); },
         {"s.dat: note: 4 records read"}, {"warning", "error"}},
        {"a word in the series", [&] { return check_series("s.dat", "2012 15 300\n2012 x 300\n"); },
         {"s.dat:2: error: 'x' is not a number"}},
    };
    // EXPECT rather than ASSERT, so one run shows each case that fails, with its name and the
    // whole text of its findings.
    for (const damage_case& c : cases) {
        const std::string text = all_text(c.check());
        for (const std::string& e : c.expected) EXPECT_NE(text.find(e), std::string::npos) << c.name << ": " << e << "\n" << text;
        for (const std::string& a : c.absent) EXPECT_EQ(text.find(a), std::string::npos) << c.name << ": " << a << "\n" << text;
    }
}

TEST(InputCheck, CountsRecordsBeyondTheCapacity) {
    std::string text;
    for (int i = 0; i < 500002; ++i) text += "2012 15 300\n";
    const std::string findings = all_text(check_series("s.dat", text));
    EXPECT_NE(findings.find("s.dat: note: 500000 records read"), std::string::npos) << findings;
    EXPECT_NE(findings.find("s.dat:500001: warning: the measurement file s.dat holds more records than the 500000 "
                            "read (the most a run holds): from line 500001 on it was not read"),
              std::string::npos) << findings;
}

// The names in a directory with the contents of its regular files, for comparison before and after
// a program runs. It does not descend into subdirectories. Anything else, a dangling symbolic link
// included, is recorded as "<dir>", so the comparison shows such an entry appearing or vanishing
// but not a change within it.
std::map<std::string, std::string> snapshot(const test_directory& d) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(d.path())) {
        files[entry.path().filename()] = entry.is_regular_file() ? d.read(entry.path().filename()) : "<dir>";
    }
    return files;
}

// Ties the generator to the checker: a fresh set must give no error and no warning. Notes are
// allowed, since they do not count in the summary.
TEST(InputCheckTool, GeneratedInputsPassCleanAndNothingIsWritten) {
    test_directory dir;
    ASSERT_EQ(o3avk::testing::run_program(O3AVK_MAKE_INPUTS, {dir.path().string(), "--records", "100"}, dir.path()).status, 0);
    // Taken after the generator and before the checker, so that a difference at the end can come
    // from the checker alone.
    const auto before = snapshot(dir);
    const auto result = o3avk::testing::run_program(O3AVK_CHECK, {dir.path().string()}, dir.path());
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.out.find(": error:"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find(": warning:"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("o3_avk_check: 0 errors, 0 warnings"), std::string::npos) << result.out;
    EXPECT_EQ(snapshot(dir), before);
}

TEST(InputCheckTool, ReportsMissingAndDamagedFilesWithoutCreatingAny) {
    test_directory dir;
    o3avk::testing::parameter_values p;
    p.wavelength = "";  // empty value line
    dir.write("input_file_o3_avk.dat", o3avk::testing::parameter_file_text(p));
    const auto before = snapshot(dir);
    // The last argument is the directory the program runs in. No directory is named among its own
    // arguments, so it checks the one it was started in.
    const auto result = o3avk::testing::run_program(O3AVK_CHECK, {"--station"}, dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.out.find("input_file_o3_avk.dat:4: error: the value line is empty"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("albedo_12_494nm.dat: error: the file does not exist"), std::string::npos) << result.out;
    EXPECT_EQ(snapshot(dir), before);
    // An unknown option gives status 2, which sets a wrong command line apart from status 1,
    // inputs with errors.
    const auto usage = o3avk::testing::run_program(O3AVK_CHECK, {"--bogus"}, dir.path());
    EXPECT_EQ(usage.status, 2);
}

// Inputs that are not regular files are errors, found at once: a FIFO with
// no writer or an endless device would hang the check as it would a run.
TEST(InputCheckTool, ReportsInputsThatAreNotRegularFiles) {
    test_directory dir;
    ASSERT_EQ(o3avk::testing::run_program(O3AVK_MAKE_INPUTS, {dir.path().string(), "--records", "5"}, dir.path()).status, 0);
    // The generated file goes first, because mkfifo and create_symlink both fail on a name that
    // exists.
    std::filesystem::remove(dir.file("example_series.dat"));
    ASSERT_EQ(::mkfifo(dir.file("example_series.dat").c_str(), 0644), 0);
    // Band 14 is centred at 45 N and is one of the two around the default station at 43.93 N. The
    // symbolic link is followed, so the message tells what kind of file it leads to, not that it
    // is a link.
    std::filesystem::remove(dir.file("o3_avk_lat_14.dat"));
    std::filesystem::create_symlink("/dev/zero", dir.file("o3_avk_lat_14.dat"));
    const auto result = o3avk::testing::run_program(O3AVK_CHECK, {"--station"}, dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.out.find("example_series.dat: error: is a FIFO, not a regular file\n"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("o3_avk_lat_14.dat: error: is a character device, not a regular file\n"),
              std::string::npos) << result.out;
}

// The series is moved out of the inputs' directory and named by its full path. A checker that put
// the directory in front of an absolute name would find nothing there.
TEST(InputCheckTool, ReadsAnAbsoluteSeriesNameAsARunDoes) {
    test_directory dir;
    ASSERT_EQ(o3avk::testing::run_program(O3AVK_MAKE_INPUTS, {dir.path().string(), "--records", "7"}, dir.path()).status, 0);
    // A short absolute name: line 14 holds 30 columns, whatever TMPDIR is.
    char elsewhere[] = "/tmp/o3avk-XXXXXX";
    // mkdtemp writes the name it chose over the six X's, so `elsewhere` must be a writable array,
    // and it holds the real name only after this call.
    ASSERT_NE(::mkdtemp(elsewhere), nullptr);
    const std::string series = std::string(elsewhere) + "/s.dat";
    std::filesystem::copy_file(dir.file("example_series.dat"), series);
    // Without this, a checker that fell back on the default name would still find 7 records and
    // pass.
    std::filesystem::remove(dir.file("example_series.dat"));
    o3avk::testing::parameter_values p;
    p.series_file = series;
    dir.write("input_file_o3_avk.dat", o3avk::testing::parameter_file_text(p));
    const auto result = o3avk::testing::run_program(O3AVK_CHECK, {dir.path().string()}, dir.path());
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_NE(result.out.find("7 records read"), std::string::npos) << result.out;
    std::filesystem::remove_all(elsewhere);
}

// The series has a line of 200 MiB while the program may use 150 MiB, so a checker that held the
// whole line in memory would fail. Two other files have lines of 2 MiB, within the limit, to show
// how long lines of a map and of a table's headings are treated.
TEST(InputCheckTool, ChecksALineLongerThanItsMemoryLimitInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit allows";
#else
    test_directory dir;
    ASSERT_EQ(o3avk::testing::run_program(O3AVK_MAKE_INPUTS, {dir.path().string(), "--records", "3"}, dir.path()).status, 0);
    // The long line is blank and so takes no part in a record: the two records around it must both
    // be read.
    dir.write("example_series.dat", "2012 15 300\n" + std::string(200 << 20, ' ') + "\n2012 16 300\n");
    // Scanned whole within the buffer, as a run reads it.
    std::string map = dir.read("albedo_05_494nm.dat");
    // The blanks go before the first line feed, at the end of the map's first group. They change
    // no value, so the map must give no finding at all.
    map.insert(map.find('\n'), std::string(2 << 20, ' '));
    dir.write("albedo_05_494nm.dat", map);
    // A heading line is only looked at, in its first MiB.
    std::string table = dir.read("o3_avk_lat_05.dat");
    table.insert(table.find('\n'), std::string(2 << 20, 'x'));
    dir.write("o3_avk_lat_05.dat", table);
    o3avk::testing::run_options options;
    // In bytes, 150 x 1048576. It goes to the checker alone; the test itself builds the 200 MiB
    // string without a limit.
    options.memory_limit = 150LL << 20;
    const auto result = o3avk::testing::run_program(O3AVK_CHECK, {dir.path().string()}, dir.path(), options);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("example_series.dat: note: 2 records read"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("albedo_05_494nm.dat:"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("o3_avk_lat_05.dat:1: warning: 1 line is longer than 1048576 characters; "
                              "only the start is checked"),
              std::string::npos)
        << result.out;
#endif
}

}  // namespace
}  // namespace o3avk::check

namespace o3avk::check {
namespace {

std::vector<std::string> output_lines(const std::string& text) { return o3avk::testing::split_lines(text); }

// A generated station with the given latitude and longitude (parameter file lines 6 and 8).
void make_station(const test_directory& dir, const std::string& latitude, const std::string& longitude,
                  const std::string& records = "10") {
    // A fatal failure in a helper returns from the helper only. Callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE so that they do not go on with a half-made station.
    ASSERT_EQ(o3avk::testing::run_program(O3AVK_MAKE_INPUTS, {dir.path().string(), "--records", records}, dir.path()).status,
              0);
    auto lines = output_lines(dir.read("input_file_o3_avk.dat"));
    lines[5] = latitude;
    lines[7] = longitude;
    dir.write("input_file_o3_avk.dat", o3avk::testing::join_lines(lines));
}

// Checks the order of the whole report. All findings of a file stand together, those about the
// file as a whole come before those with a line number, and the line numbers do not go down.
TEST(InputCheckTool, NamesFilesUnderTheDirectoryGroupedAndInLineOrder) {
    test_directory dir;
    ASSERT_NO_FATAL_FAILURE(make_station(dir, "78.92", "200"));
    const std::string prefix = dir.path().string() + "/";
    const auto result = o3avk::testing::run_program(O3AVK_CHECK, {dir.path().string()}, dir.path());
    EXPECT_EQ(result.status, 0) << result.out;
    auto lines = output_lines(result.out);
    ASSERT_GT(lines.size(), 3u);
    lines.pop_back();  // the summary
    std::vector<std::string> files_seen;
    long previous_line = -1;
    for (const std::string& line : lines) {
        ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
        const std::string rest = line.substr(prefix.size());
        const std::string file = rest.substr(0, rest.find(':'));
        const std::string after = rest.substr(file.size() + 1);
        const long number = std::isdigit(static_cast<unsigned char>(after[0])) ? std::stol(after) : 0;
        // A change of name starts a new group. If the name has been seen before, the file's
        // findings were split by another file's. The line order starts afresh with each group.
        if (files_seen.empty() || files_seen.back() != file) {
            EXPECT_EQ(std::find(files_seen.begin(), files_seen.end(), file), files_seen.end()) << file << " twice";
            files_seen.push_back(file);
            previous_line = -1;
        }
        EXPECT_GE(number, previous_line) << line;
        previous_line = number;
    }
    EXPECT_EQ(files_seen.front(), "input_file_o3_avk.dat");
    // 200 - 360 = -160, the same meridian in the range the albedo maps use.
    EXPECT_NE(result.out.find(prefix + "input_file_o3_avk.dat:8: warning: the longitude 200 lies outside -180 to 180 "
                                       "degrees east: the albedo look-up takes the same meridian, so 200 is taken as -160"),
              std::string::npos) << result.out;

    // -q leaves out the notes but not the counting, so the summary line must be the same as
    // without it.
    const auto quiet = o3avk::testing::run_program(O3AVK_CHECK, {"-q", dir.path().string()}, dir.path());
    EXPECT_EQ(quiet.out.find(": note:"), std::string::npos) << quiet.out;
    EXPECT_EQ(output_lines(quiet.out).back(), output_lines(result.out).back());  // the same counts

    // A wrong directory is reported once on the error stream with nothing on standard output,
    // rather than as a long list of files that do not exist in it.
    const auto missing = o3avk::testing::run_program(O3AVK_CHECK, {prefix + "none"}, dir.path());
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "o3_avk_check: error: " + prefix + "none: not a directory that exists\n");
}

// The parameter file's values as a run takes them: a decimal comma, a
// longitude the albedo look-up wraps or clamps, a latitude beyond the tables'
// 85 degrees, and the fixed albedo's range, checked for every switch but the
// climatology's.
TEST(InputCheckTool, ReportsParameterValuesAsARunTakesThem) {
    const struct {
        int line;
        const char* value;
        const char* albedo_source;
        std::vector<std::string> expected;
        std::vector<std::string> absent = {};
    } cases[] = {
        {6, "43,93", "1",
         {"input_file_o3_avk.dat:6: warning: a comma between two digits ends the value: '43,93' reads as 43 and 93 "
          "(a decimal comma?), so the value is 43"}},
        {8, "5,71", "1", {"input_file_o3_avk.dat:8: warning: a comma between two digits ends the value"}},
        {8, "200", "2", {"input_file_o3_avk.dat:8: warning: the longitude 200 lies outside -180 to 180 degrees east "
                         "(the header shows it as read)"}},
        {8, "354.3", "1",
         {"input_file_o3_avk.dat:8: warning: the longitude 354.3 lies outside -180 to 180 degrees east: the albedo "
          "look-up takes the same meridian, so 354.3 is taken as -5.7 (the header shows it as read)"},
         {"cell centres"}},
        {8, "-200", "1", {"input_file_o3_avk.dat:8: warning: the longitude -200 lies outside -180 to 180 degrees east: "
                          "the albedo look-up takes the same meridian, so -200 is taken as 160 (the header"}},
        {8, "540", "1", {"so 540 is taken as -180, and the albedo at the nearest cell centre -179.5 (the header"}},
        {8, "179.8", "1",
         {"input_file_o3_avk.dat:8: warning: the longitude 179.8 lies outside the albedo maps' cell centres -179.5 to "
          "179.5: the albedo is taken at 179.5"},
         {"-180 to 180"}},
        {6, "89", "1",
         {"input_file_o3_avk.dat:6: warning: the station latitude 89 N lies beyond the band tables (85 S to below "
          "85 N): its kernels are those of 84.99 N, while the output's header shows the value as read"}},
        {6, "85", "1", {"input_file_o3_avk.dat:6: warning: the station latitude 85 N lies beyond the band tables"}},
        {6, "-85.5", "1",
         {"input_file_o3_avk.dat:6: warning: the station latitude 85.5 S lies beyond the band tables (85 S to "
          "below 85 N): its kernels are those of 84.99 S"}},
        {6, "-85", "1", {}, {"beyond the band tables"}},
        // A line whose read gives no value: the error a run stops with.
        {6, ",", "1",
         {"input_file_o3_avk.dat:6: error: the line gives no value (a comma, a slash or r* before any value stands "
          "for none), reading the latitude (line 6); no output written (a run would end here)"}},
        {12, "/", "1", {"input_file_o3_avk.dat:12: error: the line gives no value"}},
        {8, "1*", "1", {"input_file_o3_avk.dat:8: error: the line gives no value"}},
        {12, "5", "0", {"input_file_o3_avk.dat:12: error: the fixed albedo 5 lies outside 0 to 1: a run stops"}},
        {12, "-0.5", "3", {"input_file_o3_avk.dat:12: error: the fixed albedo -0.5 lies outside 0 to 1"}},
        {12, "5", "1", {}, {"input_file_o3_avk.dat:"}},
    };
    // A new directory for each case, so that no value is carried over from the case before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        test_directory dir;
        ASSERT_NO_FATAL_FAILURE(make_station(dir, "43.93", "5.71"));
        auto lines = output_lines(dir.read("input_file_o3_avk.dat"));
        lines[c.line - 1] = c.value;
        lines[9] = c.albedo_source;
        dir.write("input_file_o3_avk.dat", o3avk::testing::join_lines(lines));
        const auto result = o3avk::testing::run_program(O3AVK_CHECK, {"--station"}, dir.path());
        for (const std::string& e : c.expected) EXPECT_NE(result.out.find(e), std::string::npos) << e << "\n" << result.out;
        for (const std::string& a : c.absent) EXPECT_EQ(result.out.find(a), std::string::npos) << a << "\n" << result.out;
    }
    // The counterpart of the cases: with the same station left unchanged the parameter file gives
    // no finding, so those above come from the changed line or the albedo source.
    test_directory plain;
    ASSERT_NO_FATAL_FAILURE(make_station(plain, "43.93", "5.71"));
    const auto clean = o3avk::testing::run_program(O3AVK_CHECK, {"--station"}, plain.path());
    EXPECT_EQ(clean.out.find("input_file_o3_avk.dat:"), std::string::npos) << clean.out;
}

// --strict: a warning fails as an error does, and changes nothing else.
TEST(InputCheckTool, StrictMakesAWarningFail) {
    // The three outcomes are clean, a warning and an error. Only the middle one may change its
    // status under --strict: longitude 354.3 is wrapped with a warning, while latitude 95 fails
    // either way.
    const struct {
        const char* latitude;
        const char* longitude;
        int status, strict_status;
    } cases[] = {
        {"43.93", "5.71", 0, 0},
        {"43.93", "354.3", 0, 1},  // a warning
        {"95", "5.71", 1, 1},      // an error
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.latitude) + " " + c.longitude);
        test_directory dir;
        ASSERT_NO_FATAL_FAILURE(make_station(dir, c.latitude, c.longitude));
        const auto plain = o3avk::testing::run_program(O3AVK_CHECK, {"--station"}, dir.path());
        const auto strict = o3avk::testing::run_program(O3AVK_CHECK, {"--station", "--strict"}, dir.path());
        EXPECT_EQ(plain.status, c.status) << plain.out;
        EXPECT_EQ(strict.status, c.strict_status) << strict.out;
        // The text must be the same to the last character: a warning is still called and counted
        // as a warning, and only the exit status differs.
        EXPECT_EQ(strict.out, plain.out);
    }
}

// What the table's gaps do to a station's kernels, in each treatment: with
// gaps skipped, the series' records written with missing levels and why (or,
// for a series without records, those of a sample, which it says); with
// legacy, the fills that leak through the day spline and the one-band
// entries that dilute the latitude step. The 10 records of the series lie in
// January, when 78.92 N has no kernel.
TEST(InputCheckTool, ReportsWhatTheStationsTableGapsDo) {
    // A month has 1200 / 12 = 100 entries. At 78.92 N the 85 N band lacks ten months and the 75 N
    // band six of the same ones, so 600 entries have no kernel and the four months February,
    // April, August and October, 400 entries, rest on one band. At 67.37 N the 65 N band is
    // complete and the 75 N band lacks six months, hence 600 entries from one band. The sample of
    // 6954 is 366 days x 19 columns.
    const struct {
        const char* latitude;
        const char* longitude;
        const char* records;
        std::vector<const char*> options;
        std::vector<const char*> expected;  // parts of the output, in order
        std::vector<const char*> absent;
    } cases[] = {
        {"78.92", "11.93", "10", {"--station"},
         {"input_file_o3_avk.dat: note: the station's table (78.92 N, from the 75 N and 85 N bands) lacks kernels "
          "of 15 Jan, 15 May-15 Jul, 15 Nov-15 Dec; the kernels of 15 Feb, 15 Apr, 15 Aug, 15 Oct (400 of the "
          "table's 1200 entries) are the 75 N band's alone, 3.92 degrees from the station, which the 85 N band "
          "lacks\n",
          "input_file_o3_avk.dat: note: with the table's gaps skipped (the default): 10 of 10 records of "
          "example_series.dat have no kernel or some levels written as missing (999), 10 with no kernel: Jan 100% "
          "no kernel; caused by months the table lacks (day nodes of Jan, May-Jul, Nov-Dec), which no day spline "
          "crosses, in Jan\n",
          "o3_avk_check: 0 errors, 0 warnings"},
         {": warning:", "sampled"}},
        {"78.92", "11.93", "0", {"--station"},
         {"input_file_o3_avk.dat: note: with the table's gaps skipped (the default): 4636 of 6954 sampled records "
          "(example_series.dat holds none to count: days 1-366, columns 125-575 DU, 500 nm) have no kernel or some "
          "levels written as missing (999), 4636 with no kernel: Jan 100% no kernel; Feb 50% no kernel; Apr 50% no "
          "kernel; May 100% no kernel; Jun 100% no kernel; Jul 100% no kernel; Aug 45% no kernel; Oct 52% no kernel; "
          "Nov 100% no kernel; Dec 100% no kernel; caused by months the table lacks (day nodes of Jan, May-Jul, "
          "Nov-Dec), which no day spline crosses, in Jan-Feb, Apr-Aug, Oct-Dec\n",
          "o3_avk_check: 0 errors, 0 warnings"},
         {": warning:"}},
        {"78.92", "11.93", "0", {"--station", "--gaps=legacy"},
         {"input_file_o3_avk.dat: warning: the station's table (78.92 N, from the 75 N and 85 N bands) lacks "
          "kernels of 15 Jan, 15 May-15 Jul, 15 Nov-15 Dec; the kernels of 15 Feb, 15 Apr, 15 Aug, 15 Oct (400 of "
          "the table's 1200 entries) are interpolated with the numbers of the band that lacks them: the missing band's numbers are "
          "interpolated into the station's kernels without being marked missing",
          "input_file_o3_avk.dat: note: at the station's latitude 78.92, 600 of 1200 table entries are filled with "
          "999 where other months are not: day nodes of Jan, May-Jul, Nov-Dec, wavelength nodes 440-580 nm, ozone "
          "nodes 125-575 DU\n",
          "input_file_o3_avk.dat: warning: the fills reach the kernels through the day spline without being marked "
          "missing: 4465 of 6954 sampled records (example_series.dat holds none to count: days 1-366, columns "
          "125-575 DU, 500 nm) hold values outside the tables' range 0.02241 to 1.246, in Jan-May, Jul-Nov, at "
          "levels 1-60; the worst is 978.8 at level",
          "o3_avk_check: 0 errors, 2 warnings"},
         {"written as missing"}},
        {"67.37", "20", "10", {"--station", "--gaps", "legacy"},
         {"input_file_o3_avk.dat: warning: the station's table (67.37 N, from the 65 N and 75 N bands): the kernels "
          "of 15 Jan, 15 May-15 Jul, 15 Nov-15 Dec (600 of the table's 1200 entries) are interpolated with the numbers of the band that "
          "lacks them"},
         {"filled with 999"}},
        {"43.93", "5.71", "10", {"--station"}, {"o3_avk_check: 0 errors, 0 warnings"},
         {"station's table", "written as missing", "filled with 999"}},
        {"43.93", "5.71", "10", {"--station", "--gaps=legacy"}, {"o3_avk_check: 0 errors, 0 warnings"},
         {"station's table", "filled with 999"}},
    };
    // Status 0 is expected throughout: gaps in the tables are notes or, with legacy, warnings, and
    // neither fails without --strict.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.latitude) + " " + c.records + " " + c.options.back());
        test_directory dir;
        ASSERT_NO_FATAL_FAILURE(make_station(dir, c.latitude, c.longitude, c.records));
        const auto result = o3avk::testing::run_program(O3AVK_CHECK, {c.options.begin(), c.options.end()}, dir.path());
        EXPECT_EQ(result.status, 0) << result.out;
        // Each part is searched for from where the one before it was found, which checks the order
        // as well as the presence. A part that is not found leaves the position alone, so the
        // parts after it are still tested.
        std::size_t at = 0;
        for (const char* part : c.expected) {
            const std::size_t found = result.out.find(part, at);
            EXPECT_NE(found, std::string::npos) << part << "\n" << result.out;
            if (found != std::string::npos) at = found;
        }
        for (const char* part : c.absent) EXPECT_EQ(result.out.find(part), std::string::npos) << part << "\n" << result.out;
    }
    // An unknown treatment is refused as a wrong command line, with status 2 and the two accepted
    // words in the message, even for a station whose table has no gaps.
    test_directory dir;
    ASSERT_NO_FATAL_FAILURE(make_station(dir, "43.93", "5.71"));
    const auto bad = o3avk::testing::run_program(O3AVK_CHECK, {"--station", "--gaps=none"}, dir.path());
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("o3_avk_check: invalid argument 'none' for '--gaps' (skip or legacy)"), std::string::npos) << bad.err;
}

// On a polar station's own generated inputs (its series at its sunrises and
// sunsets, so records around the equinoxes and none in polar day or night)
// the checker counts the records without a kernel that the run writes:
// those whose 60 kernel values are all 999 in the output file.
TEST(InputCheckTool, CountsTheSeriesRecordsWithoutAKernelAsTheRunDoes) {
    // Compares two programs on the same inputs: the checker's forecast and the output file a run
    // then writes. The expected number is counted from that file and not written into the test.
    test_directory dir;
    // The set goes into a subdirectory, in which both programs then run. Without --records the
    // series has 730 records, the number asserted below.
    ASSERT_EQ(o3avk::testing::run_program(O3AVK_MAKE_INPUTS, {"set", "--station", "78.92,11.93"}, dir.path()).status, 0);
    const auto check = o3avk::testing::run_program(O3AVK_CHECK, {"--station"}, dir.path() / "set");
    ASSERT_EQ(check.status, 0) << check.out;
    const auto run = o3avk::testing::run_program(O3AVK_EXECUTABLE, {}, dir.path() / "set");
    ASSERT_EQ(run.status, 0) << run.err;
    long without_kernel = 0, records = 0;
    for (const std::string& line : output_lines(dir.read("set/o3_avk_output.dat"))) {
        // Lines that start with '%' are the output's header.
        if (line.empty() || line[0] == '%') continue;
        ++records;
        std::istringstream values(line);
        double year = 0, day = 0, column = 0, value = 0;
        // The three leading values are taken off first, so that the loop after this sees only the
        // 60 kernel values and a large ozone column could not be counted as a missing level.
        values >> year >> day >> column;
        int missing = 0;
        while (values >> value) missing += value >= 997.0;
        // The comparison gives 0 or 1. A record with some levels missing adds nothing here; it
        // must have all 60.
        without_kernel += missing == 60;
    }
    ASSERT_EQ(records, 730);
    // Guards against an empty agreement: with no record lacking a kernel, the comparison below
    // would test nothing.
    EXPECT_GT(without_kernel, 0);
    // The same number stands in both places of the message, so the test also requires that no
    // record of this series has only some of its levels missing.
    const std::string counted = std::to_string(without_kernel) + " of 730 records of example_series.dat have no "
                                "kernel or some levels written as missing (999), " + std::to_string(without_kernel) +
                                " with no kernel: ";
    EXPECT_NE(check.out.find(counted), std::string::npos) << counted << "\n" << check.out;
    EXPECT_EQ(check.out.find("sampled"), std::string::npos) << check.out;
}

// Band tables for another wavelength range, their heading lines saying 320
// to 340 nm, hold numbers a run takes as those of 440 to 580 nm without a
// word (it reads headings as any content: the same output bytes). The
// checker reads each heading against its block's nodes and warns, naming
// the file, the line and both values, so that --strict fails; an albedo or
// a day that differs is named the same way.
TEST(InputCheckTool, WarnsOfHeadingsNamingOtherNodes) {
    // Runs the program before and after the headings are changed, then the checker. The first half
    // shows that a run takes no notice of headings; the second that the checker does.
    test_directory dir;
    ASSERT_EQ(o3avk::testing::run_program(O3AVK_MAKE_INPUTS, {"set"}, dir.path()).status, 0);
    const auto before = o3avk::testing::run_program(O3AVK_EXECUTABLE, {}, dir.path() / "set");
    ASSERT_EQ(before.status, 0) << before.err;
    const std::string output = dir.read("set/o3_avk_output.dat");
    // Old and new texts have the same length, and no new text is one of the old ones, so a heading
    // changed once is not changed again by a later pair. The blank before the number and the comma
    // after the unit keep the match to the form used in headings.
    const std::pair<const char*, const char*> relabelled[] = {
        {" 440 nm,", " 320 nm,"}, {" 475 nm,", " 325 nm,"}, {" 510 nm,", " 330 nm,"}, {" 545 nm,", " 335 nm,"},
        {" 580 nm,", " 340 nm,"}};
    // Bands 13 and 14, centred at 35 N and 45 N, are the two on either side of the default station
    // at 43.93 N, so both go into its kernels.
    for (const char* band : {"set/o3_avk_lat_13.dat", "set/o3_avk_lat_14.dat"}) {
        std::string text = dir.read(band);
        for (const auto& [from, to] : relabelled) {
            // The search goes on from the place just replaced. It moves forward because the new
            // text does not match `from`.
            for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
                text.replace(at, std::strlen(from), to);
            }
        }
        dir.write(band, text);
    }
    const auto after = o3avk::testing::run_program(O3AVK_EXECUTABLE, {}, dir.path() / "set");
    ASSERT_EQ(after.status, 0) << after.err;
    // EXPECT_TRUE with == instead of EXPECT_EQ, so that a difference does not print both output
    // files in full.
    EXPECT_TRUE(dir.read("set/o3_avk_output.dat") == output);
    const auto plain = o3avk::testing::run_program(O3AVK_CHECK, {"--station"}, dir.path() / "set");
    const auto strict = o3avk::testing::run_program(O3AVK_CHECK, {"--station", "--strict"}, dir.path() / "set");
    EXPECT_EQ(plain.status, 0) << plain.out;
    EXPECT_EQ(strict.status, 1) << strict.out;
    for (const char* band : {"o3_avk_lat_13.dat", "o3_avk_lat_14.dat"}) {
        const std::string warning = std::string(band) +
                                    ":1: warning: 120 heading lines name a wavelength other than the block's node "
                                    "(first on lines 1, 12, 23): line 1 names 320 nm, where its block holds the 440 "
                                    "nm node's kernels; a run reads headings as any content";
        EXPECT_NE(strict.out.find(warning), std::string::npos) << warning << "\n" << strict.out;
    }
    // An albedo and a day: the generator's form, "# band 13 (+35 deg), albedo 0.0, 440 nm, day 15".
    std::string band = dir.read("set/o3_avk_lat_13.dat");
    band.replace(band.find("albedo 0.0, 320 nm, day 46"), std::strlen("albedo 0.0, 320 nm, day 46"),
                 "albedo 1.0, 440 nm, day 45");
    dir.write("set/o3_avk_lat_13.dat", band);
    const auto nodes = o3avk::testing::run_program(O3AVK_CHECK, {"--station"}, dir.path() / "set");
    for (const char* part : {"o3_avk_lat_13.dat:12: warning: 1 heading line names an albedo other than the "
                             "block's node (first on line 12): line 12 names albedo 1, where its block holds the "
                             "albedo 0 node's kernels",
                             "o3_avk_lat_13.dat:12: warning: 1 heading line names a day other than the block's "
                             "node (first on line 12): line 12 names day 45, where its block holds the day 46 "
                             "node's kernels",
                             "o3_avk_lat_13.dat:1: warning: 119 heading lines name a wavelength"}) {
        EXPECT_NE(nodes.out.find(part), std::string::npos) << part << "\n" << nodes.out;
    }
}

// A missing series is an error naming where a run looks for it and what
// names it; the run then fails the same way, and neither creates it.
TEST(InputCheckTool, ReportsAMissingSeriesWhereARunLooksForIt) {
    const struct {
        const char* line_14;
        bool dangling_link;  // example_series.dat a symbolic link to a file that is gone
        const char* why;     // after "named on line 14 of input_file_o3_avk.dat, "
    } cases[] = {
        {"serie.dat", false, "does not exist in "},
        {"example_series.dat", true, "is a symbolic link to 'gone.dat', which does not exist (in "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line_14);
        test_directory dir;
        ASSERT_NO_FATAL_FAILURE(make_station(dir, "43.93", "5.71"));
        auto lines = output_lines(dir.read("input_file_o3_avk.dat"));
        lines[13] = c.line_14;
        dir.write("input_file_o3_avk.dat", o3avk::testing::join_lines(lines));
        if (c.dangling_link) {
            std::filesystem::remove(dir.file("example_series.dat"));
            std::filesystem::create_symlink("gone.dat", dir.file("example_series.dat"));
        }
        // Taken once the damage is done, and compared after the checker and the run have both
        // finished. If either opened the name for writing, a new file would show, through the link
        // as gone.dat.
        const auto before = snapshot(dir);
        // Shared by both checks below, which makes the checker and the run give the same reason
        // and the same directory.
        const std::string where = std::string(c.why) + dir.path().string();
        // Started in the parent directory, so the series can be found missing in the right place
        // only if the name is taken relative to the directory given and not to the one the program
        // runs in.
        const auto check = o3avk::testing::run_program(O3AVK_CHECK, {dir.path().string()}, dir.path().parent_path());
        EXPECT_EQ(check.status, 1);
        EXPECT_NE(check.out.find(dir.file(c.line_14).string() + ": error: the measurement file, named on line 14 of "
                                 "input_file_o3_avk.dat, " + where),
                  std::string::npos) << check.out;
        const auto run = o3avk::testing::run_o3_avk(dir);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(where), std::string::npos) << run.err;
        EXPECT_EQ(snapshot(dir), before);
    }
}

// Where a band table or an albedo map ends too soon, the checker names the
// line the run's own message names.
TEST(InputCheckTool, NamesTheLineARunNamesWhereAFileEndsTooSoon) {
    // Cuts at a line end, inside a line and at the very start of a file. The expected line is not
    // listed: it is taken from the run's own message.
    const struct {
        const char* file;  // one the run at 43.93 N reads
        long lines;        // kept whole, then
        long characters;   // of the next line
    } cases[] = {
        {"albedo_03_494nm.dat", 200, 0},
        {"albedo_03_494nm.dat", 200, 300},  // inside a group
        {"albedo_03_494nm.dat", 0, 0},
        {"o3_avk_lat_14.dat", 1319, 0},
        {"o3_avk_lat_14.dat", 1000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.lines) + " " + std::to_string(c.characters));
        test_directory dir;
        ASSERT_NO_FATAL_FAILURE(make_station(dir, "43.93", "5.71"));
        const std::string whole = dir.read(c.file);
        const std::string kept = first_lines(whole, c.lines);
        // substr starts where the kept lines end, so `characters` counts from the first character
        // of the next line. With 0 the file ends in a line feed.
        dir.write(c.file, kept + whole.substr(kept.size(), static_cast<std::size_t>(c.characters)));
        const auto run = o3avk::testing::run_o3_avk(dir);
        ASSERT_EQ(run.status, 1);
        const std::string run_prefix = "o3_avk: error: file " + std::string(c.file);
        ASSERT_EQ(run.err.rfind(run_prefix, 0), 0u) << run.err;
        // The form for a run message without a line number. It is replaced below when the run does
        // name one.
        std::string at = std::string(c.file) + ": error: the file ";  // the file as a whole
        // If the run's message goes on with ", line N", the checker must give the same N and say
        // that the file ends after line N - 1. The 7 is the length of ", line ", and stol reads
        // the digits after it and stops at the next character that is not one.
        if (run.err.compare(run_prefix.size(), 7, ", line ") == 0) {
            const long line = std::stol(run.err.substr(run_prefix.size() + 7));
            at = std::string(c.file) + ":" + std::to_string(line) + ": error: the file ends after line " +
                 std::to_string(line - 1);
        }
        const auto check = o3avk::testing::run_program(O3AVK_CHECK, {"--station"}, dir.path());
        EXPECT_NE(check.out.find(at), std::string::npos) << at << "\n" << run.err << check.out;
    }
}

// Tables that mark missing values in the kernel numbers of one band, with
// the column present: each line of the band table, and what the station's
// table makes of them in each treatment.
TEST(InputCheckTool, ReportsMissingValuesMarkedInTheKernelNumbers) {
    // A different value for each node and level, between 0.5 and about 0.88. That is far below 997
    // and within the plausible -1 to 5, so any finding on kernel values comes from the 999s put in
    // below.
    const auto kernel = [](int a, int w, int d, int o, int level) {
        return 0.5 + level / 236.0 + a / 16.0 + w / 160.0 + d / 480.0 + o / 400.0;
    };
    test_directory dir;
    o3avk::testing::parameter_values p;
    p.latitude = "50";  // between the centres of bands 14 and 15
    // Writes good inputs first; the file of band 15 is then replaced, while band 14 stays whole.
    // At 50 N each of the two is 5 degrees away.
    o3avk::testing::write_run_inputs(dir, p, "2012 46 300\n", kernel,
                                     [](int, int, int, int) { return o3avk::testing::valid_column; });
    // Band 15: the 275 DU entries of January and February hold 999 at levels
    // 11-20, and every 325 DU entry of July at all 60.
    dir.write("o3_avk_lat_15.dat", o3avk::testing::band_table_text(
                                       [&](int a, int w, int d, int o, int level) {
                                           // `level` counts from 0, so these are levels 11 to 20,
                                           // whose centres are at 10.5 to 19.5 km. Two months x 2
                                           // albedos x 5 wavelengths make 20 entries. Their first
                                           // lines are 5 (January, fourth ozone node), 16
                                           // (February, 11 lines on) and 137 (January at the next
                                           // wavelength, 12 blocks of 11 lines on).
                                           if (d <= 1 && o == 3 && level >= 10 && level < 20) return 999.0;
                                           if (d == 6 && o == 4) return 999.0;
                                           return kernel(a, w, d, o, level);
                                       },
                                       [](int, int, int, int) { return o3avk::testing::valid_column; }));
    // The same tables in both treatments. With skip, the half-marked entries leave their levels
    // missing and July rests on the 45 N band alone; with legacy, the 999s are interpolated like
    // any number, which is a warning.
    const struct {
        const char* gaps;
        std::vector<const char*> expected;
    } cases[] = {
        {"--gaps=skip",
         {"o3_avk_lat_15.dat: note: 10 of 1200 entries are missing (by their kernel values)\n"
          "o3_avk_lat_15.dat: note: every albedo and wavelength node: 1 missing: day 196 (325 DU)\n"
          "o3_avk_lat_15.dat:5: note: 20 entries hold 997 or more at some of the 60 levels: with the table's gaps "
          "skipped (the default) a station's kernels have those levels missing (written as 999 where the other band "
          "has a value; --gaps=legacy interpolates the numbers) (first on lines 5, 16, 137)\n"
          "o3_avk_lat_15.dat:72: note: 10 entries have a column of 1e17 or more but 997 or more at all 60 levels",
          "input_file_o3_avk.dat: note: the station's table (50 N, from the 45 N and 55 N bands) lacks kernels of 15 "
          "Jan-15 Feb; the kernels of 15 Jul (10 of the table's 1200 entries) are the 45 N band's alone, 5 degrees "
          "from the station, which the 55 N band lacks; at "
          "10.5-19.5 km on 15 Jan-15 Feb one band holds a kernel and the other 999, which leaves those levels "
          "missing\n"}},
        {"--gaps=legacy",
         {"input_file_o3_avk.dat: warning: the station's table (50 N, from the 45 N and 55 N bands): at 0.5-59.5 km "
          "on 15 Jan-15 Feb, 15 Jul one band holds a kernel and the other 999, which is interpolated: the missing "
          "band's numbers are interpolated into the station's kernels without being marked missing"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gaps);
        const auto result = o3avk::testing::run_program(O3AVK_CHECK, {"--station", c.gaps}, dir.path());
        EXPECT_EQ(result.status, 0) << result.out;
        for (const char* e : c.expected) EXPECT_NE(result.out.find(e), std::string::npos) << e << "\n" << result.out;
        // A value of 999 is far outside -1 to 5, but as a mark for a missing value it must not be
        // reported as an implausible kernel as well.
        EXPECT_EQ(result.out.find("kernel values outside"), std::string::npos) << result.out;
    }
}

}  // namespace
}  // namespace o3avk::check

namespace o3avk::check {
namespace {

// Whether a run stops on a band table, read as a run reads it.
bool run_stops_on(const std::string& table) {
    // The table holds 1200 entries of 60 levels, so it is kept on the heap and not on the stack.
    auto band = std::make_unique<band_table>();
    text_input input = text_input::from_text("t.dat", table);
    try {
        read_band_table(input, *band);
        return false;
    } catch (const run_error&) {
        return true;
    }
}

// Feeds the same line to the reader a run uses and to the checker, and requires the same verdict
// on whether a run stops. `run_stops` is tested against both, so a change to the reader alone
// fails here too.
TEST(InputCheck, SaysARunStopsExactlyWhereARunStops) {
    const std::string sixty = " 60*0.5";
    struct verdict_case {
        std::string line;  // data line 2, the first entry
        bool run_stops;
        // True also where a run carries on with values it was not given: an empty place between
        // commas, or a slash before the 61st value. The two flags differ for just these two kinds
        // of line.
        bool checker_error;  // also damage that a run lets through
    };
    // A repeat count must be a plain positive number within 32 bits. 4294967297 is 2^32 + 1 and
    // would become 1 if it were cut to 32 bits, while 2147483647, 2^31 - 1, is accepted and its
    // surplus ignored. What follows the 61st value is not read, so even a word there stops
    // nothing. "61*0.5" fills the column too, with 0.5, which makes the entry missing but not
    // wrong.
    const verdict_case cases[] = {
        {"1e19" + sixty, false, false},
        {"61*0.5", false, false},
        {"+61*0.5", true, true},
        {"-1*0.5 1e19" + sixty, true, true},
        {"0*0.5 1e19" + sixty, true, true},
        {"4294967297*0.5", true, true},  // beyond 32 bits
        {"2147483647*0.5", false, false},
        {"1e19" + sixty + " +3*1 abc", false, false},  // after the 61st value: never read
        {"1D19" + sixty, false, false},
        {"1.0Q19 60*0.5D0", false, false},
        {"1e19 x*0.5", true, true},
        {"1e19 60*abc", true, true},
        {"1e19 30*0.5\r 30*0.5", true, true},  // a CR inside the line is part of a token
        {"1e19" + sixty + "\r", false, false},  // before the line feed it ends the line
        {"1e19,," + std::string(" 59*0.5"), false, true},  // a null keeps the previous value
        {"1e19 59*0.5 /", false, true},                      // a slash leaves the last level
        {"1e19 60*0.5 7", false, false},                     // one more: ignored (a warning)
    };
    for (const verdict_case& c : cases) {
        const std::string table = with_line(good_table(), 2, c.line);
        EXPECT_EQ(run_stops_on(table), c.run_stops) << c.line;
        const auto findings = check_band_table("t.dat", table);
        const std::string text = all_text(findings);
        const bool says_stop = text.find("t.dat:2: error:") != std::string::npos &&
                               text.find("a run would end here") != std::string::npos;
        EXPECT_EQ(says_stop, c.run_stops) << c.line << "\n" << text;
        EXPECT_EQ(text.find(": error:") != std::string::npos, c.checker_error) << c.line << "\n" << text;
    }
}

}  // namespace
}  // namespace o3avk::check
