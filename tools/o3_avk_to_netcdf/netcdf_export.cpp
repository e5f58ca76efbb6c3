#include "netcdf_export.h"

#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

#include "io/run_error.h"
#include "io/output_reader.h"
#include "replace_file.h"

namespace o3avk::export_nc {

namespace {

constexpr std::size_t chunk_records = 4096;
constexpr int deflate_level = 2;
constexpr std::size_t bounds_count = 2;  // a level's lower and upper edge
constexpr double layer_half_depth = 0.5;  // km: levels are the centres of 1 km layers
constexpr char program_name[] = "o3_avk_to_netcdf " O3AVK_VERSION;
constexpr char time_units[] = "days since 1970-01-01 00:00:00";

// One netCDF file being written; errors name `shown_path`, the path the user
// gave, not the temporary file.
class netcdf_file {
public:
    netcdf_file(const std::string& path, std::string shown_path) : shown_path_(std::move(shown_path)) {
        check(nc_create(path.c_str(), NC_NETCDF4 | NC_CLOBBER, &id_));  // the empty file made for it
        open_ = true;
    }
    ~netcdf_file() {
        if (open_) nc_close(id_);
    }
    netcdf_file(const netcdf_file&) = delete;
    netcdf_file& operator=(const netcdf_file&) = delete;

    void check(int status) const {
        if (status != NC_NOERR) throw run_error(shown_path_, 0, std::string("netCDF: ") + nc_strerror(status));
    }
    void close() {
        open_ = false;
        check(nc_close(id_));
    }
    int id() const { return id_; }
    int dimension(const char* name, std::size_t length) const {
        int dim = 0;
        check(nc_def_dim(id_, name, length, &dim));
        return dim;
    }
    void text(int var, const char* name, const std::string& value) const {
        check(nc_put_att_text(id_, var, name, value.size(), value.c_str()));
    }
    // A variable; `may_be_missing` gives it a _FillValue, which coordinates
    // and values that are never missing go without.
    int variable(const char* name, nc_type type, std::vector<int> dims, const char* long_name, const char* units,
                 bool may_be_missing = false) const {
        int var = 0;
        check(nc_def_var(id_, name, type, static_cast<int>(dims.size()), dims.data(), &var));
        if (!may_be_missing) {
            check(nc_def_var_fill(id_, var, NC_NOFILL, nullptr));
        } else if (type == NC_INT) {
            const int fill = NC_FILL_INT;
            check(nc_def_var_fill(id_, var, NC_FILL, &fill));
        } else {
            const double fill = NC_FILL_DOUBLE;
            check(nc_def_var_fill(id_, var, NC_FILL, &fill));
        }
        text(var, "long_name", long_name);
        if (units != nullptr) text(var, "units", units);
        return var;
    }
    void chunk_along_records(int var, std::size_t records, std::size_t per_record) const {
        const std::size_t chunks[2] = {std::min(chunk_records, std::max<std::size_t>(records, 1)), per_record};
        check(nc_def_var_chunking(id_, var, NC_CHUNKED, chunks));
    }
    void put(int var, double value) const { check(nc_put_var_double(id_, var, &value)); }

private:
    std::string shown_path_;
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

bool dated(const output::output_record& record) { return record.year && std::isfinite(record.day_number); }

double record_time(const output::output_record& record) {
    return dated(record) ? days_since_1970(*record.year, record.day_number) : NC_FILL_DOUBLE;
}

// What a first pass over the dates tells: the record count, whether the
// times strictly increase (so `time` can be the coordinate), and whether any
// year is missing.
struct series_dates {
    long records = 0;
    bool times_increase = true;
    bool year_missing = false;
    bool undated = false;  // a year or day number missing
};

series_dates scan_dates(const std::string& output_path) {
    series_dates dates;
    output::output_reader reader(output_path);
    output::output_record record;
    double previous = -HUGE_VAL;
    while (reader.next_dates(record)) {
        ++dates.records;
        dates.year_missing = dates.year_missing || !record.year;
        dates.undated = dates.undated || !dated(record);
        const double time = record_time(record);
        dates.times_increase = dates.times_increase && dated(record) && time > previous;
        previous = time;
    }
    return dates;
}

std::string utc_time_stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

struct variables {
    int time = 0, year = 0, day = 0, column = 0, kernel = 0;
};

void write_netcdf_file(const export_options& options, const std::string& temporary) {
    const series_dates dates = scan_dates(options.output_path);
    const auto records = static_cast<std::size_t>(dates.records);
    output::output_reader reader(options.output_path);
    const output::output_header& head = reader.header();
    const bool time_is_coordinate = dates.times_increase;
    const std::string station =
        options.station_name.empty() ? default_station_name(options.output_path) : options.station_name;

    netcdf_file nc(temporary, options.netcdf_path);
    const int record_dim = nc.dimension(time_is_coordinate ? "time" : "record", NC_UNLIMITED);
    const int altitude_dim = nc.dimension("altitude", level_count);
    const int bounds_dim = nc.dimension("nv", bounds_count);
    const int name_dim = nc.dimension("name_strlen", std::max<std::size_t>(station.size(), 1));

    variables v;
    // A fill value only where one is needed: ncdump -t cannot show it as a date.
    v.time = nc.variable("time", NC_DOUBLE, {record_dim}, "time of the measurement", time_units, dates.undated);
    nc.text(v.time, "standard_name", "time");
    nc.text(v.time, "calendar", "proleptic_gregorian");
    nc.text(v.time, "axis", "T");
    nc.chunk_along_records(v.time, records, 1);

    const int latitude =
        nc.variable("latitude", NC_DOUBLE, {}, "station latitude", "degrees_north", std::isnan(head.latitude));
    nc.text(latitude, "standard_name", "latitude");
    const int longitude =
        nc.variable("longitude", NC_DOUBLE, {}, "station longitude", "degrees_east", std::isnan(head.longitude));
    nc.text(longitude, "standard_name", "longitude");
    const int station_name = nc.variable("station_name", NC_CHAR, {name_dim}, "station name", nullptr);
    nc.text(station_name, "cf_role", "timeseries_id");
    nc.text(station_name, "_Encoding", "utf-8");  // read as text, not bytes, by xarray
    const int wavelength = nc.variable("radiation_wavelength", NC_DOUBLE, {}, "wavelength of the kernels", "nm");
    nc.text(wavelength, "standard_name", "radiation_wavelength");

    const int altitude = nc.variable("altitude", NC_DOUBLE, {altitude_dim}, "altitude of the kernel level", "km");
    nc.text(altitude, "standard_name", "altitude");
    nc.text(altitude, "axis", "Z");
    nc.text(altitude, "positive", "up");
    nc.text(altitude, "bounds", "altitude_bnds");
    const int altitude_bounds = nc.variable("altitude_bnds", NC_DOUBLE, {altitude_dim, bounds_dim},
                                            "edges of the 1 km layer of the kernel level", "km");

    v.year = nc.variable("year", NC_INT, {record_dim}, "year of the measurement", nullptr, dates.year_missing);
    nc.chunk_along_records(v.year, records, 1);
    v.day = nc.variable("day_number", NC_DOUBLE, {record_dim},
                        "day of the year as written, day 1.0 being 1 January 00:00 UTC", "1", true);
    nc.chunk_along_records(v.day, records, 1);
    v.column = nc.variable("ozone_column", NC_DOUBLE, {record_dim}, "ozone vertical column", "DU", true);
    nc.text(v.column, "standard_name", "atmosphere_mole_content_of_ozone");
    nc.chunk_along_records(v.column, records, 1);
    v.kernel = nc.variable("averaging_kernel", NC_DOUBLE, {record_dim, altitude_dim},
                           "ozone total-column averaging kernel", "1", true);
    nc.chunk_along_records(v.kernel, records, level_count);
    nc.check(nc_def_var_deflate(nc.id(), v.kernel, 1, 1, deflate_level));
    // Every record variable belongs to the one station. The wavelength is a
    // coordinate of the file as a whole (CDO cannot place it on a variable).
    const std::string station_coordinates = "latitude longitude station_name";
    for (int var : {v.year, v.day, v.column, v.kernel}) {
        nc.text(var, "coordinates", time_is_coordinate ? station_coordinates : "time " + station_coordinates);
    }

    nc.text(NC_GLOBAL, "Conventions", "CF-1.8");
    nc.text(NC_GLOBAL, "featureType", "timeSeries");
    nc.text(NC_GLOBAL, "coordinates", "radiation_wavelength");
    nc.text(NC_GLOBAL, "title", "Ozone total-column averaging kernels");
    nc.text(NC_GLOBAL, "source", "o3_avk output file " + options.output_path);
    nc.text(NC_GLOBAL, "history", utc_time_stamp() + ": " +
                                      (options.command_line.empty() ? std::string(program_name) : options.command_line));
    nc.text(NC_GLOBAL, "software", program_name);
    nc.text(NC_GLOBAL, "station_latitude_as_written", head.latitude_text);
    nc.text(NC_GLOBAL, "station_longitude_as_written", head.longitude_text);
    nc.text(NC_GLOBAL, "wavelength_as_written", head.wavelength_text);
    nc.check(nc_enddef(nc.id()));

    nc.put(latitude, or_fill(head.latitude));
    nc.put(longitude, or_fill(head.longitude));
    nc.put(wavelength, or_fill(head.wavelength));
    const std::size_t name_start = 0, name_count = station.size();
    nc.check(nc_put_vara_text(nc.id(), station_name, &name_start, &name_count, station.data()));
    std::vector<double> levels(level_count), edges(level_count * bounds_count);
    for (int k = 0; k < level_count; ++k) {
        levels[k] = altitude_level(k + 1);
        edges[2 * k] = levels[k] - layer_half_depth;
        edges[2 * k + 1] = levels[k] + layer_half_depth;
    }
    nc.check(nc_put_var_double(nc.id(), altitude, levels.data()));
    nc.check(nc_put_var_double(nc.id(), altitude_bounds, edges.data()));

    std::vector<double> times, days, columns, kernels;
    std::vector<int> years;
    std::size_t start = 0;
    const auto flush = [&] {
        if (times.empty()) return;
        const std::size_t first[2] = {start, 0};
        const std::size_t count[2] = {times.size(), level_count};
        nc.check(nc_put_vara_double(nc.id(), v.time, first, count, times.data()));
        nc.check(nc_put_vara_int(nc.id(), v.year, first, count, years.data()));
        nc.check(nc_put_vara_double(nc.id(), v.day, first, count, days.data()));
        nc.check(nc_put_vara_double(nc.id(), v.column, first, count, columns.data()));
        nc.check(nc_put_vara_double(nc.id(), v.kernel, first, count, kernels.data()));
        start += times.size();
        times.clear(); years.clear(); days.clear(); columns.clear(); kernels.clear();
    };
    output::output_record record;
    long read = 0;
    while (read < dates.records && reader.next(record)) {
        ++read;
        times.push_back(record_time(record));
        years.push_back(record.year ? *record.year : NC_FILL_INT);
        days.push_back(or_fill(record.day_number));
        columns.push_back(or_fill(record.ozone_column));
        for (double value : record.kernel) kernels.push_back(or_fill(value));
        if (times.size() == chunk_records) flush();
    }
    flush();
    output::output_record extra;
    if (read != dates.records || reader.next_dates(extra)) {
        throw run_error(options.output_path, reader.line_number(), "the file changed while it was read");
    }
    nc.close();
    if (!time_is_coordinate) {
        std::fprintf(stderr,
                     "o3_avk_to_netcdf: note: file %s: the times do not strictly increase, so the records "
                     "keep a 'record' dimension with 'time' as an auxiliary coordinate\n",
                     options.output_path.c_str());
    }
}

}  // namespace

double days_since_1970(int year, double day_number) {
    return static_cast<double>(days_from_civil(year, 1, 1)) + (day_number - 1.0);
}

std::string command_line_text(int argc, const char* const* argv) {
    std::string text;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool plain = !arg.empty() && arg.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                                 "0123456789_-./=:,+@%") == std::string::npos;
        if (i > 0) text += ' ';
        if (plain) {
            text += arg;
            continue;
        }
        text += '\'';
        for (char c : arg) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
        text += '\'';
    }
    return text;
}

std::string default_station_name(const std::string& output_path) {
    std::error_code error;
    const std::filesystem::path file = std::filesystem::absolute(output_path, error);
    std::filesystem::path directory = std::filesystem::weakly_canonical(file, error).parent_path();
    if (error) directory = file.parent_path();
    const std::string name = directory.filename().string();
    return name.empty() ? directory.string() : name;
}

void write_netcdf(const export_options& options) {
    tool::write_then_rename(options.netcdf_path,
                            [&](const std::string& temporary) { write_netcdf_file(options, temporary); });
}

}  // namespace o3avk::export_nc
