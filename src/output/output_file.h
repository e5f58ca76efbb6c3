// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The output file o3_avk_output.dat (five header lines, then one 706-character
// line per record, CR LF line ends) and the console progress lines.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "output/buffered_writer.h"
#include "output/field_format.h"
#include "output/output_layout.h"
#include "files/output_target.h"
#include "edge/run_error.h"
#include "input/run_parameters.h"
#include "output/run_provenance.h"
#include "domain/kernel_values.h"

namespace o3avk {

inline constexpr char output_file_name[] = "o3_avk_output.dat";

// The field conversions a writer uses: the fast ones of the program, or the
// exact conversions alone (the straightforward build, for comparison).
struct field_formatter {
    void (*fixed)(char* out, int width, int decimals, double value);
    void (*exponent_fields)(char* out, std::size_t stride, const double* values, int count);
    void (*progress_day)(char* out, double value);
};
inline constexpr field_formatter fast_formatter{format_fixed, format_exponent_fields, format_progress_day};
inline constexpr field_formatter exact_formatter{format_fixed_exact, format_exponent_fields_exact,
                                                 format_progress_day_exact};

// Renders the five header lines and record lines as output_layout describes
// them; the output file and the tests share it.
int render_header_line(int line, const run_parameters& parameters, char* out,
                       const field_formatter& format = fast_formatter);  // line 1..5
void render_record_line(const record_head& head, const kernel_profile& profile, char* out,
                        const field_formatter& format = fast_formatter);
// The two progress lines (line feed ends); returns the length.
int render_progress(std::optional<std::int32_t> year, double day_number, char* out,
                    const field_formatter& format = fast_formatter);

// The output file, written under a temporary name and given its name when
// complete (see output_target).
class output_file {
public:
    // Creates the file, `directory` (empty, or ending in '/') + output_file_name.
    // Throws run_error when it cannot.
    explicit output_file(const field_formatter& format = fast_formatter, const std::string& directory = {});
    void write_output_header(const run_parameters& parameters);
    // After the header: reserves the space of `records` record lines more
    // (see output_target::reserve_space).
    void reserve_records(long long records);
    // Blocks of whole record lines, rendered by render_record_line, in
    // order, in as few writes as can be.
    void write_record_lines(std::span<const std::string_view> blocks);
    // Record lines that reached the file.
    long long records_in_file() const;
    // Writes out what is buffered.
    void flush();
    // Records how the output was made with the file (an extended attribute,
    // so that its bytes stay as they are), with the identity of its bytes:
    // after the last write. A filesystem that takes none leaves the output
    // without it.
    void record(const run_provenance& provenance);
    // Gives the complete file its name. Until then, and after a failed
    // write, the earlier output stays untouched: the destructor removes the
    // temporary file.
    void commit();

private:
    // A failed write's diagnostic: how many lines were written, and that the
    // earlier output is unchanged (not so for a device written directly).
    [[noreturn]] void write_failed(const run_error& error) const;

    std::string name_;  // the path written, as diagnostics name it
    output_target target_;
    buffered_writer writer_;
    const field_formatter& format_;
};

// Where a run's console lines go: standard output; nowhere (--quiet); or,
// for a station run beside others, a string written out after the run, so
// that each station's lines stay together.
struct console_destination {
    bool quiet = false;
    std::string* held = nullptr;  // when set (and not quiet): the lines go here
};

// One console line outside the records (a failed range check's), written at once.
void write_console_line(const console_destination& to, std::string_view line);

// The console (standard output) lines that follow each record line. After a
// failed write it takes nothing more: the run goes on and reports it at the end.
class progress_console {
public:
    explicit progress_console(const console_destination& to = {});
    // Progress lines rendered by render_progress.
    void write(std::string_view lines);
    void flush();
    // What went wrong with the first failed write; empty while none failed.
    const std::string& failure() const { return failure_; }

private:
    void note_failure();

    console_destination to_;
    buffered_writer writer_;
    std::string failure_;
};

}  // namespace o3avk
