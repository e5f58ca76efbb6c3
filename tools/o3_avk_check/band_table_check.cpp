// SPDX-License-Identifier: BSD-3-Clause
#include "band_table_check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <regex>
#include <string_view>

#include "checked_lines.h"
#include <o3avk/band_tables.h>
#include <o3avk/kernel_values.h>

namespace o3avk::check {

namespace {

// What reading a band table's data lines finds, line by line.
struct band_entries {
    std::array<bool, entry_count> missing{};  // as the default treatment has them
    tally at_limit, implausible, extra_numbers;
    // Present by their column, missing by their numbers: at every level, or at some.
    tally marked_by_kernels, levels_marked;
    bool layout_intact = true;
};

// A heading line that names another node than its block's: a wavelength
// (any number followed by "nm"), an albedo or a day. A run takes the block
// by its place in the file whatever its heading says, so such a table is
// likely one for other nodes (another wavelength range).
struct heading_mismatch {
    const char* what;    // "a wavelength"
    const char* before;  // "albedo ": before a value
    const char* unit;    // " nm": after it
    tally lines;
    std::string first;  // "line 2 names 320 nm, where its block holds the 440 nm node's kernels"
};

struct heading_checks {
    heading_mismatch wavelength{"a wavelength", "", " nm", {}, {}};
    heading_mismatch albedo{"an albedo", "albedo ", "", {}, {}};
    heading_mismatch day{"a day", "day ", "", {}, {}};
};

// The numbers of `line` that `pattern`'s first group matches.
std::vector<double> numbers_matching(std::string_view line, const std::regex& pattern) {
    std::vector<double> numbers;
    for (std::cregex_iterator it(line.data(), line.data() + line.size(), pattern), end; it != end; ++it) {
        numbers.push_back(std::strtod((*it)[1].str().c_str(), nullptr));
    }
    return numbers;
}

void check_heading_numbers(std::string_view line, long line_number, const std::regex& pattern, double node,
                           heading_mismatch& m) {
    for (const double named : numbers_matching(line, pattern)) {
        if (std::abs(named - node) <= 1e-9 * std::max(1.0, std::abs(node))) continue;
        if (m.lines.count == 0) {
            m.first = "line " + diagnostic_number(line_number) + " names " + m.before + diagnostic_number(named) +
                      m.unit + ", where its block holds the " + m.before + diagnostic_number(node) + m.unit +
                      " node's kernels";
        }
        m.lines.add(line_number);
        return;
    }
}

// The heading of `block`, line `line_number`, against the block's nodes.
void check_heading(std::string_view line, long line_number, const band_block& block, heading_checks& h) {
    static const std::regex wavelength(R"(([0-9]+(?:\.[0-9]*)?(?:[eE][-+]?[0-9]+)?)\s*nm(?![A-Za-z]))");
    static const std::regex albedo(R"((?:^|[^A-Za-z])[Aa]lbedo\s*[=:]?\s*([-+]?[0-9]*\.?[0-9]+))");
    static const std::regex day(R"((?:^|[^A-Za-z])[Dd]ay\s*[=:]?\s*([-+]?[0-9]*\.?[0-9]+))");
    const auto [a, w, d] = block;
    check_heading_numbers(line, line_number, wavelength, wavelength_grid[w], h.wavelength);
    check_heading_numbers(line, line_number, albedo, albedo_grid[a], h.albedo);
    check_heading_numbers(line, line_number, day, day_grid[d], h.day);
}

void report_headings(report& r, const heading_checks& h) {
    for (const heading_mismatch* m : {&h.wavelength, &h.albedo, &h.day}) {
        r.add_tally(m->lines, level::warning, {"heading line names", "heading lines name"},
                    std::string(" ") + m->what + " other than the block's node",
                    ": " + m->first + "; a run reads headings as any content and takes the block as its place in "
                    "the file says, so the table may be one for other nodes");
    }
}

// The findings on the numbers a data line holds; false when the layout is
// lost from here on.
bool check_line_layout(const line_values& v, long line_number, const std::string& where, report& r,
                       band_entries& e) {
    if (!v.bad_token.empty()) {
        r.add(line_number, level::error, "'" + v.bad_token + "' is not a number" + where + ": a run would end here");
        return false;
    }
    const long long count = v.count;
    if (v.slash && count < data_line_value_count) {
        r.add(line_number, level::error,
              "a slash ends the entry after " + diagnostic_number(count) +
                  " numbers: the rest keep the previous entry's values" + where);
    } else if (count < data_line_value_count) {
        r.add(line_number, level::error,
              "the line holds " + diagnostic_number(count) + " numbers, not " +
                  diagnostic_number(data_line_value_count) +
                  ": the read takes the rest from the next line, so the layout shifts from here and every later "
                  "entry is read from the wrong numbers" +
                  where);
        return false;
    } else if (count > data_line_value_count) {
        e.extra_numbers.add(line_number);
    }
    if (v.nulls) {
        r.add(line_number, level::error, "an empty value (two commas or r*) keeps the previous entry's number" + where);
    }
    return true;
}

// Of an entry's kernel values: how many are missing values (997 or more,
// a mark rather than an implausible kernel), and whether any other lies
// outside the plausible range.
struct kernel_marks {
    std::size_t marked = 0;
    bool implausible = false;
};

kernel_marks marks_of_kernel_values(const std::vector<double>& values) {
    kernel_marks m;
    for (std::size_t k = 1; k < values.size(); ++k) {
        if (is_missing_value(values[k])) {
            ++m.marked;
        } else if (!range_of(plausibility::kernel_value).holds(values[k])) {
            m.implausible = true;
        }
    }
    return m;
}

// Whether the entry is missing, by its column or by all its kernel values,
// and what is odd about its numbers.
void judge_entry(const line_values& v, long line_number, std::size_t entry, band_entries& e) {
    if (v.values.empty()) return;  // a slash first: the entry keeps the previous one's values
    const double column = v.values[0];
    e.missing[entry] = column < missing_column_limit;
    if (column == missing_column_limit) e.at_limit.add(line_number);
    if (column < missing_column_limit) return;
    const kernel_marks m = marks_of_kernel_values(v.values);
    if (m.implausible) e.implausible.add(line_number);
    // Values a slash or a null left to the previous entry are not this entry's.
    if (v.values.size() < data_line_value_count || v.nulls || m.marked == 0) return;
    if (m.marked == static_cast<std::size_t>(level_count)) {
        e.missing[entry] = true;
        e.marked_by_kernels.add(line_number);
    } else {
        e.levels_marked.add(line_number);
    }
}

// Reads and judges the data line of one entry; false when the layout is lost
// from here on (the file ends, or a run would stop).
bool read_data_line(checked_lines& lines, const band_block& block, int block_number, int o, report& r,
                    band_entries& e) {
    const auto [a, w, d] = block;
    const long line_number = band_data_line(block_number, o);
    if (!lines.skip_to(line_number)) return false;
    const std::string where = " (the entry for " + entry_description(a, w, d, o) + ")";
    line_values v;
    const read_status status = lines.scan_values(v, data_line_value_count);
    if (status == read_status::end_of_file) return false;
    if (status == read_status::read_error) {
        r.add(line_number, level::error, lines.error_message() + " (a run would end here)");
        return false;
    }
    if (!check_line_layout(v, line_number, where, r, e)) return false;
    judge_entry(v, line_number, entry_index(a, w, d, o), e);
    return true;
}

band_entries read_band_entries(checked_lines& lines, report& r, heading_checks& h) {
    band_entries e;
    const auto blocks = band_blocks();
    for (int block = 0; block < band_block_count; ++block) {
        const long heading = static_cast<long>(block) * band_block_line_count + 1;
        std::string_view line;
        if (lines.skip_to(heading) && lines.next(line)) check_heading(line, heading, blocks[block], h);
        for (int o = 0; o < ozone_node_count; ++o) {
            if (!read_data_line(lines, blocks[block], block, o, r, e)) {
                e.layout_intact = false;
                return e;
            }
        }
    }
    return e;
}

// The error of a table that ends before its last line.
void report_short_table(report& r, long lines_read) {
    if (lines_read >= band_file_line_count) return;
    r.add(end_of_file_line(lines_read), level::error,
          (lines_read == 0 ? std::string("the file is empty")
                           : "the file ends after line " + diagnostic_number(lines_read)) +
              "; a band table has " + diagnostic_number(band_file_line_count) + " lines (a run would end here)");
}

// The counted findings of the data lines.
void report_entry_tallies(report& r, const band_entries& e) {
    r.add_tally(e.extra_numbers, level::warning, {"data line holds", "data lines hold"},
                " more than " + diagnostic_number(data_line_value_count) +
                    " numbers; the ones after the " + diagnostic_number(data_line_value_count) + "st are ignored");
    r.add_tally(
        e.at_limit, level::note, {"entry has", "entries have"},
        " a column of exactly " + diagnostic_number(missing_column_limit) + ", which counts as present");
    r.add_tally(e.implausible, level::warning, outside_what(plausibility::kernel_value),
                outside_bounds(plausibility::kernel_value));
    const std::string marks = diagnostic_number(missing_value_limit) + " or more";
    r.add_tally(e.marked_by_kernels, level::note, {"entry has", "entries have"},
                " a column of " + diagnostic_number(missing_column_limit) + " or more but " + marks +
                    " at all " + diagnostic_number(level_count) +
                    " levels: with the table's gaps skipped (the "
                    "default) such an entry is missing, as if its column were below " +
                    diagnostic_number(missing_column_limit) + " (" + gaps_option +
                    "=legacy interpolates the numbers)");
    r.add_tally(e.levels_marked, level::note, {"entry holds", "entries hold"},
                " " + marks + " at some of the " + diagnostic_number(level_count) +
                    " levels: with the table's gaps skipped (the default) a station's kernels have those levels "
                    "missing (written as " +
                    diagnostic_number(missing_fill_value) + " where the other band has a value; " + gaps_option +
                    "=legacy interpolates the numbers)");
}

bool all_same(const std::vector<std::string>& texts) {
    return std::all_of(texts.begin(), texts.end(), [&](const std::string& t) { return t == texts[0]; });
}

// How the missing entries are marked: "column below 1e17", "by their kernel
// values", or how many each way.
std::string how_missing_entries_are_marked(long total, long marked_by_kernels) {
    const std::string by_column = "column below " + diagnostic_number(missing_column_limit);
    const std::string by_kernels = "by their kernel values";
    if (marked_by_kernels == total) return by_kernels;
    if (marked_by_kernels == 0) return by_column;
    return diagnostic_number(total - marked_by_kernels) + " by a " + by_column + ", " +
           diagnostic_number(marked_by_kernels) + " " + by_kernels;
}

// The entries missing on one day node of one albedo and wavelength node:
// how many, and which ("all columns", or "125, 575 DU").
struct day_missing {
    int count = 0;
    std::string which;
};

day_missing missing_on_day(const std::array<bool, entry_count>& missing, int a, int w, int d) {
    day_missing m;
    std::string nodes;
    for (int o = 0; o < ozone_node_count; ++o) {
        if (!missing[entry_index(a, w, d, o)]) continue;
        nodes += (m.count++ ? ", " : "") + diagnostic_number(ozone_grid[o]);
    }
    m.which = m.count == ozone_node_count ? std::string("all columns") : nodes + " DU";
    return m;
}

// One albedo and wavelength node's missing entries: "none", "24 missing:
// every day (125, 575 DU)" or "20 missing: day 15 (all columns); day 46 (...)".
std::string missing_pattern(const std::array<bool, entry_count>& missing, int a, int w) {
    std::string pattern;
    std::vector<std::string> per_day;
    int count = 0;
    for (int d = 0; d < day_node_count; ++d) {
        const day_missing m = missing_on_day(missing, a, w, d);
        if (m.count == 0) continue;
        count += m.count;
        per_day.push_back(m.which);
        pattern +=
            (pattern.empty() ? "" : "; ") + std::string("day ") + diagnostic_number(day_grid[d]) + " (" + m.which + ")";
    }
    if (per_day.size() == static_cast<std::size_t>(day_node_count) && all_same(per_day)) {
        pattern = "every day (" + per_day[0] + ")";
    }
    return count == 0 ? "none" : diagnostic_number(count) + " missing: " + pattern;
}

// Which entries are missing, per albedo and wavelength node: those whose
// column marks them and, as the default treatment has it, those whose 60
// kernel values all do.
void report_missing(report& r, const std::array<bool, entry_count>& missing, long marked_by_kernels) {
    const long total = std::count(missing.begin(), missing.end(), true);
    if (total == 0) return;
    r.add(0, level::note,
          diagnostic_number(total) + " of " + diagnostic_number(entry_count) + " entries are missing (" +
              how_missing_entries_are_marked(total, marked_by_kernels) + ")");
    std::vector<std::string> patterns;  // per albedo and wavelength node
    for (int a = 0; a < albedo_node_count; ++a) {
        for (int w = 0; w < wavelength_node_count; ++w) patterns.push_back(missing_pattern(missing, a, w));
    }
    if (all_same(patterns)) {
        r.add(0, level::note, "every albedo and wavelength node: " + patterns[0]);
        return;
    }
    for (int a = 0; a < albedo_node_count; ++a) {
        for (int w = 0; w < wavelength_node_count; ++w) {
            const std::string& pattern = patterns[a * wavelength_node_count + w];
            if (pattern == "none") continue;
            r.add(0, level::note,
                  "albedo " + diagnostic_number(albedo_grid[a]) + ", " + diagnostic_number(wavelength_grid[w]) +
                      " nm: " + pattern);
        }
    }
}

}  // namespace

std::vector<finding> check_band_table(const std::string& name, text_input& input) {
    report r{name, {}};
    checked_lines lines(input);
    heading_checks headings;
    const band_entries e = read_band_entries(lines, r, headings);
    const long trailing = lines.non_blank_after(band_file_line_count);
    report_short_table(r, lines.count());
    report_entry_tallies(r, e);
    report_headings(r, headings);
    lines.report_cut(r);
    if (trailing > 0) {
        r.add(band_file_line_count + 1, level::note,
              never_read_text(trailing, "after line " + diagnostic_number(band_file_line_count)));
    }
    if (e.layout_intact) report_missing(r, e.missing, e.marked_by_kernels.count);
    return r.findings;
}

std::vector<finding> check_band_table(const std::string& name, const std::string& text) {
    text_input input = text_input::from_text(name, text);
    return check_band_table(name, input);
}

}  // namespace o3avk::check
