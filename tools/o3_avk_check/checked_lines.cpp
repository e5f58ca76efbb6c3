// SPDX-License-Identifier: BSD-3-Clause
#include "checked_lines.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace o3avk::check {

namespace {

// Reads an input by lines or by values and keeps one line count for both, so that findings can
// name a line. Text lines come through next, which skip_to and non_blank_after loop over; number
// lines go through scan_values, whose line_collector turns the scanner's tokens into a
// line_values. Both ways move the same input forward, so lines must be asked for in file order.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool ends_value_text(char c) { return c == ' ' || c == '\t' || c == ',' || c == '/'; }

// Collects the tokens of one line as a read of `most` reals takes them: the
// tokens after the last value it needs are only counted, never judged, since
// the read drops them unread.
class line_collector final : public token_sink {
public:
    line_collector(line_values& out, std::size_t most) : out_(out), most_(most) {}

    scan_step take(const scanned_token& token) override {
        // Stops at the line's end even when numbers are still wanted, so a short line shows as a
        // count below `most` instead of borrowing from the next line.
        if (token.kind == token_kind::line_end) return scan_step::stop;
        if (out_.values.size() == most_) {
            // With `most` 61, a line of 62 plain numbers ends with 61 values and a count of 62,
            // which marks it as too long.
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
                // NaN holds the null's place, so the values after it keep their index.
                keep(std::nan(""), token.repeat);
                return scan_step::go_on;
            case token_kind::value: return take_value(token);
        }
        return scan_step::go_on;
    }

private:
    static constexpr std::size_t shown_token_length = 40;
    scan_step take_value(const scanned_token& token) {
        double value = 0;
        if (parse_real(token.text, value) != parse_outcome::ok) {
            out_.bad_token = std::string(token.text.substr(0, shown_token_length));
            return scan_step::stop;
        }
        keep(value, token.repeat);
        return scan_step::go_on;
    }
    // The count takes the whole repeat, the list only what fits: with 60 of 61 values kept, 5*0
    // adds 5 to the count but one value. A huge repeat so costs no extra memory.
    void keep(double value, std::int32_t repeat) {
        out_.count += repeat;
        const std::size_t room = most_ - std::min(most_, out_.values.size());
        out_.values.insert(out_.values.end(), std::min<std::size_t>(room, static_cast<std::size_t>(repeat)), value);
    }
    line_values& out_;
    std::size_t most_;
};

}  // namespace

bool is_blank_line(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

long end_of_file_line(long lines_read) { return lines_read == 0 ? 0 : lines_read + 1; }

std::size_t comma_between_digits(std::string_view line) {
    for (std::size_t at = line.find(','); at != std::string_view::npos; at = line.find(',', at + 1)) {
        if (at > 0 && at + 1 < line.size() && is_digit(line[at - 1]) && is_digit(line[at + 1])) return at;
    }
    return std::string_view::npos;
}

// Widens from the comma to the nearest blank, tab, comma or slash: in "10 312,6 5" the comma at 6
// gives start 3 and end 8, so "312" and "6".
std::string comma_reading(std::string_view line, std::size_t comma) {
    constexpr std::size_t longest_shown = 20;  // characters either side
    std::size_t start = comma, end = comma + 1;
    while (start > 0 && comma - start < longest_shown && !ends_value_text(line[start - 1])) --start;
    while (end < line.size() && end - comma <= longest_shown && !ends_value_text(line[end])) ++end;
    const std::string before(line.substr(start, comma - start)), after(line.substr(comma + 1, end - comma - 1));
    return "'" + before + "," + after + "' reads as " + before + " and " + after + " (a decimal comma?)";
}

line_values values_of_line(std::string_view text, std::size_t most) {
    line_values values;
    text_input input = text_input::from_text("", text);
    line_collector collector(values, most);
    if (input.scan_tokens(collector) == read_status::read_error) values.bad_token = "?";
    return values;
}

bool checked_lines::next(std::string_view& line) {
    bool cut = false;
    if (input_.read_line(buffer_, longest_checked_line, cut) != read_status::done) return false;
    ++count_;
    if (cut) cut_.add(count_);
    // The view points into buffer_, so it holds only until the next line is read.
    line = buffer_;
    return true;
}

bool checked_lines::skip_to(long number) {
    std::string_view line;
    while (count_ < number - 1) {
        if (!next(line)) return false;
    }
    return true;
}

read_status checked_lines::scan_values(line_values& values, std::size_t most) {
    values = line_values{};
    line_collector collector(values, most);
    const long before = input_.lines_read();
    const read_status status = input_.scan_tokens(collector);
    count_ += input_.lines_read() - before;
    return status;
}

// Reads on to the end whatever `after` is, so count() is then the file's full length;
// check_band_table needs that before it reports a short table.
long checked_lines::non_blank_after(long after) {
    long found = 0;
    std::string_view line;
    while (next(line)) found += count_ > after && !is_blank_line(line);
    return found;
}

void checked_lines::report_cut(report& r) const {
    r.add_tally(cut_, level::warning, {"line is", "lines are"},
                " longer than " + diagnostic_number(longest_checked_line) +
                    " characters; only the start is checked");
}

}  // namespace o3avk::check
