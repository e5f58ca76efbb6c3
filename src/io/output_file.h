#pragma once
// The output file o3_avk_output.dat (five header lines, then one 706-character
// line per record, CR LF line ends) and the console progress lines.
#include <cstdint>
#include <optional>

#include "io/buffered_writer.h"
#include "io/field_format.h"
#include "io/run_parameters.h"
#include "kernel/record_kernel.h"

namespace o3avk {

inline constexpr char output_file_name[] = "o3_avk_output.dat";
inline constexpr int record_line_length = 706;  // before the line end

// The field conversions a writer uses: the fast ones of the program, or the
// exact conversions alone (the straightforward build, for comparison).
struct field_formatter {
    void (*fixed)(char* out, int width, int decimals, double value);
    void (*exponent)(char* out, double value);
    void (*progress_day)(char* out, double value);
};
inline constexpr field_formatter fast_formatter{format_fixed, format_exponent, format_progress_day};
inline constexpr field_formatter exact_formatter{format_fixed_exact, format_exponent_exact,
                                                 format_progress_day_exact};

// Renders the five header lines and record lines; the output file and the
// tests share it, so the layout exists once.
int render_header_line(int line, const run_parameters& parameters, char* out,
                       const field_formatter& format = fast_formatter);  // line 1..5
void render_record_line(std::optional<std::int32_t> year, double day_number,
                        double ozone_column, const kernel_profile& profile, char* out,
                        const field_formatter& format = fast_formatter);
// The two progress lines (line feed ends); returns the length.
int render_progress(std::optional<std::int32_t> year, double day_number, char* out,
                    const field_formatter& format = fast_formatter);
// The year, the day number and a line feed, then a line holding one blank.
inline constexpr int progress_length = progress_year_width + progress_day_width + 1 + 2;

class output_file {
public:
    // Creates or replaces the file. Throws run_error when it cannot.
    explicit output_file(const field_formatter& format = fast_formatter);
    void write_output_header(const run_parameters& parameters);
    void write_record_line(std::optional<std::int32_t> year, double day_number,
                           double ozone_column, const kernel_profile& profile);
    void close();

private:
    buffered_writer writer_;
    const field_formatter& format_;
};

// The console (standard output) lines that follow each record line.
class progress_console {
public:
    explicit progress_console(const field_formatter& format = fast_formatter);
    void report_progress(std::optional<std::int32_t> year, double day_number);
    void flush();

private:
    buffered_writer writer_;
    const field_formatter& format_;
};

}  // namespace o3avk
