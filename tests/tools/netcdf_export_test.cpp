// SPDX-License-Identifier: BSD-3-Clause
// o3_avk_to_netcdf: every value back, the CF time-series structure, failures.
#include "netcdf_export.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netcdf.h>
#include <sys/xattr.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <o3avk/calendar.h>
#include <o3avk/provenance.h>
#include "deflate_ahead.h"
#include "support/small_tmpfs.h"
#include "support/table_fixtures.h"
#include "support/test_directory.h"

namespace o3avk {
namespace {

using testing::crlf_lines;
using testing::crlf_text;
using testing::test_directory;

const std::string hand_checked = testing::read_file(O3AVK_TEST_DATA "/hand_checked/expected_output.dat");

// An open netCDF file and the questions the tests ask of it.
class netcdf_reader {
public:
    // A file that cannot be opened is remembered in open_ and not reported here, so a test asserts
    // open() first where it wants that failure told apart from a wrong value.
    explicit netcdf_reader(const std::string& path) { open_ = nc_open(path.c_str(), NC_NOWRITE, &id_) == NC_NOERR; }
    ~netcdf_reader() {
        if (open_) nc_close(id_);
    }
    bool open() const { return open_; }
    // Gives -1 for a name the file lacks, which the HARP test uses to show that a variable is
    // absent. NC_GLOBAL is -1 as well, so an attribute asked of an absent variable is looked up
    // among the global attributes; check that the variable exists when that matters.
    int var(const char* name) const {
        int v = -1;
        nc_inq_varid(id_, name, &v);
        return v;
    }
    // Gives 0 for a dimension that is not there, so an expected 0 states absence, as for "record"
    // in a file whose records run along "time".
    std::size_t dimension(const char* name) const {
        int dim = 0;
        std::size_t length = 0;
        if (nc_inq_dimid(id_, name, &dim) != NC_NOERR) return 0;
        nc_inq_dimlen(id_, dim, &length);
        return length;
    }
    // Reads the whole variable, flattened with its last dimension varying fastest. The library
    // writes as many values as the variable has, so n must be the product of its dimensions; the
    // tests that are unsure of a length assert the dimension first. Values stored as float32 are
    // widened to double on the way.
    std::vector<double> doubles(const char* name, std::size_t n) const {
        std::vector<double> v(n);
        EXPECT_EQ(nc_get_var_double(id_, var(name), v.data()), NC_NOERR) << name;
        return v;
    }
    std::vector<int> ints(const char* name, std::size_t n) const {
        std::vector<int> v(n);
        EXPECT_EQ(nc_get_var_int(id_, var(name), v.data()), NC_NOERR) << name;
        return v;
    }
    // netCDF characters carry no terminator, so n is the exact length to read, and any padding in
    // the file would show up in the returned string.
    std::string characters(const char* name, std::size_t n) const {
        std::string v(n, '\0');
        EXPECT_EQ(nc_get_var_text(id_, var(name), v.data()), NC_NOERR) << name;
        return v;
    }
    // An absent attribute gives "(none)", which tells it apart from one that is present and empty.
    // The length is asked first because attribute text is stored without a terminator. NC_GLOBAL
    // as v reads the attributes of the file itself.
    std::string text(int v, const char* attribute) const {
        std::size_t length = 0;
        if (nc_inq_attlen(id_, v, attribute, &length) != NC_NOERR) return "(none)";
        std::string value(length, '\0');
        nc_get_att_text(id_, v, attribute, value.data());
        return value;
    }
    std::string text(const char* variable, const char* attribute) const { return text(var(variable), attribute); }
    // The values are widened to int so that they compare with plain number lists and print as
    // numbers, not as characters.
    std::vector<int> bytes(const char* name, std::size_t n) const {
        std::vector<signed char> v(n);
        EXPECT_EQ(nc_get_var_schar(id_, var(name), v.data()), NC_NOERR) << name;
        return {v.begin(), v.end()};
    }
    // An NC_BYTE attribute's values; empty when it is none.
    std::vector<int> byte_attribute(const char* variable, const char* attribute) const {
        nc_type type = NC_NAT;
        std::size_t length = 0;
        // The type is checked as well as the presence, because nc_get_att_schar converts from
        // other numeric types: flag values stored as NC_INT would otherwise read back equal and
        // pass.
        if (nc_inq_att(id_, var(variable), attribute, &type, &length) != NC_NOERR || type != NC_BYTE) return {};
        std::vector<signed char> v(length);
        nc_get_att_schar(id_, var(variable), attribute, v.data());
        return {v.begin(), v.end()};
    }
    // Asks for the attribute itself, not for fill values in the data: netCDF has default fill
    // values that a variable can hold with no _FillValue attribute to declare them.
    bool has_fill_attribute(const char* variable) const {
        std::size_t length = 0;
        return nc_inq_attlen(id_, var(variable), "_FillValue", &length) == NC_NOERR;
    }
    nc_type type(const char* variable) const {
        nc_type t = NC_NAT;
        nc_inq_vartype(id_, var(variable), &t);
        return t;
    }
    int format() const {
        int f = 0;
        nc_inq_format(id_, &f);
        return f;
    }
    // NaN stands for an absent attribute. It compares unequal to everything, so an EXPECT_EQ on a
    // missing number fails.
    double number(int v, const char* attribute) const {
        double value = NAN;
        if (nc_get_att_double(id_, v, attribute, &value) != NC_NOERR) return NAN;
        return value;
    }
    // The names come in storage order, slowest varying first: {"time", "vertical"} means that the
    // levels of one record lie side by side.
    std::vector<std::string> dimension_names(const char* variable) const {
        int rank = 0, dims[NC_MAX_VAR_DIMS];
        nc_inq_varndims(id_, var(variable), &rank);
        nc_inq_vardimid(id_, var(variable), dims);
        std::vector<std::string> names;
        for (int i = 0; i < rank; ++i) {
            char name[NC_MAX_NAME + 1];
            nc_inq_dimname(id_, dims[i], name);
            names.push_back(name);
        }
        return names;
    }
    // The library reports -1 when a file has no unlimited dimension, and dimension ids start at 0,
    // so the comparison is false for such a file.
    bool record_dimension_unlimited(const char* name) const {
        int dim = 0, unlimited = -1;
        nc_inq_dimid(id_, name, &dim);
        nc_inq_unlimdim(id_, &unlimited);
        return dim == unlimited;
    }

private:
    int id_ = 0;
    bool open_ = false;
};

// The tests compare the whole of standard error, so each note carries its own line end and the
// notes are joined in the order the program prints them: the unknown run, then times that do not
// increase or are rounded, then times beyond the calendar.
std::string rounded_note(const std::string& output, const std::string& why) {
    return "o3_avk_to_netcdf: note: the times are the day numbers of " + output + ", rounded to 0.01 day (" + why +
           "); --series FILE names the measurement series of the run\n";
}
// The note on an output that has no record of its run (a file written by hand).
std::string unknown_run_note(const std::string& output) {
    return "o3_avk_to_netcdf: note: file " + output + ": the run that made it is unknown (no o3_avk provenance "
           "recorded with the output), and o3avk_version and o3avk_gaps say so\n";
}
// The name out.dat is part of the text, so a test that expects this note must give its output that
// name. It belongs to the CF product; the HARP product is expected to print none for the same
// records.
const std::string not_increasing_note =
    "o3_avk_to_netcdf: note: file out.dat: the times do not strictly increase, so the records keep a 'record' "
    "dimension with 'time' as an auxiliary coordinate\n";

// Lines 6 to 10 of the hand-checked file, with dates that strictly increase.
std::string increasing_series() {
    auto lines = crlf_lines(hand_checked);
    // Each string is 14 characters: the year's 6, a blank and the day's 7. Replacing the first 14
    // characters of a record therefore leaves the columns after them where they were.
    const char* dates[] = {"  2010   15.50", "  2010   46.00", "  2011    1.00", "  2011  365.25", "  2012   59.00"};
    for (int i = 0; i < 5; ++i) lines[5 + i].replace(0, 14, dates[i]);
    return crlf_text(lines);
}

TEST(NetcdfExport, EveryValueReadsBackAndMissingOnesAreFill) {
    auto lines = crlf_lines(hand_checked);
    // A three-digit exponent, a non-finite kernel and an asterisk day.
    std::string extra = lines[5];
    // The appended record is a copy of record 1 with three fields overwritten in place: the day at
    // offset 7, level 1 at 47 and level 2 at 58. Level 3 is left alone, so its 0.04688 shows
    // further down that the neighbours of odd fields are still read from the right columns.
    extra.replace(7, 7, "*******");
    // A Fortran E field drops the letter when the exponent needs three digits, so this reads
    // 0.1000 times 10 to the -120, that is 1e-121.
    extra.replace(47, 10, "0.1000-120");
    extra.replace(58, 10, "  Infinity");
    lines.push_back(extra);
    test_directory dir;
    dir.write("out.dat", crlf_text(lines));
    export_nc::export_options options;
    options.output_path = dir.file("out.dat").string();
    options.netcdf_path = dir.file("out.nc").string();
    options.station_name = "station";
    // Called in this process, where the later export tests run the program. The station name is
    // therefore given in the options and no notes are compared.
    export_nc::write_netcdf(options);

    const netcdf_reader nc(dir.file("out.nc").string());
    ASSERT_TRUE(nc.open());
    // The years and days do not increase: a record dimension, time beside it.
    ASSERT_EQ(nc.dimension("record"), 6u);
    ASSERT_EQ(nc.dimension("altitude"), 60u);
    // The time is listed here because it is an auxiliary coordinate along "record". In the
    // increasing series below it has a dimension of its own name, and the list there leaves it
    // out.
    EXPECT_EQ(nc.text("averaging_kernel", "coordinates"), "time latitude longitude station_name");
    // 1e-121 is beyond float32: the kernels stay float64, every value exact.
    EXPECT_EQ(nc.type("averaging_kernel"), NC_DOUBLE);
    const auto altitude = nc.doubles("altitude", 60);
    EXPECT_EQ(altitude.front(), 0.5);
    EXPECT_EQ(altitude.back(), 59.5);
    // Flattened record by record: level k of record r, both counted from 0, is at r * 60 + k, so
    // the sixth record starts at 300.
    const auto kernel = nc.doubles("averaging_kernel", 6 * 60);
    const auto day = nc.doubles("day_number", 6);
    const auto column = nc.doubles("ozone_column", 6);
    const auto time = nc.doubles("time", 6);
    const auto year = nc.ints("year", 6);
    // Record 1: 2011, day 3.00, 300 DU, kernel -1/64 rounded to -.1562E-01 ...
    EXPECT_EQ(year[0], 2011);
    EXPECT_EQ(day[0], 3.0);
    EXPECT_EQ(column[0], 300.0);
    // Day numbers count from 1, so day 1.00 is the start of 1 January and the time is the year's
    // first day plus the day number less one: 14975 + 3.00 - 1 = 14977.
    EXPECT_EQ(time[0], 14975.0 + 2.0);  // 2011-01-01 is day 14975 since 1970
    // Exact comparison is meant: the file holds the four digits, not the fraction. -1/64 is
    // -0.015625, written as -.1562E-01, and 3/64 is 0.046875, written as 0.4688E-01; the double
    // nearest to those digits is the one the literal here gives.
    EXPECT_EQ(kernel[0], -0.01562);
    EXPECT_EQ(kernel[1], 0.0);
    EXPECT_EQ(kernel[2], 0.04688);
    EXPECT_EQ(kernel[59], NC_FILL_DOUBLE);  // 999
    // Record 4: the year of asterisks and a column of asterisks.
    EXPECT_EQ(year[3], NC_FILL_INT);
    // A record without a year has no time either, so the two are missing together.
    EXPECT_EQ(time[3], NC_FILL_DOUBLE);
    EXPECT_EQ(column[3], NC_FILL_DOUBLE);
    // Both attributes are present because this file has a record without a year. The increasing
    // series below has none missing, and there neither variable may carry the attribute.
    EXPECT_TRUE(nc.has_fill_attribute("year"));
    EXPECT_TRUE(nc.has_fill_attribute("time"));
    // Record 6: the changed fields.
    EXPECT_EQ(day[5], NC_FILL_DOUBLE);
    EXPECT_EQ(kernel[5 * 60 + 0], 1e-121);
    EXPECT_EQ(kernel[5 * 60 + 1], NC_FILL_DOUBLE);
    EXPECT_EQ(kernel[5 * 60 + 2], 0.04688);
    EXPECT_EQ(nc.doubles("radiation_wavelength", 1)[0], 510.0);
}

TEST(NetcdfExport, IncreasingTimesMakeACfTimeSeriesOfOneStation) {
    test_directory dir;
    dir.write("out.dat", increasing_series());
    // The program runs inside the test directory with relative names, so the notes and the history
    // hold the names just as they are typed here.
    const auto result = testing::run_program(O3AVK_TO_NETCDF, {"out.dat", "-o", "out.nc"}, dir.path());
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, unknown_run_note("out.dat") +
                              rounded_note("out.dat", "there is no input_file_o3_avk.dat beside out.dat"));
    const netcdf_reader nc(dir.file("out.nc").string());
    ASSERT_TRUE(nc.open());
    EXPECT_EQ(nc.format(), NC_FORMAT_NETCDF4);
    // The reader gives 0 for an absent dimension, so this says that the records run along "time"
    // and that no "record" dimension was made beside it.
    EXPECT_EQ(nc.dimension("record"), 0u);
    ASSERT_EQ(nc.dimension("time"), 5u);
    EXPECT_TRUE(nc.record_dimension_unlimited("time"));
    EXPECT_EQ(nc.text(NC_GLOBAL, "Conventions"), "CF-1.8");
    EXPECT_EQ(nc.text(NC_GLOBAL, "featureType"), "timeSeriesProfile");
    EXPECT_EQ(nc.text(NC_GLOBAL, "coordinates"), "(none)");
    EXPECT_EQ(nc.text(NC_GLOBAL, "time_source"), "the output file's day numbers, rounded to 0.01 day");
    EXPECT_EQ(nc.text("averaging_kernel", "coordinates"), "latitude longitude station_name");
    EXPECT_EQ(nc.text("year", "units"), "1");
    // A boundary variable takes its meaning from its coordinate.
    EXPECT_EQ(nc.text("altitude_bnds", "long_name"), "(none)");
    EXPECT_EQ(nc.text("altitude_bnds", "units"), "(none)");
    // The kernels as float32: each the nearest float to its four digits.
    EXPECT_EQ(nc.type("averaging_kernel"), NC_FLOAT);
    // The expected value is the float widened to double. The plain literal -0.01562 would not
    // match, since the nearest float and the nearest double to it differ.
    EXPECT_EQ(nc.doubles("averaging_kernel", 5 * 60)[0], static_cast<double>(-0.01562f));
    const std::string history = nc.text(NC_GLOBAL, "history");
    // The history opens with a UTC time such as 2010-01-15T12:00:00Z, 20 characters with 'Z' at
    // index 19, followed by a colon and a blank. The size test comes first, so a short string
    // fails without being indexed past its end; more than 22 characters means that something
    // follows the time.
    EXPECT_EQ(history.size() > 22 && history[4] == '-' && history[10] == 'T' && history[19] == 'Z', true) << history;
    EXPECT_NE(history.find(": " O3AVK_TO_NETCDF " out.dat -o out.nc"), std::string::npos) << history;
    // Coordinates carry no fill value; nor does a year that is never missing.
    for (const char* name : {"time", "altitude", "latitude", "longitude", "year"}) {
        EXPECT_FALSE(nc.has_fill_attribute(name)) << name;
    }
    EXPECT_EQ(nc.text("time", "calendar"), "proleptic_gregorian");
    EXPECT_EQ(nc.text("ozone_column", "standard_name"), "atmosphere_mole_content_of_ozone");
    EXPECT_EQ(nc.text("station_name", "cf_role"), "timeseries_id");
    EXPECT_EQ(nc.text("latitude", "units"), "degrees_north");
    EXPECT_EQ(nc.text("longitude", "units"), "degrees_east");
    EXPECT_EQ(nc.text("radiation_wavelength", "units"), "nm");
    EXPECT_EQ(nc.doubles("latitude", 1)[0], 45.0);
    EXPECT_EQ(nc.doubles("longitude", 1)[0], 10.0);
    // The station is named after the directory that holds the output file.
    const std::string name = dir.path().filename().string();
    // All characters along name_strlen are read, so equality also shows that the dimension is as
    // long as the name, with no padding.
    EXPECT_EQ(nc.characters("station_name", nc.dimension("name_strlen")), name);
    const auto time = nc.doubles("time", 5);
    // Day 15.50 is 14.5 days after the start of the year. By the same rule day 1.00 of 2011 is
    // 14975 itself, and day 365.25 is 364.25 days later.
    EXPECT_EQ(time[0], 14610.0 + 14.5);  // 2010-01-01 is day 14610 since 1970
    EXPECT_EQ(time[2], 14975.0);
    EXPECT_EQ(time[3], 14975.0 + 364.25);
    // Sixty pairs of edges: the lower edge of level k is at 2 * k and the upper at 2 * k + 1.
    // Level 0 runs from 0 to 1 km around its 0.5 km centre, and the last pair ends at 60 km.
    const auto bounds = nc.doubles("altitude_bnds", 120);
    EXPECT_EQ(bounds[0], 0.0);
    EXPECT_EQ(bounds[1], 1.0);
    EXPECT_EQ(bounds[119], 60.0);
    EXPECT_EQ(nc.text("altitude", "bounds"), "altitude_bnds");
}

TEST(NetcdfExport, FailuresNameTheCauseAndLeaveNoFile) {
    test_directory dir;
    std::string damaged = hand_checked;
    damaged[hand_checked.find("  2012") + 46] = '#';  // the blank before level 1
    dir.write("bad.dat", damaged);
    dir.write("good.dat", hand_checked);
    dir.write("earlier.nc", "an earlier export");
    // The arguments of one run and the cause it must print, without the program's name and the
    // line end, which the loop adds.
    struct failure_case {
        std::vector<std::string> arguments;
        std::string message;
    };
    dir.write("other_series.dat", "2011 3 300\n");
    const auto all_lines = crlf_lines(hand_checked);
    // The five header lines and no record. Such a file is refused for HARP, and the case below
    // asks for that product.
    dir.write("header_only.dat", crlf_text({all_lines.begin(), all_lines.begin() + 5}));
    const failure_case cases[] = {
        {{"bad.dat", "-o", "bad.nc"}, "file bad.dat, line 7: the fields are not in the record line's columns"},
        {{"bad.dat", "--harp", "-o", "bad.nc"}, "file bad.dat, line 7: the fields are not in the record line's columns"},
        // A series named on the command line must be the output's.
        {{"good.dat", "--series", "other_series.dat", "-o", "bad.nc"},
         "file other_series.dat: not the series of good.dat: other_series.dat holds 1 records, the output 5"},
        {{"header_only.dat", "--harp", "-o", "bad.nc"},
         "file header_only.dat: the file holds no records, and a HARP product cannot be empty"},
        {{"good.dat", "--series", "none.dat", "-o", "bad.nc"},
         "file none.dat: the file does not exist in " + dir.path().string()},
        // A failed export keeps the file it would have replaced.
        {{"none.dat", "-o", "earlier.nc"}, "file none.dat: cannot open: No such file or directory"},
        {{"good.dat", "-o", "/nonexistent/x.nc"}, "file /nonexistent/x.nc: the directory /nonexistent does not exist"},
        {{"good.dat", "-o", "earlier.nc/x.nc"}, "file earlier.nc/x.nc: earlier.nc is not a directory"},
        {{"good.dat", "-o", "."}, "file .: is a directory"},
    };
    for (const failure_case& c : cases) {
        const auto result = testing::run_program(O3AVK_TO_NETCDF, c.arguments, dir.path());
        // Status 1 stands for an export that failed; a wrong setting gives 2, as the test of
        // O3AVK_THREADS expects.
        EXPECT_EQ(result.status, 1) << c.message;
        EXPECT_EQ(result.err, "o3_avk_to_netcdf: error: " + c.message + "\n");
    }
    // Two cases lean on this file: one names it as the product, the other uses it as if it were a
    // directory. Neither may change its text.
    EXPECT_EQ(dir.read("earlier.nc"), "an earlier export");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    // The list holds just the files written by this test, so it shows both that no bad.nc was made
    // and that no temporary file stayed behind under another name.
    EXPECT_EQ(left, (std::vector<std::string>{"bad.dat", "earlier.nc", "good.dat", "header_only.dat", "other_series.dat"}));
}

// The series of increasing_series() as the run read it: day numbers that
// round to the output's two decimals.
const char exact_series[] = "2010 15.5012 300\n2010 45.9987 125\n2011 1.004 50.5\n2011 365.2466 1\n2012 58.996 .38\n";

TEST(NetcdfExport, TimesComeFromTheSeriesWhenItMatchesTheOutput) {
    // One way for the program to find, or not find, the measurement series. With exact true the
    // times must be the series' own and no rounding note may appear; with false the output's
    // rounded days are used and why is the reason given in the note.
    struct times_case {
        const char* label;
        std::string parameter_series;  // line 14 of input_file_o3_avk.dat beside the output; "" none
        std::string series;            // the text of series.dat
        std::vector<std::string> extra_arguments;
        bool exact;
        std::string why;  // of the note when not exact
    };
    std::string changed_second = exact_series;
    changed_second.replace(changed_second.find("45.9987"), 7, "46.0123");
    // A series that the parameter file names and that does not fit costs the exact times and a
    // note, but the export succeeds with status 0. The same mismatch in a series named with
    // --series is an error, as the failure cases above expect.
    const times_case cases[] = {
        {"the run's series", "series.dat", exact_series, {}, true, ""},
        {"named with --series", "", exact_series, {"--series", "series.dat"}, true, ""},
        {"a record that differs", "series.dat", changed_second, {}, false,
         "record 2 of series.dat is not the record at line 7 of the output"},
        {"a record more", "series.dat", std::string(exact_series) + "2013 1 300\n", {}, false,
         "series.dat holds 6 records, the output 5"},
        {"a series that is not there", "missing.dat", exact_series, {}, false,
         "the series missing.dat that input_file_o3_avk.dat names is not there"},
    };
    for (const times_case& c : cases) {
        SCOPED_TRACE(c.label);
        test_directory dir;
        // The arguments below name no input, so the file must have the name that the program looks
        // for by itself.
        dir.write("o3_avk_output.dat", increasing_series());
        dir.write("series.dat", c.series);
        // An empty name writes no parameter file at all, which leaves --series as the one way for
        // that case to reach series.dat.
        if (!c.parameter_series.empty()) {
            testing::parameter_values p;
            p.series_file = c.parameter_series;
            dir.write("input_file_o3_avk.dat", testing::parameter_file_text(p));
        }
        std::vector<std::string> arguments = {"-o", "out.nc"};
        arguments.insert(arguments.end(), c.extra_arguments.begin(), c.extra_arguments.end());
        const auto result = testing::run_program(O3AVK_TO_NETCDF, arguments, dir.path());
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, unknown_run_note("o3_avk_output.dat") +
                                  (c.exact ? "" : rounded_note("o3_avk_output.dat", c.why)));
        const netcdf_reader nc(dir.file("out.nc").string());
        const auto time = nc.doubles("time", 5);
        // With a series the time keeps its four decimals, 14610 + 14.5012; without one it is the
        // written day 15.50, 14610 + 14.5. Both the first and the last record are checked, so the
        // series is seen to be used to its end.
        EXPECT_EQ(time[0], c.exact ? days_since_1970(2010, 15.5012) : 14610.0 + 14.5);
        EXPECT_EQ(time[4], c.exact ? days_since_1970(2012, 58.996) : days_since_1970(2012, 59.0));
        EXPECT_EQ(nc.text(NC_GLOBAL, "time_source"),
                  c.exact ? "exact, from the measurement series series.dat"
                          : "the output file's day numbers, rounded to 0.01 day");
        // The day numbers stay as written.
        EXPECT_EQ(nc.doubles("day_number", 5)[0], 15.5);
    }
}

// A time beyond the years -999 to 9999 (a damaged series' day 1e308, which the
// output writes as asterisks) is missing in both products, with a note: as
// it stands, xarray would refuse the whole file.
TEST(NetcdfExport, ATimeBeyondTheCalendarIsMissingAndSaid) {
    auto lines = crlf_lines(increasing_series());
    lines[7].replace(7, 7, "*******");
    std::string series = exact_series;
    series.replace(series.find("1.004"), 5, "1e308");
    for (const bool harp : {false, true}) {
        SCOPED_TRACE(harp ? "HARP" : "CF");
        test_directory dir;
        dir.write("out.dat", crlf_text(lines));
        dir.write("series.dat", series);
        std::vector<std::string> arguments = {"out.dat", "--series", "series.dat", "-o", "out.nc"};
        if (harp) arguments.push_back("--harp");
        const auto result = testing::run_program(O3AVK_TO_NETCDF, arguments, dir.path());
        ASSERT_EQ(result.status, 0) << result.err;
        // For CF the missing time comes with a further note: the times no longer increase
        // strictly, so the records go onto a "record" dimension. HARP asks for no order, so its
        // run prints the calendar note without that one.
        EXPECT_EQ(result.err,
                  unknown_run_note("out.dat") + (harp ? "" : not_increasing_note) +
                      "o3_avk_to_netcdf: note: file out.dat: 1 of 5 records (the first at line 8) have a time beyond "
                      "the years -999 to 9999, which the clients' calendars cannot hold (xarray would refuse the file); "
                      "their time is written as missing\n");
        const netcdf_reader nc(dir.file("out.nc").string());
        const auto time = nc.doubles(harp ? "datetime" : "time", 5);
        // HARP counts its days from 2000-01-01 and CF from 1970-01-01. Between them lie 30 years
        // with 7 leap days: 30 * 365 + 7 = 10957.
        EXPECT_EQ(time[1], days_since_1970(2010, 45.9987) - (harp ? 10957.0 : 0.0));
        if (harp) {
            EXPECT_TRUE(std::isnan(time[2]));
        } else {
            EXPECT_EQ(time[2], NC_FILL_DOUBLE);
        }
    }
}

TEST(NetcdfExport, TheHarpProductCarriesHarpsNamesAndNanForMissing) {
    test_directory dir;
    auto lines = crlf_lines(hand_checked);
    // 0.9990E+03 is 999, the value that marks a missing level, and it is as wide as the number it
    // replaces. With the 999 that the record already has at 59.5 km, both ends of the kernel are
    // then missing.
    lines[5].replace(47, 10, "0.9990E+03");  // the 999 fill at 0.5 km
    dir.write("out.dat", crlf_text(lines));
    const auto result =
        testing::run_program(O3AVK_TO_NETCDF, {"out.dat", "--harp", "-o", "out.nc", "--station", "ohp"}, dir.path());
    ASSERT_EQ(result.status, 0) << result.err;
    // HARP needs no increasing times: only the rounding is noted.
    EXPECT_EQ(result.err, unknown_run_note("out.dat") +
                              rounded_note("out.dat", "there is no input_file_o3_avk.dat beside out.dat"));
    const netcdf_reader nc(dir.file("out.nc").string());
    ASSERT_TRUE(nc.open());
    EXPECT_EQ(nc.format(), NC_FORMAT_64BIT_OFFSET);
    EXPECT_EQ(nc.dimension("time"), 5u);
    // The HARP product has a time dimension of fixed length, where the CF product of an increasing
    // series has an unlimited one.
    EXPECT_FALSE(nc.record_dimension_unlimited("time"));
    EXPECT_EQ(nc.dimension_names("O3_column_number_density_avk"), (std::vector<std::string>{"time", "vertical"}));
    EXPECT_EQ(nc.dimension_names("altitude_bounds"), (std::vector<std::string>{"vertical", "independent_2"}));
    EXPECT_EQ(nc.text(NC_GLOBAL, "Conventions"), "HARP-1.0");
    // The station, the wavelength and the first and last times (HARP keeps
    // one product of a name): year -5 day 365.5 and 2012 day 46.
    // The station, wavelength, gap treatment (none recorded), the records' digest and the period.
    EXPECT_TRUE(std::regex_match(nc.text(NC_GLOBAL, "source_product"),
                                 std::regex("ohp_o3_avk_510\\.00nm_unknown_[0-9a-f]{12}_-00051231T120000_20120215T000000")))
        << nc.text(NC_GLOBAL, "source_product");
    EXPECT_EQ(nc.text(NC_GLOBAL, "station_name"), "ohp");
    // The dimension is named after its length, so the three letters of "ohp" need "string_3"; a
    // station name of another length would need another name here.
    EXPECT_EQ(nc.characters("sensor_name", nc.dimension("string_3")), "ohp");
    EXPECT_NE(nc.text(NC_GLOBAL, "history").find(": " O3AVK_TO_NETCDF " out.dat --harp -o out.nc --station ohp"),
              std::string::npos)
        << nc.text(NC_GLOBAL, "history");
    EXPECT_EQ(nc.text("datetime", "units"), "days since 2000-01-01");
    EXPECT_EQ(nc.text("altitude_bounds", "units"), "km");
    const auto datetime = nc.doubles("datetime", 5);
    // 2011 day 3.00 is 14977 days after 1970-01-01, and 14977 - 10957 = 4020 days after
    // 2000-01-01.
    EXPECT_EQ(datetime[0], days_since_1970(2011, 3.0) - 10957.0);
    EXPECT_TRUE(std::isnan(datetime[3]));  // a year of asterisks
    // The time range that harpcollocate reads: years 2011, 2012, -5 and 1999.
    EXPECT_EQ(nc.number(NC_GLOBAL, "datetime_start"), days_since_1970(-5, 365.5) - 10957.0);
    // The range runs from the smallest to the largest time, not from the first record to the last:
    // the latest is record 2, and the record without a year takes no part. Day 46.0 of 2012 is 15
    // February at midnight, which is also the end of the period in source_product.
    EXPECT_EQ(nc.number(NC_GLOBAL, "datetime_stop"), days_since_1970(2012, 46.0) - 10957.0);
    EXPECT_EQ(nc.ints("index", 5), (std::vector<int>{0, 1, 2, 3, 4}));
    const auto kernel = nc.doubles("O3_column_number_density_avk", 5 * 60);
    // NaN is tested with isnan because it is not equal to itself, so EXPECT_EQ would fail even on
    // the right value.
    EXPECT_TRUE(std::isnan(kernel[0]));
    EXPECT_EQ(kernel[1], 0.0);
    EXPECT_EQ(kernel[2], 0.04688);
    EXPECT_TRUE(std::isnan(kernel[59]));
    EXPECT_TRUE(std::isnan(nc.doubles("O3_column_number_density", 5)[3]));
    // HARP reads no _FillValue and no string variable.
    for (const char* name : {"datetime", "O3_column_number_density", "O3_column_number_density_avk", "altitude"}) {
        EXPECT_FALSE(nc.has_fill_attribute(name)) << name;
    }
    // The station is found in the global attribute and in sensor_name instead.
    EXPECT_EQ(nc.var("station_name"), -1);
    EXPECT_EQ(nc.doubles("sensor_latitude", 1)[0], 45.0);
    EXPECT_EQ(nc.doubles("longitude", 1)[0], 10.0);
}

TEST(NetcdfExport, EachRecordsKernelStatusIsAFlagVariableInBothProducts) {
    auto lines = crlf_lines(hand_checked);
    // Three records: every level, all but 59.5 km (as written), none (the 999
    // fill and asterisks).
    lines.resize(8);
    // Level 59 starts at 47 + 11 * 59 = 696. Giving it a number completes the kernel of record 1;
    // record 2 keeps its missing last level, and record 3 loses all 60.
    lines[5].replace(47 + 11 * 59, 10, "0.1000E+00");
    // The even levels get 999 and the odd ones asterisks, so the record counts as having no kernel
    // only if both ways of writing a missing value are recognised.
    for (std::size_t k = 0; k < 60; ++k) lines[7].replace(47 + 11 * k, 10, k % 2 ? "**********" : "0.9990E+03");
    test_directory dir;
    dir.write("out.dat", crlf_text(lines));
    for (const char* kind : {"cf", "harp"}) {
        SCOPED_TRACE(kind);
        const bool harp = std::string(kind) == "harp";
        std::vector<std::string> arguments = {"out.dat", "-o", "out.nc"};
        if (harp) arguments.push_back("--harp");
        // Both kinds write to the same out.nc, so the second run also replaces an existing
        // product.
        ASSERT_EQ(testing::run_program(O3AVK_TO_NETCDF, arguments, dir.path()).status, 0);
        const netcdf_reader nc(dir.file("out.nc").string());
        ASSERT_TRUE(nc.open());
        EXPECT_EQ(nc.type("kernel_status"), NC_BYTE);
        EXPECT_EQ(nc.bytes("kernel_status", 3), (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(nc.byte_attribute("kernel_status", "flag_values"), (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(nc.text("kernel_status", "flag_meanings"), "complete some_levels_missing no_kernel");
        EXPECT_FALSE(nc.has_fill_attribute("kernel_status"));
        // HARP's categorical variables are valid from 0 to the last label.
        EXPECT_EQ(nc.byte_attribute("kernel_status", "valid_min"), harp ? std::vector<int>{0} : std::vector<int>{});
        // byte_attribute() gives an empty list for an absent attribute, so for CF this line
        // asserts that the attribute is not there.
        EXPECT_EQ(nc.byte_attribute("kernel_status", "valid_max"), harp ? std::vector<int>{2} : std::vector<int>{});
    }
}

TEST(NetcdfExport, TheRunsVersionAndGapsAreCarriedOrSaidUnknown) {
    test_directory dir;
    ASSERT_EQ(testing::run_program(O3AVK_MAKE_INPUTS, {"ohp", "--records", "4"}, dir.path()).status, 0);
    // Run with a gap treatment named on the command line, so that the value read back at the end
    // must have come from this run.
    const auto run = testing::run_program(O3AVK_EXECUTABLE, {"--gaps=legacy"}, dir.file("ohp"));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string output = dir.file("ohp/o3_avk_output.dat").string();
    // A size of 0 asks for the length of the attribute without reading it. A filesystem without
    // extended attributes cannot hold the provenance, so the test is skipped there; any other
    // failure lets it go on, and the first two cases then fail.
    if (::getxattr(output.c_str(), provenance_attribute, nullptr, 0) < 0 && errno == ENOTSUP) {
        GTEST_SKIP() << "the filesystem of " << output << " takes no extended attributes";
    }
    // A copy without the attribute, and an attribute that is no run's.
    std::filesystem::create_directory(dir.file("copy"));
    std::filesystem::copy_file(output, dir.file("copy/o3_avk_output.dat"));
    std::filesystem::create_directory(dir.file("other"));
    std::filesystem::copy_file(output, dir.file("other/o3_avk_output.dat"));
    const std::string other = dir.file("other/o3_avk_output.dat").string();
    // The length 11 is that of "o3_avk_plot" without its terminator. The attribute is present but
    // does not describe a run, so the version and gaps must be reported as unknown, just as for
    // the copy that has no attribute.
    ASSERT_EQ(::setxattr(other.c_str(), provenance_attribute, "o3_avk_plot", 11, 0), 0);
    const std::string unknown = "unknown (no o3_avk provenance recorded with the output)";
    struct provenance_case {
        const char* output;
        bool harp;
        std::string version, gaps;
    };
    const provenance_case cases[] = {
        {"ohp/o3_avk_output.dat", false, std::string("o3_avk ") + program_version, "legacy"},
        {"ohp/o3_avk_output.dat", true, std::string("o3_avk ") + program_version, "legacy"},
        {"copy/o3_avk_output.dat", false, unknown, unknown},
        {"other/o3_avk_output.dat", true, unknown, unknown},
    };
    for (const provenance_case& c : cases) {
        SCOPED_TRACE(std::string(c.output) + (c.harp ? " --harp" : ""));
        std::vector<std::string> arguments = {c.output, "-o", "out.nc"};
        if (c.harp) arguments.push_back("--harp");
        const auto result = testing::run_program(O3AVK_TO_NETCDF, arguments, dir.path());
        ASSERT_EQ(result.status, 0) << result.err;
        const netcdf_reader nc(dir.file("out.nc").string());
        EXPECT_EQ(nc.text(NC_GLOBAL, "o3avk_version"), c.version);
        EXPECT_EQ(nc.text(NC_GLOBAL, "o3avk_gaps"), c.gaps);
    }
}

TEST(NetcdfExport, TheDefaultStationIsItsDirectoryAsReachedThroughALink) {
    test_directory dir;
    std::filesystem::create_directories(dir.file("runs/2010"));
    dir.write("runs/2010/o3_avk_output.dat", increasing_series());
    // The target is relative to the directory that holds the link, so it resolves inside the test
    // directory. Link and target end in different names, "ohp" and "2010", which shows whether the
    // program took the path as given or resolved it first.
    std::filesystem::create_directory_symlink("runs/2010", dir.file("ohp"));
    struct link_case {
        const char* label;
        std::string program;
        std::vector<std::string> arguments;
        bool harp;
    };
    const link_case cases[] = {
        {"a path through the link", O3AVK_TO_NETCDF, {"ohp/o3_avk_output.dat", "-o", "out.nc"}, false},
        // As a shell that changed into the link runs it: $PWD keeps the link.
        {"a working directory reached through the link", "/bin/sh",
         {"-c", "cd ohp && exec \"$0\" --harp -o \"$1\"", O3AVK_TO_NETCDF, dir.file("out.nc").string()}, true},
    };
    for (const link_case& c : cases) {
        SCOPED_TRACE(c.label);
        // In the shell case $0 is the program and $1 the product. The product's path is absolute
        // because the shell changes directory before it starts the program. The working directory
        // the system reports would end in "2010"; the name "ohp" survives in the PWD that the
        // shell sets.
        const auto result = testing::run_program(c.program, c.arguments, dir.path());
        ASSERT_EQ(result.status, 0) << result.err;
        const netcdf_reader nc(dir.file("out.nc").string());
        ASSERT_TRUE(nc.open());
        if (c.harp) {
            EXPECT_EQ(nc.characters("sensor_name", nc.dimension("string_3")), "ohp");
            const std::string product = nc.text(NC_GLOBAL, "source_product");
            // rfind with position 0 can match at the start alone, so this is a test for a prefix.
            EXPECT_EQ(product.rfind("ohp_o3_avk_", 0), 0u) << product;
        } else {
            EXPECT_EQ(nc.characters("station_name", nc.dimension("name_strlen")), "ohp");
        }
    }
}

// A generated run of `records` records in dir/NAME: inputs, output and the
// series beside it.
void make_run(const test_directory& dir, const std::string& name, int records) {
    // A failed ASSERT returns from this function and not from the test that called it, which is
    // why callers wrap the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(testing::run_program(O3AVK_MAKE_INPUTS, {name, "--records", std::to_string(records)}, dir.path()).status, 0);
    const auto run = testing::run_program(O3AVK_EXECUTABLE, {}, dir.file(name));
    ASSERT_EQ(run.status, 0) << run.err;
}

// The names in a directory, sorted.
std::vector<std::string> names_in(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Under a full disk, a file size limit and too few descriptors the export
// fails with the system's cause, the earlier file as it was and no
// temporary file left: also when the failure comes as the file is closed,
// where HDF5 would otherwise crash in its exit handler.
TEST(NetcdfExport, AFullDiskAFileSizeLimitAndTooFewDescriptorsAreNamedAndLeaveTheEarlierFile) {
    test_directory dir;
    ASSERT_NO_FATAL_FAILURE(make_run(dir, "run", 3000));  // products of 0.4 MB (cf) and 1.5 MB (HARP)
    std::filesystem::create_directory(dir.file("out"));
    std::filesystem::create_directory(dir.file("full"));
    const std::string earlier = "an earlier export";
    // Puts the earlier text in place before each attempt, then exports from the run's own
    // directory, where the output and series are found without being named. The target is made
    // absolute because the program does not run in the directory that holds it.
    const auto export_to = [&](const std::string& target, bool harp, const testing::run_options& limits) {
        dir.write(target, earlier);
        std::vector<std::string> arguments = {"-o", dir.file(target).string()};
        if (harp) arguments.push_back("--harp");
        return testing::run_program(O3AVK_TO_NETCDF, arguments, dir.file("run"), limits);
    };
    // The message names the file (the netCDF file, or with too few
    // descriptors the one that could not be opened) and the cause.
    const auto expect_failure = [&](const testing::run_result& result, const std::string& target,
                                    const std::string& cause) {
        EXPECT_EQ(result.status, 1);
        const auto names = [&](const std::string& file) {
            return result.err.starts_with("o3_avk_to_netcdf: error: file " + file + ": cannot ");
        };
        // With few descriptors the program may already fail to open its input, so for that cause a
        // message about o3_avk_output.dat is accepted as well as one about the product.
        const bool descriptors = cause == "Too many open files";
        EXPECT_TRUE(names(dir.file(target).string()) || (descriptors && names("o3_avk_output.dat"))) << result.err;
        EXPECT_NE(result.err.find(": " + cause), std::string::npos) << result.err;
        EXPECT_EQ(dir.read(target), earlier);
    };
    for (const bool harp : {false, true}) {
        SCOPED_TRACE(harp ? "HARP" : "cf");
        // Limits that stop it in the header, amid the values, and (for cf,
        // whose values all wait in HDF5's cache) as the file is closed.
        for (const long long limit : {4096LL, 65536LL, 300000LL}) {
            SCOPED_TRACE("file size limit " + std::to_string(limit));
            testing::run_options limited;
            limited.file_size_limit = limit;
            expect_failure(export_to("out/earlier.nc", harp, limited), "out/earlier.nc", "File too large");
            // The earlier file must be alone in the directory. A partly written product under a
            // temporary name would appear here as a second entry.
            EXPECT_EQ(names_in(dir.file("out")), std::vector<std::string>{"earlier.nc"});
        }
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // Each descriptor limit that stops it, from the first file on (not
        // under the sanitizers, whose runtime needs descriptors of its own).
        int stopped = 0;
        // Three descriptors are taken by standard input, output and error, so a limit of 4 leaves
        // room for one file at a time and each step adds one more.
        for (const long long descriptors : {4LL, 5LL, 6LL, 7LL, 8LL}) {
            SCOPED_TRACE("descriptor limit " + std::to_string(descriptors));
            testing::run_options limited;
            limited.open_file_limit = descriptors;
            const auto result = export_to("out/earlier.nc", harp, limited);
            // How many descriptors the export needs depends on the libraries, so a limit that is
            // high enough is passed over. The count checked after the loop makes sure that at
            // least one limit did stop it.
            if (result.status == 0) continue;
            ++stopped;
            expect_failure(result, "out/earlier.nc", "Too many open files");
            EXPECT_EQ(names_in(dir.file("out")), std::vector<std::string>{"earlier.nc"});
        }
        EXPECT_GT(stopped, 0);
#endif
    }
    testing::small_tmpfs disk(dir.file("full"), 1 << 20);
    // Mounting a tmpfs may not be permitted where the tests run. The size and descriptor limits
    // above have been checked by this point, so the skip leaves out the full disk alone.
    if (!disk.mounted()) GTEST_SKIP() << "no full disk to test on: " << disk.why();
    for (const bool harp : {false, true}) {
        for (const std::size_t room : {std::size_t{0}, std::size_t{16} << 10, std::size_t{128} << 10}) {
            SCOPED_TRACE(std::string(harp ? "HARP" : "cf") + ", room for " + std::to_string(room) + " bytes");
            // The earlier file goes in before the room is set, so that the stated number of bytes
            // is what the export finds free.
            dir.write("full/earlier.nc", earlier);
            disk.leave_room(room);
            expect_failure(export_to("full/earlier.nc", harp, {}), "full/earlier.nc", "No space left on device");
            // "filler" is the file that takes up the rest of the small disk, so it is expected
            // beside the earlier product; a third name would be a temporary file left behind.
            EXPECT_EQ(names_in(dir.file("full")), (std::vector<std::string>{"earlier.nc", "filler"}));
        }
    }
}

// Everything a netCDF file holds but its history (which names the command
// and the time), as text and bytes to compare.
std::string contents_but_history(const std::string& path) {
    int id = 0;
    // The failure comes back as ordinary text, so two files that cannot be opened at the same path
    // would compare equal. A caller has to establish separately that the export succeeded.
    if (nc_open(path.c_str(), NC_NOWRITE, &id) != NC_NOERR) return "(cannot open " + path + ")";
    std::string contents;
    // Appends the attributes of one variable, or of the file for NC_GLOBAL, as name and raw bytes.
    // The buffer is the number of elements times the size of their type, so numeric attributes are
    // compared bit for bit.
    const auto attributes = [&](int var, int count) {
        for (int a = 0; a < count; ++a) {
            char name[NC_MAX_NAME + 1];
            nc_type type = NC_NAT;
            std::size_t length = 0, size = 0;
            nc_inq_attname(id, var, a, name);
            nc_inq_att(id, var, name, &type, &length);
            nc_inq_type(id, type, nullptr, &size);
            if (var == NC_GLOBAL && std::string(name) == "history") continue;
            std::string value(length * size, '\0');
            nc_get_att(id, var, name, value.data());
            contents += std::string(name) + "=" + value + ";";
        }
    };
    int dimensions = 0, variables = 0, globals = 0, unlimited = -1;
    nc_inq(id, &dimensions, &variables, &globals, &unlimited);
    int format = 0;
    nc_inq_format(id, &format);
    // The format and the unlimited dimension are part of the text, so two products with equal
    // values but a different structure do not compare equal.
    contents += "format " + std::to_string(format) + ", unlimited " + std::to_string(unlimited) + ";";
    attributes(NC_GLOBAL, globals);
    for (int d = 0; d < dimensions; ++d) {
        char name[NC_MAX_NAME + 1];
        std::size_t length = 0;
        nc_inq_dim(id, d, name, &length);
        contents += std::string(name) + "[" + std::to_string(length) + "];";
    }
    for (int v = 0; v < variables; ++v) {
        char name[NC_MAX_NAME + 1];
        nc_type type = NC_NAT;
        int rank = 0, dims[NC_MAX_VAR_DIMS], count = 0;
        nc_inq_var(id, v, name, &type, &rank, dims, &count);
        // Starts at 1, so that a variable without dimensions counts as one value and is read like
        // the others.
        std::size_t values = 1, size = 0;
        for (int d = 0; d < rank; ++d) {
            std::size_t length = 0;
            nc_inq_dimlen(id, dims[d], &length);
            values *= length;
        }
        nc_inq_type(id, type, nullptr, &size);
        contents += std::string(name) + " type " + std::to_string(type) + ":";
        attributes(v, count);
        std::string data(values * size, '\0');
        // Read in the stored type and kept as bytes. Missing values in a HARP product are NaN,
        // which would not equal themselves if compared as numbers, and a change from float to
        // double would go unseen after conversion.
        nc_get_var(id, v, data.data());
        contents += data + ";";
    }
    nc_close(id);
    return contents;
}

// A thread setting that is no count is refused as the program refuses it,
// before anything is written, an empty one included.
TEST(NetcdfExport, AThreadSettingThatIsNoCountIsAUsageError) {
    test_directory dir;
    ASSERT_NO_FATAL_FAILURE(make_run(dir, "run", 20));
    // The empty text, the numbers just outside either end of the range 1 to 1024, and a word.
    for (const char* setting : {"", "0", "1025", "two"}) {
        SCOPED_TRACE(setting);
        testing::run_options options;
        options.environment = {std::string("O3AVK_THREADS=") + setting};
        const auto result = testing::run_program(O3AVK_TO_NETCDF, {"-o", "out.nc"}, dir.file("run"), options);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, "o3_avk_to_netcdf: error: O3AVK_THREADS must be a whole number from 1 to 1024\n");
        // None of the settings may lead to a product, so out.nc must be absent after each of them,
        // with no clean-up between the passes.
        EXPECT_FALSE(dir.exists("run/out.nc"));
    }
}

// One pass or two, on any number of threads: the same product. Two rows of
// kernel chunks (the second cut short), read on one thread or several.
TEST(NetcdfExport, TheProductIsTheSameOnAnyNumberOfThreadsAndWhateverTheFileTellsFirst) {
    test_directory dir;
    ASSERT_NO_FATAL_FAILURE(make_run(dir, "run", 70000));
    for (const bool harp : {false, true}) {
        SCOPED_TRACE(harp ? "HARP" : "cf");
        // The station is named so that the product does not depend on the directory it is made in.
        std::vector<std::string> arguments = {"--station", "s", "-o", "out.nc"};
        if (harp) arguments.push_back("--harp");
        const auto product_on = [&](const std::filesystem::path& run, const std::string& threads) {
            testing::run_options options;
            // An empty text leaves O3AVK_THREADS out of the options, so the program chooses its
            // own number of threads. It is not the same as setting the variable to nothing, which
            // is a usage error.
            if (!threads.empty()) options.environment = {"O3AVK_THREADS=" + threads};
            const auto result = testing::run_program(O3AVK_TO_NETCDF, arguments, run, options);
            EXPECT_EQ(result.status, 0) << result.err;
            // A generated run has its provenance recorded and its series beside it, so neither the
            // note on an unknown run nor the one on rounded times is due.
            EXPECT_EQ(result.err, "");
            return contents_but_history((run / "out.nc").string());
        };
        const std::string reference = product_on(dir.file("run"), "1");
        // 70000 records of 60 levels at 4 bytes each are 16,800,000 bytes, the least that the
        // kernels alone take. This rules out that the comparisons below succeed on the short text
        // of a file that could not be opened.
        ASSERT_GT(reference.size(), 70000u * 60 * 4);
        // Compared with == inside EXPECT_TRUE, because EXPECT_EQ would print both products, many
        // megabytes of binary data, when they differ.
        EXPECT_TRUE(product_on(dir.file("run"), "2") == reference);
        EXPECT_TRUE(product_on(dir.file("run"), "") == reference);
    }
    // The records of a short run in line ends that do not tell the count
    // from the file's size, and times that decrease at the end: the guess
    // proves wrong or cannot be made, and the product is as if it held.
    ASSERT_NO_FATAL_FAILURE(make_run(dir, "short", 3000));
    const std::string output = dir.read("short/o3_avk_output.dat");
    auto lines = crlf_lines(output);
    // Exchanges the last two records, so the times increase until the final step. That the series
    // does not fit is found just as late.
    std::swap(lines[lines.size() - 2], lines.back());
    const std::string decreasing = crlf_text(lines);
    struct variant {
        const char* label;
        std::string text, same_as;
    };
    // same_as names the label of an earlier variant whose product must be equal. The order of the
    // list matters: products are stored as the loop goes, and looking up a label that has not been
    // made yet would give an empty text.
    const variant variants[] = {
        {"as written", output, ""},
        {"without the last line end", output.substr(0, output.size() - 2), "as written"},
        {"line feeds alone", std::regex_replace(output, std::regex("\r\n"), "\n"), "as written"},
        {"the last two records swapped", decreasing, ""},
        {"swapped, without the last line end", decreasing.substr(0, decreasing.size() - 2), "the last two records swapped"},
    };
    for (const bool harp : {false, true}) {
        std::map<std::string, std::string> products;
        for (const variant& v : variants) {
            SCOPED_TRACE(std::string(harp ? "HARP, " : "cf, ") + v.label);
            std::filesystem::create_directories(dir.file("v"));
            // The directory is used again for each variant, so the files are copied over those of
            // the last one and the output is then replaced by the variant's text. All variants are
            // thus exported from the same inputs in the same place, and differ in the output file
            // alone.
            for (const auto& entry : std::filesystem::directory_iterator(dir.file("short"))) {
                std::filesystem::copy_file(entry.path(), dir.file("v") / entry.path().filename(),
                                           std::filesystem::copy_options::overwrite_existing);
            }
            dir.write("v/o3_avk_output.dat", v.text);
            std::vector<std::string> arguments = {"--station", "s", "-o", "out.nc"};
            if (harp) arguments.push_back("--harp");
            const auto result = testing::run_program(O3AVK_TO_NETCDF, arguments, dir.file("v"));
            ASSERT_EQ(result.status, 0) << result.err;
            products[v.label] = contents_but_history(dir.file("v/out.nc").string());
            if (!v.same_as.empty()) {
                EXPECT_TRUE(products[v.label] == products[v.same_as]);
            }
        }
        // The other comparisons expect equality; this one shows that a real difference between two
        // products does reach the compared text.
        EXPECT_FALSE(products["as written"] == products["the last two records swapped"]);
    }
}

// The chunks deflated ahead come back as zlib's compress2 makes them, for
// the bytes added and at the level given; any other call is zlib's own.
TEST(DeflateAhead, GivesZlibsBytesForTheChunksAddedAndPassesOthersOn) {
    using compress_function = int (*)(Bytef*, uLongf*, const Bytef*, uLong, int);
    // RTLD_NEXT looks past the object that makes the call, so this is zlib's own function. The
    // plain name compress2 below reaches the one that hands out chunks deflated ahead, as the
    // counts of taken() show.
    const auto zlib_compress2 = reinterpret_cast<compress_function>(::dlsym(RTLD_NEXT, "compress2"));
    ASSERT_NE(zlib_compress2, nullptr);
    // Makes 262144 bytes that depend on the seed alone. With seed 1 each value is repeated seven
    // times and the pattern starts again after 251 * 7 = 1757 bytes. Each call builds a new
    // buffer, so a chunk added earlier has to be recognised by its content, not by its address.
    const auto chunk = [](unsigned seed) {
        std::vector<unsigned char> bytes(1 << 18);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>((i * seed) / 7 % 251);
        return bytes;
    };
    const auto deflated = [](compress_function f, const std::vector<unsigned char>& bytes, int level) {
        std::vector<unsigned char> out(compressBound(static_cast<uLong>(bytes.size())));
        // size goes in as the room available and comes back as the length used. compressBound
        // gives the largest result possible, so there is room for any input, and the vector is
        // then cut to the real length before it is compared.
        uLongf size = static_cast<uLongf>(out.size());
        EXPECT_EQ(f(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), level), Z_OK);
        out.resize(size);
        return out;
    };
    // The second argument, 1, is the compression level: chunks are handed out to calls at level 1,
    // and the call at level 6 below is not served from them.
    export_nc::deflate_ahead ahead(2, 1, 3);
    for (unsigned seed = 1; seed <= 3; ++seed) ahead.add(chunk(seed));
    // Out of order, as the library may evict them.
    for (const unsigned seed : {2u, 1u, 3u}) EXPECT_EQ(deflated(compress2, chunk(seed), 1), deflated(zlib_compress2, chunk(seed), 1));
    // Equal bytes alone would not show where they came from, since zlib gives the same ones. The
    // count shows that all three calls were answered with chunks deflated ahead.
    EXPECT_EQ(ahead.taken(), 3u);
    // Chunk 4 is added but then asked for at level 6, so it stays untaken and is still waiting
    // when chunks 6 to 9 arrive.
    ahead.add(chunk(4));
    EXPECT_EQ(deflated(compress2, chunk(4), 6), deflated(zlib_compress2, chunk(4), 6));  // another level
    EXPECT_EQ(deflated(compress2, chunk(5), 1), deflated(zlib_compress2, chunk(5), 1));  // bytes never added
    // Still 3: neither the call at another level nor the one with unknown bytes may count as
    // taken, though both returned zlib's result.
    EXPECT_EQ(ahead.taken(), 3u);
    // Chunks the library does not take: past most_waiting, none is kept.
    for (unsigned seed = 6; seed <= 9; ++seed) ahead.add(chunk(seed));
    // Chunk 6 was added, but with chunk 4 still untaken the additions up to 9 exceed the limit of
    // 3 and the waiting chunks are dropped. The call must still give the right bytes, now from
    // zlib, and the count below stays at 3.
    EXPECT_EQ(deflated(compress2, chunk(6), 1), deflated(zlib_compress2, chunk(6), 1));
    EXPECT_EQ(ahead.taken(), 3u);
}

}  // namespace
}  // namespace o3avk
