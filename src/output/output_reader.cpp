// SPDX-License-Identifier: BSD-3-Clause
#include "output/output_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>

#include "edge/diagnostics.h"
#include "input/number_parse.h"
#include "output/output_layout.h"
#include "domain/powers_of_ten.h"
#include "edge/run_error.h"
#include "files/scratch_file.h"
#include "domain/kernel_values.h"

namespace o3avk {

namespace {

// Reads an output file back line by line through one fixed buffer and turns its fixed columns into
// doubles. The output_reader constructor opens the file or stream and takes the header lines;
// next, next_dates and next_lines then all advance through next_line, which keeps the buffer, the
// line count and the copy of a stream. Field text goes through parse_output_field, for kernel
// fields only after common_exponent_field has declined it, and text it cannot take becomes a
// run_error with path and line. A second reader of a stream works from the first one's copy, so
// the first must have met the end before the second is built.
constexpr auto header_value_begin = static_cast<std::size_t>(header_value_offset);
constexpr auto header_value_end = header_value_begin + static_cast<std::size_t>(header_value_width);
constexpr auto record_length = static_cast<std::size_t>(record_line_length);
// Marks a missing value: asterisks or NaN in a field, and for kernel fields also infinities and
// the fill.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Strips blanks only. A tab stays in the text, and fixed_form and exponent_form then refuse it. A
// field of blanks becomes empty, which parse_output_field answers with nothing.
std::string_view trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// substr throws when the offset lies beyond the line and silently shortens a field the line cuts
// off, so the record length has to be checked before this is called.
std::string_view field_text(std::string_view line, const field& f) {
    return line.substr(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.width));
}

// Every column outside the fields holds a blank.
bool blank_between_fields(std::string_view line) {
    // Tests the gap from the end of one field to the start of the next. The fields must therefore
    // stand in column order, since begin - next is unsigned and would wrap.
    std::size_t next = 0;
    for (const field& f : record_line_fields) {
        const auto begin = static_cast<std::size_t>(f.offset);
        if (line.substr(next, begin - next).find_first_not_of(' ') != std::string_view::npos) return false;
        next = begin + static_cast<std::size_t>(f.width);
    }
    // The last field has to end exactly where the line does, so nothing can follow it unnoticed.
    return next == line.size();
}

// The text as a diagnostic shows it: control bytes as \xNN.
std::string shown_text(std::string_view text) {
    std::string shown;
    for (const char c : text) {
        // The cast matters where char is signed: bytes from 0x80 up would count as negative and be
        // escaped, while now UTF-8 text passes through unchanged.
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) {
            shown += c;
        } else {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", static_cast<unsigned char>(c));
            shown += code;
        }
    }
    return shown;
}

// A header value, for diagnostics: columns 37 to 42 of lines 2 to 4.
constexpr field header_field{header_value_offset, header_value_width, field_kind::fixed, header_value_decimals,
                             "the header value"};

// Empty text is not asterisks, so a blank field is an error and not a missing value.
bool all_asterisks(std::string_view s) {
    return !s.empty() && s.find_first_not_of('*') == std::string_view::npos;
}

// Empty text does not count as digits, which is how fixed_form comes to refuse "5." with nothing
// behind the point.
bool digits(std::string_view s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos; }

// -ddd.dd, -.dd: what format_fixed writes.
bool fixed_form(std::string_view s) {
    if (!s.empty() && s.front() == '-') s.remove_prefix(1);
    const std::size_t point = s.find('.');
    if (point == std::string_view::npos) return false;
    // Nothing is needed before the point, so ".25" and "-.25" pass. "1.2.3" fails because its
    // second point is no digit.
    return (point == 0 || digits(s.substr(0, point))) && digits(s.substr(point + 1));
}

// 0.ddddE+xx, -.ddddE-xx and 0.dddd+xxx: what format_exponent writes.
bool exponent_form(std::string_view s) {
    if (!s.empty() && s.front() == '-') {
        // Either the minus or the leading zero is taken off, not both: the minus stands in the
        // zero's place, so "-0.1000E+01" is refused.
        s.remove_prefix(1);
    } else if (!s.empty() && s.front() == '0') {
        s.remove_prefix(1);
    }
    // The size test comes first, as it makes s[0] and the substr calls below valid.
    if (s.size() < 6 || s[0] != '.' || !digits(s.substr(1, 4))) return false;
    const std::string_view exponent = s.substr(5);
    // Both exponent shapes are four characters long, "E+01" and "+120", so the first character
    // tells them apart.
    if (exponent.size() == 4 && exponent[0] == 'E') return (exponent[1] == '+' || exponent[1] == '-') && digits(exponent.substr(2));
    return exponent.size() == 4 && (exponent[0] == '+' || exponent[0] == '-') && digits(exponent.substr(1));
}

}  // namespace

// NaN and an empty result mean different things: NaN is a missing value the program wrote, an
// empty result is damage that field_value reports. The form is checked before parse_real is
// called, so the accepted spellings are decided here.
std::optional<double> parse_output_field(std::string_view field) {
    const std::string_view text = trim(field);
    if (all_asterisks(text)) return nan;
    if (text == "NaN") return nan;
    if (text == "Infinity") return std::numeric_limits<double>::infinity();
    if (text == "-Infinity") return -std::numeric_limits<double>::infinity();
    double value = nan;
    // exponent_form also accepts the three-digit exponent without a letter; the search for E
    // leaves that one to the branch below.
    if (fixed_form(text) || (exponent_form(text) && text.find('E') != std::string_view::npos)) {
        if (parse_real(text, value) == parse_outcome::ok) return value;
        return std::nullopt;
    }
    if (exponent_form(text)) {
        // A three-digit exponent drops its letter: 0.1000-120.
        std::string with_letter(text);
        // The last four characters are the sign and three digits. In "0.1000-120" the E goes in at
        // position 6 and gives "0.1000E-120".
        with_letter.insert(text.size() - 4, "E");
        if (parse_real(with_letter, value) == parse_outcome::ok) return value;
    }
    return std::nullopt;
}

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// The four digits make an exact integer and 10^(xx - 4) is an exact double
// for |xx - 4| <= 22, so one multiplication or division gives the correctly
// rounded value. Faster than parse_real's own fast path for this one form,
// which is nearly every field of a file (reading 500 000 records takes half
// the time).
bool common_exponent_field(std::string_view f, double& value) {
    // Works on the field as it stands, without trimming: a padded field fails here and goes the
    // slower way. The size test must come first, since the other tests index up to f[9].
    if (f.size() != 10 || (f[0] != '0' && f[0] != '-') || f[1] != '.' || f[6] != 'E' ||
        (f[7] != '+' && f[7] != '-') || !digit(f[8]) || !digit(f[9])) {
        return false;
    }
    int mantissa = 0;
    for (int i = 2; i < 6; ++i) {
        if (!digit(f[i])) return false;
        mantissa = mantissa * 10 + (f[i] - '0');
    }
    // The 4 accounts for the digits read as a whole number: "0.1234E-05" gives mantissa 1234 and
    // power -5 - 4 = -9, so 1234 / 10^9.
    const int power = ((f[8] - '0') * 10 + (f[9] - '0')) * (f[7] == '-' ? -1 : 1) - 4;
    // With a limit of 22, E-18 gives -22 and is still taken, while E-19 gives -23 and is left to
    // parse_output_field. value is not touched when the answer is false.
    if (power < -max_exact_power_of_ten || power > max_exact_power_of_ten) return false;
    // A negative power divides by the positive one, because 10^-9 has no exact double and
    // multiplying by it would round twice.
    const double magnitude = power >= 0 ? mantissa * exact_powers_of_ten[power] : mantissa / exact_powers_of_ten[-power];
    value = f[0] == '-' ? -magnitude : magnitude;
    return true;
}

namespace {

// A line being read, for its diagnostics.
struct line_at {
    // A view and a reference, nothing owned: a line_at must not outlive the line's buffer or the
    // path, and is built just for the calls that need it.
    std::string_view text;
    const std::string& path;
    long number;
};

// The value of a field of the line, or an error naming its column.
double field_value(const line_at& at, std::string_view text, const field& f) {
    // A NaN result is a value and is returned; only text in no known form goes on to the error.
    // The text comes separately from at.text because the header passes a trimmed one, and offsets
    // count from 0 while the message counts columns from 1.
    if (const std::optional<double> value = parse_output_field(text)) return *value;
    throw run_error(failure_kind::input, at.path, at.number,
                    "column " + diagnostic_number(f.offset + 1) + " (" + f.label + "): '" + shown_text(text) +
                        "' is not a number as an o3_avk output file writes it");
}

// Has to run before any field is cut from the line, since field_text relies on the full length.
void check_record_length(const line_at& at) {
    if (at.text.size() != record_length) {
        throw run_error(failure_kind::input, at.path, at.number,
                        "a record line has " + diagnostic_number(record_length) + " characters, this one " +
                            diagnostic_number(at.text.size()));
    }
}

void parse_year(const line_at& at, output_record& record) {
    const std::string_view year_text = trim(field_text(at.text, year_field));
    std::int32_t year = 0;
    if (all_asterisks(year_text)) {
        // Emptied explicitly, because callers reuse one record and the year of the line before
        // would otherwise remain.
        record.year.reset();
    } else if (parse_integer(year_text, year) == parse_outcome::ok) {
        record.year = year;
    } else {
        throw run_error(failure_kind::input, at.path, at.number,
                        "columns " + diagnostic_number(year_field.offset + 1) + " to " +
                            diagnostic_number(year_field.offset + year_field.width) + " (" + year_field.label +
                            "): not an integer");
    }
}

// The year and the day number of a record line of the right length.
void read_dates(const line_at& at, output_record& record) {
    parse_year(at, record);
    record.day_number = field_value(at, field_text(at.text, day_field), day_field);
}

}  // namespace

// A stream's copy: complete once its first reader has met the end.
struct output_reader::stream_copy {
    // Set once the stream is open. A file without complete means that the first reader is still
    // reading, stopped early or failed.
    std::unique_ptr<scratch_file> file;
    bool complete = false;
};

namespace {

constexpr char standard_input_name[] = "-";

// Errors about the file as a whole carry line number 0.
[[noreturn]] void cannot_open(const std::string& path, int error) {
    throw run_error(failure_kind::input, path, 0, "cannot open: " + system_message(error), error);
}

}  // namespace

// A name that stat cannot look up counts as no stream, so that the fopen which follows reports the
// cause.
bool is_stream(const std::string& path) {
    struct stat info {};
    return path == standard_input_name ||
           (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode));
}

void require_readable(const std::string& path) {
    // Opening a FIFO can wait for a writer, and closing it again could lose data meant for the
    // real reader.
    if (is_stream(path)) return;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) cannot_open(path, errno);
    std::fclose(file);
}

// There are three ways to the bytes: a regular file by name, a first reading of a stream with
// copy_ to fill, and a later reading from the finished copy. All then pass the same header check.
output_reader::output_reader(std::string path) : path_(std::move(path)) {
    if (!is_stream(path_)) {
        file_.file = std::fopen(path_.c_str(), "rb");
        if (file_.file == nullptr) cannot_open(path_, errno);
    } else {
        // The streams read so far, by the name given; their copies go at exit.
        static std::mutex guard;
        // std::map leaves its elements in place when others are added, so copy_ can go on pointing
        // at one after the lock is released.
        static std::map<std::string, stream_copy> copies;
        const std::lock_guard lock(guard);
        // The key is the name as given, taken before path_ changes to its diagnostic form. "-" and
        // "/dev/stdin" are thus two separate entries.
        stream_copy& copy = copies[path_];
        if (path_ == standard_input_name) path_ = "standard input";
        if (copy.file && !copy.complete) {
            throw run_error(failure_kind::input, path_, 0,
                            "a stream (a pipe, a FIFO or a device) can be read only once, and its first "
                            "reading did not reach its end");
        }
        if (copy.file) {
            // Opened by path, so each later reader has its own position. copy_ stays null and
            // nothing is copied again.
            file_.file = std::fopen(copy.file->path().c_str(), "rb");
            if (file_.file == nullptr) cannot_open(path_ + " (its copy " + copy.file->path() + ")", errno);
        } else {
            const bool standard_input = path_ == "standard input";
            // The duplicate is what file_handle closes in the end; descriptor 0 itself stays open.
            const int fd = standard_input ? ::dup(STDIN_FILENO) : -1;
            file_.file = standard_input ? (fd >= 0 ? ::fdopen(fd, "rb") : nullptr) : std::fopen(path_.c_str(), "rb");
            if (file_.file == nullptr) {
                // Saved first, because close may overwrite errno.
                const int error = errno;
                if (fd >= 0) ::close(fd);
                cannot_open(path_, error);
            }
            // Made only after the stream has opened: a failed open leaves the entry without a
            // file, and the next reader may try again instead of being told of an unfinished copy.
            copy.file = std::make_unique<scratch_file>(path_);
            copy_ = &copy;
        }
    }
    // Known by the start of their labels (the degree sign may have been recoded).
    static const std::string labels[header_line_count] = {
        title_line, std::string(latitude_label, 10), std::string(longitude_label, 11),
        std::string(wavelength_label, 12), std::string(columns_line, 6)};
    for (int i = 0; i < header_line_count; ++i) {
        if (!next_line())
            throw run_error(failure_kind::input, path_, line_number_ + 1, "the file ends inside the five header lines");
        // rfind from position 0 can match only at the start, which makes this a prefix test.
        if (line_.rfind(labels[i], 0) != 0) {
            throw run_error(failure_kind::input, path_, line_number_,
                            "this is not an o3_avk output header line (expected '" + labels[i] + "...')");
        }
        if (i >= 1 && i <= 3) {
            // The longitude may be wider than the six columns (written in full).
            const bool fits = i == 2 ? line_.size() >= header_value_end : line_.size() == header_value_end;
            if (!fits) {
                throw run_error(failure_kind::input, path_, line_number_,
                                "the header value is not in columns 37 to 42");
            }
            // Copied into a string because line_ points into the buffer, which later reads
            // overwrite. The substr runs to the line's end and so keeps a wide longitude whole.
            const std::string text = std::string(trim(line_.substr(header_value_begin)));
            const double value = field_value({line_, path_, line_number_}, text, header_field);
            if (i == 1) { header_.latitude_text = text; header_.latitude = value; }
            if (i == 2) { header_.longitude_text = text; header_.longitude = value; }
            if (i == 3) { header_.wavelength_text = text; header_.wavelength = value; }
        }
    }
    // Must follow the header loop directly: size_in_records expects start_ to stand at the first
    // record line.
    records_by_size_ = size_in_records();
}

std::optional<long> output_reader::size_in_records() const {
    struct stat status {};
    if (::fstat(::fileno(file_.file), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    // The bytes after the header, and the first record line with its line end,
    // which the first read holds.
    const long after_header = static_cast<long>(status.st_size) - (bytes_read_ - static_cast<long>(end_ - start_));
    // Bytes buffered but not yet taken belong to the records: with 65536 read and 300 taken by the
    // header, a file of 100300 bytes leaves 100000. Lines of 1000 bytes then make 100 records.
    if (after_header == 0) return 0;
    const char* begin = buffer_.get() + start_;
    const auto* feed = static_cast<const char*>(std::memchr(begin, '\n', end_ - start_));
    if (feed == nullptr || after_header < 0) return std::nullopt;
    const long line_bytes = feed - begin + 1;
    // A last line without its line feed would leave 99999 bytes in that example, and so no answer.
    if (after_header % line_bytes != 0) return std::nullopt;
    return after_header / line_bytes;
}

output_reader::~output_reader() = default;

output_reader::file_handle::~file_handle() {
    // A failed open leaves the pointer null, which fclose must not be given.
    if (file != nullptr) std::fclose(file);
}

// Takes the next line from the bytes between start_ and end_. When they hold no line feed it moves
// them to the front, reads more behind them and looks again. It returns false only when the input
// has ended with nothing left over.
bool output_reader::next_line() {
    for (;;) {
        const char* begin = buffer_.get() + start_;
        const char* end = buffer_.get() + end_;
        if (const auto* feed = static_cast<const char*>(std::memchr(begin, '\n', static_cast<std::size_t>(end - begin)))) {
            std::size_t size = static_cast<std::size_t>(feed - begin);
            // Lines ended by CR LF read the same as those ended by LF.
            if (size > 0 && begin[size - 1] == '\r') --size;
            line_ = std::string_view(begin, size);
            start_ = static_cast<std::size_t>(feed - buffer_.get()) + 1;
            ++line_number_;
            return true;
        }
        // This bound also keeps room in the buffer: at most 1024 bytes are carried over, so fread
        // is asked for at least 64512, and a count of 0 can only mean the end or an error.
        if (end_ - start_ > longest_line) {
            throw run_error(failure_kind::input, path_, line_number_ + 1,
                            "the line is longer than any line of an o3_avk output file (" +
                                diagnostic_number(longest_line) + " characters)");
        }
        // Keep the start of the line, read on behind it.
        std::memmove(buffer_.get(), begin, end_ - start_);
        // The move has overwritten the front of the buffer, so the previous line_ is no longer
        // valid.
        end_ -= start_;
        start_ = 0;
        const std::size_t n = std::fread(buffer_.get() + end_, 1, buffer_size - end_, file_.file);
        bytes_read_ += static_cast<long>(n);
        // Copied before the bytes are looked at, so the copy also holds lines that this reader
        // goes on to refuse.
        if (copy_ != nullptr) keep_copy(buffer_.get() + end_, n);
        if (n == 0) {
            if (std::ferror(file_.file)) {
                const int error = errno;
                throw run_error(failure_kind::input, path_, line_number_ + 1, "cannot read: " + system_message(error),
                                error);
            }
            // Reached only by a read that brings nothing. The first reader of a stream must
            // therefore go on until it is told false; stopping after the last record can leave the
            // copy unfinished.
            if (copy_ != nullptr) copy_->complete = true;
            if (end_ == 0) return false;
            // A last line without its line feed.
            std::size_t size = end_;
            if (buffer_[size - 1] == '\r') --size;
            line_ = std::string_view(buffer_.get(), size);
            // With the buffer marked empty, the next call reads again, gets nothing and returns
            // false.
            start_ = end_ = 0;
            ++line_number_;
            return true;
        }
        end_ += n;
    }
}

// write may take fewer bytes than offered, hence the loop. It goes straight to the descriptor with
// no stdio buffer between, so a reader that opens the copy by name finds all of it.
void output_reader::keep_copy(const char* bytes, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(copy_->file->fd(), bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so a full disk is reported in its place.
            const int error = n < 0 ? errno : ENOSPC;
            throw run_error(failure_kind::output, path_, 0,
                            "cannot keep a copy of the stream to read it again (in " + scratch_directory() +
                                "): " + system_message(error),
                            error);
        }
        done += static_cast<std::size_t>(n);
    }
}

bool output_reader::next_record_line() {
    if (!next_line()) return false;
    check_record_length({line_, path_, line_number_});
    return true;
}

// Leaves the column and the kernel in the record as they were, and does not test the gaps between
// fields as next does.
bool output_reader::next_dates(output_record& record) {
    if (!next_record_line()) return false;
    read_dates({line_, path_, line_number_}, record);
    return true;
}

bool output_reader::next(output_record& record) {
    if (!next_line()) return false;
    read_record_line(line_, path_, line_number_, record);
    return true;
}

std::size_t output_reader::next_lines(std::string& text, std::size_t most) {
    std::size_t lines = 0;
    // The count is tested before next_line is called; the other way round, a line would be taken
    // and lost once the quota is full. Length and columns are left for read_record_line to check.
    for (; lines < most && next_line(); ++lines) {
        text.append(line_);
        text.push_back('\n');
    }
    return lines;
}

// Uses only its arguments and no reader's state. The length is checked first, then the gaps, then
// the fields, as each step relies on the one before.
void read_record_line(std::string_view line, const std::string& path, long line_number, output_record& record) {
    const line_at at{line, path, line_number};
    check_record_length(at);
    if (!blank_between_fields(line))
        throw run_error(failure_kind::input, path, line_number, "the fields are not in the record line's columns");
    for (int i = 0; i < record_field_count; ++i) {
        const field& f = record_line_fields[static_cast<std::size_t>(i)];
        const std::string_view text = field_text(line, f);
        double value = 0;
        switch (f.kind) {
            case field_kind::year: parse_year(at, record); break;
            case field_kind::fixed:
                // f.value is a pointer to a member, so the layout table decides which value of the
                // record is set.
                record.*f.value = field_value(at, text, f);
                break;
            case field_kind::exponent:
                if (!common_exponent_field(text, value)) value = field_value(at, text, f);
                // "0.9990E+03" becomes 9990 / 10 = 999, a fill value, and is stored as NaN, as
                // infinities are. Users of the kernel then have one kind of missing value to test
                // for.
                record.kernel[static_cast<std::size_t>(i - first_kernel_index)] =
                    std::isfinite(value) && !is_missing_value(value) ? value : nan;
                break;
            case field_kind::progress_day: break;  // not on a record line
        }
    }
}

// Reads the whole file, so a damaged length or date throws here already. For a stream, running to
// the end also completes the copy that the second pass needs.
long count_records(const std::string& path) {
    output_reader reader(path);
    output_record record;
    long records = 0;
    while (reader.next_dates(record)) ++records;
    return records;
}

}  // namespace o3avk
