// SPDX-License-Identifier: BSD-3-Clause
#include "report.h"

#include <cstdio>
#include <iterator>

namespace o3avk::check {

// Builds findings and turns them and their numbers into text. A check fills a report, directly or
// through a tally that folds like findings into one; append joins the lists of several files, and
// format_finding writes each entry out.
std::string format_finding(const finding& f) {
    static const char* const names[] = {"error", "warning", "note"};
    std::string text = f.file;
    if (f.line > 0) text += ":" + std::to_string(f.line);
    return text + ": " + names[static_cast<int>(f.severity)] + ": " + f.message;
}

void append(std::vector<finding>& all, std::vector<finding> more) {
    all.insert(all.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

void tally::add(long line) {
    // The count goes on after the list is full: five lines give a count of 5 and three listed
    // numbers.
    if (count++ < lines_listed) first_lines.push_back(line);
}

std::string tally::lines_text() const {
    std::string text = first_lines.size() == 1 ? "line " : "lines ";
    for (std::size_t i = 0; i < first_lines.size(); ++i) {
        text += (i ? ", " : "") + std::to_string(first_lines[i]);
    }
    return text;
}

void report::add(long line, level severity, std::string message) {
    findings.push_back({file, line, severity, std::move(message)});
}

void report::add_tally(const tally& t, level severity, const std::string& what, const std::string& after) {
    if (t.count == 0) return;
    // A count above 0 means that add stored a line, so front() has one to return.
    add(t.first_lines.front(), severity,
        std::to_string(t.count) + " " + what + " (first on " + t.lines_text() + ")" + after);
}

std::string number_text(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    std::string shown = text;
    if (const std::size_t e = shown.find("e+"); e != std::string::npos) {
        // "1e+06" becomes "1e6". %g writes a positive exponent only from 6 digits up, so a nonzero
        // digit is found; negative exponents stay as printed.
        const std::size_t digits = shown.find_first_not_of('0', e + 2);
        shown = shown.substr(0, e + 1) + shown.substr(digits);
    }
    return shown;
}

std::string range_text(double low, double high) { return number_text(low) + " to " + number_text(high); }

std::string outside(plausibility check) {
    const plausible_range& range = range_of(check);
    return std::string(range.what) + " outside " + range_text(range.low, range.high);
}

std::string four_digits(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", value);
    return text;
}

}  // namespace o3avk::check
