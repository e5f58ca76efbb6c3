// SPDX-License-Identifier: BSD-3-Clause
#include "series_check.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "checked_lines.h"

namespace o3avk::check {

namespace {

constexpr std::size_t record_value_count = 3;

// Records that a run reads without a word but that look wrong.
struct record_tallies {
    tally beyond, odd_day, odd_column, odd_year;
};

// A record that ends on line `line`.
void judge_record(const measurement_record& record, long line, record_tallies& t) {
    if (!is_plausible_day(record.day_number)) t.odd_day.add(line);
    if (!is_plausible_column(record.ozone_column)) t.odd_column.add(line);
    if (!range_of(plausibility::series_year).holds(record.year)) t.odd_year.add(line);
}

void report_record_count(report& r, long records) {
    if (records == 0) {
        r.add(0, level::note, "0 records read: a run writes the output's header lines only, and says so");
    } else {
        r.add(0, level::note, diagnostic_number(records) + (records == 1 ? " record read" : " records read"));
    }
}

void report_record_tallies(report& r, const record_tallies& t) {
    // The bounds of the run's own note on such records.
    r.add_tally(t.odd_day, level::warning,
                {"day number lies", "day numbers lie"},
                " outside " + diagnostic_number(plausible_day_first) + " to below " +
                    diagnostic_number(plausible_day_end));
    r.add_tally(t.odd_column, level::warning, {"ozone column lies", "ozone columns lie"},
                " outside " + range_text(plausible_column_low, plausible_column_high) + " DU");
    r.add_tally(t.odd_year, level::warning, outside_what(plausibility::series_year),
                outside_bounds(plausibility::series_year));
}

// The records, read as a run reads them, and what a run would note of the
// series' end, in its words.
void check_series_records(report& r, text_input& input) {
    record_tallies t;
    long records = 0;
    while (records < series_capacity) {
        measurement_record record;
        const read_status status = input.read_values(
            {real_item(record.year), real_item(record.day_number), real_item(record.ozone_column)});
        if (status == read_status::read_error) {
            r.add(input.error_line(), level::error, input.error_message() + " (a run would end here)");
            report_record_count(r, records);
            report_record_tallies(r, t);
            return;
        }
        if (status == read_status::end_of_file) {
            if (const series_lines cut = incomplete_record_lines(input); cut.first > 0) {
                r.add(cut.first, level::warning, incomplete_record_text(input.file_name(), cut));
            }
            break;
        }
        ++records;
        judge_record(record, input.last_read().last_line, t);
    }
    if (records == series_capacity) {
        if (const long line = line_beyond_capacity(input); line > 0) {
            r.add(line, level::warning, beyond_capacity_text(input.file_name(), line));
        }
    }
    report_record_count(r, records);
    report_record_tallies(r, t);
}

// Whether a blank separates two of the line's values. A line whose only
// separators are commas ("2012,46,300") uses them as meant.
bool has_blank_between_values(std::string_view line) {
    const std::string_view values = line.substr(line.find_first_not_of(" \t"));
    return values.substr(0, values.find_last_not_of(" \t") + 1).find_first_of(" \t") != std::string_view::npos;
}

// Lines that the record reads take in a way their writer hardly meant.
struct line_tallies {
    tally short_lines, long_lines, commas;
    std::string first_comma;  // what the first such comma reads as
};

void judge_line(std::string_view line, long number, line_tallies& t) {
    if (const std::size_t comma = comma_between_digits(line);
        comma != std::string_view::npos && has_blank_between_values(line)) {
        if (t.commas.count == 0) t.first_comma = comma_reading(line, comma);
        t.commas.add(number);
    }
    const line_values v = values_of_line(line, record_value_count);
    if (!v.bad_token.empty()) return;  // the record reads stop there, and say so
    if (v.count < static_cast<long long>(record_value_count) && !v.slash) t.short_lines.add(number);
    if (v.count > static_cast<long long>(record_value_count)) t.long_lines.add(number);
}

void report_line_tallies(report& r, const line_tallies& t) {
    const std::string three = diagnostic_number(record_value_count);
    r.add_tally(t.short_lines, level::warning, {"line holds", "lines hold"},
                " fewer than " + three + " values: the record takes the rest from the line after it (whose own "
                "record is lost), or, on the last line, is not read");
    r.add_tally(t.long_lines, level::warning, {"line holds", "lines hold"},
                " more than " + three + " values: those after the " + three + "rd are ignored");
    r.add_tally(t.commas, level::warning, {"line holds", "lines hold"},
                " a comma between two digits, which separates two values", ": " + t.first_comma);
}

// The series line by line: what the record reads let through without a word.
// A read takes a record across line ends and drops the rest of its last
// line, so a line short of a value takes the next line's first value and
// loses the record of that line.
void check_series_lines(report& r, text_input& input) {
    checked_lines lines(input);
    line_tallies t;
    std::string_view line;
    while (lines.next(line)) {
        if (!is_blank_line(line)) judge_line(line, lines.count(), t);
    }
    report_line_tallies(r, t);
    lines.report_cut(r);
}

}  // namespace

std::vector<finding> check_series(const std::string& name, text_input& records, text_input& lines) {
    report r{name, {}};
    check_series_records(r, records);
    check_series_lines(r, lines);
    return r.findings;
}

std::vector<finding> check_series(const std::string& name, const std::string& text) {
    text_input records = text_input::from_text(name, text);
    text_input lines = text_input::from_text(name, text);
    return check_series(name, records, lines);
}

}  // namespace o3avk::check
