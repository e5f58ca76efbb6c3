// SPDX-License-Identifier: BSD-3-Clause
#include "station_check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include <o3avk/band_tables.h>
#include <o3avk/calendar.h>
#include <o3avk/errors.h>
#include <o3avk/interpolation.h>
#include <o3avk/kernels.h>
#include <o3avk/station.h>

namespace o3avk::check {

namespace {

// Records sampled where the series holds none: every whole day of a leap
// year, and ozone columns on and halfway between the table's nodes.
constexpr int sampled_last_day = 366;
constexpr int columns_per_node_interval = 2;
constexpr int sampled_column_count = (ozone_node_count - 1) * columns_per_node_interval + 1;

std::string month_name(std::size_t m) { return month_abbreviations[m]; }

// The month of day node `d`.
std::string day_node_month(std::size_t d) { return month_name(static_cast<std::size_t>(month_of_day(day_grid[d]))); }

// The filled entries of the station's table that the day spline carries
// into other months (a fill at every day node leaves the spline at 999, which
// is marked missing), and the range of the values that are present.
struct fill_sources {
    long entries = 0;
    std::vector<bool> months = std::vector<bool>(day_node_count);
    std::vector<bool> wavelengths = std::vector<bool>(wavelength_node_count);
    std::vector<bool> ozone = std::vector<bool>(ozone_node_count);
    double lowest_present = HUGE_VAL, highest_present = -HUGE_VAL;
};

bool entry_filled(const site_kernel& kernel, int a, int w, int d, int o) {
    for (int k = 0; k < level_count; ++k) {
        if (is_missing_value(kernel.at(k, a, w, d, o))) return true;
    }
    return false;
}

// `band_marked`: the kernel values for which a band holds a missing value in
// its kernel numbers; what the legacy latitude step makes of those (a number
// between the kernel and the fill) is no present value.
void find_present_range(const site_kernel& kernel, const std::vector<bool>& band_marked, fill_sources& f) {
    for (std::size_t i = 0; i < kernel.values.size(); ++i) {
        const double v = kernel.values[i];
        if (is_missing_value(v) || band_marked[i]) continue;
        f.lowest_present = std::min(f.lowest_present, v);
        f.highest_present = std::max(f.highest_present, v);
    }
}

// The entries of one (albedo, wavelength, ozone) series filled on some day
// nodes but not on all.
void find_series_fills(const site_kernel& kernel, int a, int w, int o, fill_sources& f) {
    std::vector<bool> filled(day_node_count);
    for (int d = 0; d < day_node_count; ++d) filled[d] = entry_filled(kernel, a, w, d, o);
    const auto count = std::count(filled.begin(), filled.end(), true);
    if (count == 0 || count == day_node_count) return;
    f.entries += count;
    f.wavelengths[w] = f.ozone[o] = true;
    for (int d = 0; d < day_node_count; ++d) f.months[d] = f.months[d] || filled[d];
}

fill_sources find_fills(const site_kernel& kernel, const std::vector<bool>& band_marked) {
    fill_sources f;
    find_present_range(kernel, band_marked, f);
    for (int a = 0; a < albedo_node_count; ++a) {
        for (int w = 0; w < wavelength_node_count; ++w) {
            for (int o = 0; o < ozone_node_count; ++o) find_series_fills(kernel, a, w, o, f);
        }
    }
    return f;
}

// The records counted (the series', or without one a sample) whose kernels
// hold a value outside the present range that is not marked missing, and
// those with levels written as missing, counted as the run counts them.
struct leak_sample {
    long records = 0, leaking = 0;
    missing_kernels missing;  // of all records counted
    long with_missing() const { return static_cast<long>(missing.none + missing.some); }
    std::array<long, month_count> month_records{};
    std::array<missing_kernels, month_count> month_missing{};
    // Months whose records with missing levels a cause touches.
    std::vector<bool> day_cause = std::vector<bool>(month_count), albedo_cause = std::vector<bool>(month_count),
                      column_cause = std::vector<bool>(month_count);
    std::vector<bool> months = std::vector<bool>(month_count);
    std::vector<bool> levels = std::vector<bool>(level_count);
    std::array<double, month_count> month_worst{}, month_excess{};
    double worst = 0, worst_excess = 0, worst_day = 0, worst_column = 0;
    int worst_level = 0;
};

// Sampled record `c` (from 0) of day `day`: year 2000, the column `c` half
// node intervals above the first node.
measurement_record sampled_record(int day, int c) {
    const double column_step = (ozone_grid[1] - ozone_grid[0]) / columns_per_node_interval;
    return {2000.0, static_cast<double>(day), ozone_grid[0] + c * column_step};
}

// A record with levels written as missing, in its month, and which gap of
// the table caused it: a day the table lacks, a value missing at one albedo
// node, or else too few ozone nodes.
void count_missing_levels(leak_sample& s, const measurement_record& record, const kernel_profile& profile,
                          const table_gap_counts& gaps) {
    const int month = month_of_day(record.day_number);
    s.month_missing[month].add(profile);
    const int lo = spline_interval(day_grid.data(), day_node_count, interpolation_day(record.day_number));
    const bool day_gap = gaps.partial_series_gap_days[lo] || gaps.partial_series_gap_days[lo + 1];
    const bool albedo_gap = gaps.one_albedo_days[lo] || gaps.one_albedo_days[lo + 1];
    s.day_cause[month] = s.day_cause[month] || day_gap;
    s.albedo_cause[month] = s.albedo_cause[month] || albedo_gap;
    s.column_cause[month] = s.column_cause[month] || !(day_gap || albedo_gap);
}

// Value `v` at level `k` (from 0) of a record, `excess` beyond the present
// range: the worst of its month and of all.
void note_leak(leak_sample& s, const measurement_record& record, int k, double v, double excess) {
    s.levels[k] = true;
    const int month = month_of_day(record.day_number);
    if (excess > s.month_excess[month]) {
        s.month_excess[month] = excess;
        s.month_worst[month] = v;
    }
    if (excess > s.worst_excess) {
        s.worst_excess = excess;
        s.worst = v;
        s.worst_day = record.day_number;
        s.worst_column = record.ozone_column;
        s.worst_level = k + 1;
    }
}

// Whether the record's kernel holds a value outside the present range that
// is not marked missing; each such value noted.
bool find_leaks(leak_sample& s, const measurement_record& record, const kernel_profile& profile,
                const fill_sources& fills) {
    bool leaks = false;
    for (int k = 0; k < level_count; ++k) {
        const double v = profile[k];
        if (is_missing_value(v) || (v >= fills.lowest_present && v <= fills.highest_present)) continue;
        leaks = true;
        note_leak(s, record, k, v, v < fills.lowest_present ? fills.lowest_present - v : v - fills.highest_present);
    }
    return leaks;
}

// One record counted, of the series or of the sample.
void count_record(leak_sample& s, const measurement_record& record, const kernel_profile& profile,
                  const table_gap_counts& gaps, const fill_sources& fills) {
    ++s.records;
    const int month = month_of_day(record.day_number);
    ++s.month_records[month];
    if (s.missing.add(profile) != kernel_status::complete) count_missing_levels(s, record, profile, gaps);
    if (!find_leaks(s, record, profile, fills)) return;
    ++s.leaking;
    s.months[month] = true;
}

// The records counted: the user's series as a run reads it, or, where it
// holds none, records sampled over the year and the ozone range.
struct counted_records {
    std::vector<measurement_record> records;
    std::string series;  // its file name, as the parameter file gives it
    bool sampled = false;
};

counted_records records_to_count(const run_parameters& p, const std::string& directory) {
    counted_records out;
    out.series = trimmed_series_file_name(p);
    const std::string path = path_at({directory}, out.series);
    auto series = std::make_unique<measurement_series>();
    if (read_measurement_series(path, *series) == series_file::read) {
        out.records.assign(series->records.begin(), series->records.begin() + series->record_count);
    }
    if (!out.records.empty()) return out;
    out.sampled = true;
    for (int day = 1; day <= sampled_last_day; ++day) {
        for (int c = 0; c < sampled_column_count; ++c) out.records.push_back(sampled_record(day, c));
    }
    return out;
}

// Each record's kernel as a run computes it, counted.
leak_sample count_records(const run_parameters& p, const station_tables& station, const fill_sources& fills,
                          const counted_records& counted) {
    leak_sample s;
    record_kernel_engine engine(p, station.kernel, station.albedo, station.gaps);
    record_kernel_scratch scratch;
    kernel_profile profile;
    for (const measurement_record& record : counted.records) {
        engine.compute(record, profile, scratch);
        count_record(s, record, profile, station.gap_counts, fills);
    }
    return s;
}

std::string monthly_worst_text(const leak_sample& s) {
    std::string text;
    for (int m = 0; m < month_count; ++m) {
        if (!s.months[m]) continue;
        text += (text.empty() ? "" : ", ") + month_name(static_cast<std::size_t>(m)) + " " + four_digits(s.month_worst[m]);
    }
    return text;
}

// "730 records of example_series.dat", or what was sampled instead of a
// series without records.
std::string sample_text(const run_parameters& p, const counted_records& counted, long records) {
    if (!counted.sampled) return diagnostic_number(records) + " records of " + counted.series;
    return diagnostic_number(records) + " sampled records (" + counted.series + " holds none to count: days 1-" +
           diagnostic_number(sampled_last_day) + ", columns " + four_digits(ozone_grid.front()) + "-" +
           four_digits(ozone_grid.back()) + " DU, " + four_digits(p.wavelength) + " nm)";
}

// ", 51 with no kernel, 3 with some levels missing": the run's two counts.
std::string missing_counts_text(const missing_kernels& missing) {
    std::string text;
    if (missing.none > 0) text = ", " + diagnostic_number(missing.none) + " with no kernel";
    if (missing.some > 0) text += ", " + diagnostic_number(missing.some) + " with some levels missing";
    return text;
}

// "Jan 100% no kernel; Oct 48% no kernel, 4% some levels": per month, the
// shares of records without a kernel and with some levels missing.
std::string monthly_share_text(const leak_sample& s) {
    const auto percent = [&](long count, int m) {
        return four_digits(std::round(100.0 * static_cast<double>(count) / static_cast<double>(s.month_records[m]))) + "%";
    };
    std::string text;
    for (int m = 0; m < month_count; ++m) {
        const long none = static_cast<long>(s.month_missing[m].none), some = static_cast<long>(s.month_missing[m].some);
        if (none + some == 0) continue;
        std::string shares;
        if (none > 0) shares = percent(none, m) + " no kernel";
        if (some > 0) shares += (shares.empty() ? "" : ", ") + percent(some, m) + " some levels";
        text += (text.empty() ? "" : "; ") + month_name(static_cast<std::size_t>(m)) + " " + shares;
    }
    return text;
}

// Where the station's table comes from, what it lacks and what stands in for
// it: the texts of the run's own note. A warning where --gaps=legacy mixes
// one band's missing values into the interpolation.
finding station_table_finding(const station_tables& station, const std::string& shown_name) {
    const table_gap_counts& gaps = station.gap_counts;
    const std::string text = station_table_gaps_text(gaps, station.parameters.station_latitude, station.gaps);
    const bool mixed = gaps.one_band_entries > 0 || gaps.one_band_levels > 0;
    if (policy_of(station.gaps).mixes_missing_values && mixed) {
        return {shown_name, 0, level::warning,
                text + ": the missing band's numbers are interpolated into the station's kernels without being "
                       "marked missing (by default the present band's kernel is taken, and a level one band lacks "
                       "is missing)"};
    }
    return {shown_name, 0, level::note, text};
}

// The default: no gap enters an interpolation; what it costs is records with
// levels written as missing.
finding missing_levels_finding(const run_parameters& p, const leak_sample& s, const counted_records& counted,
                               const table_gap_counts& gaps, const std::string& shown_name) {
    std::string why;
    const auto add = [&](const std::vector<bool>& months, const std::string& cause) {
        if (std::none_of(months.begin(), months.end(), [](bool b) { return b; })) return;
        why += (why.empty() ? "" : "; ") + cause + " in " + runs_text(months, month_name);
    };
    add(s.day_cause, "months the table lacks (day nodes of " + runs_text(gaps.partial_series_gap_days, day_node_month) +
                         "), which no day spline crosses,");
    add(s.albedo_cause, "values missing at one albedo node (day nodes of " +
                            runs_text(gaps.one_albedo_days, day_node_month) + ")");
    add(s.column_cause, "fewer than two ozone nodes at some level");
    return {shown_name, 0, level::note,
            "with the table's gaps skipped (the default): " + diagnostic_number(s.with_missing()) + " of " +
                sample_text(p, counted, s.records) + " have no kernel or some levels written as missing (" +
                four_digits(missing_fill_value) + ")" + missing_counts_text(s.missing) + ": " + monthly_share_text(s) +
                "; caused by " + why};
}

// With --gaps=legacy: the entries filled in some months and not in others.
finding filled_entries_finding(const run_parameters& p, const fill_sources& fills, const std::string& shown_name) {
    const auto wavelength = [](std::size_t w) { return four_digits(wavelength_grid[w]); };
    const auto ozone = [](std::size_t o) { return four_digits(ozone_grid[o]); };
    return {shown_name, 0, level::note,
            "at the station's latitude " + four_digits(p.station_latitude) + ", " + diagnostic_number(fills.entries) +
                " of " + diagnostic_number(entry_count) +
                " table entries are filled with 999 where other months are not: day nodes of " +
                runs_text(fills.months, day_node_month) + ", wavelength nodes " +
                runs_text(fills.wavelengths, wavelength) + " nm, ozone nodes " + runs_text(fills.ozone, ozone) + " DU"};
}

// With --gaps=legacy: the sampled records those fills reach unmarked.
finding leak_finding(const run_parameters& p, const leak_sample& s, const counted_records& counted,
                     const fill_sources& fills, const std::string& shown_name) {
    const auto level_text = [](std::size_t k) { return diagnostic_number(k + 1); };
    return {shown_name, 0, level::warning,
            "the fills reach the kernels through the day spline without being marked missing: " +
                diagnostic_number(s.leaking) + " of " + sample_text(p, counted, s.records) +
                " hold values outside the tables' range " + four_digits(fills.lowest_present) + " to " +
                four_digits(fills.highest_present) + ", in " + runs_text(s.months, month_name) + ", at levels " +
                runs_text(s.levels, level_text) + "; the worst is " + four_digits(s.worst) + " at level " +
                diagnostic_number(s.worst_level) + " (" + four_digits(altitude_level(s.worst_level)) + " km), day " +
                four_digits(s.worst_day) + ", " + four_digits(s.worst_column) +
                " DU; the worst per month: " + monthly_worst_text(s) + ". Distrust such records"};
}

// The station as a run prepares it (none where a run could not), with the
// kernel values for which a band holds a missing value.
struct checked_station {
    std::unique_ptr<station_tables> station;
    std::vector<bool> band_marked = std::vector<bool>(kernel_value_count);
};

checked_station prepare_checked_station(const run_parameters& parameters, const std::string& directory,
                                        const std::string& shown_name, gap_mode gaps) {
    checked_station out;
    try {
        table_readers readers = files_in_turn({directory});
        readers.bands = [&marked = out.band_marked, read = readers.bands](int band_index) {
            auto pair = read(band_index);
            for (std::size_t i = 0; i < marked.size(); ++i) {
                marked[i] = is_missing_value(pair->lower.kernel.values[i]) || is_missing_value(pair->upper.kernel.values[i]);
            }
            return pair;
        };
        interpolation_state state;
        out.station = prepare_station(parameters, gaps, readers, state, shown_name);
    } catch (const run_error&) {
        out.station.reset();  // already reported by the parameter and file checks
    }
    return out;
}

}  // namespace

std::vector<finding> check_station_kernels(const run_parameters& parameters, const std::string& directory,
                                           const std::string& shown_name, gap_mode gaps) {
    const checked_station checked = prepare_checked_station(parameters, directory, shown_name, gaps);
    if (!checked.station) return {};
    const station_tables& station = *checked.station;
    const run_parameters& p = station.parameters;
    const table_gap_counts& counts = station.gap_counts;
    std::vector<finding> out;
    if (counts.any() || counts.any_copies()) {
        out.push_back(station_table_finding(station, shown_name));
    }
    const fill_sources fills = find_fills(station.kernel, checked.band_marked);
    const bool mixes = policy_of(gaps).mixes_missing_values;
    if (fills.entries == 0 && mixes) return out;
    const counted_records counted = records_to_count(p, directory);
    const leak_sample s = count_records(p, station, fills, counted);
    if (!mixes) {
        if (s.with_missing() > 0 && counts.any()) {
            out.push_back(missing_levels_finding(p, s, counted, counts, shown_name));
        }
        return out;
    }
    if (s.leaking == 0) return out;
    out.push_back(filled_entries_finding(p, fills, shown_name));
    out.push_back(leak_finding(p, s, counted, fills, shown_name));
    return out;
}

}  // namespace o3avk::check
