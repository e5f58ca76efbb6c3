// o3_avk_to_netcdf: every value back, the CF time-series structure, failures.
#include "netcdf_export.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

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
    explicit netcdf_reader(const std::string& path) { open_ = nc_open(path.c_str(), NC_NOWRITE, &id_) == NC_NOERR; }
    ~netcdf_reader() {
        if (open_) nc_close(id_);
    }
    bool open() const { return open_; }
    int var(const char* name) const {
        int v = -1;
        nc_inq_varid(id_, name, &v);
        return v;
    }
    std::size_t dimension(const char* name) const {
        int dim = 0;
        std::size_t length = 0;
        if (nc_inq_dimid(id_, name, &dim) != NC_NOERR) return 0;
        nc_inq_dimlen(id_, dim, &length);
        return length;
    }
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
    std::string characters(const char* name, std::size_t n) const {
        std::string v(n, '\0');
        EXPECT_EQ(nc_get_var_text(id_, var(name), v.data()), NC_NOERR) << name;
        return v;
    }
    std::string text(int v, const char* attribute) const {
        std::size_t length = 0;
        if (nc_inq_attlen(id_, v, attribute, &length) != NC_NOERR) return "(none)";
        std::string value(length, '\0');
        nc_get_att_text(id_, v, attribute, value.data());
        return value;
    }
    std::string text(const char* variable, const char* attribute) const { return text(var(variable), attribute); }
    bool has_fill_attribute(const char* variable) const {
        std::size_t length = 0;
        return nc_inq_attlen(id_, var(variable), "_FillValue", &length) == NC_NOERR;
    }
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

// Lines 6 to 10 of the hand-checked file, with dates that strictly increase.
std::string increasing_series() {
    auto lines = crlf_lines(hand_checked);
    const char* dates[] = {"  2010   15.50", "  2010   46.00", "  2011    1.00", "  2011  365.25", "  2012   59.00"};
    for (int i = 0; i < 5; ++i) lines[5 + i].replace(0, 14, dates[i]);
    return crlf_text(lines);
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
    export_nc::write_netcdf({dir.file("out.dat").string(), dir.file("out.nc").string(), "station", ""});

    const netcdf_reader nc(dir.file("out.nc").string());
    ASSERT_TRUE(nc.open());
    // The years and days do not increase: a record dimension, time beside it.
    ASSERT_EQ(nc.dimension("record"), 6u);
    ASSERT_EQ(nc.dimension("altitude"), 60u);
    EXPECT_EQ(nc.text("averaging_kernel", "coordinates"), "time latitude longitude station_name");
    const auto altitude = nc.doubles("altitude", 60);
    EXPECT_EQ(altitude.front(), 0.5);
    EXPECT_EQ(altitude.back(), 59.5);
    const auto kernel = nc.doubles("averaging_kernel", 6 * 60);
    const auto day = nc.doubles("day_number", 6);
    const auto column = nc.doubles("ozone_column", 6);
    const auto time = nc.doubles("time", 6);
    const auto year = nc.ints("year", 6);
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
    const auto result = testing::run_program(O3AVK_TO_NETCDF, {"out.dat", "-o", "out.nc"}, dir.path());
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const netcdf_reader nc(dir.file("out.nc").string());
    ASSERT_TRUE(nc.open());
    EXPECT_EQ(nc.dimension("record"), 0u);
    ASSERT_EQ(nc.dimension("time"), 5u);
    EXPECT_TRUE(nc.record_dimension_unlimited("time"));
    EXPECT_EQ(nc.text(NC_GLOBAL, "Conventions"), "CF-1.8");
    EXPECT_EQ(nc.text(NC_GLOBAL, "featureType"), "timeSeries");
    EXPECT_EQ(nc.text(NC_GLOBAL, "coordinates"), "radiation_wavelength");
    const std::string history = nc.text(NC_GLOBAL, "history");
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
    EXPECT_EQ(nc.characters("station_name", nc.dimension("name_strlen")), name);
    const auto time = nc.doubles("time", 5);
    EXPECT_EQ(time[0], 14610.0 + 14.5);  // 2010-01-01 is day 14610 since 1970
    EXPECT_EQ(time[2], 14975.0);
    EXPECT_EQ(time[3], 14975.0 + 364.25);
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
    struct failure_case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const failure_case cases[] = {
        {{"bad.dat", "-o", "bad.nc"}, "file bad.dat, line 7: the fields are not in the record line's columns"},
        // A failed export keeps the file it would have replaced.
        {{"none.dat", "-o", "earlier.nc"}, "file none.dat: cannot open: No such file or directory"},
        {{"good.dat", "-o", "/nonexistent/x.nc"}, "file /nonexistent/x.nc: the directory /nonexistent does not exist"},
        {{"good.dat", "-o", "earlier.nc/x.nc"}, "file earlier.nc/x.nc: earlier.nc is not a directory"},
        {{"good.dat", "-o", "."}, "file .: is a directory"},
    };
    for (const failure_case& c : cases) {
        const auto result = testing::run_program(O3AVK_TO_NETCDF, c.arguments, dir.path());
        EXPECT_EQ(result.status, 1) << c.message;
        EXPECT_EQ(result.err, "o3_avk_to_netcdf: error: " + c.message + "\n");
    }
    EXPECT_EQ(dir.read("earlier.nc"), "an earlier export");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"bad.dat", "earlier.nc", "good.dat"}));
}

}  // namespace
}  // namespace o3avk
