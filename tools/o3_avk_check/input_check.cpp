// SPDX-License-Identifier: BSD-3-Clause
#include "input_check.h"

#include "fill_leak.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>

#include <o3avk/albedo_maps.h>
#include <o3avk/band_tables.h>
#include <o3avk/calendar.h>
#include <o3avk/errors.h>
#include <o3avk/inputs.h>
#include <o3avk/kernel_values.h>

namespace o3avk::check {

namespace {

constexpr int lines_listed = 3;  // first line numbers shown for a counted finding

// A count of like findings with the first few lines, reported as one.
struct tally {
    long count = 0;
    std::vector<long> first_lines;
    void add(long line) {
        if (count++ < lines_listed) first_lines.push_back(line);
    }
    std::string lines_text() const {
        std::string text = first_lines.size() == 1 ? "line " : "lines ";
        for (std::size_t i = 0; i < first_lines.size(); ++i) {
            text += (i ? ", " : "") + std::to_string(first_lines[i]);
        }
        return text;
    }
};

struct report {
    std::string file;
    std::vector<finding> findings;
    void add(long line, level severity, std::string message) {
        findings.push_back({file, line, severity, std::move(message)});
    }
    void add_tally(const tally& t, level severity, const std::string& what, const std::string& after = "") {
        if (t.count == 0) return;
        add(t.first_lines.front(), severity,
            std::to_string(t.count) + " " + what + " (first on " + t.lines_text() + ")" + after);
    }
};

// As a user would write it: 0.25, 500000, 1e17.
std::string number_text(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    std::string shown = text;
    if (const std::size_t e = shown.find("e+"); e != std::string::npos) {
        const std::size_t digits = shown.find_first_not_of('0', e + 2);
        shown = shown.substr(0, e + 1) + shown.substr(digits);
    }
    return shown;
}

// "-1 to 5": bounds as a finding states them.
std::string range_text(double low, double high) { return number_text(low) + " to " + number_text(high); }

// "years lie outside 1900 to 2100": a plausible range's warning.
std::string outside(plausibility check) {
    const plausible_range& range = range_of(check);
    return std::string(range.what) + " outside " + range_text(range.low, range.high);
}

// Lines longer than this are checked in their first part only, so that the
// check's memory stays bounded whatever the input.
constexpr std::size_t longest_checked_line = 1 << 20;

bool is_blank_line(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

// The line a run's message names when a file ends before a read: the one
// after the last, or 0 for an empty file.
long end_of_file_line(long lines_read) { return lines_read == 0 ? 0 : lines_read + 1; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool ends_value_text(char c) { return c == ' ' || c == '\t' || c == ',' || c == '/'; }

// The first comma with a digit on either side ("312,6"), or npos.
std::size_t comma_between_digits(std::string_view line) {
    for (std::size_t at = line.find(','); at != std::string_view::npos; at = line.find(',', at + 1)) {
        if (at > 0 && at + 1 < line.size() && is_digit(line[at - 1]) && is_digit(line[at + 1])) return at;
    }
    return std::string_view::npos;
}

// What the reader makes of the text around such a comma: "'312,6' reads as
// 312 and 6 (a decimal comma?)".
std::string comma_reading(std::string_view line, std::size_t comma) {
    constexpr std::size_t longest_shown = 20;  // characters either side
    std::size_t start = comma, end = comma + 1;
    while (start > 0 && comma - start < longest_shown && !ends_value_text(line[start - 1])) --start;
    while (end < line.size() && end - comma <= longest_shown && !ends_value_text(line[end])) ++end;
    const std::string before(line.substr(start, comma - start)), after(line.substr(comma + 1, end - comma - 1));
    return "'" + before + "," + after + "' reads as " + before + " and " + after + " (a decimal comma?)";
}

// What one line holds for a free-format read of reals, scanned by the
// reader's own grammar.
struct line_values {
    std::vector<double> values;  // the first ones (see scan_values), nulls as NaN
    long long count = 0;         // values and nulls on the line, repeats counted
    bool slash = false;
    bool nulls = false;
    std::string bad_token;       // the first value that is not a number
};

// Collects the tokens of one line as a read of `most` reals takes them: the
// tokens after the last value it needs are only counted, never judged, since
// the read drops them unread.
class line_collector final : public token_sink {
public:
    line_collector(line_values& out, std::size_t most) : out_(out), most_(most) {}

    scan_step take(const scanned_token& token) override {
        if (token.kind == token_kind::line_end) return scan_step::stop;
        if (out_.values.size() == most_) {
            if (token.kind != token_kind::slash) out_.count += token.repeat;
            return token.kind == token_kind::slash ? scan_step::stop : scan_step::go_on;
        }
        switch (token.kind) {
            case token_kind::line_end: return scan_step::stop;
            case token_kind::slash: out_.slash = true; return scan_step::stop;
            case token_kind::bad_repeat:
                problem = quoted_token(token.text) + " has no positive repeat count before '*'";
                return scan_step::error;
            case token_kind::null_value:
                out_.nulls = true;
                keep(std::nan(""), token.repeat);
                return scan_step::go_on;
            case token_kind::value: {
                double value = 0;
                if (parse_real(token.text, value) != parse_outcome::ok) {
                    out_.bad_token = std::string(token.text.substr(0, shown_token_length));
                    return scan_step::stop;
                }
                keep(value, token.repeat);
                return scan_step::go_on;
            }
        }
        return scan_step::go_on;
    }

private:
    static constexpr std::size_t shown_token_length = 40;
    void keep(double value, std::int32_t repeat) {
        out_.count += repeat;
        const std::size_t room = most_ - std::min(most_, out_.values.size());
        out_.values.insert(out_.values.end(), std::min<std::size_t>(room, static_cast<std::size_t>(repeat)), value);
    }
    line_values& out_;
    std::size_t most_;
};

// The lines of one file as the reader sees them (LF ends, a CR before it or
// at the end of the file dropped), read one at a time.
class checked_lines {
public:
    explicit checked_lines(text_input& input) : input_(input) {}

    // The next line, or false at the end of the file.
    bool next(std::string_view& line) {
        bool cut = false;
        if (input_.read_line(buffer_, longest_checked_line, cut) != read_status::done) return false;
        ++count_;
        if (cut) cut_.add(count_);
        line = buffer_;
        return true;
    }
    // Reads up to line `number` (from 1), which stays unread; false when the file ends first.
    bool skip_to(long number) {
        std::string_view line;
        while (count_ < number - 1) {
            if (!next(line)) return false;
        }
        return true;
    }
    // Scans the next line as a read of reals does, keeping its first `most`
    // values: done, end_of_file, or read_error for what no read accepts (the
    // input's error_message says why).
    read_status scan_values(line_values& values, std::size_t most) {
        values = line_values{};
        line_collector collector(values, most);
        const long before = input_.lines_read();
        const read_status status = input_.scan_tokens(collector);
        count_ += input_.lines_read() - before;
        return status;
    }
    // Reads to the end; the non-blank lines read after line `after`.
    long non_blank_after(long after) {
        long found = 0;
        std::string_view line;
        while (next(line)) found += count_ > after && !is_blank_line(line);
        return found;
    }
    long count() const { return count_; }
    const std::string& error_message() const { return input_.error_message(); }
    void report_cut(report& r) const {
        r.add_tally(cut_, level::warning,
                    "lines are longer than " + std::to_string(longest_checked_line) +
                        " characters; only their start is checked");
    }

private:
    text_input& input_;
    std::string buffer_;
    long count_ = 0;
    tally cut_;
};

// Which entries are missing, per albedo and wavelength node, as "day 15 (all),
// day 46 (125, 175 DU)": those whose column marks them and, as the default
// treatment has it, those whose 60 kernel values all do.
void report_missing(report& r, const std::array<bool, entry_count>& missing, long marked_by_kernels) {
    long total = std::count(missing.begin(), missing.end(), true);
    if (total == 0) return;
    const std::string by_column = "column below " + number_text(missing_column_limit);
    const std::string by_kernels = "by their kernel values";
    std::string how = by_column;
    if (marked_by_kernels == total) {
        how = by_kernels;
    } else if (marked_by_kernels > 0) {
        how = std::to_string(total - marked_by_kernels) + " by a " + by_column + ", " +
              std::to_string(marked_by_kernels) + " " + by_kernels;
    }
    r.add(0, level::note, std::to_string(total) + " of " + std::to_string(entry_count) + " entries are missing (" +
                              how + ")");
    std::vector<std::string> patterns;  // per albedo and wavelength node
    for (int a = 0; a < albedo_node_count; ++a) {
        for (int w = 0; w < wavelength_node_count; ++w) {
            std::string pattern;
            std::vector<std::string> per_day;
            int count = 0;
            for (int d = 0; d < day_node_count; ++d) {
                std::string nodes;
                int in_day = 0;
                for (int o = 0; o < ozone_node_count; ++o) {
                    if (!missing[entry_index(a, w, d, o)]) continue;
                    nodes += (in_day++ ? ", " : "") + number_text(ozone_grid[o]);
                }
                if (in_day == 0) continue;
                count += in_day;
                const std::string which = in_day == ozone_node_count ? std::string("all columns") : nodes + " DU";
                per_day.push_back(which);
                pattern += (pattern.empty() ? "" : "; ") + std::string("day ") + number_text(day_grid[d]) +
                           " (" + which + ")";
            }
            if (per_day.size() == static_cast<std::size_t>(day_node_count) &&
                std::all_of(per_day.begin(), per_day.end(), [&](const std::string& p) { return p == per_day[0]; })) {
                pattern = "every day (" + per_day[0] + ")";
            }
            patterns.push_back(count == 0 ? "none" : std::to_string(count) + " missing: " + pattern);
        }
    }
    if (std::all_of(patterns.begin(), patterns.end(), [&](const std::string& p) { return p == patterns[0]; })) {
        r.add(0, level::note, "every albedo and wavelength node: " + patterns[0]);
        return;
    }
    for (int a = 0; a < albedo_node_count; ++a) {
        for (int w = 0; w < wavelength_node_count; ++w) {
            const std::string& pattern = patterns[a * wavelength_node_count + w];
            if (pattern == "none") continue;
            r.add(0, level::note, "albedo " + number_text(albedo_grid[a]) + ", " +
                                      number_text(wavelength_grid[w]) + " nm: " + pattern);
        }
    }
}

}  // namespace

namespace {

// What reading a band table's data lines finds, line by line.
struct band_entries {
    std::array<bool, entry_count> missing{};  // as the default treatment has them
    tally at_limit, implausible, extra_numbers;
    // Present by their column, missing by their numbers: at every level, or at some.
    tally marked_by_kernels, levels_marked;
    bool layout_intact = true;
};

// The findings of one data line; false when the layout is lost from here on.
bool check_data_line(const line_values& v, long line_number, const std::string& where, std::size_t entry,
                     report& r, band_entries& e) {
    if (!v.bad_token.empty()) {
        r.add(line_number, level::error, "'" + v.bad_token + "' is not a number" + where + ": a run would end here");
        return false;
    }
    const long long count = v.count;
    if (v.slash && count < data_line_value_count) {
        r.add(line_number, level::error,
              "a slash ends the entry after " + std::to_string(count) +
                  " numbers: the rest keep the previous entry's values" + where);
    } else if (count < data_line_value_count) {
        r.add(line_number, level::error,
              "the line holds " + std::to_string(count) + " numbers, not " + std::to_string(data_line_value_count) +
                  ": the read takes the rest from the next line, so the layout shifts from here and every later "
                  "entry is read from the wrong numbers" + where);
        return false;
    } else if (count > data_line_value_count) {
        e.extra_numbers.add(line_number);
    }
    if (v.nulls) {
        r.add(line_number, level::error, "an empty value (two commas or r*) keeps the previous entry's number" + where);
    }
    if (v.values.empty()) return true;  // a slash first: the entry keeps the previous one's values
    const double column = v.values[0];
    e.missing[entry] = column < missing_column_limit;
    if (column == missing_column_limit) e.at_limit.add(line_number);
    if (column < missing_column_limit) return true;
    // A missing value (997 or more) is a mark, not an implausible kernel.
    std::size_t marked = 0;
    bool implausible = false;
    for (std::size_t k = 1; k < v.values.size(); ++k) {
        if (is_missing_value(v.values[k])) {
            ++marked;
        } else if (!range_of(plausibility::kernel_value).holds(v.values[k])) {
            implausible = true;
        }
    }
    if (implausible) e.implausible.add(line_number);
    // Values a slash or a null left to the previous entry are not this entry's.
    if (v.values.size() < data_line_value_count || v.nulls || marked == 0) return true;
    if (marked == static_cast<std::size_t>(level_count)) {
        e.missing[entry] = true;
        e.marked_by_kernels.add(line_number);
    } else {
        e.levels_marked.add(line_number);
    }
    return true;
}

band_entries read_band_entries(checked_lines& lines, report& r) {
    band_entries e;
    line_values v;
    const auto blocks = band_blocks();
    for (int block = 0; block < band_block_count; ++block) {
        const auto [a, w, d] = blocks[block];
        for (int o = 0; o < ozone_node_count; ++o) {
            const long line_number = band_data_line(block, o);
            if (!lines.skip_to(line_number)) {
                e.layout_intact = false;
                return e;
            }
            const std::string where = " (the entry for " + entry_description(a, w, d, o) + ")";
            const read_status status = lines.scan_values(v, data_line_value_count);
            if (status == read_status::end_of_file) {
                e.layout_intact = false;
                return e;
            }
            if (status == read_status::read_error) {
                r.add(line_number, level::error, lines.error_message() + " (a run would end here)");
                e.layout_intact = false;
                return e;
            }
            if (!check_data_line(v, line_number, where, entry_index(a, w, d, o), r, e)) {
                e.layout_intact = false;
                return e;
            }
        }
    }
    return e;
}

}  // namespace

std::vector<finding> check_band_table(const std::string& name, text_input& input) {
    report r{name, {}};
    checked_lines lines(input);
    const band_entries e = read_band_entries(lines, r);
    const tally& extra_numbers = e.extra_numbers;
    const tally& at_limit = e.at_limit;
    const tally& implausible = e.implausible;
    const long trailing = lines.non_blank_after(band_file_line_count);
    if (lines.count() < band_file_line_count) {
        r.add(end_of_file_line(lines.count()), level::error,
              (lines.count() == 0 ? std::string("the file is empty")
                                  : "the file ends after line " + std::to_string(lines.count())) +
                  "; a band table has " + std::to_string(band_file_line_count) + " lines (a run would end here)");
    }
    r.add_tally(extra_numbers, level::warning,
                "data lines hold more than " + std::to_string(data_line_value_count) + " numbers; the ones after the " +
                    std::to_string(data_line_value_count) + "st are ignored");
    r.add_tally(at_limit, level::note,
                "entries have a column of exactly " + number_text(missing_column_limit) + ", which counts as present");
    r.add_tally(implausible, level::warning, outside(plausibility::kernel_value));
    const std::string marks = number_text(missing_value_limit) + " or more";
    r.add_tally(e.marked_by_kernels, level::note,
                "entries have a column of " + number_text(missing_column_limit) + " or more but " + marks +
                    " at all " + std::to_string(level_count) + " levels: with the table's gaps skipped (the "
                    "default) they are missing, as if their column were below " + number_text(missing_column_limit) +
                    " (" + gaps_option + "=legacy interpolates their numbers)");
    r.add_tally(e.levels_marked, level::note,
                "entries hold " + marks + " at some of their " + std::to_string(level_count) +
                    " levels: with the table's gaps skipped (the default) a station's kernels have those levels "
                    "missing (written as " + number_text(missing_fill_value) + " where the other band has a value; " +
                    gaps_option + "=legacy interpolates the numbers)");
    lines.report_cut(r);
    if (trailing > 0) {
        r.add(band_file_line_count + 1, level::note,
              std::to_string(trailing) + " non-blank lines after line " + std::to_string(band_file_line_count) +
                  " are never read");
    }
    if (e.layout_intact) report_missing(r, e.missing, e.marked_by_kernels.count);
    return r.findings;
}

namespace {

struct map_tallies {
    tally split_groups, lost_numbers, out_of_range;
};

enum class group_end {
    complete,    // all its numbers read (or a slash cut it short, as a run allows)
    no_group,    // the file ends before the group: the map holds fewer groups
    run_stops,   // the file ends inside it, or a value cannot be read
};

// One group of albedo_map_latitude_count numbers, read as a run reads it,
// with what is odd about it.
group_end check_map_group(checked_lines& lines, int group, report& r, map_tallies& t) {
    const std::string groups = std::to_string(albedo_map_longitude_count);
    const std::string numbers = std::to_string(albedo_map_latitude_count);
    const long first_line = lines.count() + 1;
    line_values v;
    int taken = 0;
    while (taken < albedo_map_latitude_count) {
        const read_status status = lines.scan_values(v, static_cast<std::size_t>(albedo_map_latitude_count - taken));
        const long line = lines.count();
        if (status == read_status::end_of_file && line == 0) {
            r.add(0, level::error, "the file is empty, without any of its " + groups + " groups (a run would end here)");
            return group_end::no_group;
        }
        if (status == read_status::end_of_file && taken == 0) {
            r.add(end_of_file_line(line), level::error,
                  "the file ends after line " + std::to_string(line) + ", holding " + std::to_string(group) + " of " +
                      groups + " groups (a run would end here)");
            return group_end::no_group;
        }
        if (status == read_status::end_of_file) {
            r.add(end_of_file_line(line), level::error,
                  "the file ends after line " + std::to_string(line) + ", in group " + std::to_string(group + 1) +
                      " of " + groups + " after " + std::to_string(taken) + " of its " + numbers +
                      " numbers (a run would end here)");
            return group_end::run_stops;
        }
        if (status == read_status::read_error) {
            r.add(line, level::error, lines.error_message() + " (a run would end here)");
            return group_end::run_stops;
        }
        if (!v.bad_token.empty()) {
            r.add(line, level::error, "'" + v.bad_token + "' is not a number (a run would end here)");
            return group_end::run_stops;
        }
        for (double value : v.values) {
            if (!std::isnan(value) && !range_of(plausibility::map_albedo).holds(value)) t.out_of_range.add(line);
        }
        if (v.nulls) {
            r.add(line, level::warning,
                  "group " + std::to_string(group + 1) + " has an empty value: that cell keeps the previous month's albedo");
        }
        taken += static_cast<int>(v.values.size());
        if (v.slash && taken < albedo_map_latitude_count) {
            r.add(line, level::error,
                  "a slash cuts group " + std::to_string(group + 1) + " short after " + std::to_string(taken) + " of " +
                      numbers + " numbers: the remaining cells keep the previous month's albedo (0 in January)");
            taken = albedo_map_latitude_count;
        }
        if (v.count > static_cast<long long>(v.values.size())) t.lost_numbers.add(line);
    }
    if (lines.count() > first_line) t.split_groups.add(first_line);
    return group_end::complete;
}

}  // namespace

std::vector<finding> check_albedo_map(const std::string& name, text_input& input) {
    report r{name, {}};
    checked_lines lines(input);
    map_tallies t;
    for (int group = 0; group < albedo_map_longitude_count; ++group) {
        const group_end end = check_map_group(lines, group, r, t);
        if (end == group_end::run_stops) return r.findings;
        if (end == group_end::no_group) break;
    }
    const std::string numbers = std::to_string(albedo_map_latitude_count);
    r.add_tally(t.lost_numbers, level::warning,
                "lines hold numbers after the group's " + numbers + "th, which are ignored (a group cut short "
                "on an earlier line shifts the rest of the map)");
    r.add_tally(t.split_groups, level::note, "groups run over several lines (fine for the reader)");
    r.add_tally(t.out_of_range, level::warning, outside(plausibility::map_albedo));
    const long trailing = lines.non_blank_after(lines.count());
    lines.report_cut(r);
    if (trailing > 0) {
        r.add(0, level::note, std::to_string(trailing) + " non-blank lines after group " +
                                  std::to_string(albedo_map_longitude_count) + " are never read");
    }
    return r.findings;
}

namespace {

// The records, read as a run reads them.
void check_series_records(report& r, text_input& input) {
    tally beyond, odd_day, odd_column, odd_year;
    long records = 0;
    const double unread = std::nan("");
    while (true) {
        measurement_record record{unread, unread, unread};
        const read_status status = input.read_values(
            {real_item(record.year), real_item(record.day_number), real_item(record.ozone_column)});
        if (status == read_status::read_error) {
            r.add(input.error_line(), level::error, input.error_message() + " (a run would end here)");
            break;
        }
        if (status == read_status::end_of_file) {
            if (!std::isnan(record.year)) {
                r.add(input.lines_read(), level::warning, "the last record is incomplete and is dropped");
            }
            break;
        }
        ++records;
        const long line = input.lines_read();
        if (records > series_capacity) {
            beyond.add(line);
            continue;
        }
        if (!is_plausible_day(record.day_number)) odd_day.add(line);
        if (!is_plausible_column(record.ozone_column)) odd_column.add(line);
        if (!range_of(plausibility::series_year).holds(record.year)) odd_year.add(line);
    }
    if (records == 0) {
        r.add(0, level::note, "0 records read: a run writes the output's header lines only, and says so");
    } else {
        r.add(0, level::note, std::to_string(std::min<long>(records, series_capacity)) + " records read");
    }
    r.add_tally(beyond, level::warning,
                "records beyond the " + std::to_string(series_capacity) + "th are never read by a run");
    // The bounds of the run's own note on such records.
    r.add_tally(odd_day, level::warning,
                "day numbers lie outside " + number_text(plausible_day_first) + " to below " +
                    number_text(plausible_day_end));
    r.add_tally(odd_column, level::warning,
                "ozone columns lie outside " + range_text(plausible_column_low, plausible_column_high) + " DU");
    r.add_tally(odd_year, level::warning, outside(plausibility::series_year));
}

constexpr std::size_t record_value_count = 3;

// The values of one line of text, scanned by the reader's grammar.
line_values values_of_line(std::string_view text) {
    line_values values;
    text_input input = text_input::from_text("", text);
    line_collector collector(values, record_value_count);
    if (input.scan_tokens(collector) == read_status::read_error) values.bad_token = "?";
    return values;
}

// The series line by line: what the record reads let through without a word.
// A read takes a record across line ends and drops the rest of its last
// line, so a line short of a value takes the next line's first value and
// loses the record of that line.
void check_series_lines(report& r, text_input& input) {
    checked_lines lines(input);
    tally short_lines, long_lines, commas;
    std::string first_comma;
    std::string_view line;
    while (lines.next(line)) {
        if (is_blank_line(line)) continue;
        // A line whose only separators are commas ("2012,46,300") uses them as meant.
        const std::string_view values = line.substr(line.find_first_not_of(" \t"));
        const bool blank_between = values.substr(0, values.find_last_not_of(" \t") + 1).find_first_of(" \t") !=
                                   std::string_view::npos;
        if (const std::size_t comma = comma_between_digits(line); comma != std::string_view::npos && blank_between) {
            if (commas.count == 0) first_comma = comma_reading(line, comma);
            commas.add(lines.count());
        }
        const line_values v = values_of_line(line);
        if (!v.bad_token.empty()) continue;  // the record reads stop there, and say so
        if (v.count < static_cast<long long>(record_value_count) && !v.slash) short_lines.add(lines.count());
        if (v.count > static_cast<long long>(record_value_count)) long_lines.add(lines.count());
    }
    const std::string three = std::to_string(record_value_count);
    r.add_tally(short_lines, level::warning,
                "lines hold fewer than " + three + " values: the record takes the rest from the next line, whose "
                "own record is lost");
    r.add_tally(long_lines, level::warning,
                "lines hold more than " + three + " values: those after the " + three + "rd are ignored");
    r.add_tally(commas, level::warning, "lines hold a comma between two digits, which separates two values",
                ": " + first_comma);
    lines.report_cut(r);
}

}  // namespace

std::vector<finding> check_series(const std::string& name, text_input& records, text_input& lines) {
    report r{name, {}};
    check_series_records(r, records);
    check_series_lines(r, lines);
    return r.findings;
}

namespace {

// Where the value of a value line ends at a comma between two digits
// ("43,93"): the position of the comma, or npos. Whatever follows the value
// is never read.
std::size_t decimal_comma(std::string_view line) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) return std::string_view::npos;
    const std::size_t end = line.find_first_of(" \t,/", start);
    if (end == std::string_view::npos || line[end] != ',') return std::string_view::npos;
    return comma_between_digits(line.substr(0, end + 2)) == end ? end : std::string_view::npos;
}

// The longitude as the albedo look-up takes it: wrapped into -180..180, then
// clamped to the maps' cell centres. Only the climatology looks it up; the
// output's header shows it as read either way.
void report_longitude(report& r, const run_parameters& p) {
    const double as_read = p.longitude_as_read;
    const double wrapped = wrap_longitude(as_read);
    const double taken = clamp_longitude(as_read);
    const std::string shown = number_text(as_read);
    const std::string outside = "the longitude " + shown + " lies outside " + number_text(-half_turn) + " to " +
                                number_text(half_turn) + " degrees east";
    const bool looked_up = p.albedo_source == climatology_albedo_source;
    if (looked_up && wrapped != as_read) {
        r.add(longitude_line, level::warning,
              outside + ": the albedo look-up takes the same meridian, so " + shown + " is taken as " +
                  number_text(wrapped) +
                  (taken != wrapped ? ", and the albedo at the nearest cell centre " + number_text(taken) : "") +
                  " (the header shows it as read)");
        return;
    }
    if (!(as_read >= -half_turn && as_read <= half_turn)) {
        r.add(longitude_line, level::warning, outside + " (the header shows it as read)");
    }
    if (looked_up && taken != as_read) {
        r.add(longitude_line, level::warning,
              "the longitude " + shown + " lies outside the albedo maps' cell centres " +
                  number_text(westernmost_cell_centre) + " to " + number_text(easternmost_cell_centre) +
                  ": the albedo is taken at " + number_text(taken) + " (the maps do not wrap around the " +
                  number_text(half_turn) + "th meridian)");
    }
}

struct parameter_check {
    std::vector<finding> findings;
    std::optional<run_parameters> parameters;
};

parameter_check check_parameters(const std::string& path, const std::string& shown_name) {
    parameter_check out;
    report r{shown_name, {}};
    std::vector<std::string> lines;
    {
        text_input input(path);
        checked_lines first(input);
        std::string_view line;
        while (static_cast<int>(lines.size()) < parameter_line_count && first.next(line)) lines.emplace_back(line);
    }
    for (int line : number_lines) {
        if (static_cast<std::size_t>(line) > lines.size()) continue;
        const std::string& text = lines[line - 1];
        if (text.find_first_not_of(" \t") == std::string_view::npos) {
            r.add(line, level::error,
                  "the value line is empty: the read takes its value from the next line, so every "
                  "later line shifts");
        } else if (const std::size_t comma = decimal_comma(text); comma != std::string::npos) {
            const std::size_t start = text.find_first_not_of(" \t");
            r.add(line, level::warning,
                  "a comma between two digits ends the value: " + comma_reading(text, comma) + ", so the value is " +
                      text.substr(start, comma - start));
        }
    }
    try {
        text_input input(path);
        run_parameters p = read_run_parameters(input);
        // The run's own finding, so that both say the same.
        if (const range_check check = check_run_parameters(p); check != range_check::passed) {
            r.add(check_line(check), level::error, check_finding(check, p) + ": a run stops with a message");
        }
        report_longitude(r, p);
        if (!(std::abs(p.latitude_as_read) < northern_clamp_limit) && check_run_parameters(p) == range_check::passed) {
            r.add(latitude_line, level::warning,
                  "the latitude " + number_text(p.latitude_as_read) + " lies beyond the tables' " +
                      number_text(northern_clamp_limit) + " degrees: the kernels are computed at " +
                      number_text(clamp_latitude(p.latitude_as_read)) + " while the header shows the value as read");
        }
        if (lines.size() >= series_file_line && lines[series_file_line - 1].size() > series_file_name_width &&
            !is_blank_line(std::string_view(lines[series_file_line - 1]).substr(series_file_name_width))) {
            r.add(series_file_line, level::warning, "the line is longer than " + std::to_string(series_file_name_width) +
                                          " characters: the file name is cut to '" +
                                          trimmed_series_file_name(p) + "'");
        }
        out.parameters = p;
    } catch (const run_error& e) {
        r.add(e.line(), level::error, e.message() + " (a run would end here)");
    }
    out.findings = std::move(r.findings);
    return out;
}

void append(std::vector<finding>& all, std::vector<finding> more) {
    all.insert(all.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

}  // namespace

namespace {

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0 || errno != ENOENT; }

using file_check = std::vector<finding> (*)(const std::string& name, text_input& input);

// The findings of `check` on the file at `path`, named `name`; a file that
// cannot be opened is one finding.
std::vector<finding> check_file(const std::string& name, const std::string& path, file_check check) {
    try {
        text_input input(path);
        return check(name, input);
    } catch (const run_error& e) {
        return {{name, e.line(), level::error, e.message()}};
    }
}

}  // namespace

std::vector<finding> check_band_table(const std::string& name, const std::string& text) {
    text_input input = text_input::from_text(name, text);
    return check_band_table(name, input);
}

std::vector<finding> check_albedo_map(const std::string& name, const std::string& text) {
    text_input input = text_input::from_text(name, text);
    return check_albedo_map(name, input);
}

std::vector<finding> check_series(const std::string& name, const std::string& text) {
    text_input records = text_input::from_text(name, text);
    text_input lines = text_input::from_text(name, text);
    return check_series(name, records, lines);
}

bool is_directory(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

namespace {

// Findings of one file together, in the order a run reads the files; within a
// file, the whole-file findings first, then by line.
void sort_by_file_and_line(std::vector<finding>& findings, const std::vector<std::string>& order) {
    const auto rank = [&](const finding& f) { return std::find(order.begin(), order.end(), f.file) - order.begin(); };
    std::stable_sort(findings.begin(), findings.end(), [&](const finding& a, const finding& b) {
        const auto ra = rank(a), rb = rank(b);
        return ra != rb ? ra < rb : a.line < b.line;
    });
}

}  // namespace

namespace {

// The findings for the files of one directory, in the order the files are
// checked. Names are relative to the directory, as a run in it opens them,
// and shown as a user would open them from here.
class directory_check {
public:
    explicit directory_check(const std::string& directory)
        : here_(directory == "."), prefix_(here_ ? "" : directory.back() == '/' ? directory : directory + "/") {}

    const std::string& prefix() const { return prefix_; }
    std::string path(const std::string& name) const {
        if (!name.empty() && name.front() == '/') return name;
        return here_ ? "./" + name : prefix_ + name;
    }
    std::string shown(const std::string& name) const {
        return !name.empty() && name.front() == '/' ? name : prefix_ + name;
    }
    bool exists_here(const std::string& name) const { return !input_file_missing(path(name)); }

    // `what` is "the file" or what names it; the message says where it was
    // looked for, as a run's does.
    void missing(const std::string& name, const std::string& what, const std::string& consequence) {
        order_.push_back(shown(name));
        all_.push_back({shown(name), 0, level::error, what + " " + why_file_is_missing(path(name)) + ": " + consequence});
    }
    void check(const std::string& name, file_check how) {
        order_.push_back(shown(name));
        append(all_, check_file(shown(name), path(name), how));
    }
    // The series, opened twice: once for its records, once for its lines.
    void check_series_file(const std::string& name) {
        order_.push_back(shown(name));
        try {
            text_input records(path(name));
            text_input lines(path(name));
            append(all_, check_series(shown(name), records, lines));
        } catch (const run_error& e) {
            all_.push_back({shown(name), e.line(), level::error, e.message()});
        }
    }
    void add(finding f) { all_.push_back(std::move(f)); }
    void add(std::vector<finding> findings) { append(all_, std::move(findings)); }
    void expect_file(const std::string& name) { order_.push_back(shown(name)); }
    bool no_error() const {
        return std::none_of(all_.begin(), all_.end(), [](const finding& f) { return f.severity == level::error; });
    }
    std::vector<finding> sorted() {
        sort_by_file_and_line(all_, order_);
        return std::move(all_);
    }

private:
    bool here_;
    std::string prefix_;
    std::vector<finding> all_;
    std::vector<std::string> order_;  // of the files, as shown
};

std::optional<run_parameters> check_parameter_file(directory_check& d) {
    d.expect_file(parameter_file_name);
    if (!d.exists_here(parameter_file_name)) {
        d.missing(parameter_file_name, "the file", "a run there stops at once");
        return std::nullopt;
    }
    try {
        parameter_check p = check_parameters(d.path(parameter_file_name), d.shown(parameter_file_name));
        d.add(std::move(p.findings));
        return p.parameters;
    } catch (const run_error& e) {
        d.add({d.shown(parameter_file_name), e.line(), level::error, e.message()});
        return std::nullopt;
    }
}

void check_series_file(directory_check& d, const run_parameters& parameters) {
    const std::string series = trimmed_series_file_name(parameters);
    if (series.empty()) {
        d.add({d.shown(parameter_file_name), series_file_line, level::error,
               "line " + std::to_string(series_file_line) + " names no measurement file"});
    } else if (d.exists_here(series)) {
        d.check_series_file(series);
    } else {
        d.missing(series,
                  "the measurement file, named on line " + std::to_string(series_file_line) + " of " +
                      parameter_file_name + ",",
                  "a run fails where it would write its output, leaving any earlier one; correct line " +
                      std::to_string(series_file_line) + " (columns 1-" + std::to_string(series_file_name_width) +
                      ") or put the file there");
    }
}

// Every band table, or with station_only the station's pair.
void check_band_tables(directory_check& d, const check_options& options, const std::optional<run_parameters>& p) {
    std::vector<int> bands;
    if (options.station_only && p) {
        const int j = find_band_index(clamp_latitude(p->station_latitude));
        if (j > 0) bands = {j, j + 1};
    } else {
        for (int b = 1; b <= band_count; ++b) bands.push_back(b);
    }
    for (int b : bands) {
        const std::string name = band_table_file_name(b);
        if (d.exists_here(name)) {
            d.check(name, check_band_table);
        } else {
            d.missing(name, "the file", "a run at a latitude that needs it stops there");
        }
    }
}

void check_albedo_maps(directory_check& d) {
    for (int m = 1; m <= month_count; ++m) {
        const std::string name = albedo_file_name(m);
        if (d.exists_here(name)) {
            d.check(name, check_albedo_map);
        } else {
            d.missing(name, "the file", "every run reads it, and stops there");
        }
    }
}

}  // namespace

std::vector<finding> check_inputs(const check_options& options) {
    if (!is_directory(options.directory)) {
        const char* why = exists(options.directory) ? "is not a directory" : "the directory does not exist";
        return {{options.directory, 0, level::error, why}};
    }
    directory_check d(options.directory);
    const std::optional<run_parameters> parameters = check_parameter_file(d);
    if (parameters) check_series_file(d, *parameters);
    check_band_tables(d, options, parameters);
    check_albedo_maps(d);
    if (options.station_only && parameters && d.no_error()) {
        d.add(check_fill_leaks(*parameters, d.prefix(), d.shown(parameter_file_name), options.gaps));
    }
    return d.sorted();
}

std::string format_finding(const finding& f) {
    static const char* const names[] = {"error", "warning", "note"};
    std::string text = f.file;
    if (f.line > 0) text += ":" + std::to_string(f.line);
    return text + ": " + names[static_cast<int>(f.severity)] + ": " + f.message;
}

}  // namespace o3avk::check
