// SPDX-License-Identifier: BSD-3-Clause
// The companion tools on small known output files: the picture, the output reader, make_inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <o3avk/band_tables.h>
#include <o3avk/calendar.h>
#include <o3avk/errors.h>
#include <o3avk/inputs.h>
#include <o3avk/kernel_values.h>
#include <o3avk/output_reader.h>
#include <o3avk/output_writer.h>
#include <o3avk/provenance.h>
#include "kernel_plot.h"
#include "support/test_directory.h"

namespace o3avk {
namespace {

using testing::test_directory;

const std::string hand_checked = testing::read_file(O3AVK_TEST_DATA "/hand_checked/expected_output.dat");

using testing::crlf_lines;
using testing::crlf_text;

// Well-formed XML, as far as this writer can go wrong: balanced tags, quoted
// attributes, no bare '<' or '&' in text.
bool well_formed(const std::string& xml, std::string& why) {
    // The names of the elements still open, innermost last: a closing tag must match the back, and
    // the stack must be empty at the end.
    std::vector<std::string> open;
    std::size_t i = xml.find("?>");
    if (xml.rfind("<?xml", 0) != 0 || i == std::string::npos) { why = "no declaration"; return false; }
    for (i += 2; i < xml.size(); ++i) {
        if (xml[i] == '&') {
            const std::size_t semi = xml.find(';', i);
            // An entity needs its ';' within eight characters: "&#176;" has it five after the '&'.
            // Tags are jumped over as a whole, so this looks at the text between them and not at
            // attribute values.
            if (semi == std::string::npos || semi - i > 8) { why = "bare &"; return false; }
            continue;
        }
        if (xml[i] != '<') continue;
        const std::size_t end = xml.find('>', i);
        if (end == std::string::npos) { why = "unclosed tag"; return false; }
        std::string tag = xml.substr(i + 1, end - i - 1);
        if (tag.find('<') != std::string::npos) { why = "'<' inside a tag"; return false; }
        // A '>' inside a quoted value would end the tag early in this scan, and the odd number of
        // quotes left in the piece then reports it.
        if (std::count(tag.begin(), tag.end(), '"') % 2) { why = "unbalanced quotes in <" + tag + ">"; return false; }
        if (tag[0] == '/') {
            if (open.empty() || open.back() != tag.substr(1)) { why = "mismatched </" + tag + ">"; return false; }
            open.pop_back();
        } else if (tag.back() != '/') {
            // Elements that close themselves with "/>" never get here. Without a blank or line
            // feed find_first_of returns npos, and the whole tag is the name.
            open.push_back(tag.substr(0, tag.find_first_of(" \n")));
        }
        // Leaves i on the '>', and the loop's increment then moves to the text after the tag.
        i = end;
    }
    if (!open.empty()) { why = "unclosed <" + open.back() + ">"; return false; }
    return true;
}

long count_of(const std::string& text, const std::string& what) {
    long n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

TEST(KernelPlot, DrawsMonthlyMeansWithTitleAxesAndGaps) {
    test_directory dir;
    dir.write("o3_avk_output.dat", hand_checked);
    // Called in the test's own process; the tests of exit status and messages run the executable
    // instead.
    const std::string svg = plot::kernel_plot_svg(dir.file("o3_avk_output.dat"));
    std::string why;
    EXPECT_TRUE(well_formed(svg, why)) << why;
    EXPECT_NE(svg.find("latitude 45.00&#176;, longitude 10.00&#176;, wavelength 510.00 nm, 5 records"),
              std::string::npos);
    EXPECT_EQ(count_of(svg, "class=\"profile\""), 3);  // January, February, December
    for (const char* month : {">Jan<", ">Feb<", ">Dec<"}) EXPECT_NE(svg.find(month), std::string::npos) << month;
    EXPECT_NE(svg.find(">altitude (km)<"), std::string::npos);
    EXPECT_NE(svg.find(">averaging kernel (dimensionless)<"), std::string::npos);
    // Level 60 holds 999: every profile stops at 58.5 km (one M and 58 L).
    const std::size_t path = svg.find("class=\"profile\"");
    // Cuts out the first profile's element alone, so that the M and L counts below do not take in
    // the other two profiles.
    const std::string d = svg.substr(path, svg.find("/>", path) - path);
    EXPECT_EQ(count_of(d, " M"), 1);
    EXPECT_EQ(count_of(d, " L"), 58);
    EXPECT_NE(svg.find(">records, but no value at the level (5 with some levels missing)<"), std::string::npos);
}

// A month whose records have no kernel (polar night with gaps skipped) is
// named as such, not drawn from the 999 markers.
TEST(KernelPlot, AMonthWithoutKernelsIsNamedAndLeftBlank) {
    auto lines = crlf_lines(hand_checked);
    std::string& december = lines[7];  // -5, day 365.5
    // The December record's first kernel value, found by its text; the replacement below starts
    // there and leaves the date and the other leading fields untouched.
    const std::size_t first_kernel = december.find("-.1562E-01");
    ASSERT_NE(first_kernel, std::string::npos);
    // Kernel fields are 10 characters wide and 11 apart. The condition lets the last one in, which
    // ends exactly at the end of the line, and each replacement has the width of what it replaces,
    // so the record keeps its length.
    for (std::size_t at = first_kernel; at + 10 <= december.size(); at += 11) december.replace(at, 10, "0.9990E+03");
    test_directory dir;
    dir.write("out.dat", crlf_text(lines));
    const std::string svg = plot::kernel_plot_svg(dir.file("out.dat"));
    EXPECT_NE(svg.find(">Dec: no kernel<"), std::string::npos) << svg;
    EXPECT_NE(svg.find(">Jan<"), std::string::npos);
}

TEST(KernelPlot, PicksTwelveRecordsOfAShortSeries) {
    auto lines = crlf_lines(hand_checked);
    const std::string record = lines[6];  // 2012, day 46
    // Keeps the five header lines and drops the records, so that a test can append its own; the
    // other plot tests start in the same way.
    lines.resize(5);
    for (int i = 0; i < 30; ++i) lines.push_back(record);
    test_directory dir;
    dir.write("out.dat", crlf_text(lines));
    const std::string svg = plot::kernel_plot_svg(dir.file("out.dat"));
    // Thirty records go in and twelve are drawn, each with a legend entry of its own.
    EXPECT_EQ(count_of(svg, "class=\"profile\""), 12);
    EXPECT_EQ(count_of(svg, "class=\"legend\""), 12);
    EXPECT_NE(svg.find(">2012, day 46.00<"), std::string::npos);
}

TEST(KernelPlot, ReportsADamagedFile) {
    test_directory dir;
    dir.write("cut.dat", hand_checked.substr(0, hand_checked.size() - 300));
    const auto result = testing::run_program(O3AVK_PLOT, {"cut.dat", "-o", "p.svg"}, dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("file cut.dat, line 10: a record line has 706 characters, this one 408"),
              std::string::npos) << result.err;
    dir.write("other.dat", "not an output file\n");
    const auto other = testing::run_program(O3AVK_PLOT, {"other.dat"}, dir.path());
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(other.err.find("file other.dat, line 1: this is not an o3_avk output header line"), std::string::npos);
}

// A value field in none of the forms the program writes is damage, not a
// missing value: the reader names the line and the column.
TEST(OutputReader, RefusesAFieldThatIsNotInTheOutputsFormat) {
    const std::string first = crlf_lines(hand_checked)[5];  // the first record line, line 6
    // Offsets count from 0 and the messages count columns from 1: level 1 at offset 47 is reported
    // as column 48, and level 2, eleven characters on, as column 59.
    const std::size_t level_1 = kernel_field(0).offset, level_2 = kernel_field(1).offset;
    const std::size_t day = day_field.offset, column = column_field.offset;
    const struct {
        const char* name;
        std::size_t at;
        // Written over the line at `at`. The text with a NUL byte is built with an explicit length
        // of 10, since a plain C string would end at the NUL, and its literal is split so that the
        // 2 is not taken into the octal escape.
        std::string text;
        // The start of the expected message after the file and line. Several of these texts, such
        // as '0.1137E 01' or '3.00E+2', have a beginning that strtod would accept, so the whole
        // field has to be checked for its form.
        std::string message;
    } cases[] = {
        {"a blank in the exponent", level_2, "0.1137E 01", "column 59 (an averaging kernel): '0.1137E 01' is not a number"},
        {"a letter for the leading digit", level_2, "x.1076E+01", "column 59 (an averaging kernel): 'x.1076E+01' is not a number"},
        {"two points", level_2, "0..928E+00", "column 59 (an averaging kernel): '0..928E+00' is not a number"},
        {"a NUL byte in a field", level_1, std::string("-.15\0" "2E-01", 10), "column 48 (an averaging kernel): '-.15\\x002E-01' is not"},
        {"a word for the day", day + 3, "abcd", "column 8 (the day number): '   abcd' is not a number"},
        {"a blank ozone column", column, "       ", "column 27 (the ozone column (DU)): '       ' is not a number"},
        {"a fixed field with an exponent", column, "3.00E+2", "column 27 (the ozone column (DU)): '3.00E+2' is not a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto lines = crlf_lines(hand_checked);
        lines[5].replace(c.at, c.text.size(), c.text);
        // The damaged line must keep its length, or the reader could refuse it for that and the
        // field check would go untested.
        ASSERT_EQ(lines[5].size(), first.size());
        test_directory dir;
        dir.write("out.dat", crlf_text(lines));
        try {
            output_reader reader(dir.file("out.dat").string());
            output_record record;
            // Reads on to the end of the file if nothing is thrown; the failure added after the
            // loop then reports that the damage went unnoticed.
            while (reader.next(record)) {
            }
            ADD_FAILURE() << "read without an error";
        } catch (const run_error& e) {
            // rfind with position 0 tests for a prefix, so the message may go on after the part
            // given in the table.
            EXPECT_EQ(std::string(e.what()).rfind("file " + dir.file("out.dat").string() + ", line 6: " + c.message, 0), 0u)
                << e.what();
        }
    }
    // Every form the program writes reads back: asterisks, Infinity, NaN, a three-digit exponent.
    for (const char* written : {"**********", "  Infinity", " -Infinity", "       NaN", "0.1000-120", "-.2500E+00"}) {
        // A three-digit exponent takes the place of the letter: 0.1000-120 stands for 0.1E-120, a
        // form that strtod would stop reading at the second sign.
        EXPECT_TRUE(parse_output_field(written).has_value()) << written;
    }
}

// Not an output file: the reader stops at once, in bounded memory, whatever
// the file holds (here an endless stream of zeros, or a 10 MB line).
TEST(OutputReader, StopsAtOnceOnWhatIsNotAnOutputFile) {
    test_directory dir;
    // Starts with 200 bytes of a real output file, so it is the length of the line and not its
    // beginning that gives it away.
    dir.write("long.dat", hand_checked.substr(0, 200) + std::string(10 << 20, 'x') + "\n");
    for (const std::string& path : {std::string("/dev/zero"), dir.file("long.dat").string()}) {
        SCOPED_TRACE(path);
        // First the library call, then the program under a memory limit: a reader that collected
        // the endless line of /dev/zero before judging it would run out of address space instead
        // of giving the message.
        EXPECT_THROW(count_records(path), run_error);
        testing::run_options limited;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // 200 MB as 209,715,200 bytes. In a sanitizer build the field keeps its default 0, which
        // sets no limit.
        limited.memory_limit = 200LL << 20;  // the sanitizers reserve more than that
#endif
        const auto result = testing::run_program(O3AVK_PLOT, {path, "-o", "p.svg"}, dir.path(), limited);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("is longer than any line of an o3_avk output file"), std::string::npos) << result.err;
    }
}

TEST(OutputReader, TakesALongitudeWrittenInFull) {
    test_directory dir;
    auto lines = crlf_lines(hand_checked);
    // \xB0 is the degree sign as a single Latin-1 byte, so this header line is not UTF-8.
    lines[2] = "% Longitude (\xB0)                   : -105.24";
    dir.write("wide.dat", crlf_text(lines));
    // The header is available as soon as the reader is constructed; no record has to be read
    // first, which is why it can be const.
    const output_reader reader(dir.file("wide.dat").string());
    EXPECT_EQ(reader.header().longitude, -105.24);
    EXPECT_EQ(reader.header().longitude_text, "-105.24");
}

// An earlier set is overwritten only when asked; a long series is sampled
// more often rather than running for centuries, its times increasing.
TEST(MakeInputs, KeepsAnEarlierSetAndStaysInPlausibleYears) {
    test_directory dir;
    ASSERT_EQ(testing::run_program(O3AVK_MAKE_INPUTS, {"set", "--records", "3"}, dir.path()).status, 0);
    // The edit marks the file: if it is still there after the refused run, that run wrote nothing
    // over it.
    dir.write("set/input_file_o3_avk.dat", "edited by hand");
    const auto again = testing::run_program(O3AVK_MAKE_INPUTS, {"set"}, dir.path());
    EXPECT_EQ(again.status, 1);
    // A full set is 32 files: 18 band tables, 12 albedo maps, the input file and the example
    // series. The message names one and counts the other 31.
    EXPECT_EQ(again.err,
              "o3_avk_make_inputs: error: file set: the directory already holds o3_avk_lat_01.dat and 31 more of "
              "the files this tool writes; --force overwrites them\n");
    EXPECT_EQ(dir.read("set/input_file_o3_avk.dat"), "edited by hand");
    EXPECT_EQ(testing::run_program(O3AVK_MAKE_INPUTS, {"set", "--force"}, dir.path()).status, 0);
    EXPECT_NE(dir.read("set/input_file_o3_avk.dat"), "edited by hand");

    // At one record a day 150000 records would span some 410 years; the checks below want them
    // finished by 2029.
    ASSERT_EQ(testing::run_program(O3AVK_MAKE_INPUTS, {"long", "--records", "150000"}, dir.path()).status, 0);
    const auto lines = testing::split_lines(dir.read("long/example_series.dat"));
    ASSERT_EQ(lines.size(), 150000u);
    double previous = -1;
    for (const std::string& line : lines) {
        int year = 0;
        double day = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%d %lf", &year, &day), 2) << line;
        // Dividing by 367, more than any day number of a year, keeps the fraction below 1, so the
        // order of these values is the order of the dates: 2010 day 365.9 gives 2010.997, and 2011
        // day 1 gives 2011.003.
        const double time = year + day / 367.0;
        // Strictly greater: two records with the same time would fail as well.
        ASSERT_GT(time, previous) << line;
        previous = time;
        ASSERT_LE(year, 2029) << line;
    }
}

// A station directory with the shared tables and maps linked in (the README's
// layout for several stations): --force replaces each link by the generated
// file and never writes what the links lead to; a link, even a dangling one,
// counts as an earlier file without --force.
TEST(MakeInputs, ForceReplacesLinksAndLeavesTheSharedTablesAlone) {
    test_directory dir;
    ASSERT_EQ(testing::run_program(O3AVK_MAKE_INPUTS, {"tables", "--records", "3", "--seed", "7"}, dir.path()).status,
              0);
    std::filesystem::create_directory(dir.file("station"));
    std::vector<std::pair<std::string, std::string>> shared;  // name, bytes
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("tables"))) {
        const std::string name = entry.path().filename().string();
        // Leaves out the input file and the example series, which belong to one station; the 30
        // left are the 18 band tables and 12 albedo maps.
        if (name.rfind("o3_avk_lat_", 0) != 0 && name.rfind("albedo_", 0) != 0) continue;
        // Shared tables edited by hand, so that generated ones cannot match them.
        dir.write("tables/" + name, testing::read_file(entry.path().string()) + "# shared\n");
        // The link holds the path of the file in tables, so a tool that opened the station's name
        // for writing would change the shared table.
        std::filesystem::create_symlink(entry.path(), dir.file("station/" + name));
        shared.emplace_back(name, dir.read("tables/" + name));
    }
    ASSERT_EQ(shared.size(), 30u);
    // A link to a file that does not exist. A check that followed links would find nothing here
    // and miss it.
    std::filesystem::create_symlink(dir.file("nowhere.dat"), dir.file("station/input_file_o3_avk.dat"));

    const auto refused = testing::run_program(O3AVK_MAKE_INPUTS, {"station", "--records", "3"}, dir.path());
    EXPECT_EQ(refused.status, 1);
    // The 30 shared links and the dangling one make 31, hence one named and 30 more. The example
    // series is not in the directory yet.
    EXPECT_NE(refused.err.find("the directory already holds o3_avk_lat_01.dat and 30 more"), std::string::npos)
        << refused.err;

    const auto forced = testing::run_program(O3AVK_MAKE_INPUTS, {"station", "--records", "3", "--force"}, dir.path());
    ASSERT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(forced.err,
              "o3_avk_make_inputs: note: 31 of the files in station were symbolic links and are now a generated "
              "file; what the links led to is unchanged\n");
    for (const auto& [name, bytes] : shared) {
        SCOPED_TRACE(name);
        // Compares inside EXPECT_TRUE so that a failure does not print two whole tables.
        EXPECT_TRUE(dir.read("tables/" + name) == bytes);
        EXPECT_FALSE(std::filesystem::is_symlink(dir.file("station/" + name)));
        // The shared copy is the generated table plus one marker line. Equality here shows that
        // the station now holds a freshly generated table, not a copy of what the link led to, and
        // that a run without --seed gives the same tables as one with --seed 7.
        EXPECT_TRUE(dir.read("station/" + name) + "# shared\n" == bytes);
    }
    // Writing through the dangling link would have created its target.
    EXPECT_FALSE(std::filesystem::exists(dir.file("nowhere.dat")));
    EXPECT_TRUE(dir.read("station/input_file_o3_avk.dat") == dir.read("tables/input_file_o3_avk.dat"));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("station"))) {
        names.push_back(entry.path().filename().string());
    }
    // The 31 replaced links and the example series, which was new.
    EXPECT_EQ(names.size(), 32u);  // no temporary file left
}

TEST(MakeInputs, CreatesItsDirectoryAndRejectsABadRecordCount) {
    test_directory dir;
    // Neither "new" nor "station" exists, so the tool has to create both levels.
    const std::string inside = (dir.path() / "new" / "station").string();
    EXPECT_EQ(testing::run_program(O3AVK_MAKE_INPUTS, {inside, "--records", "4"}, dir.path()).status, 0);
    EXPECT_EQ(testing::read_file(inside + "/example_series.dat").size() > 0, true);
    // A negative number, a word, an empty argument and a number too large for 64 bits. Each is a
    // usage error with status 2, unlike the status 1 of a refused overwrite.
    for (const char* bad : {"-5", "abc", "", "99999999999999999999999"}) {
        const auto result = testing::run_program(O3AVK_MAKE_INPUTS, {inside, "--records", bad}, dir.path());
        EXPECT_EQ(result.status, 2) << bad;
        EXPECT_NE(result.err.find("usage:"), std::string::npos) << bad;
    }
}

std::vector<double> numbers_of(const std::string& line) {
    std::vector<double> numbers;
    const char* at = line.c_str();
    for (char* end = nullptr;; at = end) {
        const double value = std::strtod(at, &end);
        // strtod leaves end at its starting point when it finds no number, which happens at the
        // end of the line or at the first word, so the loop cannot go on without advancing.
        if (end == at) break;
        numbers.push_back(value);
    }
    return numbers;
}

// Some real tables mark a missing entry by 999 in its kernel numbers and keep
// its column: such a set differs from the default one in the missing entries'
// lines alone, and none of its columns marks an entry missing.
TEST(MakeInputs, MarksMissingEntriesByTheirColumnOrByTheirKernelNumbers) {
    test_directory dir;
    ASSERT_EQ(testing::run_program(O3AVK_MAKE_INPUTS, {"default", "--records", "20"}, dir.path()).status, 0);
    ASSERT_EQ(testing::run_program(O3AVK_MAKE_INPUTS, {"kernel", "--records", "20", "--fills=kernel"}, dir.path()).status,
              0);
    for (const auto& file : std::filesystem::directory_iterator(dir.file("default"))) {
        const std::string name = file.path().filename().string();
        if (name.rfind("o3_avk_lat_", 0) != 0) {
            // The choice of marking must touch nothing but the band tables.
            EXPECT_TRUE(dir.read("kernel/" + name) == dir.read("default/" + name)) << name;
        }
    }
    long missing_entries = 0;
    for (int band = 1; band <= band_count; ++band) {
        const std::string name = band_table_file_name(band);
        const auto by_column = testing::split_lines(dir.read("default/" + name));
        const auto by_kernel = testing::split_lines(dir.read("kernel/" + name));
        ASSERT_EQ(by_kernel.size(), by_column.size()) << name;
        for (std::size_t i = 0; i < by_column.size(); ++i) {
            SCOPED_TRACE(name + ", line " + std::to_string(i + 1));
            // A block is one heading followed by ten data lines, one for each ozone node, so the
            // index within the block tells a heading from data.
            const bool heading = static_cast<int>(i % band_block_line_count) < block_heading_lines;
            // strtod reads just the first number of the line, the column. An entry whose column
            // marks it as present must be the same in both sets, character for character.
            if (heading || std::strtod(by_column[i].c_str(), nullptr) >= missing_column_limit) {
                ASSERT_EQ(by_kernel[i], by_column[i]);
                continue;
            }
            ++missing_entries;
            const std::vector<double> numbers = numbers_of(by_kernel[i]);
            ASSERT_EQ(numbers.size(), static_cast<std::size_t>(data_line_value_count));
            ASSERT_GE(numbers[0], missing_column_limit);
            // Skips the column and counts the missing-value markers among the kernel numbers: all
            // 60 must be marked, not just some of them.
            ASSERT_EQ(std::count(numbers.begin() + 1, numbers.end(), missing_fill_value), level_count);
        }
    }
    // Without a missing entry in the default set the comparison above would pass and show nothing
    // about the marking.
    EXPECT_GT(missing_entries, 0);
    const auto unknown = testing::run_program(O3AVK_MAKE_INPUTS, {"other", "--fills=999"}, dir.path());
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err.rfind("o3_avk_make_inputs: --fills takes column or kernel, not '999'\n", 0), 0u) << unknown.err;
    // The option is checked before anything is created, so a refused run leaves no directory
    // behind.
    EXPECT_FALSE(dir.exists("other"));
}

}  // namespace
}  // namespace o3avk

namespace o3avk {
namespace {

// A record line of the hand-checked file with its date and every kernel value set.
std::string record_line(const std::string& date14, const std::string& kernel_field) {
    // The replacements must fit the fixed layout: 14 characters of date (a year of 6, a blank, a
    // day of 7) and 10 for a kernel value. Another length would shift the later fields and change
    // the record's length.
    std::string line = testing::crlf_lines(hand_checked)[5];
    line.replace(0, 14, date14);
    // Level k starts at 47 + 11k. For k = 59 that is 696, and its ten characters end at 706, the
    // length of the record.
    for (int k = 0; k < level_count; ++k) line.replace(47 + 11 * static_cast<std::size_t>(k), 10, kernel_field);
    return line;
}

std::vector<std::string> attribute_values(const std::string& svg, const std::string& element_start,
                                          const std::string& attribute) {
    std::vector<std::string> values;
    for (std::size_t p = svg.find(element_start); p != std::string::npos; p = svg.find(element_start, p + 1)) {
        // Takes the first such attribute after the element's start, so the element asked for has
        // to carry it; otherwise the value would come from a later one. The 2 added below skips
        // the equals sign and the opening quote.
        const std::size_t a = svg.find(attribute + "=\"", p);
        const std::size_t end = svg.find('"', a + attribute.size() + 2);
        values.push_back(svg.substr(a + attribute.size() + 2, end - a - attribute.size() - 2));
    }
    return values;
}

TEST(KernelPlot, TwelveMonthsInColoursOfTheirOwnOnATimeAxis) {
    auto lines = testing::crlf_lines(hand_checked);
    lines.resize(5);
    for (int month = 0; month < 12; ++month) {
        char date[16];
        // Steps of 30 days from day 15 put one record in each calendar month, the last on day 345,
        // 11 December.
        std::snprintf(date, sizeof date, "%6d %7.2f", 2010, 15.0 + 30.0 * month);
        lines.push_back(record_line(date, "0.5000E+00"));
    }
    // Another January, so the number of months in the legend stays at twelve, while the axis must
    // also name 2011 and 2012, which have no records.
    lines.push_back(record_line("  2013   10.00", "0.5000E+00"));  // a gap of a year
    test_directory dir;
    dir.write("out.dat", testing::crlf_text(lines));
    const std::string svg = plot::kernel_plot_svg(dir.file("out.dat"));
    auto colours = attribute_values(svg, "<g class=\"legend\"><line", "stroke");
    ASSERT_EQ(colours.size(), 12u);
    std::sort(colours.begin(), colours.end());
    // unique moves repeats behind the end it returns, and it needs the sorted order above to find
    // them; an unchanged end means twelve different colours.
    EXPECT_EQ(std::unique(colours.begin(), colours.end()), colours.end()) << "two months share a colour";
    for (const char* year : {">2010<", ">2011<", ">2012<", ">2013<"}) {
        EXPECT_NE(svg.find(year), std::string::npos) << year;
    }
    EXPECT_NE(svg.find(">time<"), std::string::npos);
}

TEST(KernelPlot, ShowsTheBulkOfTheValuesAndCountsThoseLeftOut) {
    auto lines = testing::crlf_lines(hand_checked);
    lines.resize(5);
    for (int day = 1; day <= 100; ++day) {
        char date[16];
        std::snprintf(date, sizeof date, "%6d %7.2f", 2010, static_cast<double>(day));
        // Kernels near 1, and in one record a value that leaked from a fill.
        lines.push_back(record_line(date, day == 40 ? "0.9758E+03" : day % 2 ? "0.9000E+00" : "0.1100E+01"));
    }
    test_directory dir;
    dir.write("out.dat", testing::crlf_text(lines));
    const std::string svg = plot::kernel_plot_svg(dir.file("out.dat"));
    EXPECT_NE(svg.find("averaging kernel (dimensionless), 60 values lie outside the range shown"), std::string::npos)
        << svg.substr(svg.find("averaging kernel (dim"), 100);
    EXPECT_NE(svg.find(" binned values beyond the colour scale take its end colours"), std::string::npos);
    // The value axis stays on the bulk: no tick beyond 2.
    for (const char* far : {">100<", ">200<", ">500<", ">1000<"}) EXPECT_EQ(svg.find(far), std::string::npos) << far;
}

// An output from January 2010 on: `per_month` records, 6 days apart, in each
// of `months` (0 = January 2010, 12 = January 2011), each with a kernel
// unless `no_kernel` says otherwise.
std::vector<std::string> monthly_series(const std::vector<int>& months, int per_month,
                                        bool (*no_kernel)(int month, int record)) {
    auto lines = testing::crlf_lines(hand_checked);
    lines.resize(5);
    for (int month : months) {
        for (int i = 0; i < per_month; ++i) {
            char date[32];
            // The month index runs on over the years: 13 is February 2011, from 2010 + 13 / 12 and
            // 13 % 12 = 1. With four records a month the offsets are 2, 8, 14 and 20 days, which
            // stay inside February too.
            std::snprintf(date, sizeof date, "%6d %7.2f", 2010 + month / 12, month_start_days[month % 12] + 2 + 6 * i);
            // The predicate gets the running month index, not the month of the year, so a series
            // over several years can treat each January differently.
            lines.push_back(record_line(date, no_kernel(month, i) ? "0.9990E+03" : "0.5000E+00"));
        }
    }
    return lines;
}

struct svg_rect {
    double x = 0, width = 0;
    std::string fill, css_class;
};

// The rectangles of the series panel.
std::vector<svg_rect> series_rects(const std::string& svg) {
    // The panel ends at the first closing group tag, so this holds as long as the series group has
    // no groups nested in it.
    const std::size_t begin = svg.find("<g id=\"series\""), end = svg.find("</g>", begin);
    const auto attribute = [](const std::string& tag, const std::string& name) {
        // The blank before the name keeps "width" from matching inside a longer name such as
        // "stroke-width".
        const std::size_t at = tag.find(" " + name + "=\"");
        if (at == std::string::npos) return std::string();
        const std::size_t from = at + name.size() + 3;
        return tag.substr(from, tag.find('"', from) - from);
    };
    std::vector<svg_rect> rects;
    // When no rectangle is left, find returns npos, which is greater than `end`, and the loop
    // stops.
    for (std::size_t p = svg.find("<rect", begin); p < end; p = svg.find("<rect", p + 1)) {
        const std::string tag = svg.substr(p, svg.find("/>", p) - p);
        // x and width are required, since stod throws on an empty text. A missing fill or class is
        // kept as an empty string, which is how the tests recognise the rectangles without a
        // class.
        rects.push_back({std::stod(attribute(tag, "x")), std::stod(attribute(tag, "width")), attribute(tag, "fill"),
                         attribute(tag, "class")});
    }
    return rects;
}

// The time axis' labels and where they stand.
std::vector<std::pair<std::string, double>> date_labels(const std::string& svg) {
    std::vector<std::pair<std::string, double>> labels;
    const std::string start = "<text class=\"date\" x=\"";
    for (std::size_t p = svg.find(start); p != std::string::npos; p = svg.find(start, p + 1)) {
        const std::size_t text = svg.find('>', p) + 1;
        // stod stops at the quote that closes the x value.
        labels.emplace_back(svg.substr(text, svg.find('<', text) - text), std::stod(svg.substr(p + start.size())));
    }
    return labels;
}

double date_x(const std::string& svg, const std::string& label) {
    // Returns the first match, so a month named in several years gives the earliest one.
    for (const auto& [text, x] : date_labels(svg)) {
        if (text == label) return x;
    }
    ADD_FAILURE() << "no date label " << label;
    return 0;
}

// A July without records and a December whose records have no kernel (polar
// night) look different in both panels, and the legend says which is which;
// a February half without kernels says how many records its mean stands on.
TEST(KernelPlot, TellsAMonthWithoutRecordsFromAMonthWithoutKernels) {
    // Month 6, July, is left out: eleven months of four records make 44.
    const std::vector<int> months = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11};
    // No kernel in the four December records and in the first two of February, the 6 of 44 that
    // the legend must report.
    const auto lines = monthly_series(months, 4, [](int month, int i) { return month == 11 || (month == 1 && i < 2); });
    test_directory dir;
    dir.write("out.dat", testing::crlf_text(lines));
    const std::string svg = plot::kernel_plot_svg(dir.file("out.dat"));
    std::string why;
    ASSERT_TRUE(well_formed(svg, why)) << why;

    // The profiles' legend: a line sample only for a month drawn.
    for (const char* entry : {"Jul: no records", "Dec: no kernel", "Feb (2 of 4 records)", "Mar"}) {
        // The closing tags are part of the search, so "Mar" must be the whole entry: a month with
        // all its kernels carries no count.
        const std::size_t at = svg.find(std::string(">") + entry + "</text></g>");
        ASSERT_NE(at, std::string::npos) << entry;
        // Goes back to the start of the entry's own group, so that a line sample of a neighbouring
        // entry is not counted.
        const std::size_t group = svg.rfind("<g class=\"legend\">", at);
        const bool drawn = std::string(entry) != "Jul: no records" && std::string(entry) != "Dec: no kernel";
        EXPECT_EQ(svg.substr(group, at - group).find("<line") != std::string::npos, drawn) << entry;
    }
    EXPECT_NE(svg.find(">of the records with a kernel<"), std::string::npos);

    // The series: July blank, December grey with the ticks of records without
    // a kernel under it (the bins of 44 records reach a few days beyond them).
    const double july = date_x(svg, "Jul"), august = date_x(svg, "Aug");
    // Looks at the middle half of July only, since the time bins at its edges may hold records of
    // June or August.
    const double mid_july = (july + august) / 2, quarter = (august - july) / 4;
    const double march = date_x(svg, "Mar"), november = date_x(svg, "Nov"), december = date_x(svg, "Dec");
    bool december_grey = false, december_ticked = false;
    for (const svg_rect& r : series_rects(svg)) {
        // The frame spans the whole panel and the colour bar belongs to the legend, so neither
        // says anything about a month.
        if (r.css_class == "frame" || r.css_class == "colour-bar") continue;
        // Two intervals overlap when each starts before the other ends; this is that test for the
        // rectangle and the middle of July.
        EXPECT_FALSE(r.x + r.width > mid_july - quarter && r.x < mid_july + quarter) << "a mark in July at x=" << r.x;
        if (r.css_class == "no-kernel") {
            // The right-hand limit is halfway between the November and December labels and not
            // December itself, because a bin can begin before the first record it holds.
            EXPECT_TRUE(r.x < march || r.x > (november + december) / 2) << "a tick outside February and December";
            december_ticked |= r.x + r.width > december;
        }
        december_grey |= r.x + r.width > december && r.fill == "#c4c4c4";
    }
    EXPECT_TRUE(december_ticked);
    EXPECT_TRUE(december_grey);
    for (const char* legend : {">records, but no value at the level<", ">6 of 44 records without a kernel<",
                               ">blank: no records<", ">kernel value (dimensionless)<"}) {
        EXPECT_NE(svg.find(legend), std::string::npos) << legend;
    }
}

// The records of the series' first and last time bins colour the panel's
// first and last columns: no bin at either end stays blank.
TEST(KernelPlot, TheFirstAndLastTimeBinsHoldTheirRecords) {
    std::vector<int> months(12);
    for (int m = 0; m < 12; ++m) months[m] = m;
    auto lines = monthly_series(months, 4, [](int, int) { return false; });
    // Late on 31 December. With the 48 monthly records this makes 49 records, the number of bins
    // used for the column width below.
    lines.push_back(record_line("  2010  365.90", "0.5000E+00"));  // in the last of 49 bins
    test_directory dir;
    dir.write("out.dat", testing::crlf_text(lines));
    const auto rects = series_rects(plot::kernel_plot_svg(dir.file("out.dat")));
    double left = 0, right = 0, first = 1e9, last = -1e9;
    for (const svg_rect& r : rects) {
        if (r.css_class == "frame") {
            left = r.x;
            right = r.x + r.width;
        }
        // Rectangles without a class are the coloured cells; frame, ticks and colour bar have one.
        if (!r.css_class.empty()) continue;
        first = std::min(first, r.x);
        last = std::max(last, r.x + r.width);
    }
    ASSERT_LT(left, right);
    // If the last column were blank, the cells would end a whole column before the frame; half a
    // column tells the two cases apart and leaves room for rounding.
    const double column = (right - left) / 49;
    EXPECT_NEAR(first, left, 0.1);
    EXPECT_GT(last, right - column / 2) << "the last column is blank";
}

// A series of up to three years is read by its months, named as densely as
// the names keep apart; a longer one by its years.
TEST(KernelPlot, TheTimeAxisNamesTheMonthsUpToThreeYears) {
    // The names thin out with the length: each month for 13 months, every second for 24, every
    // third for 36, and years alone from 37 on. January carries its year instead of its name, and
    // the label after the last month marks the end of the axis.
    const struct {
        int months;
        std::vector<std::string> labels;
    } cases[] = {
        {13, {"2010", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec", "2011", "Feb"}},
        {24, {"2010", "Mar", "May", "Jul", "Sep", "Nov", "2011", "Mar", "May", "Jul", "Sep", "Nov", "2012"}},
        {36, {"2010", "Apr", "Jul", "Oct", "2011", "Apr", "Jul", "Oct", "2012", "Apr", "Jul", "Oct", "2013"}},
        {37, {"2010", "2011", "2012", "2013"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.months) + " months");
        std::vector<int> months;
        for (int m = 0; m < c.months; ++m) months.push_back(m);
        test_directory dir;
        dir.write("out.dat", testing::crlf_text(monthly_series(months, 1, [](int, int) { return false; })));
        std::vector<std::string> labels;
        for (const auto& label : date_labels(plot::kernel_plot_svg(dir.file("out.dat")))) labels.push_back(label.first);
        // Compares the order as well as the names.
        EXPECT_EQ(labels, c.labels);
    }
}

// A record's month is that of its date, in the means as on the time axis:
// 29 February of a leap year in February, and 1 March in March.
TEST(KernelPlot, ALeapDayIsInFebruaryInTheMeansAndOnTheTimeAxis) {
    auto lines = testing::crlf_lines(hand_checked);
    lines.resize(5);
    // Day 60 of 2012 is 29 February (31 + 29); counted as in a common year it would be 1 March.
    lines.push_back(record_line("  2012   60.50", "0.9990E+03"));  // 29 Feb, without a kernel
    for (const char* date : {"  2012   61.50", "  2012   75.00", "  2012  100.00"}) {
        lines.push_back(record_line(date, "0.5000E+00"));
    }
    test_directory dir;
    dir.write("out.dat", testing::crlf_text(lines));
    const std::string svg = plot::kernel_plot_svg(dir.file("out.dat"));
    // The exact entries show where the leap day was counted: taken for March, it would turn
    // ">Mar<" into an entry with a count of records and leave February without any.
    for (const char* entry : {">Feb: no kernel<", ">Mar<", ">Apr<"}) {
        EXPECT_NE(svg.find(entry), std::string::npos) << entry;
    }
    const auto labels = date_labels(svg);
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.front().first, "Feb");  // the axis starts at the first record's month
}

// The title names the station by its directory and the gap mode the run
// recorded with the output; a copy, which has no record of it, says unknown.
TEST(KernelPlot, TheTitleNamesTheStationAndTheGapModeOrSaysItIsUnknown) {
    test_directory dir;
    const std::string output = testing::crlf_text(monthly_series({0, 1, 2}, 2, [](int, int) { return false; }));
    // \xe9 is a single Latin-1 byte, not valid UTF-8, and "&" and "<" need escaping in XML. The
    // title must show the byte as the replacement character and the other two as entities.
    for (const char* station : {"ny-alesund", "caf\xe9 & <co>"}) {
        std::filesystem::create_directory(dir.file(station));
        dir.write(std::string(station) + "/o3_avk_output.dat", output);
    }
    const std::string recorded = dir.file("ny-alesund/o3_avk_output.dat").string();
    const int fd = ::open(recorded.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // Reports whether the provenance could be stored with the file; a file system without extended
    // attributes refuses it.
    const bool takes_attributes = record_provenance(fd, {program_and_version(), gap_mode::legacy, "", std::nullopt});
    ::close(fd);
    std::filesystem::create_directory(dir.file("copy"));
    // Copies the contents without the recorded provenance, so the same data must now give an
    // unknown gap mode.
    std::filesystem::copy_file(recorded, dir.file("copy/o3_avk_output.dat"));
    const std::string unknown = "run: unknown (no o3_avk provenance recorded with the output)";
    const struct {
        const char* station;
        std::string title, run;
    } cases[] = {
        {"ny-alesund", "station ny-alesund, gap mode legacy", std::string("run: o3_avk ") + program_version + " --gaps=legacy"},
        {"copy", "station copy, gap mode unknown", unknown},
        // Not UTF-8, and markup: still a readable picture.
        {"caf\xe9 & <co>", "station caf\xef\xbf\xbd &amp; &lt;co&gt;, gap mode unknown", unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.station);
        // Without attributes only the case that expects recorded provenance is left out; the
        // others are still checked, and the skip is reported at the very end.
        if (!takes_attributes && c.run != unknown) continue;
        const std::string svg = plot::kernel_plot_svg(dir.file(std::string(c.station) + "/o3_avk_output.dat"));
        std::string why;
        EXPECT_TRUE(well_formed(svg, why)) << why;
        EXPECT_NE(svg.find(">O3 column averaging kernels: " + c.title + "<"), std::string::npos)
            << svg.substr(0, svg.find("<g id="));
        EXPECT_NE(svg.find(">" + c.run + "<"), std::string::npos);
    }
    if (!takes_attributes) GTEST_SKIP() << "the filesystem of " << recorded << " takes no extended attributes";
}

}  // namespace
}  // namespace o3avk

namespace o3avk {
namespace {

// What the reader should give back for a field the writer wrote: the value of
// its text, or NaN for asterisks and the missing-value marker.
double value_of_field(const std::string& text) {
    if (text.find('*') != std::string::npos) return std::nan("");
    const double v = std::strtod(text.c_str(), nullptr);
    // The marker is written as an ordinary number, so it has to be recognised by value after the
    // conversion.
    return is_missing_value(v) ? std::nan("") : v;
}

// NaN is unequal to itself, so two NaN need a case of their own. -0.0 and 0.0 count as the same.
bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

TEST(OutputLayout, WhatTheProgramWritesTheToolsReadBack) {
    run_parameters p;
    p.latitude_as_read = -77.85;
    p.longitude_as_read = -105.245;
    p.wavelength = 440.0;
    struct written {
        std::optional<std::int32_t> year;
        double day, column;
        kernel_profile kernel;
    };
    std::vector<written> records(3);
    for (int k = 0; k < level_count; ++k) {
        records[0].kernel[k] = (k - 30) * 0.0125;
        records[1].kernel[k] = 1.0 / (k + 3);
        // Negative zero and a value far above ordinary kernels, for the sign and the exponent of
        // the field.
        records[2].kernel[k] = k % 2 ? -0.0 : 12345.678;
    }
    records[0].year = 2010, records[0].day = 46.25, records[0].column = 300.5;
    // 1e7 with two decimals takes 11 characters and the day field has 7, so the writer fills it
    // with asterisks and the reader must return NaN. The missing year must come back as missing.
    records[1].year = std::nullopt, records[1].day = 1e7, records[1].column = -5.5;  // asterisks
    // 1e-121 is 0.1000-120 in the field, the form without the letter E; level 60 holds the
    // missing-value marker, which reads back as NaN.
    records[1].kernel[0] = 1e-121, records[1].kernel[59] = missing_fill_value;
    // 0.004 is written as 0.00, so what comes back is the rounded value and not the one given.
    records[2].year = -12, records[2].day = 0.004, records[2].column = 99999.994;
    std::string text;
    char line[1024];
    // The function returns the length of the line it has put into the buffer, and exactly that
    // many bytes are appended.
    for (int h = 1; h <= header_line_count; ++h) text.append(line, static_cast<std::size_t>(render_header_line(h, p, line)));
    for (const written& r : records) {
        render_record_line({r.year, r.day, r.column}, r.kernel, line);
        text.append(line, record_line_bytes);
    }
    test_directory dir;
    dir.write("out.dat", text);
    output_reader reader(dir.file("out.dat").string());
    EXPECT_EQ(reader.header().latitude, -77.85);
    EXPECT_EQ(reader.header().longitude_text, "-105.25");
    EXPECT_EQ(reader.header().wavelength, 440.0);
    for (const written& r : records) {
        output_record back;
        ASSERT_TRUE(reader.next(back));
        EXPECT_EQ(back.year, r.year);
        // The expected value comes from the text of the field, since two decimals do not keep the
        // number itself; asterisks turn into NaN on both sides.
        EXPECT_TRUE(same(back.day_number, value_of_field(fixed_field(day_field.width, 2, r.day))))
            << back.day_number;
        EXPECT_TRUE(same(back.ozone_column, value_of_field(fixed_field(column_field.width, 2, r.column))))
            << back.ozone_column;
        for (int k = 0; k < level_count; ++k) {
            const std::string field = exponent_field(r.kernel[k]);
            // strtod needs the letter that a three-digit exponent displaces: in "0.1000-120"
            // character 6 is the minus sign, and the text becomes "0.1000E-120". In the ordinary
            // form that character is already the E.
            const std::string with_letter = field[6] == 'E' ? field : field.substr(0, 6) + "E" + field.substr(6);
            EXPECT_TRUE(same(back.kernel[k], value_of_field(with_letter))) << k << ": " << field;
        }
    }
    output_record none;
    // After the three records the reader reports the end of the file by returning false and does
    // not throw.
    EXPECT_FALSE(reader.next(none));
}

}  // namespace
}  // namespace o3avk
