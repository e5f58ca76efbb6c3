// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// Reading o3_avk_output.dat back, exactly by its columns, for the companion
// tools. Fields of asterisks, non-finite values and the 999 fill (any value of
// 997 or more) read as missing (NaN). A field in none of the forms the
// program writes is damage and an error naming the line and the column; so
// is a line longer than any line of an output file (read through a fixed
// buffer, so that memory does not grow with the input).
//
// "-" is standard input. Standard input and any other file that is not a
// regular file (a pipe, a FIFO, /dev/stdin, <(...), a device) is read as a
// stream: the first reader of such a name keeps a copy of what it reads in a
// scratch file (scratch_file.h), and once it has read to the end, later
// readers of the name (the tools' second pass) read the copy.
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "domain/table_axes.h"
#include "output/output_layout.h"

namespace o3avk {

struct output_header {
    // The header's value fields as written, and as numbers (NaN for asterisks).
    std::string latitude_text, longitude_text, wavelength_text;
    double latitude = 0, longitude = 0, wavelength = 0;
};

// A record line's values: the year, the day number and the column (the
// fields the layout binds), then the kernel.
struct output_record : record_head {
    std::array<double, level_count> kernel{};  // 0.5 km first
};

class output_reader {
public:
    // Opens the file and reads its header. Throws run_error. Every value read
    // is the correctly rounded double of its text.
    explicit output_reader(std::string path);
    ~output_reader();
    output_reader(const output_reader&) = delete;
    output_reader& operator=(const output_reader&) = delete;

    const output_header& header() const { return header_; }
    // The next record, or false at the end. Throws run_error on a line that
    // is not a record line.
    bool next(output_record& record);
    // The same, reading only the year and the day number (a quick first pass).
    bool next_dates(output_record& record);
    // Up to `most` more lines, appended to `text` as read but each ended by a
    // line feed alone, for read_record_line elsewhere (on other threads).
    // Returns how many; the line numbers go on from the first.
    std::size_t next_lines(std::string& text, std::size_t most);
    long line_number() const { return line_number_; }
    // The number of records the file holds if every record line is as long
    // as the first, from the file's size (for sizing before reading); none
    // when the size is not a whole number of such lines or the file is not a
    // regular file.
    std::optional<long> records_by_size() const { return records_by_size_; }

private:
    bool next_line();
    std::optional<long> size_in_records() const;
    // A stream's bytes into its copy.
    void keep_copy(const char* bytes, std::size_t size);
    bool next_record_line();

    // Members that clean up after themselves, also when the constructor throws.
    struct file_handle {
        std::FILE* file = nullptr;
        ~file_handle();
    };

    // The longest line an output file holds (a longitude written in full),
    // and the read buffer, which holds several such lines.
    static constexpr std::size_t longest_line = 1024;
    static constexpr std::size_t buffer_size = 1 << 16;

    struct stream_copy;

    std::string path_;  // as diagnostics name it: "standard input" for "-"
    file_handle file_;
    stream_copy* copy_ = nullptr;  // the copy this reader writes, for a stream read the first time
    std::unique_ptr<char[]> buffer_ = std::make_unique<char[]>(buffer_size);
    std::size_t start_ = 0, end_ = 0;  // the bytes read and not yet taken
    std::string_view line_;  // the current line, inside buffer_ until the next read
    long line_number_ = 0;
    long bytes_read_ = 0;  // from the file, into buffer_
    output_header header_;
    std::optional<long> records_by_size_;
};

// A record line without its line end into `record`, as next() reads it;
// errors name `path` and `line_number`.
void read_record_line(std::string_view line, const std::string& path, long line_number, output_record& record);
// Whether `path` is read as a stream: standard input ("-"), or a name that is
// there and is neither a regular file nor a directory (which the reader
// refuses on its first read).
bool is_stream(const std::string& path);
// Throws the reader's own error when `path` cannot be opened, without reading
// it (a stream is left alone): a tool asks before it checks where it writes.
void require_readable(const std::string& path);

// Counts the record lines of a file (for sizing arrays before reading), by
// the reader's own first pass over the dates.
long count_records(const std::string& path);

// A value field: a number in one of the forms the program writes (fixed
// point, 0.dddd with an exponent, asterisks, Infinity or NaN), NaN for the
// asterisks; nothing for any other text.
std::optional<double> parse_output_field(std::string_view field);

// The reader's fast path for the form nearly every kernel field takes,
// 0.ddddE+xx or -.ddddE-xx (10 characters): true with the correctly rounded
// value, the same double as parse_output_field; false for any other text and
// for an exponent beyond its exact powers of ten, which parse_output_field
// then takes.
bool common_exponent_field(std::string_view field, double& value);

}  // namespace o3avk
