// SPDX-License-Identifier: BSD-3-Clause
#include "netcdf_export.h"

#include <netcdf.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <exception>
#include <limits>
#include <optional>
#include <vector>

#include <o3avk/calendar.h>
#include <o3avk/errors.h>
#include <o3avk/export_layout.h>
#include <o3avk/output_reader.h>
#include <o3avk/provenance.h>
#include <o3avk/station_name.h>
#include <o3avk/threads.h>
#include "deflate_ahead.h"
#include "netcdf_file.h"
#include "record_blocks.h"
#include "replace_file.h"

namespace o3avk::export_nc {

namespace {

const std::string program_name = std::string("o3_avk_to_netcdf ") + program_version;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double days_1970_to_2000 = 10957.0;
constexpr double layer_half_depth = 0.5;  // km: levels are the centres of 1 km layers
// The records are not what the product was defined for (a guess proved
// wrong): the file is abandoned and written again by what they are.
struct wrong_guess {};

std::string utc_time_stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// The dates a product holds: the years the output's four-column year field
// holds, -999 to 9999, in the proleptic Gregorian calendar. A time beyond
// them comes from a day number no measurement has (1e308 in a damaged
// series), and would make xarray refuse the whole file.
constexpr int first_dated_year = -999;
constexpr int last_dated_year = 9999;

// Days since the product's epoch as the record gives them, NaN when the year
// or the day is unknown.
double record_time(product kind, std::optional<std::int32_t> year, double day_number) {
    if (!year || !std::isfinite(day_number)) return nan;
    return days_since_1970(*year, day_number) - (kind == product::harp ? days_1970_to_2000 : 0.0);
}

bool beyond_dated_years(product kind, double time) {
    const double epoch = kind == product::harp ? days_1970_to_2000 : 0.0;
    return time < days_since_1970(first_dated_year, 1.0) - epoch ||
           time >= days_since_1970(last_dated_year + 1, 1.0) - epoch;
}

// The time a product writes: the record's, NaN (missing) beyond the dated years.
double product_time(product kind, std::optional<std::int32_t> year, double day_number) {
    const double time = record_time(kind, year, day_number);
    return beyond_dated_years(kind, time) ? nan : time;
}

// What one choice of times gives for the layout and for HARP's time range.
struct time_facts {
    bool increase = true, undated = false;
    double previous = -HUGE_VAL, first = HUGE_VAL, last = -HUGE_VAL;
    long beyond_years = 0, first_beyond_line = 0;  // records whose time is written as missing for it
    void add(product kind, double record_time, long line) {
        const bool beyond = beyond_dated_years(kind, record_time);
        if (beyond && beyond_years++ == 0) first_beyond_line = line;
        const double time = beyond ? nan : record_time;
        const bool known = std::isfinite(time);
        undated = undated || !known;
        increase = increase && known && time > previous;
        previous = time;
        if (known) first = std::min(first, time), last = std::max(last, time);
    }
    bool dated() const { return first <= last; }
};

// What the definitions of a product depend on. Known when read from every
// record's date; otherwise guessed from the file's size and the series, and
// checked against each record as it is written.
struct product_facts {
    long records = 0;
    bool exact_times = false;  // from the measurement series
    time_facts times;          // of the times written
    bool year_missing = false;
    bool kernel_float64 = false;  // cf: a kernel beyond float32's range (seen only in the kernels)
    bool known = false;
    std::string rounded_because;  // why the times are not exact
};

// Whether two sets of facts from the dates define the same product, but for
// HARP's time range (global attributes, which the writer puts right at the end).
bool same_dates(product kind, const product_facts& a, const product_facts& b) {
    if (a.records != b.records || a.exact_times != b.exact_times) return false;
    return kind == product::harp || (a.times.increase == b.times.increase && a.times.undated == b.times.undated &&
                                     a.year_missing == b.year_missing);
}

// The records' years and day numbers, one at a time, and what they give:
// the count, the times both ways, and whether the series matches.
class record_dates {
public:
    record_dates(const export_options& options, const series_candidate& series)
        : options_(options), series_(series), match_(series) {}

    // The next record, at `line` of the output file.
    void add(long line, std::optional<std::int32_t> year, double day_number) {
        last_line_ = line;
        year_missing_ = year_missing_ || !year;
        rounded_.add(options_.kind, record_time(options_.kind, year, day_number), line);
        matched_ = !series_.path.empty() && match_.compare(records_, line, year, day_number);
        if (matched_) {
            const double exact_day = series_.day_numbers[static_cast<std::size_t>(records_)];
            exact_.add(options_.kind, record_time(options_.kind, year, exact_day), line);
        }
        ++records_;
    }
    product kind() const { return options_.kind; }
    long records() const { return records_; }
    long last_line() const { return last_line_; }
    // Whether every record so far is the series' record.
    bool matched() const { return matched_; }
    bool year_missing() const { return year_missing_; }
    const time_facts& times(bool exact) const { return exact ? exact_ : rounded_; }

    // After the last record. Throws when a series named with --series is not
    // the output's.
    product_facts facts() {
        product_facts f;
        f.records = records_;
        f.exact_times = !series_.path.empty() && match_.matches(records_);
        if (series_.named && !f.exact_times) {
            throw run_error(failure_kind::input, series_.path, 0,
                            "not the series of " + options_.output_path + ": " + match_.mismatch());
        }
        if (!f.exact_times) f.rounded_because = series_.path.empty() ? series_.why_none : match_.mismatch();
        f.times = times(f.exact_times);
        f.year_missing = year_missing_;
        f.known = true;
        return f;
    }

private:
    const export_options& options_;
    const series_candidate& series_;
    series_match match_;
    long records_ = 0, last_line_ = 0;
    bool matched_ = false, year_missing_ = false;
    time_facts rounded_, exact_;
};

// The facts from every record's date: the first of two passes, for a file
// whose size does not tell its records.
product_facts scanned_facts(const export_options& options, const series_candidate& series) {
    record_dates dates(options, series);
    output_reader reader(options.output_path);
    output_record record;
    while (reader.next_dates(record)) dates.add(reader.line_number(), record.year, record.day_number);
    return dates.facts();
}

// The facts before reading a record: every record line as long as the first,
// the series the output's (when it has as many records), the times dated and
// increasing, the kernels within float32. HARP's time range is put right
// once the records have given it.
product_facts guessed_facts(const export_options& options, const series_candidate& series) {
    // A stream has no size, and a reader that stopped after its header would
    // leave it read in part: the records are counted on the way to its end.
    if (is_stream(options.output_path)) return scanned_facts(options, series);
    const std::optional<long> records = output_reader(options.output_path).records_by_size();
    if (!records) return scanned_facts(options, series);
    product_facts f;
    f.records = *records;
    f.exact_times = !series.path.empty() && static_cast<long>(series.day_numbers.size()) == *records;
    f.times.first = f.times.last = 0;
    return f;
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
        nc.call(nc_def_var_fill, id, NC_NOFILL, nullptr);
    } else if (v.type == storage::int32) {
        const int fill = NC_FILL_INT;
        nc.call(nc_def_var_fill, id, NC_FILL, &fill);
    } else if (v.type == storage::float32) {
        const float fill = NC_FILL_FLOAT;
        nc.call(nc_def_var_fill, id, NC_FILL, &fill);
    } else {
        const double fill = NC_FILL_DOUBLE;
        nc.call(nc_def_var_fill, id, NC_FILL, &fill);
    }
}

// The records in a chunk of a cf record variable.
std::size_t chunk_records(std::size_t records) { return std::min(kernel_chunk_records, std::max<std::size_t>(records, 1)); }

// Chunks along the records for the record variables; the kernels in tiles
// of chunk_records by kernel_chunk_levels, deflated (unshuffled: kernel_shuffle).
void define_chunks(const netcdf_file& nc, int id, const variable& v, std::size_t records) {
    if (v.dimensions.empty() || v.what == content::altitude || v.what == content::altitude_bounds ||
        v.what == content::station_name) {
        return;
    }
    const std::size_t along = chunk_records(records);
    if (v.what != content::kernel) {
        nc.call(nc_def_var_chunking, id, NC_CHUNKED, &along);
        return;
    }
    const std::size_t chunks[2] = {along, kernel_chunk_levels};
    nc.call(nc_def_var_chunking, id, NC_CHUNKED, chunks);
    nc.call(nc_def_var_deflate, id, kernel_shuffle, 1, kernel_deflate_level);
}

std::vector<defined_variable> define_product(const netcdf_file& nc, const layout& l, std::size_t records) {
    std::vector<int> dimension_ids;
    for (const dimension& d : l.dimensions) {
        int id = 0;
        const bool cf_records = d.length == 0 && l.kind == product::cf;
        nc.call(nc_def_dim, d.name.c_str(), cf_records ? NC_UNLIMITED : d.length == 0 ? records : d.length, &id);
        dimension_ids.push_back(id);
    }
    const auto dimension_id = [&](const std::string& name) {
        for (std::size_t i = 0; i < l.dimensions.size(); ++i) {
            if (l.dimensions[i].name == name) return dimension_ids[i];
        }
        throw run_error(failure_kind::internal, "o3_avk_to_netcdf", 0, "the product has no dimension " + name);
    };
    std::vector<defined_variable> variables;
    for (const variable& v : l.variables) {
        std::vector<int> dims;
        for (const std::string& name : v.dimensions) dims.push_back(dimension_id(name));
        int id = 0;
        nc.call(nc_def_var, v.name.c_str(), netcdf_type(v.type), static_cast<int>(dims.size()), dims.data(), &id);
        if (l.kind == product::cf) {
            define_fill(nc, id, v);
            define_chunks(nc, id, v, records);
        }
        for (const attribute& a : v.attributes) nc.put(id, a);
        variables.push_back({id, &v});
    }
    return variables;
}

// The global attributes; for HARP with the datetime range of the records.
void put_global_attributes(const netcdf_file& nc, product kind, const provenance& p) {
    for (const attribute& a : global_attributes(kind, p)) nc.put(NC_GLOBAL, a);
    if (kind == product::harp && std::isfinite(p.first_time)) {
        nc.number(NC_GLOBAL, "datetime_start", p.first_time);
        nc.number(NC_GLOBAL, "datetime_stop", p.last_time);
    }
}

// The values of the variables that do not run along the records.
void put_station_values(const netcdf_file& nc, const std::vector<defined_variable>& variables,
                        const output_header& head, const std::string& station, product kind,
                        std::int8_t gap_treatment) {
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
            case content::altitude: nc.call(nc_put_var_double, d.id, levels.data()); continue;
            case content::altitude_bounds: nc.call(nc_put_var_double, d.id, edges.data()); continue;
            case content::station_name: {
                const std::size_t start = 0, count = station.size();
                nc.call(nc_put_vara_text, d.id, &start, &count, station.data());
                continue;
            }
            case content::gap_treatment: {
                const auto treatment = static_cast<signed char>(gap_treatment);
                nc.call(nc_put_var_schar, d.id, &treatment);
                continue;
            }
            default: continue;
        }
        nc.call(nc_put_var_double, d.id, &value);
    }
}

void put_block(const netcdf_file& nc, const std::vector<defined_variable>& variables, const record_block& block) {
    const std::size_t first[2] = {block.start, 0}, count[2] = {block.size(), level_count};
    for (const defined_variable& d : variables) {
        switch (d.v->what) {
            case content::time: nc.call(nc_put_vara_double, d.id, first, count, block.time.data()); break;
            case content::year: nc.call(nc_put_vara_int, d.id, first, count, block.year.data()); break;
            case content::record_index: nc.call(nc_put_vara_int, d.id, first, count, block.index.data()); break;
            case content::kernel_status: nc.call(nc_put_vara_schar, d.id, first, count, block.status.data()); break;
            case content::record_flags: nc.call(nc_put_vara_schar, d.id, first, count, block.flags.data()); break;
            case content::day_number: nc.call(nc_put_vara_double, d.id, first, count, block.day_number.data()); break;
            case content::ozone_column: nc.call(nc_put_vara_double, d.id, first, count, block.ozone_column.data()); break;
            case content::kernel:
                if (d.v->type == storage::float32) {
                    nc.call(nc_put_vara_float, d.id, first, count, block.narrow.data());
                } else {
                    nc.call(nc_put_vara_double, d.id, first, count, block.kernel.data());
                }
                break;
            default: break;
        }
    }
}

// Turns a block's lines into the values the product defined by `plan`
// stores; the blocks are independent of each other.
class block_parser {
public:
    block_parser(const export_options& options, const series_candidate& series, const product_facts& plan)
        : path_(options.output_path), series_(series), plan_(plan), kind_(options.kind) {
        const bool cf = kind_ == product::cf;
        missing_ = cf ? NC_FILL_DOUBLE : nan;
        narrow_ = cf && !plan.kernel_float64;
        kernel_missing_ = narrow_ ? NC_FILL_FLOAT : missing_;
    }

    bool narrow_kernels() const { return narrow_; }

    void parse(record_block& block) const {
        block.clear_values();
        if (kind_ == product::harp) block.digest = digest_of_bytes(block.text);
        output_record record;
        std::size_t index = block.start;
        long line = block.first_line;
        for (std::string_view text = block.text; !text.empty(); ++index, ++line) {
            const std::size_t end = text.find('\n');
            read_record_line(text.substr(0, end), path_, line, record);
            text.remove_prefix(end + 1);
            add(block, record, index);
        }
    }

private:
    static double value_or(double value, double fill) { return std::isfinite(value) ? value : fill; }
    // float32 holds a value to four digits when it is zero or within its
    // normal range (a value not finite is written as the fill value).
    static bool fits_float32(double value) {
        const double magnitude = std::fabs(value);
        return !std::isfinite(value) || magnitude == 0 || (magnitude >= FLT_MIN && magnitude <= FLT_MAX);
    }

    void add(record_block& block, const output_record& record, std::size_t index) const {
        block.read_year.push_back(record.year);
        block.read_day.push_back(record.day_number);
        // Beyond the series (a record more than planned) the time is
        // immaterial: the plan does not hold, and the block is dropped.
        const bool exact = plan_.exact_times && index < series_.day_numbers.size();
        const double day = exact ? series_.day_numbers[index] : record.day_number;
        block.time.push_back(value_or(product_time(kind_, record.year, day), missing_));
        block.year.push_back(record.year ? *record.year : NC_FILL_INT);
        block.index.push_back(static_cast<int>(index));
        block.day_number.push_back(value_or(record.day_number, missing_));
        block.ozone_column.push_back(value_or(record.ozone_column, missing_));
        std::size_t missing_levels = 0;
        for (const double value : record.kernel) {
            missing_levels += !std::isfinite(value);
            if (!narrow_) {
                block.kernel.push_back(value_or(value, kernel_missing_));
                continue;
            }
            block.beyond_float32 = block.beyond_float32 || !fits_float32(value);
            block.narrow.push_back(static_cast<float>(value_or(value, kernel_missing_)));
        }
        block.status.push_back(static_cast<signed char>(status_of_kernel(missing_levels, record.kernel.size())));
        block.flags.push_back(record_flags(day, record.ozone_column));
    }

    const std::string& path_;
    const series_candidate& series_;
    const product_facts& plan_;
    product kind_;
    bool narrow_ = false;
    double missing_, kernel_missing_;
};

// Whether the records followed the plan, and if not, whether the first
// departure was a kernel that float32 cannot hold.
struct put_outcome {
    bool followed = true;
    bool beyond_float32 = false;
    std::uint64_t digest = 0;  // harp: the blocks' digests folded, from the header's
};

// Checks the parsed blocks in order against the facts the product was
// defined by, and hands them to the writer thread beside this one (or
// writes them here when no thread can be had), the kernels' chunks to `rows`
// where given. Stops at the first record that departs from the plan. The
// netCDF library is called from one thread at a time.

put_outcome put_records(const netcdf_file& nc, const std::vector<defined_variable>& variables, parsed_blocks& blocks,
                        record_dates& dates, const product_facts& plan, kernel_chunk_rows* rows,
                        std::uint64_t header_digest) {
    const auto follows_plan = [&] {
        if (dates.records() > plan.records || (plan.exact_times && !dates.matched())) return false;
        if (dates.kind() == product::harp) return true;
        const time_facts& times = dates.times(plan.exact_times);
        return (!plan.times.increase || times.increase) && (plan.times.undated || !times.undated) &&
               (plan.year_missing || !dates.year_missing());
    };
    block_ring ring(dates.kind() == product::cf && !plan.kernel_float64);
    std::exception_ptr write_failure;
    worker_threads writer(1, [&](int) {
        try {
            while (const record_block* block = ring.to_write()) {
                put_block(nc, variables, *block);
                ring.written();
            }
        } catch (...) {
            write_failure = std::current_exception();
            ring.stop();
        }
    });
    const bool beside = writer.started() > 0;
    put_outcome outcome;
    outcome.digest = header_digest;
    bool& followed = outcome.followed;
    try {
        while (record_block* block = blocks.next()) {
            for (std::size_t r = 0; r < block->size() && followed; ++r) {
                dates.add(block->first_line + static_cast<long>(r), block->read_year[r], block->read_day[r]);
                followed = follows_plan();
            }
            outcome.beyond_float32 = followed && block->beyond_float32;
            followed = followed && !block->beyond_float32;
            if (!followed) break;
            outcome.digest = fold_digest(outcome.digest, block->digest);
            if (rows != nullptr) rows->add(*block);
            if (!beside) {
                put_block(nc, variables, *block);
            } else if (record_block* slot = ring.to_fill()) {
                std::swap(*slot, *block);
                ring.filled();
            } else {
                break;  // the writer failed
            }
            blocks.done();
        }
    } catch (...) {
        ring.stop();
        throw;
    }
    // After a departure the file is abandoned: what waits need not be written.
    if (!followed) ring.stop();
    if (rows != nullptr && followed) rows->finish();
    ring.end();
    writer.join();
    if (write_failure) std::rethrow_exception(write_failure);
    return outcome;
}

// The layout the facts give, the kernels stored as float64 where needed.
layout layout_of(product kind, const product_facts& facts, const output_header& head, std::size_t name_length) {
    series_facts s;
    s.times_increase = facts.times.increase;
    s.undated = facts.times.undated;
    s.year_missing = facts.year_missing;
    s.latitude_missing = !std::isfinite(head.latitude);
    s.longitude_missing = !std::isfinite(head.longitude);
    s.station_name_length = std::max<std::size_t>(name_length, 1);
    layout l = product_layout(kind, s);
    for (variable& v : l.variables) {
        if (v.what == content::kernel && facts.kernel_float64) v.type = storage::float64;
    }
    return l;
}

// What the file records of its making, shared by every attempt to write it.
struct export_run {
    const export_options& options;
    const series_candidate& series;
    std::string station, history;
    run_description run;
};

// Before the records are read, the digest is a stand-in of the same length.
provenance provenance_of(const export_run& e, const product_facts& facts, const output_header& head,
                         std::uint64_t digest = 0) {
    const bool dated = facts.times.dated();
    return {e.station,
            "o3_avk output file " + e.options.output_path,
            e.history,
            program_name,
            facts.exact_times ? "exact, from the measurement series " + e.series.path
                              : "the output file's day numbers, rounded to 0.01 day",
            head.latitude_text,
            head.longitude_text,
            head.wavelength_text,
            head.wavelength,
            e.run,
            dated ? facts.times.first : nan,
            dated ? facts.times.last : nan,
            records_digest_text(digest)};
}

// The header's values, from which the records' digest starts.
std::uint64_t header_digest(const output_header& head) {
    return digest_of_bytes(head.latitude_text + "\n" + head.longitude_text + "\n" + head.wavelength_text);
}

// HARP's time range and the records' digest as the records gave them: put
// right in place where the header keeps its size (the digest has a fixed
// length), so that no value moves; otherwise a wrong guess.
void put_time_range_right(const netcdf_file& nc, const export_run& e, const provenance& defined, provenance actual) {
    if (std::isfinite(defined.first_time) != std::isfinite(actual.first_time) ||
        harp_source_product(defined).size() != harp_source_product(actual).size()) {
        throw wrong_guess{};
    }
    nc.call(nc_redef);
    put_global_attributes(nc, e.options.kind, actual);
    nc.call(nc_enddef);
}

// Writes the product as `plan` defines it into `temporary`. Throws wrong_guess,
// with the facts of the records in `plan`, when a guessed plan proves wrong.
void write_product(const export_run& e, product_facts& plan, const std::string& temporary) {
    const export_options& options = e.options;
    output_reader reader(options.output_path);
    const output_header& head = reader.header();
    const layout l = layout_of(options.kind, plan, head, e.station.size());
    // Besides this thread and the writer's, workers that read and parse the
    // records and, for the cf kernels, workers that deflate their chunks. The
    // writer takes a row of chunks as it starts on the next row, a few blocks
    // behind this thread: at most two rows wait.
    const int workers = thread_count_setting().value_or(1) - 1;  // a setting that is no count was refused at the start
    std::optional<deflate_ahead> ahead;
    std::optional<kernel_chunk_rows> rows;
    if (options.kind == product::cf && !plan.kernel_float64 && workers > 0) {
        ahead.emplace(workers, kernel_deflate_level, 2 * (level_count / kernel_chunk_levels));
        rows.emplace(*ahead, chunk_records(static_cast<std::size_t>(plan.records)));
    }
    netcdf_file nc(temporary, options.netcdf_path, options.kind);
    const std::vector<defined_variable> variables = define_product(nc, l, static_cast<std::size_t>(plan.records));
    const provenance defined = provenance_of(e, plan, head);
    put_global_attributes(nc, options.kind, defined);
    nc.call(nc_enddef);
    put_station_values(nc, variables, head, e.station, options.kind, e.run.gap_treatment);

    record_dates dates(options, e.series);
    const block_parser parser(options, e.series, plan);
    parsed_blocks blocks(reader, [&parser](record_block& b) { parser.parse(b); }, parser.narrow_kernels(), workers);
    const put_outcome outcome =
        put_records(nc, variables, blocks, dates, plan, rows ? &*rows : nullptr, header_digest(head));
    blocks.stop();
    // After a departure, the facts of the whole file from its dates.
    product_facts actual = outcome.followed ? dates.facts() : scanned_facts(options, e.series);
    actual.kernel_float64 = plan.kernel_float64 || outcome.beyond_float32;
    const bool dates_differ = !same_dates(options.kind, plan, actual);
    // Facts read from every record before, and now different: the file changed.
    if (dates_differ && plan.known) {
        throw run_error(failure_kind::input, options.output_path, dates.last_line(),
                        "the file changed while it was read");
    }
    const bool kernels_differ = actual.kernel_float64 != plan.kernel_float64;
    plan = actual;
    if (dates_differ || kernels_differ) throw wrong_guess{};
    if (options.kind == product::harp) {
        put_time_range_right(nc, e, defined, provenance_of(e, actual, head, outcome.digest));
    }
    nc.close();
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
    const std::optional<std::string> station =
        options.station_name.empty() ? station_of_output(options.output_path) : options.station_name;
    if (!station) {
        throw run_error(failure_kind::usage, options.output_path == "-" ? "standard input" : options.output_path, 0,
                        "a stream (standard input, a pipe, a FIFO or a device) does not tell the station: name it "
                        "with --station NAME");
    }
    check_target_path(options.netcdf_path);
    const series_candidate series = find_series(options.output_path, options.series_path);
    const output_provenance recorded = read_provenance(options.output_path);
    const export_run e{options, series,
                       *station,
                       utc_time_stamp() + ": " + (options.command_line.empty() ? std::string(program_name) : options.command_line),
                       describe_run(recorded)};
    // One pass over the records where the guess holds; where it does not,
    // the file is written again by what they are (at most twice more: the
    // dates, then the kernels beyond float32).
    product_facts facts = guessed_facts(options, series);
    for (;;) {
        if (options.kind == product::harp && facts.records == 0) {
            throw run_error(failure_kind::input, options.output_path, 0,
                            "the file holds no records, and a HARP product cannot be empty");
        }
        try {
            write_then_rename(options.netcdf_path, [&](const std::string& temporary) { write_product(e, facts, temporary); });
            break;
        } catch (const wrong_guess&) {
        }
    }
    if (!recorded.known()) {
        report(diagnostic_severity::note, "file " + options.output_path + ": the run that made it is " + e.run.program +
                                              ", and o3avk_version and o3avk_gaps say so");
    }
    if (!facts.exact_times) {
        report(diagnostic_severity::note, "the times are the day numbers of " + options.output_path +
                                              ", rounded to 0.01 day (" + facts.rounded_because +
                                              "); --series FILE names the measurement series of the run");
    }
    if (options.kind == product::cf && !facts.times.increase) {
        report(diagnostic_severity::note, "file " + options.output_path +
                                              ": the times do not strictly increase, so the records keep a 'record' "
                                              "dimension with 'time' as an auxiliary coordinate");
    }
    if (facts.times.beyond_years > 0) {
        report(diagnostic_severity::note,
               "file " + options.output_path + ": " + diagnostic_number(facts.times.beyond_years) + " of " +
                   diagnostic_number(facts.records) + " records (the first at line " +
                   diagnostic_number(facts.times.first_beyond_line) + ") have a time beyond the years " +
                   diagnostic_number(first_dated_year) + " to " + diagnostic_number(last_dated_year) +
                   ", which the clients' calendars cannot hold (xarray would refuse the file); their time is "
                   "written as missing");
    }
    if (facts.kernel_float64) {
        report(diagnostic_severity::note, "file " + options.output_path +
                                              ": a kernel value lies beyond float32's range, so the kernels are "
                                              "stored as float64");
    }
}

}  // namespace o3avk::export_nc
