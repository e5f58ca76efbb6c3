// SPDX-License-Identifier: BSD-3-Clause
#include "report.h"

#include <cstdio>
#include <iterator>

namespace o3avk::check {

// Turns findings into lines of text and collects them for one file. A tally gathers the line
// numbers of like findings, report::add_tally folds it into a single finding through report::add,
// and format_finding renders the result. The table of names must keep the order of the level enum,
// as the severity is its index.
std::string format_finding(const finding& f) {
    static const char* const names[] = {"error", "warning", "note"};
    std::string text = f.file;
    if (f.line > 0) text += ":" + diagnostic_number(f.line);
    return text + ": " + names[static_cast<int>(f.severity)] + ": " + f.message;
}

void append(std::vector<finding>& all, std::vector<finding> more) {
    all.insert(all.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

void tally::add(long line) {
    // Compares the count before raising it: after five calls the count is 5 and the first three
    // lines are stored.
    if (count++ < lines_listed) first_lines.push_back(line);
}

std::string tally::lines_text() const {
    std::string text = first_lines.size() == 1 ? "line " : "lines ";
    for (std::size_t i = 0; i < first_lines.size(); ++i) {
        text += (i ? ", " : "") + diagnostic_number(first_lines[i]);
    }
    return text;
}

void report::add(long line, level severity, std::string message) {
    findings.push_back({file, line, severity, std::move(message)});
}

void report::add_tally(const tally& t, level severity, const counted& what, const std::string& rest,
                       const std::string& after) {
    // An empty tally has no first line, so front() below relies on this return.
    if (t.count == 0) return;
    // Filed under the first line counted, whatever the count.
    add(t.first_lines.front(), severity,
        diagnostic_number(t.count) + " " + what.of(t.count) + rest + " (first on " + t.lines_text() + ")" + after);
}

std::string range_text(double low, double high) { return diagnostic_number(low) + " to " + diagnostic_number(high); }

counted outside_what(plausibility check) { return {range_of(check).what_one, range_of(check).what}; }

std::string outside_bounds(plausibility check) {
    return " outside " + range_text(range_of(check).low, range_of(check).high);
}

std::string never_read_text(long count, const std::string& after) {
    return diagnostic_number(count) + (count == 1 ? " non-blank line " : " non-blank lines ") + after +
           (count == 1 ? " is" : " are") + " never read";
}

std::string four_digits(double value) { return diagnostic_number(value, 4); }

}  // namespace o3avk::check
