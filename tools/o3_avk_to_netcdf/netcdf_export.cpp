// SPDX-License-Identifier: BSD-3-Clause
#include "netcdf_export.h"

#include <netcdf.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <limits>
#include <optional>
#include <variant>
#include <vector>

#include <o3avk/calendar.h>
#include <o3avk/errors.h>
#include <o3avk/export_layout.h>
#include <o3avk/output_reader.h>
#include <o3avk/provenance.h>
#include <o3avk/station_name.h>
#include <o3avk/threads.h>
#include "replace_file.h"

namespace o3avk::export_nc {

namespace {

using namespace netcdf_layout;

const std::string program_name = std::string("o3_avk_to_netcdf ") + program_version;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double days_1970_to_2000 = 10957.0;
constexpr double layer_half_depth = 0.5;  // km: levels are the centres of 1 km layers
// Records written at a time: one row of kernel chunks, so that each chunk is
// compressed once.
constexpr std::size_t block_records = kernel_chunk_records;

// A kernel that float32 cannot hold to its four digits (beyond its normal
// range): the cf kernels are then written as float64.
struct beyond_float32 {};

// One netCDF file being written; errors name `shown_path`, the path the user
// gave, not the temporary file.
class netcdf_file {
public:
    netcdf_file(const std::string& path, std::string shown_path, product kind) : shown_path_(std::move(shown_path)) {
        // Debian's HARP reads netCDF-3 only.
        check(nc_create(path.c_str(), (kind == product::cf ? NC_NETCDF4 : NC_64BIT_OFFSET) | NC_CLOBBER, &id_));
        open_ = true;
        if (kind == product::harp) check(nc_set_fill(id_, NC_NOFILL, nullptr));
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
    void text(int var, const std::string& name, const std::string& value) const {
        check(nc_put_att_text(id_, var, name.c_str(), value.size(), value.c_str()));
    }
    void put(int var, const attribute& a) const {
        if (const auto* value = std::get_if<std::string>(&a.value)) return text(var, a.name, *value);
        const auto& bytes = std::get<std::vector<std::int8_t>>(a.value);
        check(nc_put_att_schar(id_, var, a.name.c_str(), NC_BYTE, bytes.size(),
                               reinterpret_cast<const signed char*>(bytes.data())));
    }
    void number(int var, const char* name, double value) const {
        check(nc_put_att_double(id_, var, name, NC_DOUBLE, 1, &value));
    }

private:
    std::string shown_path_;
    int id_ = 0;
    bool open_ = false;
};

std::string utc_time_stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// Days since the product's epoch, NaN when the year or the day is unknown.
double product_time(product kind, std::optional<std::int32_t> year, double day_number) {
    if (!year || !std::isfinite(day_number)) return nan;
    return days_since_1970(*year, day_number) - (kind == product::harp ? days_1970_to_2000 : 0.0);
}

// What one choice of times gives for the layout and for HARP's time range.
struct time_facts {
    bool increase = true, undated = false;
    double previous = -HUGE_VAL, first = HUGE_VAL, last = -HUGE_VAL;
    void add(double time) {
        const bool known = std::isfinite(time);
        undated = undated || !known;
        increase = increase && known && time > previous;
        previous = time;
        if (known) first = std::min(first, time), last = std::max(last, time);
    }
};

// The first pass: the record count and the dates, checked against the series
// the exact times may come from.
struct output_scan {
    output::output_header header;
    long records = 0;
    bool year_missing = false;
    time_facts rounded, exact;
    bool exact_times = false;
    std::string rounded_because;  // why the times are not exact
};

output_scan scan_output(const export_options& options, const series_candidate& series) {
    output_scan scan;
    series_match match(series);
    output::output_reader reader(options.output_path);
    scan.header = reader.header();
    output::output_record record;
    while (reader.next_dates(record)) {
        scan.year_missing = scan.year_missing || !record.year;
        scan.rounded.add(product_time(options.kind, record.year, record.day_number));
        if (!series.path.empty()) {
            if (match.compare(scan.records, reader.line_number(), record.year, record.day_number)) {
                scan.exact.add(product_time(options.kind, record.year, series.day_numbers[static_cast<std::size_t>(scan.records)]));
            }
        }
        ++scan.records;
    }
    scan.exact_times = !series.path.empty() && match.matches(scan.records);
    if (series.named && !scan.exact_times) {
        throw run_error(series.path, 0, "not the series of " + options.output_path + ": " + match.mismatch());
    }
    if (!scan.exact_times) scan.rounded_because = series.path.empty() ? series.why_none : match.mismatch();
    return scan;
}

struct defined_variable {
    int id;
    const variable* v;
};

nc_type netcdf_type(storage type) {
    switch (type) {
        case storage::int8: return NC_BYTE;
        case storage::int32: return NC_INT;
        case storage::float32: return NC_FLOAT;
        case storage::float64: return NC_DOUBLE;
        case storage::text: return NC_CHAR;
    }
    return NC_DOUBLE;
}

void define_fill(const netcdf_file& nc, int id, const variable& v) {
    if (!v.fill_value) {
        nc.check(nc_def_var_fill(nc.id(), id, NC_NOFILL, nullptr));
    } else if (v.type == storage::int32) {
        const int fill = NC_FILL_INT;
        nc.check(nc_def_var_fill(nc.id(), id, NC_FILL, &fill));
    } else if (v.type == storage::float32) {
        const float fill = NC_FILL_FLOAT;
        nc.check(nc_def_var_fill(nc.id(), id, NC_FILL, &fill));
    } else {
        const double fill = NC_FILL_DOUBLE;
        nc.check(nc_def_var_fill(nc.id(), id, NC_FILL, &fill));
    }
}

// Chunks along the records for the record variables; the kernels in tiles
// of kernel_chunk_records by kernel_chunk_levels, deflated (unshuffled: kernel_shuffle).
void define_chunks(const netcdf_file& nc, int id, const variable& v, std::size_t records) {
    if (v.dimensions.empty() || v.what == content::altitude || v.what == content::altitude_bounds ||
        v.what == content::station_name) {
        return;
    }
    const std::size_t along = std::min(block_records, std::max<std::size_t>(records, 1));
    if (v.what != content::kernel) {
        nc.check(nc_def_var_chunking(nc.id(), id, NC_CHUNKED, &along));
        return;
    }
    const std::size_t chunks[2] = {along, kernel_chunk_levels};
    nc.check(nc_def_var_chunking(nc.id(), id, NC_CHUNKED, chunks));
    nc.check(nc_def_var_deflate(nc.id(), id, kernel_shuffle, 1, kernel_deflate_level));
}

std::vector<defined_variable> define_product(const netcdf_file& nc, const layout& l, std::size_t records) {
    std::vector<int> dimension_ids;
    for (const dimension& d : l.dimensions) {
        int id = 0;
        const bool cf_records = d.length == 0 && l.kind == product::cf;
        nc.check(nc_def_dim(nc.id(), d.name.c_str(), cf_records ? NC_UNLIMITED : d.length == 0 ? records : d.length, &id));
        dimension_ids.push_back(id);
    }
    const auto dimension_id = [&](const std::string& name) {
        for (std::size_t i = 0; i < l.dimensions.size(); ++i) {
            if (l.dimensions[i].name == name) return dimension_ids[i];
        }
        throw run_error("o3_avk_to_netcdf", 0, "the product has no dimension " + name);
    };
    std::vector<defined_variable> variables;
    for (const variable& v : l.variables) {
        std::vector<int> dims;
        for (const std::string& name : v.dimensions) dims.push_back(dimension_id(name));
        int id = 0;
        nc.check(nc_def_var(nc.id(), v.name.c_str(), netcdf_type(v.type), static_cast<int>(dims.size()), dims.data(), &id));
        if (l.kind == product::cf) {
            define_fill(nc, id, v);
            define_chunks(nc, id, v, records);
        }
        for (const attribute& a : v.attributes) nc.put(id, a);
        variables.push_back({id, &v});
    }
    return variables;
}

// The values of the variables that do not run along the records.
void put_station_values(const netcdf_file& nc, const std::vector<defined_variable>& variables,
                        const output::output_header& head, const std::string& station, product kind) {
    const double missing = kind == product::cf ? NC_FILL_DOUBLE : nan;
    const auto value_or_missing = [&](double value) { return std::isfinite(value) ? value : missing; };
    std::vector<double> levels(level_count), edges(2 * level_count);
    for (int k = 0; k < level_count; ++k) {
        levels[k] = altitude_level(k + 1);
        edges[2 * k] = levels[k] - layer_half_depth;
        edges[2 * k + 1] = levels[k] + layer_half_depth;
    }
    for (const defined_variable& d : variables) {
        double value = 0;
        switch (d.v->what) {
            case content::latitude: value = value_or_missing(head.latitude); break;
            case content::longitude: value = value_or_missing(head.longitude); break;
            case content::wavelength: value = value_or_missing(head.wavelength); break;
            case content::altitude: nc.check(nc_put_var_double(nc.id(), d.id, levels.data())); continue;
            case content::altitude_bounds: nc.check(nc_put_var_double(nc.id(), d.id, edges.data())); continue;
            case content::station_name: {
                const std::size_t start = 0, count = station.size();
                nc.check(nc_put_vara_text(nc.id(), d.id, &start, &count, station.data()));
                continue;
            }
            default: continue;
        }
        nc.check(nc_put_var_double(nc.id(), d.id, &value));
    }
}

// The record variables' values for up to block_records records.
struct record_block {
    std::vector<double> time, day_number, ozone_column, kernel;  // kernel: records x levels
    std::vector<int> year, index;
    std::vector<signed char> status;  // kernel_status
    std::vector<float> narrow;  // the kernels as float32
    std::size_t size() const { return time.size(); }
    void clear() {
        for (auto* v : {&time, &day_number, &ozone_column, &kernel}) v->clear();
        year.clear();
        index.clear();
        status.clear();
    }
};

// float32 holds a value to four digits when it is zero or within its normal range.
float narrowed(double value) {
    const double magnitude = std::fabs(value);
    if (magnitude != 0 && (magnitude < FLT_MIN || magnitude > FLT_MAX)) throw beyond_float32{};
    return static_cast<float>(value);
}

void put_block(const netcdf_file& nc, const std::vector<defined_variable>& variables, record_block& block,
               std::size_t start) {
    const std::size_t first[2] = {start, 0}, count[2] = {block.size(), level_count};
    for (const defined_variable& d : variables) {
        switch (d.v->what) {
            case content::time: nc.check(nc_put_vara_double(nc.id(), d.id, first, count, block.time.data())); break;
            case content::year: nc.check(nc_put_vara_int(nc.id(), d.id, first, count, block.year.data())); break;
            case content::record_index: nc.check(nc_put_vara_int(nc.id(), d.id, first, count, block.index.data())); break;
            case content::kernel_status:
                nc.check(nc_put_vara_schar(nc.id(), d.id, first, count, block.status.data()));
                break;
            case content::day_number:
                nc.check(nc_put_vara_double(nc.id(), d.id, first, count, block.day_number.data()));
                break;
            case content::ozone_column:
                nc.check(nc_put_vara_double(nc.id(), d.id, first, count, block.ozone_column.data()));
                break;
            case content::kernel:
                if (d.v->type == storage::float32) {
                    block.narrow.resize(block.kernel.size());
                    std::transform(block.kernel.begin(), block.kernel.end(), block.narrow.begin(), narrowed);
                    nc.check(nc_put_vara_float(nc.id(), d.id, first, count, block.narrow.data()));
                } else {
                    nc.check(nc_put_vara_double(nc.id(), d.id, first, count, block.kernel.data()));
                }
                break;
            default: break;
        }
    }
}

struct product_plan {
    layout l;
    output_scan scan;
    const series_candidate* series;
    std::string station;
    std::vector<std::string> notes;  // for standard error once the file is in place
};

// The second pass: reads the next block_records records into `block`.
class record_source {
public:
    record_source(const export_options& options, const product_plan& plan, output::output_reader& reader)
        : options_(options), plan_(plan), reader_(reader) {
        const bool cf = options.kind == product::cf;
        missing_ = cf ? NC_FILL_DOUBLE : nan;
        const auto kernel = std::find_if(plan.l.variables.begin(), plan.l.variables.end(),
                                         [](const variable& v) { return v.what == content::kernel; });
        kernel_missing_ = cf && kernel->type == storage::float32 ? NC_FILL_FLOAT : missing_;
    }

    void read_block(record_block& block) {
        block.clear();
        while (block.size() < block_records && read_ < plan_.scan.records && reader_.next(record_)) {
            const double day = plan_.scan.exact_times ? plan_.series->day_numbers[static_cast<std::size_t>(read_)]
                                                      : record_.day_number;
            block.time.push_back(value_or(product_time(options_.kind, record_.year, day), missing_));
            block.year.push_back(record_.year ? *record_.year : NC_FILL_INT);
            block.index.push_back(static_cast<int>(read_));
            block.day_number.push_back(value_or(record_.day_number, missing_));
            block.ozone_column.push_back(value_or(record_.ozone_column, missing_));
            std::size_t missing_levels = 0;
            for (double value : record_.kernel) {
                missing_levels += !std::isfinite(value);
                block.kernel.push_back(value_or(value, kernel_missing_));
            }
            block.status.push_back(static_cast<signed char>(status_of_kernel(missing_levels, record_.kernel.size())));
            ++read_;
        }
    }

    // After the last block: the file has as many records as the first pass found.
    void check_unchanged() {
        output::output_record extra;
        if (read_ != plan_.scan.records || reader_.next_dates(extra)) {
            throw run_error(options_.output_path, reader_.line_number(), "the file changed while it was read");
        }
    }

private:
    static double value_or(double value, double fill) { return std::isfinite(value) ? value : fill; }

    const export_options& options_;
    const product_plan& plan_;
    output::output_reader& reader_;
    output::output_record record_;
    long read_ = 0;
    double missing_, kernel_missing_;
};

// Reads block n + 1 while block n is compressed and written.
void put_records(const netcdf_file& nc, const std::vector<defined_variable>& variables, record_source& source) {
    record_block blocks[2];
    int current = 0;
    source.read_block(blocks[current]);
    std::size_t start = 0;
    while (blocks[current].size() > 0) {
        record_block& writing = blocks[current];
        record_block& reading = blocks[1 - current];
        const std::function<void()> tasks[] = {[&] { put_block(nc, variables, writing, start); },
                                               [&] { source.read_block(reading); }};
        run_together(tasks);
        start += writing.size();
        current = 1 - current;
    }
    source.check_unchanged();
}

void write_product(const export_options& options, const product_plan& plan, const std::string& temporary) {
    output::output_reader reader(options.output_path);
    const output::output_header& head = reader.header();
    netcdf_file nc(temporary, options.netcdf_path, options.kind);
    const auto records = static_cast<std::size_t>(plan.scan.records);
    const std::vector<defined_variable> variables = define_product(nc, plan.l, records);

    const time_facts& times = plan.scan.exact_times ? plan.scan.exact : plan.scan.rounded;
    const bool dated = times.first <= times.last;
    provenance p{plan.station,
                 "o3_avk output file " + options.output_path,
                 utc_time_stamp() + ": " + (options.command_line.empty() ? std::string(program_name) : options.command_line),
                 program_name,
                 plan.scan.exact_times ? "exact, from the measurement series " + plan.series->path
                                       : "the output file's day numbers, rounded to 0.01 day",
                 head.latitude_text,
                 head.longitude_text,
                 head.wavelength_text,
                 describe_run(read_provenance(options.output_path)),
                 dated ? times.first : nan,
                 dated ? times.last : nan};
    for (const attribute& a : global_attributes(options.kind, p)) nc.put(NC_GLOBAL, a);
    if (options.kind == product::harp && dated) {
        nc.number(NC_GLOBAL, "datetime_start", times.first);
        nc.number(NC_GLOBAL, "datetime_stop", times.last);
    }
    nc.check(nc_enddef(nc.id()));
    put_station_values(nc, variables, head, plan.station, options.kind);
    record_source source(options, plan, reader);
    put_records(nc, variables, source);
    nc.close();
}

// The cf kernels narrowed to float32, or float64 when a value needs it.
void write_with_kernel_storage(const export_options& options, product_plan& plan) {
    try {
        tool::write_then_rename(options.netcdf_path,
                                [&](const std::string& temporary) { write_product(options, plan, temporary); });
    } catch (const beyond_float32&) {
        plan.notes.push_back("file " + options.output_path +
                             ": a kernel value lies beyond float32's range, so the kernels are stored as float64");
        for (variable& v : plan.l.variables) {
            if (v.what == content::kernel) v.type = storage::float64;
        }
        tool::write_then_rename(options.netcdf_path,
                                [&](const std::string& temporary) { write_product(options, plan, temporary); });
    }
}

}  // namespace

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

void write_netcdf(const export_options& options) {
    tool::check_target_path(options.netcdf_path);
    const series_candidate series = find_series(options.output_path, options.series_path);
    product_plan plan{{}, scan_output(options, series), &series,
                      options.station_name.empty() ? station_name_of_file(options.output_path) : options.station_name,
                      {}};
    if (options.kind == product::harp && plan.scan.records == 0) {
        throw run_error(options.output_path, 0, "the file holds no records, and a HARP product cannot be empty");
    }
    const output::output_header& head = plan.scan.header;
    const time_facts& times = plan.scan.exact_times ? plan.scan.exact : plan.scan.rounded;
    series_facts facts;
    facts.times_increase = times.increase;
    facts.undated = times.undated;
    facts.year_missing = plan.scan.year_missing;
    facts.latitude_missing = !std::isfinite(head.latitude);
    facts.longitude_missing = !std::isfinite(head.longitude);
    facts.station_name_length = std::max<std::size_t>(plan.station.size(), 1);
    plan.l = product_layout(options.kind, facts);
    if (!plan.scan.exact_times) {
        plan.notes.push_back("the times are the day numbers of " + options.output_path + ", rounded to 0.01 day (" +
                             plan.scan.rounded_because + "); --series FILE names the measurement series of the run");
    }
    if (options.kind == product::cf && !times.increase) {
        plan.notes.push_back("file " + options.output_path +
                             ": the times do not strictly increase, so the records keep a 'record' dimension with "
                             "'time' as an auxiliary coordinate");
    }
    write_with_kernel_storage(options, plan);
    for (const std::string& note : plan.notes) std::fprintf(stderr, "o3_avk_to_netcdf: note: %s\n", note.c_str());
}

}  // namespace o3avk::export_nc
