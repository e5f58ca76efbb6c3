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

// The words a count stands before, of one and of several: {"line holds", "lines hold"}.
struct counted {
    std::string one, many;
    const std::string& of(long count) const { return count == 1 ? one : many; }
};

// "1 non-blank line after line 1320 is never read", "2 ... are never read".
std::string never_read_text(long count, const std::string& after);

// The findings of one file.
struct report {
    std::string file;
    std::vector<finding> findings;
    void add(long line, level severity, std::string message);
    // "COUNT WHAT REST (first on lines ...)AFTER" on the first line counted,
    // WHAT in the number of the count; nothing for an empty tally.
    void add_tally(const tally& t, level severity, const counted& what, const std::string& rest,
                   const std::string& after = "");
};

// "-1 to 5": bounds as a finding states them.
std::string range_text(double low, double high);

// The words of a plausible range's warning, and its bounds: {"year lies",
// "years lie"} and " outside 1900 to 2100".
counted outside_what(plausibility check);
std::string outside_bounds(plausibility check);

// Four significant digits, for computed kernel values and their range.
std::string four_digits(double value);

}  // namespace o3avk::check
