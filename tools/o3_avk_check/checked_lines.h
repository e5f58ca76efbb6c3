// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// A file's lines and values as the reader sees them, for every check: the
// reader's own token scanner, with what the findings say about a line.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "report.h"
#include <o3avk/inputs.h>

namespace o3avk::check {

// Lines longer than this are checked in their first part only, so that the
// check's memory stays bounded whatever the input.
constexpr std::size_t longest_checked_line = 1 << 20;

bool is_blank_line(std::string_view line);

// The line a run's message names when a file ends before a read: the one
// after the last, or 0 for an empty file.
long end_of_file_line(long lines_read);

// The first comma with a digit on either side ("312,6"), or npos.
std::size_t comma_between_digits(std::string_view line);

// What the reader makes of the text around such a comma: "'312,6' reads as
// 312 and 6 (a decimal comma?)".
std::string comma_reading(std::string_view line, std::size_t comma);

// What one line holds for a free-format read of reals, scanned by the
// reader's own grammar.
struct line_values {
    std::vector<double> values;  // the first ones (see scan_values), nulls as NaN
    long long count = 0;         // values and nulls on the line, repeats counted
    bool slash = false;
    bool nulls = false;
    std::string bad_token;       // the first value that is not a number
};

// The values of one line of text as a read of `most` reals takes them; a
// line no read accepts has the bad token "?".
line_values values_of_line(std::string_view text, std::size_t most);

// The lines of one file as the reader sees them (LF ends, a CR before it or
// at the end of the file dropped), read one at a time.
class checked_lines {
public:
    explicit checked_lines(text_input& input) : input_(input) {}

    // The next line, or false at the end of the file.
    bool next(std::string_view& line);
    // Reads up to line `number` (from 1), which stays unread; false when the file ends first.
    bool skip_to(long number);
    // Scans the next line as a read of reals does, keeping its first `most`
    // values: done, end_of_file, or read_error for what no read accepts (the
    // input's error_message says why).
    read_status scan_values(line_values& values, std::size_t most);
    // Reads to the end; the non-blank lines read after line `after`.
    long non_blank_after(long after);
    long count() const { return count_; }
    const std::string& error_message() const { return input_.error_message(); }
    // The warning on lines cut at longest_checked_line, if any were.
    void report_cut(report& r) const;

private:
    text_input& input_;
    std::string buffer_;
    long count_ = 0;
    tally cut_;
};

}  // namespace o3avk::check
