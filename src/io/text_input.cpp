/*
 * Reads a text file, or a text in memory, line by line and turns lines into numbers, fixed-width
 * text or nothing. Each read starts on a fresh line and returns a status; what is left of its last
 * line is dropped. A malformed value is only recorded by fail(), with its line, and becomes an
 * exception when the caller passes the status to require(), so each status has to go there before
 * the next read. Failures to open or read the file throw at once.
 */
#include "io/text_input.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/number_parse.h"
#include "io/run_error.h"

namespace o3avk {

namespace {

// Counts bytes of the token before escaping, so the shown text can be up to four times as long.
constexpr std::size_t shown_token_length = 40;

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool ends_token(char c) { return is_blank(c) || c == ',' || c == '/'; }

// A token as it may be shown in a diagnostic: printable, and not too long.
std::string quote(std::string_view token) {
    std::string shown = "'";
    for (std::size_t i = 0; i < token.size() && i < shown_token_length; ++i) {
        const unsigned char c = static_cast<unsigned char>(token[i]);
        if (c >= 0x20 && c < 0x7f) {
            shown += static_cast<char>(c);
        } else {
            // Each other byte becomes two hex digits, high half first: 0xe9 is shown as \xe9.
            static const char hex[] = "0123456789abcdef";
            shown += "\\x";
            shown += hex[c >> 4];
            shown += hex[c & 0xf];
        }
    }
    if (token.size() > shown_token_length) shown += "...";
    return shown + "'";
}

std::string system_message(int error) { return std::strerror(error); }

}  // namespace

text_input::text_input(std::string file_name) : file_name_(std::move(file_name)) {
    int fd = ::open(file_name_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        // A file that does not exist is created empty; created_ lets require() say so when the
        // first read finds nothing.
        fd = ::open(file_name_.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
        created_ = fd >= 0;
    }
    if (fd < 0) throw run_error(file_name_, 0, "cannot open the file: " + system_message(errno));
    struct stat info {};
    // Opening a directory for reading succeeds, so it has to be told apart here.
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        throw run_error(file_name_, 0, "is a directory, not a text file");
    }
    // From here the stream owns the descriptor and fclose closes it; only on failure is it closed
    // by hand.
    stream_ = ::fdopen(fd, "r");
    if (stream_ == nullptr) {
        const int error = errno;
        ::close(fd);
        throw run_error(file_name_, 0, "cannot read the file: " + system_message(error));
    }
}

text_input::text_input(std::string file_name, std::string_view content)
    : file_name_(std::move(file_name)), memory_(content) {
    // An empty text gets no stream, since fmemopen may refuse a size of 0; next_line() then
    // reports the end at once.
    if (!memory_.empty()) {
        stream_ = ::fmemopen(memory_.data(), memory_.size(), "r");
        if (stream_ == nullptr) throw run_error(file_name_, 0, "cannot read the text");
    }
}

text_input::~text_input() {
    close();
    // getline allocates this buffer with malloc, hence free; it may still be null.
    std::free(buffer_);
}

void text_input::close() {
    if (stream_ != nullptr) std::fclose(stream_);
    stream_ = nullptr;
}

bool text_input::next_line() {
    if (stream_ == nullptr) return false;
    const ssize_t length = ::getline(&buffer_, &capacity_, stream_);
    if (length < 0) {
        // getline returns -1 both at the end and on a failure; only the stream's error flag tells
        // them apart.
        if (std::ferror(stream_)) {
            throw run_error(file_name_, line_number_ + 1,
                            "cannot read the file: " + system_message(errno));
        }
        return false;
    }
    std::size_t size = static_cast<std::size_t>(length);
    // A carriage return goes only together with the newline after it: "a\r\n" gives "a", while a
    // last line without a newline is kept whole.
    if (size > 0 && buffer_[size - 1] == '\n') {
        --size;
        if (size > 0 && buffer_[size - 1] == '\r') --size;
    }
    // A view into the buffer that the next getline overwrites or moves, so it is valid only until
    // the next line is read.
    line_ = std::string_view(buffer_, size);
    ++line_number_;
    return true;
}

read_status text_input::fail(std::string message) {
    error_line_ = line_number_;
    error_message_ = std::move(message);
    return read_status::read_error;
}

void text_input::advance(std::span<const read_item> items, std::size_t& item,
                         std::size_t& element) {
    // With counts {2, 0, 1}, the step after element 1 of item 0 lands on element 0 of item 2. Past
    // the last value, item equals items.size(), which callers test before storing again.
    if (++element >= items[item].count) {
        element = 0;
        // Blocks of no values take none.
        do {
            ++item;
        } while (item < items.size() && items[item].count == 0);
    }
}

// Stores one value token into the current destination and advances; false
// (with the error recorded) when the token is not a value of its kind.
bool text_input::store_value(std::string_view token, std::span<const read_item> items,
                             std::size_t& item, std::size_t& element) {
    const read_item& target = items[item];
    if (target.kind == item_kind::real) {
        // Parsed into a local first, so a bad token leaves the destination as it was.
        double value = 0.0;
        const parse_outcome outcome = parse_real(token, value);
        if (outcome == parse_outcome::out_of_range) {
            fail(quote(token) + " is beyond the range of a double");
            return false;
        }
        if (outcome != parse_outcome::ok) {
            fail(quote(token) + " is not a number");
            return false;
        }
        static_cast<double*>(target.destination)[element] = value;
    } else {
        std::int32_t value = 0;
        const parse_outcome outcome = parse_integer(token, value);
        if (outcome == parse_outcome::not_an_integer) {
            fail(quote(token) +
                 " is not an integer (an integer has no decimal point and no exponent)");
            return false;
        }
        if (outcome == parse_outcome::out_of_range) {
            fail(quote(token) + " is beyond the range of a 32-bit integer");
            return false;
        }
        if (outcome != parse_outcome::ok) {
            fail(quote(token) + " is not an integer");
            return false;
        }
        static_cast<std::int32_t*>(target.destination)[element] = value;
    }
    advance(items, item, element);
    return true;
}

read_status text_input::read_values(std::span<const read_item> items) {
    std::size_t item = 0;
    std::size_t element = 0;
    while (item < items.size() && items[item].count == 0) ++item;
    // A read that wants no values still uses up one line.
    if (item == items.size()) return skip_line();

    // The start of a read counts as a separator: a leading comma is a null.
    bool after_comma = true;
    // Values may spread over several lines, and after_comma carries over between them. At the end
    // of the file, the values already stored stay stored.
    while (true) {
        if (!next_line()) return read_status::end_of_file;
        const std::string_view line = line_;
        std::size_t pos = 0;
        while (pos < line.size()) {
            const char c = line[pos];
            if (is_blank(c)) {
                ++pos;
                continue;
            }
            if (c == ',') {
                ++pos;
                // A comma after a value merely ends it; a comma after another comma is a null,
                // which skips one element and keeps its old content. "4, 2*7,,9" for five values
                // stores 4, 7, 7, leaves the fourth alone and stores 9.
                if (after_comma) {
                    advance(items, item, element);
                    if (item == items.size()) return read_status::done;
                }
                after_comma = true;
                continue;
            }
            // A slash ends the read successfully; the remaining elements keep what they held.
            if (c == '/') return read_status::done;

            std::size_t end = pos;
            while (end < line.size() && !ends_token(line[end])) ++end;
            const std::string_view token = line.substr(pos, end - pos);
            // Stops on the separator rather than behind it, so that the loop still sees a comma or
            // slash.
            pos = end;
            after_comma = false;

            const std::size_t star = token.find('*');
            if (star == std::string_view::npos) {
                if (!store_value(token, items, item, element)) return read_status::read_error;
            } else {
                std::int32_t repeat = 0;
                const std::string_view count_text = token.substr(0, star);
                // Checked apart from the parse so that a signed count such as "+3" is refused.
                const bool digits_only =
                    !count_text.empty() &&
                    count_text.find_first_not_of("0123456789") == std::string_view::npos;
                if (!digits_only || parse_integer(count_text, repeat) != parse_outcome::ok ||
                    repeat <= 0) {
                    return fail(quote(token) + " has no positive repeat count before '*'");
                }
                const std::string_view repeated = token.substr(star + 1);
                // Repetitions beyond the last item are dropped with the rest of the line.
                for (std::int32_t r = 0; r < repeat && item < items.size(); ++r) {
                    // "3*" without a value stands for three nulls.
                    if (repeated.empty()) {
                        advance(items, item, element);
                    } else if (!store_value(repeated, items, item, element)) {
                        return read_status::read_error;
                    }
                }
            }
            if (item == items.size()) return read_status::done;
        }
    }
}

read_status text_input::skip_line() {
    return next_line() ? read_status::done : read_status::end_of_file;
}

read_status text_input::read_text_field(std::span<char> field) {
    if (!next_line()) return read_status::end_of_file;
    // Pads a short line with blanks and cuts a long one, with no terminating zero. Commas and
    // slashes are ordinary characters here, so a path can be read.
    for (std::size_t i = 0; i < field.size(); ++i) field[i] = i < line_.size() ? line_[i] : ' ';
    return read_status::done;
}

void text_input::require(read_status status, std::string_view what) const {
    if (status == read_status::done) return;
    if (status == read_status::read_error) {
        throw run_error(file_name_, error_line_,
                        error_message_ + ", reading " + std::string(what));
    }
    // Tested before the empty case, because a file just created has no lines either.
    if (created_) {
        throw run_error(file_name_, 0,
                        "the file did not exist and was created empty (" + std::string(what) +
                            " is missing)");
    }
    if (line_number_ == 0) {
        throw run_error(file_name_, 0, "the file is empty (" + std::string(what) + " is missing)");
    }
    throw run_error(file_name_, line_number_ + 1,
                    "the file ends after line " + std::to_string(line_number_) + ", before " +
                        std::string(what) + " could be read");
}

}  // namespace o3avk
