// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The free-format reader shared by every input file.
//
// A text_input reads one file forwards, line by line, through a buffer of
// fixed size, so that memory stays bounded whatever the length of a line. A
// carriage return right before a line feed, or as the very last byte of the
// file, ends the line like a line feed; a last line without a line feed still
// counts. Each read_values starts on the next unread line and discards the
// rest of the line where its last item got its value. Values are separated by
// blanks, tabs, commas or line ends; a slash ends the read, two commas (or a
// comma at the start of the read) stand for a null value, and r*v / r* stand
// for r copies of v / r null values. Destinations are written only when a
// value is read for them.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace o3avk {

enum class read_status { done, end_of_file, read_error };

enum class item_kind { real, integer };

// What one read_values took: how many destinations received a value (a null
// gives none), and the lines of its first and last token that is a value, a
// null or a slash (0 when it met none), so that a caller can name the lines
// a record came from and tell a read that found only nulls.
struct read_extent {
    std::size_t values = 0;
    long first_line = 0;
    long last_line = 0;
};

// One destination of a read: a single value or a block of `count` reals.
struct read_item {
    item_kind kind;
    void* destination;
    std::size_t count;
};

inline read_item real_item(double& value) { return {item_kind::real, &value, 1}; }
inline read_item integer_item(std::int32_t& value) { return {item_kind::integer, &value, 1}; }
inline read_item real_block(double* values, std::size_t count) {
    return {item_kind::real, values, count};
}

// The tokens of the free format, as a scan hands them on in line order.
enum class token_kind {
    value,       // a value's text (r*v: `repeat` copies of it)
    null_value,  // two commas, a comma at the start of a read, or r* (`repeat` nulls)
    slash,       // ends the read
    line_end,    // the end of a line; the read goes on on the next one
    bad_repeat,  // r*v or r* whose r is not a positive count of digits (`text`: the token)
};

struct scanned_token {
    token_kind kind;
    std::int32_t repeat = 1;
    std::string_view text;  // value only; valid during the call
    long line = 0;          // from 1
};

enum class scan_step { go_on, stop, error };

// Receives the tokens of a scan: go_on, stop (the read is complete; the rest
// of the line is not read), or error with `problem` saying what was wrong.
class token_sink {
public:
    virtual scan_step take(const scanned_token& token) = 0;
    std::string problem;

protected:
    ~token_sink() = default;
};

// A token as diagnostics show it: quoted, printable, and cut when long.
std::string quoted_token(std::string_view token);

// A read of at most this many reals tries the plain-line path first.
inline constexpr std::size_t plain_line_most_values = 256;

// Bytes held at once; a line longer than this is read in pieces.
inline constexpr std::size_t input_buffer_size = 1 << 16;
// No number of any input file comes near this length; a longer token is a
// read error without being held whole.
inline constexpr std::size_t longest_value_token = 4096;

// Where a set of input files is opened: under `directory` (empty, or
// ending in '/').
struct input_location {
    std::string directory;
};

class text_input {
public:
    // Opens an existing regular file; nothing is ever created. Throws
    // run_error when it does not exist (saying in which directory it was
    // looked for), cannot be opened or is not a regular file.
    explicit text_input(std::string file_name);

    // Reads from `content` instead of a file; `file_name` only names it. A
    // small `buffer_size` makes every line cross buffer boundaries (tests).
    static text_input from_text(std::string file_name, std::string_view content,
                                std::size_t buffer_size = input_buffer_size) {
        return text_input(std::move(file_name), content, buffer_size);
    }

    text_input(const text_input&) = delete;
    text_input& operator=(const text_input&) = delete;
    ~text_input();

    read_status read_values(std::span<const read_item> items);
    read_status read_values(std::initializer_list<read_item> items) {
        return read_values(std::span<const read_item>(items.begin(), items.size()));
    }
    // Up to `most` reads of `values` reals in a row, as read_values would
    // make them, of lines that the plain-line path takes: their values one
    // line after another into `out`; returns how many lines were read. It
    // stops before the first line the path does not take (or at the end of
    // the file), which read_values then reads.
    std::size_t read_plain_lines(std::size_t values, double* out, std::size_t most);
    // The grammar under read_values: from the next unread line on, every token
    // goes to `sink` until it stops the scan, a slash ends it or the file
    // ends. An overlong token is a read_error.
    read_status scan_tokens(token_sink& sink);
    read_status skip_line();
    // Passes over lines holding nothing but blanks, tabs and carriage
    // returns, and consumes the first line that holds anything else; returns
    // its number, or 0 when the file ends first.
    long skip_to_content_line();
    // Copies the first `field.size()` characters of the next line into
    // `field`, padded on the right with blanks.
    read_status read_text_field(std::span<char> field);

    // Consumes the next line; `line` receives its first `most` characters and
    // `cut` says whether it held more.
    read_status read_line(std::string& line, std::size_t most, bool& cut);

    void close();
    // On by default; off, every read goes through the scan (for the tests
    // that compare the two paths).
    void use_plain_line_path(bool on) { plain_lines_ = on; }

    const std::string& file_name() const { return file_name_; }
    // Number of lines begun so far (the line of the last value read).
    long lines_read() const { return line_number_; }
    // What the last read_values took.
    const read_extent& last_read() const { return last_read_; }
    // After read_error: the line of the offending value and what was wrong.
    long error_line() const { return error_line_; }
    const std::string& error_message() const { return error_message_; }

    // Throws the run_error that a result other than done means for a caller
    // that needs `what` (for example "the wavelength on line 4").
    void require(read_status status, std::string_view what) const;

private:
    text_input(std::string file_name, std::string_view content, std::size_t buffer_size);

    bool fill();
    bool begin_line();
    void finish_line();
    std::string_view line_piece(bool& reaches_line_end);
    template <typename Take>
    std::size_t take_line_start(std::size_t most, Take take);
    read_status fail(std::string message);
    bool take_plain_line(std::span<const read_item> items, std::size_t values);
    // The next line, when it lies whole in the buffer (or ends the file).
    struct buffered_line_span {
        const char* data;
        const char* stop;      // the line's end, its CR excluded
        std::size_t consumed;  // its bytes with the line feed
    };
    bool buffered_line(buffered_line_span& line) const;
    void consume_line(const buffered_line_span& line);

    std::string file_name_;
    int fd_ = -1;
    std::string_view text_;       // from_text: the bytes not yet taken into the buffer
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_;
    std::size_t begin_ = 0;       // unread bytes are buffer_[begin_, end_)
    std::size_t end_ = 0;
    bool source_done_ = false;    // every byte of the file is in the buffer or consumed
    bool in_line_ = false;        // the current line's end has not been consumed
    bool plain_lines_ = true;
    long line_number_ = 0;
    long error_line_ = 0;
    read_extent last_read_;
    std::string error_message_;
    std::string memory_;          // backing store of from_text
};

// The file `name` at `where`, opened as `where` says.
text_input open_input(const input_location& where, const std::string& name);
// The path of `name` at `where`: an absolute name as it is, any other under
// the directory (a file a parameter file names is found from its directory).
std::string path_at(const input_location& where, const std::string& name);

// Whether nothing exists under `name` (a symbolic link whose target is gone
// included).
bool input_file_missing(const std::string& name);
// Why, for a diagnostic after "the file": "does not exist in /abs/dir", or
// "is a symbolic link to 'x', which does not exist (in /abs/dir)".
std::string why_file_is_missing(const std::string& name);

}  // namespace o3avk
