// SPDX-License-Identifier: BSD-3-Clause
#include "input/text_input.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "edge/diagnostics.h"
#include "input/number_parse.h"
#include "files/file_paths.h"
#include "edge/run_error.h"

namespace o3avk {

namespace {

constexpr std::size_t shown_token_length = 40;
constexpr std::size_t smallest_buffer = 4;

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool ends_token(char c) { return is_blank(c) || c == ',' || c == '/'; }

}  // namespace

std::string quoted_token(std::string_view token) {
    std::string shown = "'";
    for (std::size_t i = 0; i < token.size() && i < shown_token_length; ++i) {
        const unsigned char c = static_cast<unsigned char>(token[i]);
        if (c >= 0x20 && c < 0x7f) {
            shown += static_cast<char>(c);
        } else {
            static const char hex[] = "0123456789abcdef";
            shown += "\\x";
            shown += hex[c >> 4];
            shown += hex[c & 0xf];
        }
    }
    if (token.size() > shown_token_length) shown += "...";
    return shown + "'";
}

namespace {

// What a file that is not a regular file is, for its diagnostic.
const char* kind_of_special_file(mode_t mode) {
    if (S_ISDIR(mode)) return "is a directory, not a text file";
    if (S_ISFIFO(mode)) return "is a FIFO, not a regular file";
    if (S_ISCHR(mode)) return "is a character device, not a regular file";
    if (S_ISBLK(mode)) return "is a block device, not a regular file";
    if (S_ISSOCK(mode)) return "is a socket, not a regular file";
    return "is not a regular file";
}

// The absolute directory a relative `name` is looked up in, for diagnostics:
// from the working directory as the user reached it, as the station is named.
std::string directory_of_name(const std::string& name) {
    const std::string directory = directory_of(name);
    if (directory.front() == '/') return directory;
    std::string absolute = working_directory();
    if (absolute.empty()) return directory == "." ? "the working directory" : directory;
    if (directory != ".") absolute += (absolute == "/" ? "" : "/") + directory;
    return absolute;
}

// A read-only descriptor for an existing `name`: nothing is ever created, so
// that a run in the wrong directory or with a mistyped name leaves no empty
// file behind that a later run would read as valid. Only a regular file is
// read: a FIFO without a writer or a device such as /dev/zero would hang the
// run or never end. The open itself does not wait (O_NONBLOCK), so that a
// FIFO is refused at once.
int open_for_reading(const std::string& name) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            throw run_error(failure_kind::input, name, 0, "the file " + why_file_is_missing(name), error);
        throw run_error(failure_kind::input, name, 0, "cannot open the file: " + system_message(error), error);
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        throw run_error(failure_kind::input, name, 0, "cannot open the file: " + system_message(error), error);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        throw run_error(failure_kind::input, name, 0, kind_of_special_file(info.st_mode));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace

std::string why_file_is_missing(const std::string& name) {
    struct stat link {};
    if (::lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char target[4096];
        const ssize_t length = ::readlink(name.c_str(), target, sizeof target - 1);
        const std::string shown = length > 0 ? std::string(target, static_cast<std::size_t>(length)) : "?";
        return "is a symbolic link to " + quoted_token(shown) + ", which does not exist (in " +
               directory_of_name(name) + ")";
    }
    return "does not exist in " + directory_of_name(name);
}

text_input::text_input(std::string file_name)
    : file_name_(std::move(file_name)), buffer_(new char[input_buffer_size]), capacity_(input_buffer_size) {
    fd_ = open_for_reading(file_name_);
}

text_input::text_input(std::string file_name, std::string_view content, std::size_t buffer_size)
    : file_name_(std::move(file_name)),
      buffer_(new char[std::max(buffer_size, smallest_buffer)]),
      capacity_(std::max(buffer_size, smallest_buffer)),
      memory_(content) {
    text_ = memory_;
}

text_input::~text_input() { close(); }

void text_input::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    text_ = {};
    source_done_ = true;
}

// Moves the unread bytes to the front and appends what the file has next.
// False when nothing more comes: the file has ended.
bool text_input::fill() {
    if (source_done_) return false;
    if (begin_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (end_ == capacity_) return true;
    std::size_t got = 0;
    if (fd_ >= 0) {
        ssize_t n = 0;
        do {
            n = ::read(fd_, buffer_.get() + end_, capacity_ - end_);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            throw run_error(failure_kind::input, file_name_, line_number_ + (in_line_ ? 0 : 1),
                            "cannot read the file: " + system_message(errno));
        }
        got = static_cast<std::size_t>(n);
    } else {
        got = std::min(capacity_ - end_, text_.size());
        std::memcpy(buffer_.get() + end_, text_.data(), got);
        text_.remove_prefix(got);
    }
    if (got == 0) {
        source_done_ = true;
        return false;
    }
    end_ += got;
    return true;
}

bool text_input::begin_line() {
    if (in_line_) finish_line();
    if (begin_ == end_ && !fill()) return false;
    ++line_number_;
    in_line_ = true;
    return true;
}

// Consumes the rest of the current line and its line end.
void text_input::finish_line() {
    while (true) {
        const char* data = buffer_.get() + begin_;
        const void* line_feed = std::memchr(data, '\n', end_ - begin_);
        if (line_feed != nullptr) {
            begin_ += static_cast<std::size_t>(static_cast<const char*>(line_feed) - data) + 1;
            break;
        }
        begin_ = end_;
        if (!fill()) break;
    }
    in_line_ = false;
}

// The buffered, unread part of the current line, never empty unless it
// reaches the line end. A carriage return at the end of the buffered bytes is
// held back until the next byte tells whether it ends the line.
std::string_view text_input::line_piece(bool& reaches_line_end) {
    while (true) {
        const char* data = buffer_.get() + begin_;
        const std::size_t available = end_ - begin_;
        const void* line_feed = available > 0 ? std::memchr(data, '\n', available) : nullptr;
        std::size_t length = line_feed != nullptr
                                 ? static_cast<std::size_t>(static_cast<const char*>(line_feed) - data)
                                 : available;
        const bool ends_in_cr = length > 0 && data[length - 1] == '\r';
        if (line_feed != nullptr || source_done_) {
            // At the end of the file, a carriage return as its last byte ends the line.
            reaches_line_end = true;
            return {data, ends_in_cr ? length - 1 : length};
        }
        if (length > (ends_in_cr ? 1u : 0u)) {
            reaches_line_end = false;
            return {data, ends_in_cr ? length - 1 : length};
        }
        fill();
    }
}

read_status text_input::fail(std::string message) {
    error_line_ = line_number_;
    error_message_ = std::move(message);
    return read_status::read_error;
}

namespace {

// r*v or r*: the repeat count, or 0 when it is not a positive count of digits.
std::int32_t repeat_count(std::string_view count_text) {
    std::int32_t repeat = 0;
    const bool digits_only =
        !count_text.empty() && count_text.find_first_not_of("0123456789") == std::string_view::npos;
    if (!digits_only || parse_integer(count_text, repeat) != parse_outcome::ok || repeat <= 0) return 0;
    return repeat;
}

// Fills the items of a read_values from the scanned tokens.
class item_filler final : public token_sink {
public:
    item_filler(std::span<const read_item> items, read_extent& extent) : items_(items), extent_(extent) {
        extent_ = {};
        skip_empty_blocks();
    }

    bool complete() const { return item_ == items_.size(); }

    scan_step take(const scanned_token& token) override {
        if (token.kind != token_kind::line_end) {
            if (extent_.first_line == 0) extent_.first_line = token.line;
            extent_.last_line = token.line;
        }
        switch (token.kind) {
            case token_kind::line_end: return scan_step::go_on;
            case token_kind::slash: return scan_step::stop;
            case token_kind::bad_repeat:
                problem = quoted_token(token.text) + " has no positive repeat count before '*'";
                return scan_step::error;
            case token_kind::null_value:
                // Repetitions beyond the last item are dropped with the rest of the line.
                for (std::int32_t r = 0; r < token.repeat && !complete(); ++r) advance();
                break;
            case token_kind::value:
                for (std::int32_t r = 0; r < token.repeat && !complete(); ++r) {
                    if (!store(token.text)) return scan_step::error;
                }
                break;
        }
        return complete() ? scan_step::stop : scan_step::go_on;
    }

private:
    void skip_empty_blocks() {
        while (item_ < items_.size() && items_[item_].count == 0) ++item_;
    }
    void advance() {
        if (++element_ >= items_[item_].count) {
            element_ = 0;
            ++item_;
            skip_empty_blocks();
        }
    }
    // Stores one value into the current destination; false, with the problem
    // said, when the token is not a value of its kind.
    bool store(std::string_view token) {
        const read_item& target = items_[item_];
        if (target.kind == item_kind::real) {
            double value = 0.0;
            const parse_outcome outcome = parse_real(token, value);
            if (outcome == parse_outcome::out_of_range) return refuse(quoted_token(token) + " is beyond the range of a double");
            if (outcome != parse_outcome::ok) return refuse(quoted_token(token) + " is not a number");
            static_cast<double*>(target.destination)[element_] = value;
        } else {
            std::int32_t value = 0;
            const parse_outcome outcome = parse_integer(token, value);
            if (outcome == parse_outcome::not_an_integer) {
                return refuse(quoted_token(token) + " is not an integer (an integer has no decimal point and no exponent)");
            }
            if (outcome == parse_outcome::out_of_range) {
                return refuse(quoted_token(token) + " is beyond the range of a 32-bit integer");
            }
            if (outcome != parse_outcome::ok) return refuse(quoted_token(token) + " is not an integer");
            static_cast<std::int32_t*>(target.destination)[element_] = value;
        }
        ++extent_.values;
        advance();
        return true;
    }
    bool refuse(std::string why) {
        problem = std::move(why);
        return false;
    }

    std::span<const read_item> items_;
    read_extent& extent_;
    std::size_t item_ = 0;
    std::size_t element_ = 0;
};

}  // namespace

read_status text_input::read_values(std::span<const read_item> items) {
    item_filler filler(items, last_read_);
    if (filler.complete()) return skip_line();
    std::size_t values = 0;
    bool all_real = true;
    for (const read_item& item : items) {
        values += item.count;
        all_real = all_real && item.kind == item_kind::real;
    }
    if (plain_lines_ && all_real && values <= plain_line_most_values && take_plain_line(items, values)) {
        return read_status::done;
    }
    return scan_tokens(filler);
}

namespace {

// The values of a plain line (see take_plain_line) that begins at `data` and
// ends before `stop` (its CR excluded) into `taken`; false, with `taken`
// partly written, when the line is not plain. The number reader may look
// ahead up to `readable`.
bool plain_line_values(const char* data, const char* stop, const char* readable, std::size_t values,
                       double* taken) {
    const char* p = data;
    for (std::size_t v = 0; v < values; ++v) {
        while (p < stop && is_blank(*p)) ++p;
        const char* const number_end = parse_plain_decimal(p, stop, readable, taken[v]);
        if (number_end == nullptr) return false;
        // The token ends with the number: between values at a blank, after
        // the last one at any separator (the scan stops there anyway).
        if (number_end < stop && (v + 1 < values ? !is_blank(*number_end) : !ends_token(*number_end))) return false;
        p = number_end;
    }
    return true;
}

}  // namespace

bool text_input::buffered_line(buffered_line_span& line) const {
    const char* data = buffer_.get() + begin_;
    const std::size_t available = end_ - begin_;
    const void* line_feed = std::memchr(data, '\n', available);
    if (line_feed == nullptr && !source_done_) return false;
    const std::size_t length =
        line_feed != nullptr ? static_cast<std::size_t>(static_cast<const char*>(line_feed) - data) : available;
    line.data = data;
    // A CR before the line feed, or as the file's last byte, ends the line.
    line.stop = data + (length > 0 && data[length - 1] == '\r' ? length - 1 : length);
    line.consumed = line_feed != nullptr ? length + 1 : length;
    return true;
}

void text_input::consume_line(const buffered_line_span& line) {
    ++line_number_;
    begin_ += line.consumed;
    in_line_ = false;
}

// The common line, read without the general scan: the next line is in the
// buffer and begins with `values` tokens that parse_real_fast takes, separated
// by blanks and tabs. Such a line gives exactly what the scan gives: the
// tokens' values in order, the rest of the line unread. Anything else (a
// comma, a slash or a repeat among the values, a line in pieces, too few
// values, a token of another form) returns false with nothing stored, and the
// scan reads the line.
bool text_input::take_plain_line(std::span<const read_item> items, std::size_t values) {
    if (in_line_) finish_line();
    if (begin_ == end_ && !fill()) return false;
    buffered_line_span line;
    if (!buffered_line(line)) return false;
    double taken[plain_line_most_values];
    if (!plain_line_values(line.data, line.stop, buffer_.get() + end_, values, taken)) return false;
    std::size_t v = 0;
    for (const read_item& item : items) {
        for (std::size_t e = 0; e < item.count; ++e) static_cast<double*>(item.destination)[e] = taken[v++];
    }
    consume_line(line);
    last_read_ = {values, line_number_, line_number_};
    return true;
}

std::size_t text_input::read_plain_lines(std::size_t values, double* out, std::size_t most) {
    if (!plain_lines_ || values == 0 || values > plain_line_most_values) return 0;
    if (in_line_) finish_line();
    std::size_t lines = 0;
    while (lines < most) {
        if (begin_ == end_ && !fill()) break;
        buffered_line_span line;
        if (!buffered_line(line)) {
            // The line goes on beyond the buffered bytes: read more, once.
            fill();
            if (!buffered_line(line)) break;
        }
        if (!plain_line_values(line.data, line.stop, buffer_.get() + end_, values, out + lines * values)) break;
        consume_line(line);
        ++lines;
    }
    return lines;
}

namespace {

// What a token between separators is: a value, r*v (v repeated r times),
// r* (r nulls), or a repeat whose count is no positive number of digits.
scanned_token value_token(std::string_view token, long line) {
    const std::size_t star = token.find('*');
    if (star == std::string_view::npos) return {token_kind::value, 1, token, line};
    const std::int32_t repeat = repeat_count(token.substr(0, star));
    if (repeat == 0) return {token_kind::bad_repeat, 1, token, line};
    const std::string_view text = token.substr(star + 1);
    return {text.empty() ? token_kind::null_value : token_kind::value, repeat, text, line};
}

}  // namespace

read_status text_input::scan_tokens(token_sink& sink) {
    // A token must fit in the buffer beside a held-back CR and one more byte.
    const std::size_t token_limit = std::min(longest_value_token, capacity_ - 2);
    scan_step step = scan_step::go_on;
    // Hands on one token; true when the scan ends with it.
    const auto hand_on = [&](token_kind kind, std::int32_t repeat = 1, std::string_view text = {}) {
        step = sink.take(scanned_token{kind, repeat, text, line_number_});
        return step != scan_step::go_on;
    };
    const auto outcome = [&] { return step == scan_step::error ? fail(sink.problem) : read_status::done; };

    // The start of a read counts as a separator: a leading comma is a null.
    bool after_comma = true;
    while (true) {
        if (!begin_line()) return read_status::end_of_file;
        bool line_end = false;
        do {
            const std::string_view piece = line_piece(line_end);
            std::size_t pos = 0;
            while (pos < piece.size()) {
                const char c = piece[pos];
                if (is_blank(c)) {
                    ++pos;
                    continue;
                }
                if (c == ',') {
                    ++pos;
                    if (after_comma && hand_on(token_kind::null_value)) {
                        begin_ += pos;
                        return outcome();
                    }
                    after_comma = true;
                    continue;
                }
                if (c == '/') {
                    begin_ += pos;
                    hand_on(token_kind::slash);
                    return outcome();
                }
                std::size_t end = pos;
                while (end < piece.size() && !ends_token(piece[end])) ++end;
                const std::string_view token = piece.substr(pos, end - pos);
                if (token.size() > token_limit) {
                    begin_ += pos;
                    return fail(quoted_token(token) + " is longer than any value can be (over " +
                                diagnostic_number(token_limit) + " characters)");
                }
                if (end == piece.size() && !line_end) {
                    // The token may go on in bytes not yet read: read them, then look again.
                    begin_ += pos;
                    pos = 0;
                    fill();
                    break;
                }
                pos = end;
                after_comma = false;
                const scanned_token value = value_token(token, line_number_);
                if (hand_on(value.kind, value.repeat, value.text)) {
                    begin_ += pos;
                    return outcome();
                }
            }
            begin_ += pos;
        } while (!line_end);
        if (hand_on(token_kind::line_end)) return outcome();
    }
}

read_status text_input::skip_line() {
    return begin_line() ? read_status::done : read_status::end_of_file;
}

long text_input::skip_to_content_line() {
    while (begin_line()) {
        bool line_end = false;
        do {
            const std::string_view piece = line_piece(line_end);
            if (piece.find_first_not_of(" \t\r") != std::string_view::npos) return line_number_;
            begin_ += piece.size();
        } while (!line_end);
    }
    return 0;
}

// Hands `take` the first `most` characters of the line just begun, piece by
// piece; the rest of the line stays for finish_line. Returns their count.
template <typename Take>
std::size_t text_input::take_line_start(std::size_t most, Take take) {
    std::size_t taken = 0;
    bool line_end = false;
    while (taken < most && !line_end) {
        const std::string_view piece = line_piece(line_end);
        const std::string_view part = piece.substr(0, most - taken);
        take(part);
        taken += part.size();
        begin_ += part.size();
    }
    return taken;
}

read_status text_input::read_text_field(std::span<char> field) {
    if (!begin_line()) return read_status::end_of_file;
    const std::size_t filled = take_line_start(field.size(), [&, at = field.data()](std::string_view part) mutable {
        std::memcpy(at, part.data(), part.size());
        at += part.size();
    });
    std::fill(field.begin() + static_cast<std::ptrdiff_t>(filled), field.end(), ' ');
    return read_status::done;
}

read_status text_input::read_line(std::string& line, std::size_t most, bool& cut) {
    line.clear();
    if (!begin_line()) return read_status::end_of_file;
    take_line_start(most, [&](std::string_view part) { line.append(part); });
    bool line_end = false;
    cut = !line_piece(line_end).empty();
    return read_status::done;
}

void text_input::require(read_status status, std::string_view what) const {
    if (status == read_status::done) return;
    if (status == read_status::read_error) {
        throw run_error(failure_kind::input, file_name_, error_line_,
                        error_message_ + ", reading " + std::string(what));
    }
    if (line_number_ == 0) {
        throw run_error(failure_kind::input, file_name_, 0, "the file is empty (" + std::string(what) + " is missing)");
    }
    throw run_error(failure_kind::input, file_name_, line_number_ + 1,
                    "the file ends after line " + diagnostic_number(line_number_) + ", before " + std::string(what) +
                        " could be read");
}

std::string path_at(const input_location& where, const std::string& name) {
    return !name.empty() && name.front() == '/' ? name : where.directory + name;
}

text_input open_input(const input_location& where, const std::string& name) {
    return text_input(where.directory + name);
}

bool input_file_missing(const std::string& name) {
    struct stat info {};
    return ::stat(name.c_str(), &info) != 0 && errno == ENOENT;
}

}  // namespace o3avk
