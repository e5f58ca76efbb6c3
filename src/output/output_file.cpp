// SPDX-License-Identifier: BSD-3-Clause
#include "output/output_file.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "edge/diagnostics.h"

namespace o3avk {

namespace {

// Room for 1481 whole record lines of 708 bytes (1,048,576 / 708).
constexpr std::size_t output_buffer_size = 1 << 20;
// Room for the progress lines of 6553 records, at 40 bytes each.
constexpr std::size_t console_buffer_size = 1 << 18;

// The longest header line: a longitude as wide as a double can be written
// with two decimals (309 digits, a sign, a point and two decimals).
constexpr std::size_t widest_header_value = 320;
// 37 + 320 + 2 = 359 bytes; the label's sizeof counts its terminating NUL, which is not written,
// so one byte is spare.
constexpr std::size_t max_header_length = sizeof longitude_label + widest_header_value + crlf_length;
// One bound serves all five header lines, so it must also hold the column titles, the longest
// fixed text.
static_assert(max_header_length > sizeof columns_line + crlf_length);

// Returns the length so that calls chain as n += put(out + n, ...). No NUL is added.
int put(char* out, const char* text, std::size_t length) {
    std::memcpy(out, text, length);
    return static_cast<int>(length);
}

// label_length leaves out the label's NUL. With a 36-byte label the line comes to 36 + 6 + 2 = 44
// bytes.
int labelled_value(char* out, const char* label, std::size_t label_length, double value,
                   const field_formatter& format) {
    int n = put(out, label, label_length);
    format.fixed(out + n, header_value_width, header_value_decimals, value);
    n += header_value_width;
    return n + put(out + n, crlf, crlf_length);
}

// A longitude too wide for the six columns (west of -99.995 or from 999.995
// on) is written in full with two decimals rather than as asterisks, so that
// the station's position survives.
int render_longitude_line(char* out, double longitude, const field_formatter& format) {
    // The rounded text decides, not the value: -99.99 takes six characters and keeps the fixed
    // field, -100.00 takes seven and is written in full.
    const std::string full = fixed_text(header_value_decimals, longitude);
    if (full.size() <= static_cast<std::size_t>(header_value_width)) {
        return labelled_value(out, longitude_label, sizeof longitude_label - 1, longitude, format);
    }
    int n = put(out, longitude_label, sizeof longitude_label - 1);
    // The cap keeps the line within max_header_length, which is all the space the caller has asked
    // for.
    n += put(out + n, full.data(), std::min(full.size(), widest_header_value));
    return n + put(out + n, crlf, crlf_length);
}

// Asterisks arise in two ways: here for a year that is absent, and in format_integer for one wider
// than the field, such as 1234567 in six columns.
void put_year(char* out, int width, std::optional<std::int32_t> year) {
    if (year) {
        format_integer(out, width, *year);
    } else {
        std::memset(out, '*', static_cast<std::size_t>(width));
    }
}

}  // namespace

// Returns the bytes written, CR LF included and without a NUL. Any line number outside 1 to 4
// gives the column titles.
int render_header_line(int line, const run_parameters& p, char* out,
                       const field_formatter& format) {
    switch (line) {
        case 1: {
            const int n = put(out, title_line, sizeof title_line - 1);
            return n + put(out + n, crlf, crlf_length);
        }
        case 2: return labelled_value(out, latitude_label, sizeof latitude_label - 1, p.latitude_as_read, format);
        case 3: return render_longitude_line(out, p.longitude_as_read, format);
        case 4: return labelled_value(out, wavelength_label, sizeof wavelength_label - 1, p.wavelength, format);
        default: {
            const int n = put(out, columns_line, sizeof columns_line - 1);
            return n + put(out + n, crlf, crlf_length);
        }
    }
}

// out needs record_line_bytes (708) bytes, and profile must hold level_count values.
void render_record_line(const record_head& head, const kernel_profile& profile, char* out,
                        const field_formatter& format) {
    // The conversions fill only their own columns, so the gaps, such as offset 6 between year and
    // day number, get their blanks here.
    std::memset(out, ' ', record_line_length);
    for (int i = 0; i < first_kernel_index; ++i) {
        const field& f = record_line_fields[static_cast<std::size_t>(i)];
        if (f.kind == field_kind::year) {
            put_year(out + f.offset, f.width, head.year);
        } else {
            // The layout binds each fixed field to a member of record_head; fixed_fields_bound
            // checks at compile time that this pointer is not null.
            format.fixed(out + f.offset, f.width, f.decimals, head.*f.value);
        }
    }
    // The kernel fields, all of one kind and evenly spaced, in one call (the hot one).
    static_assert(kernel_field(1).offset - kernel_field(0).offset == kernel_field_stride);
    // Level k lands at 47 + 11 * k, so the last of the 60 fields starts at 696 and ends at 706,
    // where the CR LF goes.
    format.exponent_fields(out + kernel_field(0).offset, kernel_field_stride, profile.data(), level_count);
    std::memcpy(out + record_line_length, crlf, crlf_length);
}

// Nothing is blanked first because the parts adjoin: the year in 0 to 11, the day number in 12 to
// 36, then three bytes of line ends, 40 in all.
int render_progress(std::optional<std::int32_t> year, double day_number, char* out,
                    const field_formatter& format) {
    put_year(out + console_year_field.offset, console_year_field.width, year);
    format.progress_day(out + console_day_field.offset, day_number);
    const int ends = console_day_field.offset + console_day_field.width;
    std::memcpy(out + ends, progress_line_ends, sizeof progress_line_ends - 1);
    return progress_length;
}

// The members are initialized in declaration order, and writer_ needs the descriptor of target_,
// so target_ must stay declared before it. The directory is simply prepended, hence its closing
// '/'. format_ is a reference: the formatter must outlive this object.
output_file::output_file(const field_formatter& format, const std::string& directory)
    : name_(directory + output_file_name),
      target_(name_),
      writer_(target_.fd(), target_.can_truncate(), name_, output_buffer_size),
      format_(format) {}

// Called from the catch blocks of the writing methods; it always throws, so none of them carries
// on after a failed write.
void output_file::write_failed(const run_error& error) const {
    if (!target_.can_truncate()) throw error;
    throw run_error(failure_kind::output, name_, error.line(),
                    "cannot write the line: " + system_message(writer_.last_error()) + " (" +
                        diagnostic_number(writer_.lines_in_file()) + " lines were written before it)" +
                        target_.unchanged_note(),
                    writer_.last_error());
}

// Must come before any record: records_in_file takes the first five lines for the header.
void output_file::write_output_header(const run_parameters& parameters) {
    try {
        for (int line = 1; line <= header_line_count; ++line) {
            // Space is taken for the longest possible line, but only the bytes actually rendered
            // are committed.
            char* out = writer_.line_space(max_header_length);
            writer_.commit_lines(static_cast<std::size_t>(render_header_line(line, parameters, out, format_)));
        }
    } catch (const run_error& error) {
        write_failed(error);
    }
}

// The size passed on is a total from the start of the file: 1000 records add 708,000 bytes to what
// is already written.
void output_file::reserve_records(long long records) {
    target_.reserve_space(writer_.bytes_written() + records * record_line_bytes);
}

// Hands the blocks over in batches of up to 16, so 40 blocks go as 16, 16 and 8; an empty span
// writes nothing.
void output_file::write_record_lines(std::span<const std::string_view> blocks) {
    constexpr std::size_t most = 16;
    std::array<buffered_writer::line_run, most> runs;
    try {
        while (!blocks.empty()) {
            const std::size_t count = std::min(blocks.size(), most);
            for (std::size_t i = 0; i < count; ++i) {
                // The line count follows from the size, 1416 bytes being two lines, so a block
                // must hold whole lines only.
                runs[i] = {blocks[i], static_cast<long long>(blocks[i].size() / record_line_bytes)};
            }
            writer_.write_lines(std::span(runs.data(), count));
            blocks = blocks.subspan(count);
        }
    } catch (const run_error& error) {
        write_failed(error);
    }
}

// Clamped at zero: if only three header lines got through, the difference would be -2.
long long output_file::records_in_file() const {
    return std::max(0LL, writer_.lines_in_file() - header_line_count);
}

void output_file::flush() {
    try {
        writer_.flush();
    } catch (const run_error& error) {
        write_failed(error);
    }
}

// Call flush() first: lines still in the buffer are not yet among the file's bytes, and nothing
// here writes them out.
void output_file::record(const run_provenance& provenance) {
    // A device or FIFO written directly is not the output file itself.
    if (target_.direct()) return;
    target_.release_reserved_space();
    record_provenance(target_.fd(), provenance);
}

// The writer's buffer is not flushed here either, so flush() has to come before this.
void output_file::commit() { target_.commit(); }

// quiet wins over held. Standard output is reached through stdio here but through its own buffer
// in progress_console, so that console must be flushed first if its earlier lines are to appear
// before this one.
void write_console_line(const console_destination& to, std::string_view line) {
    if (to.quiet) return;
    if (to.held != nullptr) {
        *to.held += line;
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

// Held or quiet, the writer is never used: it is made on a closed descriptor.
progress_console::progress_console(const console_destination& to)
    : to_(to),
      writer_(to.quiet || to.held != nullptr ? -1 : STDOUT_FILENO, false, "standard output",
              to.quiet || to.held != nullptr ? 0 : console_buffer_size) {}

// Each 40 bytes count as two lines, so `lines` must be whole outputs of render_progress. A failed
// write is noted rather than thrown.
void progress_console::write(std::string_view lines) {
    if (to_.quiet || to_.held != nullptr) {
        write_console_line(to_, lines);  // nowhere, or held for after the run
        return;
    }
    if (!failure_.empty()) return;
    try {
        // Buffered: the console may lag behind the output, never run ahead of it.
        writer_.append_lines(lines, static_cast<long long>(lines.size() / progress_length) * 2);
    } catch (const run_error&) {
        note_failure();
    }
}

// Lines still buffered at the end of a run need this call, and failure() is complete only after
// it.
void progress_console::flush() {
    if (to_.quiet || to_.held != nullptr || !failure_.empty()) return;
    try {
        writer_.flush();
    } catch (const run_error&) {
        note_failure();
    }
}

// A non-empty failure_ is also the flag that stops write and flush, which is why the first failure
// is the one kept. The count is of console lines, two per record.
void progress_console::note_failure() {
    failure_ = "cannot write the progress lines: " + system_message(writer_.last_error()) + " (the first " +
               diagnostic_number(writer_.lines_in_file()) + " lines reached it)";
}

}  // namespace o3avk
