#include "netcdf_export.h"

#include <netcdf.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "io/run_error.h"
#include "output_reader.h"

namespace o3avk::export_nc {

namespace {

constexpr std::size_t chunk_records = 4096;
constexpr int deflate_level = 2;
constexpr char program_name[] = "o3_avk_to_netcdf " O3AVK_VERSION;

class netcdf_file {
public:
    netcdf_file(std::string path) : path_(std::move(path)) {
        check(nc_create(path_.c_str(), NC_NETCDF4 | NC_CLOBBER, &id_));
        open_ = true;
    }
    ~netcdf_file() {
        if (open_) nc_close(id_);
    }
    void check(int status) const {
        if (status != NC_NOERR) throw run_error(path_, 0, std::string("netCDF: ") + nc_strerror(status));
    }
    void close() {
        open_ = false;
        check(nc_close(id_));
    }
    int id() const { return id_; }
    void text(int var, const char* name, const std::string& value) const {
        check(nc_put_att_text(id_, var, name, value.size(), value.c_str()));
    }
    void number(int var, const char* name, double value) const {
        check(nc_put_att_double(id_, var, name, NC_DOUBLE, 1, &value));
    }
    int variable(const char* name, nc_type type, std::vector<int> dims, const char* long_name, const char* units) const {
        int var = 0;
        check(nc_def_var(id_, name, type, static_cast<int>(dims.size()), dims.data(), &var));
        text(var, "long_name", long_name);
        if (units != nullptr) text(var, "units", units);
        if (type == NC_DOUBLE) {
            const double fill = NC_FILL_DOUBLE;
            check(nc_def_var_fill(id_, var, NC_FILL, &fill));
        } else if (type == NC_INT) {
            const int fill = NC_FILL_INT;
            check(nc_def_var_fill(id_, var, NC_FILL, &fill));
        }
        return var;
    }

private:
    std::string path_;
    int id_ = 0;
    bool open_ = false;
};

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
long days_from_civil(long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;
}

double or_fill(double value) { return std::isfinite(value) ? value : NC_FILL_DOUBLE; }

}  // namespace

double days_since_1970(int year, double day_number) {
    return static_cast<double>(days_from_civil(year, 1, 1)) + (day_number - 1.0);
}

namespace {

void write_netcdf_file(const std::string& output_path, const std::string& netcdf_path) {
    const long total = output::count_records(output_path);
    output::output_reader reader(output_path);
    const output::output_header& head = reader.header();

    netcdf_file nc(netcdf_path);
    int record_dim = 0, altitude_dim = 0;
    nc.check(nc_def_dim(nc.id(), "record", static_cast<std::size_t>(total), &record_dim));
    nc.check(nc_def_dim(nc.id(), "altitude", level_count, &altitude_dim));

    const int altitude = nc.variable("altitude", NC_DOUBLE, {altitude_dim}, "altitude of the kernel level", "km");
    nc.text(altitude, "standard_name", "altitude");
    nc.text(altitude, "axis", "Z");
    nc.text(altitude, "positive", "up");
    const int time = nc.variable("time", NC_DOUBLE, {record_dim}, "time of the measurement",
                                 "days since 1970-01-01 00:00:00 UTC");
    nc.text(time, "standard_name", "time");
    nc.text(time, "calendar", "standard");
    nc.text(time, "axis", "T");
    const int year = nc.variable("year", NC_INT, {record_dim}, "year of the measurement", nullptr);
    const int day = nc.variable("day_number", NC_DOUBLE, {record_dim},
                                "day of the year as written, day 1.0 being 1 January 00:00 UTC", "1");
    const int column = nc.variable("ozone_column", NC_DOUBLE, {record_dim}, "ozone vertical column", "DU");
    const int kernel = nc.variable("averaging_kernel", NC_DOUBLE, {record_dim, altitude_dim},
                                   "ozone total-column averaging kernel", "1");
    nc.text(kernel, "coordinates", "time altitude");
    if (total > 0) {
        const std::size_t chunks[2] = {std::min<std::size_t>(chunk_records, static_cast<std::size_t>(total)), level_count};
        nc.check(nc_def_var_chunking(nc.id(), kernel, NC_CHUNKED, chunks));
        nc.check(nc_def_var_deflate(nc.id(), kernel, 1, 1, deflate_level));
    }

    nc.text(NC_GLOBAL, "Conventions", "CF-1.8");
    nc.text(NC_GLOBAL, "title", "Ozone total-column averaging kernels");
    nc.text(NC_GLOBAL, "source", "o3_avk output file " + output_path);
    nc.text(NC_GLOBAL, "history", std::string("converted by ") + program_name);
    nc.text(NC_GLOBAL, "station_latitude_as_written", head.latitude_text);
    nc.text(NC_GLOBAL, "station_longitude_as_written", head.longitude_text);
    nc.number(NC_GLOBAL, "station_latitude", or_fill(head.latitude));
    nc.number(NC_GLOBAL, "station_longitude", or_fill(head.longitude));
    nc.number(NC_GLOBAL, "wavelength", or_fill(head.wavelength));
    nc.text(NC_GLOBAL, "wavelength_units", "nm");
    nc.check(nc_enddef(nc.id()));

    std::vector<double> levels(level_count);
    for (int k = 0; k < level_count; ++k) levels[k] = altitude_level(k + 1);
    nc.check(nc_put_var_double(nc.id(), altitude, levels.data()));

    std::vector<double> times, days, columns, kernels;
    std::vector<int> years;
    std::size_t start = 0;
    const auto flush = [&] {
        if (times.empty()) return;
        const std::size_t first[2] = {start, 0};
        const std::size_t count[2] = {times.size(), level_count};
        nc.check(nc_put_vara_double(nc.id(), time, first, count, times.data()));
        nc.check(nc_put_vara_int(nc.id(), year, first, count, years.data()));
        nc.check(nc_put_vara_double(nc.id(), day, first, count, days.data()));
        nc.check(nc_put_vara_double(nc.id(), column, first, count, columns.data()));
        nc.check(nc_put_vara_double(nc.id(), kernel, first, count, kernels.data()));
        start += times.size();
        times.clear(); years.clear(); days.clear(); columns.clear(); kernels.clear();
    };
    output::output_record record;
    long read = 0;
    while (read < total && reader.next(record)) {
        ++read;
        const bool dated = record.year && std::isfinite(record.day_number);
        times.push_back(dated ? days_since_1970(*record.year, record.day_number) : NC_FILL_DOUBLE);
        years.push_back(record.year ? *record.year : NC_FILL_INT);
        days.push_back(or_fill(record.day_number));
        columns.push_back(or_fill(record.ozone_column));
        for (double v : record.kernel) kernels.push_back(or_fill(v));
        if (times.size() == chunk_records) flush();
    }
    flush();
    if (read != total) throw run_error(output_path, reader.line_number(), "the file changed while it was read");
    nc.close();
}

}  // namespace

void write_netcdf(const std::string& output_path, const std::string& netcdf_path) {
    // Written under a temporary name and renamed when complete, so that a
    // failure leaves neither a half-written file nor loses an earlier one.
    const std::string partial = netcdf_path + ".partial";
    try {
        write_netcdf_file(output_path, partial);
    } catch (...) {
        std::remove(partial.c_str());
        throw;
    }
    if (std::rename(partial.c_str(), netcdf_path.c_str()) != 0) {
        std::remove(partial.c_str());
        throw run_error(netcdf_path, 0, std::string("cannot write the file: ") + std::strerror(errno));
    }
}

}  // namespace o3avk::export_nc
