// o3_avk_plot and o3_avk_to_netcdf on small known output files.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel_plot.h"
#include "netcdf_export.h"
#include "output_reader.h"
#include "support/test_directory.h"

namespace o3avk {
namespace {

using testing::test_directory;

const std::string hand_checked = testing::read_file(O3AVK_TEST_DATA "/hand_checked/expected_output.dat");

std::vector<std::string> crlf_lines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::string crlf_text(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    return text;
}

// Well-formed XML, as far as this writer can go wrong: balanced tags, quoted
// attributes, no bare '<' or '&' in text.
bool well_formed(const std::string& xml, std::string& why) {
    std::vector<std::string> open;
    std::size_t i = xml.find("?>");
    if (xml.rfind("<?xml", 0) != 0 || i == std::string::npos) { why = "no declaration"; return false; }
    for (i += 2; i < xml.size(); ++i) {
        if (xml[i] == '&') {
            const std::size_t semi = xml.find(';', i);
            if (semi == std::string::npos || semi - i > 8) { why = "bare &"; return false; }
            continue;
        }
        if (xml[i] != '<') continue;
        const std::size_t end = xml.find('>', i);
        if (end == std::string::npos) { why = "unclosed tag"; return false; }
        std::string tag = xml.substr(i + 1, end - i - 1);
        if (tag.find('<') != std::string::npos) { why = "'<' inside a tag"; return false; }
        if (std::count(tag.begin(), tag.end(), '"') % 2) { why = "unbalanced quotes in <" + tag + ">"; return false; }
        if (tag[0] == '/') {
            if (open.empty() || open.back() != tag.substr(1)) { why = "mismatched </" + tag + ">"; return false; }
            open.pop_back();
        } else if (tag.back() != '/') {
            open.push_back(tag.substr(0, tag.find_first_of(" \n")));
        }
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
    const std::string d = svg.substr(path, svg.find("/>", path) - path);
    EXPECT_EQ(count_of(d, " M"), 1);
    EXPECT_EQ(count_of(d, " L"), 58);
}

TEST(KernelPlot, PicksTwelveRecordsOfAShortSeries) {
    auto lines = crlf_lines(hand_checked);
    const std::string record = lines[6];  // 2012, day 46
    lines.resize(5);
    for (int i = 0; i < 30; ++i) lines.push_back(record);
    test_directory dir;
    dir.write("out.dat", crlf_text(lines));
    const std::string svg = plot::kernel_plot_svg(dir.file("out.dat"));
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

TEST(NetcdfExport, EveryValueReadsBackAndMissingOnesAreFill) {
    auto lines = crlf_lines(hand_checked);
    // A three-digit exponent, a non-finite kernel and an asterisk day.
    std::string extra = lines[5];
    extra.replace(7, 7, "*******");
    extra.replace(47, 10, "0.1000-120");
    extra.replace(58, 10, "  Infinity");
    lines.push_back(extra);
    test_directory dir;
    dir.write("out.dat", crlf_text(lines));
    export_nc::write_netcdf(dir.file("out.dat"), dir.file("out.nc"));

    int nc = 0;
    ASSERT_EQ(nc_open(dir.file("out.nc").c_str(), NC_NOWRITE, &nc), NC_NOERR);
    int dim = 0;
    std::size_t records = 0, levels = 0;
    ASSERT_EQ(nc_inq_dimid(nc, "record", &dim), NC_NOERR);
    nc_inq_dimlen(nc, dim, &records);
    ASSERT_EQ(nc_inq_dimid(nc, "altitude", &dim), NC_NOERR);
    nc_inq_dimlen(nc, dim, &levels);
    ASSERT_EQ(records, 6u);
    ASSERT_EQ(levels, 60u);
    const auto doubles = [&](const char* name, std::size_t n) {
        int var = 0;
        EXPECT_EQ(nc_inq_varid(nc, name, &var), NC_NOERR) << name;
        std::vector<double> v(n);
        nc_get_var_double(nc, var, v.data());
        return v;
    };
    const auto altitude = doubles("altitude", 60);
    EXPECT_EQ(altitude.front(), 0.5);
    EXPECT_EQ(altitude.back(), 59.5);
    const auto kernel = doubles("averaging_kernel", 6 * 60);
    const auto day = doubles("day_number", 6);
    const auto column = doubles("ozone_column", 6);
    const auto time = doubles("time", 6);
    int year_var = 0;
    nc_inq_varid(nc, "year", &year_var);
    std::vector<int> year(6);
    nc_get_var_int(nc, year_var, year.data());
    // Record 1: 2011, day 3.00, 300 DU, kernel -1/64 rounded to -.1562E-01 ...
    EXPECT_EQ(year[0], 2011);
    EXPECT_EQ(day[0], 3.0);
    EXPECT_EQ(column[0], 300.0);
    EXPECT_EQ(time[0], 14975.0 + 2.0);  // 2011-01-01 is day 14975 since 1970
    EXPECT_EQ(kernel[0], -0.01562);
    EXPECT_EQ(kernel[1], 0.0);
    EXPECT_EQ(kernel[2], 0.04688);
    EXPECT_EQ(kernel[59], NC_FILL_DOUBLE);  // 999
    // Record 4: the year of asterisks and a column of asterisks.
    EXPECT_EQ(year[3], NC_FILL_INT);
    EXPECT_EQ(time[3], NC_FILL_DOUBLE);
    EXPECT_EQ(column[3], NC_FILL_DOUBLE);
    // Record 6: the changed fields.
    EXPECT_EQ(day[5], NC_FILL_DOUBLE);
    EXPECT_EQ(kernel[5 * 60 + 0], 1e-121);
    EXPECT_EQ(kernel[5 * 60 + 1], NC_FILL_DOUBLE);
    EXPECT_EQ(kernel[5 * 60 + 2], 0.04688);
    char conventions[32] = {};
    nc_get_att_text(nc, NC_GLOBAL, "Conventions", conventions);
    EXPECT_STREQ(conventions, "CF-1.8");
    double wavelength = 0;
    nc_get_att_double(nc, NC_GLOBAL, "wavelength", &wavelength);
    EXPECT_EQ(wavelength, 510.0);
    nc_close(nc);
}

TEST(NetcdfExport, ABadInputIsReportedAndLeavesNoFile) {
    test_directory dir;
    std::string damaged = hand_checked;
    damaged[hand_checked.find("  2012") + 46] = '#';  // the blank before level 1
    dir.write("bad.dat", damaged);
    dir.write("earlier.nc", "an earlier export");
    const auto result = testing::run_program(O3AVK_TO_NETCDF, {"bad.dat", "-o", "bad.nc"}, dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("file bad.dat, line 7: the fields are not in the record line's columns"),
              std::string::npos) << result.err;
    EXPECT_FALSE(dir.exists("bad.nc"));
    EXPECT_FALSE(dir.exists("bad.nc.partial"));
    // A failed export keeps the file it would have replaced.
    const auto missing = testing::run_program(O3AVK_TO_NETCDF, {"none.dat", "-o", "earlier.nc"}, dir.path());
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("file none.dat: cannot open"), std::string::npos) << missing.err;
    EXPECT_EQ(dir.read("earlier.nc"), "an earlier export");
}

TEST(OutputReader, TakesALongitudeWrittenInFull) {
    test_directory dir;
    auto lines = crlf_lines(hand_checked);
    lines[2] = "% Longitude (\xB0)                   : -105.24";
    dir.write("wide.dat", crlf_text(lines));
    const output::output_reader reader(dir.file("wide.dat").string());
    EXPECT_EQ(reader.header().longitude, -105.24);
    EXPECT_EQ(reader.header().longitude_text, "-105.24");
}

TEST(MakeInputs, CreatesItsDirectoryAndRejectsABadRecordCount) {
    test_directory dir;
    const std::string inside = (dir.path() / "new" / "station").string();
    EXPECT_EQ(testing::run_program(O3AVK_MAKE_INPUTS, {inside, "--records", "4"}, dir.path()).status, 0);
    EXPECT_EQ(testing::read_file(inside + "/example_series.dat").size() > 0, true);
    for (const char* bad : {"-5", "abc", "", "99999999999999999999999"}) {
        const auto result = testing::run_program(O3AVK_MAKE_INPUTS, {inside, "--records", bad}, dir.path());
        EXPECT_EQ(result.status, 2) << bad;
        EXPECT_NE(result.err.find("usage:"), std::string::npos) << bad;
    }
}

}  // namespace
}  // namespace o3avk
