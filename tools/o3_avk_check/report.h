// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// What the checker finds: one finding a line, the list each file's check
// fills, like findings counted and reported as one, and the two ways a
// finding shows a number.
#include <string>
#include <vector>

#include <o3avk/errors.h>
#include <o3avk/inputs.h>

namespace o3avk::check {

enum class level { error, warning, note };

struct finding {
    std::string file;
    long line = 0;  // 0: the file as a whole
    level severity = level::note;
    std::string message;
};

// "FILE:LINE: level: message", or "FILE: level: message" for the whole file.
std::string format_finding(const finding& f);

void append(std::vector<finding>& all, std::vector<finding> more);

// A count of like findings with the first few lines, reported as one.
struct tally {
    static constexpr int lines_listed = 3;  // first line numbers shown
    long count = 0;
    std::vector<long> first_lines;
    void add(long line);
    // "line 4" or "lines 4, 9, 12".
    std::string lines_text() const;
};

// The findings of one file.
struct report {
    std::string file;
    std::vector<finding> findings;
    void add(long line, level severity, std::string message);
    // "COUNT WHAT (first on lines ...)AFTER" on the first line counted; nothing
    // for an empty tally.
    void add_tally(const tally& t, level severity, const std::string& what, const std::string& after = "");
};

// "-1 to 5": bounds as a finding states them.
std::string range_text(double low, double high);

// "years lie outside 1900 to 2100": a plausible range's warning.
std::string outside(plausibility check);

// Four significant digits, for computed kernel values and their range.
std::string four_digits(double value);

}  // namespace o3avk::check
