// SPDX-License-Identifier: BSD-3-Clause
#include "driver/run.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "albedo/albedo_climatology.h"
#include "driver/record_pipeline.h"
#include "threads/task_runner.h"
#include "edge/diagnostics.h"
#include "output/field_format.h"
#include "input/measurement_series.h"
#include "output/output_file.h"
#include "edge/run_error.h"
#include "input/run_parameters.h"
#include "input/text_input.h"
#include "kernel/record_kernel.h"
#include "kernel/station.h"
#include "numerics/interpolate_1d.h"
#include "tables/band_table.h"
#include "tables/gap_text.h"
#include "tables/site_kernel.h"

namespace o3avk {

namespace {

// What one attempt at a run leaves for the next: a run that the system ran
// short for on several threads is made again on one, as long as it has shown
// nothing yet (no progress line), so that the thread count never decides
// whether a run can be made.
struct attempt_record {
    bool records_started = false; // progress lines may have been written
};

// Everything that passes between the phases, at fixed capacity.
struct run_objects {
    run_parameters parameters;  // as read
    measurement_series series;
    std::unique_ptr<station_tables> station;
    interpolation_state state;
    // The fast computation's engine, when it was built while the albedo maps
    // were still being read.
    std::unique_ptr<record_kernel_engine> engine;
};

const field_formatter& formatter_for(run_mode mode) {
    return mode == run_mode::fast ? fast_formatter : exact_formatter;
}

// Computes every record's kernel and renders its record line and progress
// lines; the output takes each block first, the console only what the output
// holds. Returns how many records have levels written as missing.
missing_kernels write_records(run_objects& run, output_file& output, progress_console& console,
                        run_mode mode, int threads, attempt_record& attempt) {
    const field_formatter& format = formatter_for(mode);
    // Each mode sets up only what it uses. The straightforward computation
    // shares one interpolation state, so it runs on one thread.
    std::unique_ptr<record_kernel_engine> engine;
    std::unique_ptr<kernel_workspace> workspace;
    const station_tables& station = *run.station;
    if (mode == run_mode::fast) {
        engine = run.engine ? std::move(run.engine)
                            : std::make_unique<record_kernel_engine>(station.parameters, station.kernel, station.albedo,
                                                                     station.gaps);
    } else {
        workspace = std::make_unique<kernel_workspace>();
        threads = 1;
    }
    std::vector<record_kernel_scratch> scratch(static_cast<std::size_t>(threads));
    std::vector<missing_kernels> records_with_missing(static_cast<std::size_t>(threads));

    const auto format_block = [&](int worker, formatted_block& block) {
        block.output.resize(static_cast<std::size_t>(block.count) * record_line_bytes);
        block.console.resize(static_cast<std::size_t>(block.count) * progress_length);
        kernel_profile profile;
        for (std::int32_t i = 0; i < block.count; ++i) {
            const measurement_record& record = run.series.records[block.first + i];
            if (engine) {
                engine->compute(record, profile, scratch[static_cast<std::size_t>(worker)]);
            } else {
                compute_record_kernel(record, station.parameters, station.kernel, station.albedo, station.gaps,
                                      *workspace, run.state, profile);
            }
            records_with_missing[static_cast<std::size_t>(worker)].add(profile);
            const auto year = truncated_year(record.year);
            render_record_line({year, record.day_number, record.ozone_column}, profile,
                               block.output.data() + static_cast<std::size_t>(i) * record_line_bytes, format);
            render_progress(year, record.day_number,
                            block.console.data() + static_cast<std::size_t>(i) * progress_length, format);
        }
    };
    const auto take_blocks = [&](std::span<const formatted_block* const> blocks) {
        attempt.records_started = true;
        const long long before = output.records_in_file();
        std::array<std::string_view, blocks_per_take> lines;
        for (std::size_t i = 0; i < blocks.size(); ++i) lines[i] = blocks[i]->output;
        try {
            output.write_record_lines(std::span(lines.data(), blocks.size()));
        } catch (const run_error&) {
            // The console shows the records that are in the file, no more.
            auto kept = static_cast<std::size_t>(output.records_in_file() - before);
            for (const formatted_block* block : blocks) {
                const std::size_t shown = std::min(kept, static_cast<std::size_t>(block->count));
                console.write(std::string_view(block->console).substr(0, shown * progress_length));
                kept -= shown;
            }
            throw;
        }
        for (const formatted_block* block : blocks) console.write(block->console);
    };
    run_record_pipeline(run.series.record_count, threads, format_block, take_blocks,
                        {static_cast<std::size_t>(record_line_bytes), static_cast<std::size_t>(progress_length)});
    missing_kernels total;
    for (const missing_kernels& count : records_with_missing) total.add(count);
    return total;
}

// After a run whose table has gaps: what the table lacked, as dates and
// bands, and what each treatment made of it.
std::string gap_note(gap_mode gaps, const station_tables& station, const missing_kernels& missing,
                     std::int32_t records) {
    const table_gap_counts& counts = station.gap_counts;
    const double phi = station.parameters.station_latitude;
    if (policy_of(gaps).mixes_missing_values) {
        return std::string(gaps_option) + "=" + std::string(gap_mode_name(gaps)) + ": " +
               station_table_gaps_text(counts, phi, gaps) +
               "; these missing values entered the interpolations, so kernels near them hold values that are not "
               "marked missing (why: GAPS in man o3_avk, or \"Gaps in the tables\" in the README)";
    }
    // The records' count stands between what the table lacks and what stands in for it.
    std::string records_text;
    const auto count_of = [&](long long count, const char* what) {
        if (count == 0) return;
        records_text += (records_text.empty() ? diagnostic_number(count) + " of " + diagnostic_number(records) +
                                                    " records have "
                                              : " and " + diagnostic_number(count) + " have ") +
                        what;
    };
    count_of(missing.none, "no kernel");
    count_of(missing.some, "some levels missing");
    if (!records_text.empty()) records_text += " (" + diagnostic_number(static_cast<int>(missing_fill_value)) + ")";
    const std::string lacking = lacking_text(counts);
    const std::string stand_ins = stand_ins_text(counts, phi, gaps);
    std::string note = station_table_text(phi);
    if (!lacking.empty()) note += " " + lacking + ", which no interpolation crosses";
    std::string what_it_gives = records_text;
    if (!stand_ins.empty()) what_it_gives += (what_it_gives.empty() ? "" : "; ") + stand_ins;
    return what_it_gives.empty() ? note : note + ": " + what_it_gives;
}

// After a run with records that cannot be measurements: how many, and where.
std::string implausible_note(const implausible_records& odd, std::int32_t records, const std::string& series_name) {
    const std::size_t shown = std::min<std::size_t>(static_cast<std::size_t>(odd.count), odd.lines_kept);
    std::string lines = series_lines_text(std::span(odd.first_lines.data(), shown));
    if (static_cast<std::size_t>(odd.count) > shown) lines += ", ...";
    return diagnostic_number(odd.count) + " of " + diagnostic_number(records) + " records of " + series_name +
           " have a day number outside " + diagnostic_number(plausible_day_first) + " to below " +
           diagnostic_number(plausible_day_end) + " or an ozone column outside " +
           diagnostic_number(plausible_column_low) + " to " + diagnostic_number(plausible_column_high) + " DU (" +
           lines + "); their kernels are written as computed (a damaged series line? o3_avk_check shows them)";
}

// The band tables and the albedo maps do not depend on the series: with
// threads to spare they are read while the series is read (each band file
// and each month a task of its own, on threads that take the band files
// first, since the station's table waits for them alone, then the months),
// then taken in the run's order, so that what the run reports and creates
// stays that of reading them in turn (only files that exist are read early).
class early_tables {
public:
    early_tables(const run_parameters& p, int threads, const input_location& where) : where_(where) {
        if (threads <= 1) return;
        band_index_ = find_band_index(clamp_latitude(p.latitude_as_read));
        try {
            if (band_index_ > 0 && band_pair_exists(band_index_, where_)) {
                bands_ = std::make_unique<band_pair>();
                bands_->band_pair_latitudes = {band_centre(band_index_), band_centre(band_index_ + 1)};
                band_tasks_ = band_files_.size();
            }
            first_column_ = station_first_column(albedo_map_axes(), clamp_longitude(p.longitude_as_read));
            reads_ = std::make_unique<background_tasks>(
                band_tasks_ + month_count, std::min(threads, table_threads), [this](std::size_t task) {
                    if (task < band_tasks_) {
                        read_band_file(band_index_ + static_cast<int>(task), task == 0 ? bands_->lower : bands_->upper,
                                       band_files_[task], where_);
                        return;
                    }
                    const std::size_t month = task - band_tasks_;
                    read_existing_station_columns(static_cast<int>(month) + 1, first_column_, maps_[month], where_);
                });
        } catch (const std::bad_alloc&) {
            // No memory for them now: everything is read in turn later.
            bands_.reset();
            band_tasks_ = 0;
        }
    }

    // The readers prepare_station takes the tables from.
    table_readers readers() {
        return {[this](int band_index) { return take_bands(band_index); },
                [this](double latitude, double longitude, interpolation_state& state) {
                    return take_albedo(latitude, longitude, state);
                },
                {}};
    }

private:
    // Threads for the two band files and the twelve maps, shared: the threads
    // that end the band files go on with the maps, which end sooner than on
    // threads of their own (the measurements: docs/speed.md).
    static constexpr int table_threads = 5;

    std::unique_ptr<band_pair> take_bands(int band_index) {
        const bool read_early = reads_ && band_tasks_ > 0;
        if (read_early) reads_->finish_first(band_tasks_);  // the tasks keep their failures themselves
        const std::exception_ptr failure = band_pair_failure(band_files_[0], band_files_[1]);
        // Not read early, or the system had no memory or descriptor for it
        // then: read in turn now.
        if (!read_early || band_index != band_index_ || is_resource_shortage(failure)) {
            auto pair = bands_ ? std::move(bands_) : std::make_unique<band_pair>();
            load_band_pair(band_index, *pair, where_);
            return pair;
        }
        if (failure) std::rethrow_exception(failure);
        return std::move(bands_);
    }

    monthly_albedo take_albedo(double station_latitude, double station_longitude, interpolation_state& state) {
        if (!reads_ || station_first_column(albedo_map_axes(), station_longitude) != first_column_) {
            return build_monthly_albedo(station_latitude, station_longitude, state, where_);
        }
        reads_->finish();
        return monthly_albedo_from_reads(maps_, first_column_, station_latitude, station_longitude, state);
    }

    input_location where_;
    int band_index_ = 0;
    std::unique_ptr<band_pair> bands_;
    std::array<band_file_read, 2> band_files_;  // the lower band's, then the upper's
    std::size_t band_tasks_ = 0;  // 2 when the band files are read early, else 0
    int first_column_ = 0;  // of the two map columns the station's albedo depends on
    albedo_month_reads maps_;
    // Last, so that the reads end before what they fill goes.
    std::unique_ptr<background_tasks> reads_;
};

// A failed range check: its console line, then the failure.
void stop_on_range_check(const run_parameters& p, const run_place& place) {
    if (const range_check check = check_run_parameters(p); check != range_check::passed) {
        write_console_line(place.console, " " + std::string(check_message(check)) + "\n");
        throw run_error(failure_kind::parameter, place.directory + parameter_file_name, check_line(check),
                        check_finding(check, p) + "; no output written");
    }
}

[[noreturn]] void stop_on_missing_series(const std::string& series_name, const run_place& place) {
    throw run_error(failure_kind::input, series_name, 0,
                    "the measurement file, named on line " + diagnostic_number(series_file_line) + " of " +
                        place.directory + parameter_file_name + " (columns 1-" +
                        diagnostic_number(series_file_name_width) + "), " + why_file_is_missing(series_name) +
                        "; no output written");
}

// Writes the output and the console, and puts the output in place; returns
// how many records have levels written as missing. A failed console write
// after the output is complete is reported, not thrown.
missing_kernels write_output(run_objects& run, const run_place& place, run_mode mode, int threads,
                             attempt_record& attempt, bool& console_failed) {
    output_file output(formatter_for(mode), place.directory);
    output.write_output_header(run.station->parameters);
    output.reserve_records(run.series.record_count);
    progress_console console(place.console);
    missing_kernels records_with_missing;
    try {
        records_with_missing = write_records(run, output, console, mode, threads, attempt);
        output.flush();
    } catch (const run_error&) {
        // The console shows the records that were written; the temporary
        // file goes with `output`, and the earlier output stays.
        console.flush();
        throw;
    }
    // The console's last lines go out before the output takes its name, so
    // that a run killed by a closed console (SIGPIPE) leaves the earlier one.
    console.flush();
    // The gap note goes with the record, so that the exports carry it too.
    const std::string note = run.station->gap_counts.any() ? gap_note(run.station->gaps, *run.station,
                                                                      records_with_missing, run.series.record_count)
                                                           : std::string();
    output.record({program_and_version(), run.station->gaps, note, std::nullopt});
    output.commit();
    console_failed = !console.failure().empty();
    if (console_failed) {
        report(diagnostic_severity::error, "standard output: " + console.failure() + "; " + place.directory +
                                               output_file_name +
                                               " is complete with its " + diagnostic_number(run.series.record_count) +
                                               " records");
    }
    return records_with_missing;
}

int run_phases(const run_place& place, run_mode mode, int threads, gap_mode gaps, attempt_record& attempt) {
    const input_location where{place.directory};
    const std::string parameter_file = place.directory + parameter_file_name;
    // A failed allocation names the phase and its file.
    const auto run = naming_memory_shortage(parameter_file, "setting up the run it describes",
                                            [] { return std::make_unique<run_objects>(); });
    run_parameters& p = run->parameters;
    p = naming_memory_shortage(parameter_file, "reading it", [&] { return read_station_parameters(place.directory); });
    early_tables tables(p, threads, where);
    const std::string series_name = path_at(where, trimmed_series_file_name(p));
    // Usually a name mistyped or cut at column 30: the run goes on through
    // the checks and the table reads, whose messages come first, and stops
    // where it would write an output without records.
    const bool series_missing = naming_memory_shortage(series_name, "reading it", [&] {
        return read_measurement_series(series_name, run->series) == series_file::missing;
    });
    stop_on_range_check(p, place);
    const std::string lower_band =
        place.directory + band_table_file_name(find_band_index(clamp_latitude(p.latitude_as_read)));
    table_readers readers = tables.readers();
    if (mode == run_mode::fast && threads > 1) {
        // The engine needs the kernel alone (the albedo only as records are
        // computed): built while other threads read the last maps, it is
        // ready sooner.
        readers.kernel_ready = [&](const station_tables& station) {
            try {
                run->engine = std::make_unique<record_kernel_engine>(station.parameters, station.kernel,
                                                                     station.albedo, station.gaps);
            } catch (const std::bad_alloc&) {
                // Built again where the records are written, which names a shortage.
            }
        };
    }
    run->station = naming_memory_shortage(lower_band, "preparing the station from the band tables and albedo maps", [&] {
        return prepare_station(p, gaps, readers, run->state, parameter_file);
    });
    if (series_missing) stop_on_missing_series(series_name, place);

    bool console_failed = false;
    const std::string output_path = place.directory + output_file_name;
    const missing_kernels records_with_missing = naming_memory_shortage(output_path, "writing it", [&] {
        return write_output(*run, place, mode, threads, attempt, console_failed);
    });
    if (console_failed) return row_of(failure_kind::output).exit_status;
    // What the run met that its output does not say, once the output is in
    // place; otherwise standard error stays empty.
    const std::int32_t records = run->series.record_count;
    if (gap_note_due(run->station->gap_counts, gaps)) {
        report(diagnostic_severity::note, gap_note(gaps, *run->station, records_with_missing, records));
    }
    if (records == 0) {
        report(diagnostic_severity::note, "the measurement file " + series_name + " holds no records; " +
                                              output_path + " holds the header lines only");
    }
    if (run->series.implausible.count > 0) {
        report(diagnostic_severity::note, implausible_note(run->series.implausible, records, series_name));
    }
    const unread_series_part& unread = run->series.unread;
    if (unread.beyond_capacity_line > 0) {
        report(diagnostic_severity::note, beyond_capacity_text(series_name, unread.beyond_capacity_line));
    }
    if (unread.incomplete_record.first > 0) {
        report(diagnostic_severity::note, incomplete_record_text(series_name, unread.incomplete_record));
    }
    if (latitude_beyond_bands(p.latitude_as_read)) {
        report(diagnostic_severity::note, latitude_beyond_bands_text(p.latitude_as_read));
    }
    return 0;
}

}  // namespace

int run_station(const run_place& place, run_mode mode, int threads, gap_mode gaps) {
    attempt_record attempt;
    std::exception_ptr failure;
    for (;;) {
        try {
            return run_phases(place, mode, threads, gaps, attempt);
        } catch (...) {
            failure = std::current_exception();
        }
        if (threads == 1 || attempt.records_started || !is_resource_shortage(failure)) break;
        threads = 1;  // the same bytes, with the least memory and descriptors
    }
    return report_failure(failure);
}

int run_in_working_directory(run_mode mode, int threads, gap_mode gaps, bool quiet) {
    run_place here;
    here.console.quiet = quiet;
    return run_station(here, mode, threads, gaps);
}

}  // namespace o3avk
