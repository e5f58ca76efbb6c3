// SPDX-License-Identifier: BSD-3-Clause
// A catalogue of damaged inputs: each ends with the expected exit status and
// a diagnostic naming the file and the line, never crashes or hangs, leaves an
// earlier output untouched and changes no input file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/table_fixtures.h"
#include "support/test_directory.h"

namespace o3avk {
namespace {

using testing::test_directory;
namespace fs = std::filesystem;

// Stands in the output file before each run. A run expected to fail must leave exactly these
// bytes.
constexpr char earlier_output[] = "an earlier run's output\r\n";
// Two records, so a normal run on this series is expected to write two record lines.
constexpr char good_series[] = "2012 46 300\n2012 200.5 310\n";

using damage = std::function<void(const test_directory&)>;

// One row of the catalogue, filled in member order, so trailing members can be left to their
// defaults. A non-zero status makes the test look at fragments only; status 0 makes it look at
// warning and records only, which is why normal rows give an empty fragment list.
struct bad_input_case {
    const char* name;
    damage apply;
    int status;
    std::vector<std::string> fragments;  // each must appear in the diagnostic
    // Written into the parameter file as the albedo switch before the damage is applied. The rows
    // added at the end of catalogue() use "2" to run with the fixed albedo.
    const char* albedo_source = "1";
    const char* warning = "";  // the whole of standard error after a normal run
    // -1 skips the count. 0 is a real expectation, used for the empty series, whose output holds
    // header lines only.
    int records = -1;          // record lines of a normal run, when it matters
};

std::vector<std::string> lines_of(const std::string& text) { return testing::split_lines(text); }
std::string joined(const std::vector<std::string>& lines) { return testing::join_lines(lines); }

// The lambda captures its own copy of the name, as the other builders here do: the damage runs
// after catalogue() has returned and its local strings are gone.
damage remove_file(std::string name) {
    return [name](const test_directory& d) { fs::remove(d.file(name)); };
}
// The content is a std::string so that NUL bytes survive. A literal holding one must be passed
// with its length, as in the 12-byte series "2012 4\0 300\n"; without it the text would stop at
// the NUL.
damage write_file(std::string name, std::string content) {
    return [name, content](const test_directory& d) { d.write(name, content); };
}
// Line numbers from 1.
damage replace_line(std::string name, std::size_t line, std::string text) {
    return [name, line, text](const test_directory& d) {
        auto lines = lines_of(d.read(name));
        lines.at(line - 1) = text;
        d.write(name, joined(lines));
    };
}
damage keep_lines(std::string name, std::size_t count) {
    return [name, count](const test_directory& d) {
        auto lines = lines_of(d.read(name));
        lines.resize(count);
        d.write(name, joined(lines));
    };
}

// The old file goes first because mkfifo() fails on a name that exists. ASSERT_EQ compiles only in
// a function returning void, which the damage signature provides.
damage make_fifo(std::string name) {
    return [name](const test_directory& d) {
        fs::remove(d.file(name));
        ASSERT_EQ(::mkfifo(d.file(name).c_str(), 0644), 0);
    };
}
// The target is stored as given and need not exist, which is how the dangling links are made. A
// relative target is resolved from the link's own directory.
damage link_to(std::string name, std::string target) {
    return [name, target](const test_directory& d) {
        fs::remove(d.file(name));
        fs::create_symlink(target, d.file(name));
    };
}

// The month is padded to two digits: 7 gives albedo_07_494nm.dat.
std::string albedo_name(int month) {
    char name[32];
    std::snprintf(name, sizeof name, "albedo_%02d_494nm.dat", month);
    return name;
}

// Builds the rows without touching a file: each holds a damage that the test applies later to its
// own directory. Expected line numbers follow from the damage, being either the line replaced or
// the first one cut off. Fragments on a missing file stop at the slash that begins the directory's
// path, as the rest depends on where the test runs.
std::vector<bad_input_case> catalogue() {
    const std::string params = "input_file_o3_avk.dat";
    const std::string lower = "o3_avk_lat_14.dat", upper = "o3_avk_lat_15.dat";
    std::vector<bad_input_case> cases = {
        // A missing input is never created: a later run would read it as valid.
        {"parameter file missing", remove_file(params), 1,
         {"file input_file_o3_avk.dat: the file does not exist in /"}},
        {"lower band missing", remove_file(lower), 1, {"file o3_avk_lat_14.dat: the file does not exist in /"}},
        {"upper band missing", remove_file(upper), 1, {"file o3_avk_lat_15.dat: the file does not exist in /"}},
        {"upper band a dangling link", link_to(upper, "o3_avk_lat_15.moved"), 1,
         {"file o3_avk_lat_15.dat: the file is a symbolic link to 'o3_avk_lat_15.moved', which does not "
          "exist (in /"}},
        {"series missing", remove_file("series.dat"), 1,
         {"file series.dat: the measurement file, named on line 14 of input_file_o3_avk.dat (columns 1-30), does "
          "not exist in /", "; no output written"}},
        {"series a dangling link", link_to("series.dat", "/nonexistent/series.dat"), 1,
         {"file series.dat: the measurement file, named on line 14 of input_file_o3_avk.dat (columns 1-30), is a "
          "symbolic link to '/nonexistent/series.dat', which does not exist"}},
        {"parameter file empty", write_file(params, ""), 1, {"file input_file_o3_avk.dat:", "is empty"}},
        {"band table empty", write_file(lower, ""), 1, {"file o3_avk_lat_14.dat:", "is empty"}},
        {"albedo map empty", write_file(albedo_name(7), ""), 1, {"file albedo_07_494nm.dat:", "is empty"}},
        {"series empty", write_file("series.dat", ""), 0, {}, "1",
         "o3_avk: note: the measurement file series.dat holds no records; o3_avk_output.dat holds the header lines "
         "only\n", 0},
        {"parameter file ends before line 14", keep_lines(params, 13), 1,
         {"file input_file_o3_avk.dat, line 14:", "ends after line 13", "measurement file name"}},
        {"parameter file ends before the latitude", keep_lines(params, 5), 1,
         {"file input_file_o3_avk.dat, line 6:", "the latitude (line 6)"}},
        {"band table of 1319 lines", keep_lines(upper, 1319), 1,
         {"file o3_avk_lat_15.dat, line 1320:", "ends after line 1319"}},
        {"albedo map short of a group", keep_lines(albedo_name(12), 359), 1,
         {"file albedo_12_494nm.dat, line 360:", "group 360 of 360"}},
        {"word for the longitude", replace_line(params, 8, "east"), 1,
         {"file input_file_o3_avk.dat, line 8:", "'east' is not a number"}},
        {"word in the series", replace_line("series.dat", 2, "2012 July 310"), 1,
         {"file series.dat, line 2:", "'July' is not a number"}},
        {"word in a band table", replace_line(lower, 500, "0.5 n/a"), 1,
         {"file o3_avk_lat_14.dat, line 500:", "'n' is not a number"}},
        {"word in an albedo map", replace_line(albedo_name(3), 77, "snow"), 1,
         {"file albedo_03_494nm.dat, line 77:", "'snow' is not a number"}},
        {"integer switch with a point", replace_line(params, 10, "1.0"), 1,
         {"file input_file_o3_avk.dat, line 10:", "'1.0' is not an integer"}},
        {"wavelength beyond the double range", replace_line(params, 4, "1e309"), 1,
         {"file input_file_o3_avk.dat, line 4:", "beyond the range of a double"}},
        {"band value beyond the double range", replace_line(upper, 2, "1e19 -2e400"), 1,
         {"file o3_avk_lat_15.dat, line 2:", "'-2e400' is beyond the range"}},
        {"NUL bytes in the series", write_file("series.dat", std::string("2012 4\0 300\n", 12)), 1,
         {"file series.dat, line 1:", "'4\\x00' is not a number"}},
        {"binary garbage in a band table", replace_line(lower, 3, "\x89PNG\x1a\xff\xfe\x01"), 1,
         {"file o3_avk_lat_14.dat, line 3:", "'\\x89PNG\\x1a\\xff\\xfe\\x01' is not a number"}},
        {"a number of three million digits", replace_line(params, 4, std::string(3000000, '9')), 1,
         {"file input_file_o3_avk.dat, line 4:", "'9999999999", "...' is longer than any value can be"}},
        {"a series line of several megabytes", write_file("series.dat", std::string(4 << 20, ' ') + good_series),
         0, {}},
        {"CR-only parameter file", [](const test_directory& d) {
             std::string text = d.read("input_file_o3_avk.dat");
             for (char& c : text) if (c == '\n') c = '\r';
             d.write("input_file_o3_avk.dat", text);
         }, 1, {"file input_file_o3_avk.dat, line 2:", "ends after line 1"}},
        {"CR-only series", write_file("series.dat", "2012 46 300\r2012 200.5 310\r"), 1,
         {"file series.dat, line 1:", "'300\\x0d2012' is not a number"}},
        {"series is a directory", [](const test_directory& d) {
             // create_directory() cannot replace a regular file, so the series has to go first.
             fs::remove(d.file("series.dat"));
             fs::create_directory(d.file("series.dat"));
         }, 1, {"file series.dat:", "is a directory"}},
        // Inputs that are not regular files: a FIFO with no writer or an endless
        // device would hang the run.
        {"series is a FIFO", make_fifo("series.dat"), 1, {"file series.dat: is a FIFO, not a regular file"}},
        {"parameter file is a FIFO", make_fifo(params), 1,
         {"file input_file_o3_avk.dat: is a FIFO, not a regular file"}},
        {"band table is /dev/zero", link_to(lower, "/dev/zero"), 1,
         {"file o3_avk_lat_14.dat: is a character device, not a regular file"}},
        {"albedo map is a FIFO", make_fifo(albedo_name(5)), 1,
         {"file albedo_05_494nm.dat: is a FIFO, not a regular file"}},
        {"parameter out of range", replace_line(params, 6, "95"), 1,
         {"file input_file_o3_avk.dat, line 6:", "the latitude 95 lies outside -90 to 90 degrees; no output written"}},
        {"NUL byte in the series name", replace_line(params, 14, std::string("series.dat\0junk", 15)), 1,
         {"file input_file_o3_avk.dat, line 14:", "NUL byte in column 11"}},
        {"parameter file without its last line feed, CR LF", [](const test_directory& d) {
             std::string text;
             for (const std::string& line : lines_of(d.read("input_file_o3_avk.dat"))) text += line + "\r\n";
             // Takes off only the final line feed. The last line keeps its carriage return, so the
             // file ends in a bare CR.
             text.pop_back();
             d.write("input_file_o3_avk.dat", text);
         }, 0, {}, "1", "", 2},
        {"series without its last line feed, CR LF", write_file("series.dat", "2012 46 300\r\n2012 200.5 310\r"),
         0, {}, "1", "", 2},
    };
    // The maps are required even when the albedo is fixed, and each month gets its own row. The
    // rows share one name; the fragment tells which month failed.
    for (int month = 1; month <= 12; ++month) {
        cases.push_back({"albedo map missing in a fixed-albedo run", remove_file(albedo_name(month)), 1,
                         {"file " + albedo_name(month) + ": the file does not exist in /"}, "2"});
    }
    return cases;
}

// Regular files and their contents.
std::map<std::string, std::string> snapshot(const test_directory& d) {
    // Keyed by file name, so two snapshots compare equal whatever order the directory is listed
    // in.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(d.path())) {
        // The type check follows links, so a FIFO, a link to /dev/zero, a dangling link and a
        // directory are all passed over. Reading the first two here would hang the test itself.
        if (entry.is_regular_file()) files[entry.path().filename()] = d.read(entry.path().filename());
    }
    return files;
}

// Each row gets a fresh directory with valid inputs and an earlier output, is damaged, run once,
// and then judged by exit status, standard error and the files left.
TEST(BadInput, EveryCaseEndsAsExpectedAndLosesNothing) {
    for (const bad_input_case& c : catalogue()) {
        SCOPED_TRACE(c.name);
        test_directory dir;
        // The valid files must exist before the damage, since replace_line and keep_lines edit
        // what is already there.
        testing::write_station_inputs(dir, c.albedo_source, good_series);
        dir.write("o3_avk_output.dat", earlier_output);
        c.apply(dir);
        // Taken after the damage, so that only changes made by the run count. The output is left
        // out because it has its own check below.
        auto before = snapshot(dir);
        before.erase("o3_avk_output.dat");

        const auto result = testing::run_o3_avk(dir);
        EXPECT_EQ(result.status, c.status) << result.err;
        if (c.status != 0) {
            // Exactly one line feed means one diagnostic line, even where the damaged input holds
            // control bytes or millions of digits.
            ASSERT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
            // rfind() from position 0 can match only at the start, so this is a prefix test.
            EXPECT_EQ(result.err.rfind("o3_avk: error: file ", 0), 0u) << result.err;
            for (const std::string& fragment : c.fragments) {
                // Fragments may stand anywhere in the diagnostic and in any order.
                EXPECT_NE(result.err.find(fragment), std::string::npos)
                    << "missing '" << fragment << "' in: " << result.err;
            }
        } else {
            // The whole text is compared, so a normal run without an expected warning must print
            // nothing here.
            EXPECT_EQ(result.err, c.warning);
            if (c.records >= 0) {
                const std::string output = dir.read("o3_avk_output.dat");
                // Five header lines come before the records: two records give 7 line feeds, an
                // empty series 5.
                EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 5 + c.records);
            }
        }
        // The output is replaced only by a run that gets to write it.
        const bool wrote_output = c.status == 0;
        if (!wrote_output) {
            EXPECT_EQ(dir.read("o3_avk_output.dat"), earlier_output);
        }
        // Inputs are read, never changed, and none is created.
        auto after = snapshot(dir);
        after.erase("o3_avk_output.dat");
        // Compared inside EXPECT_TRUE so that a failure does not print both maps, whose files can
        // run to megabytes. It catches changed, removed and created files alike.
        EXPECT_TRUE(after == before);
        for (const auto& [name, content] : after) {
            // Adds the name of a created file, which the comparison above does not show.
            if (before.count(name) == 0) ADD_FAILURE() << name << " was created";
        }
    }
}

}  // namespace
}  // namespace o3avk
