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

// Renders the five header lines and record lines; the output file and the
// tests share it, so the layout exists once.
int render_header_line(int line, const run_parameters& parameters, char* out);  // line 1..5
void render_record_line(std::optional<std::int32_t> year, double day_number,
                        double ozone_column, const kernel_profile& profile, char* out);
// The two progress lines (line feed ends); returns the length.
int render_progress(std::optional<std::int32_t> year, double day_number, char* out);
// The year, the day number and a line feed, then a line holding one blank.
inline constexpr int progress_length = progress_year_width + progress_day_width + 1 + 2;

class output_file {
public:
    // Creates or replaces the file. Throws run_error when it cannot.
    output_file();
    void write_output_header(const run_parameters& parameters);
    void write_record_line(std::optional<std::int32_t> year, double day_number,
                           double ozone_column, const kernel_profile& profile);
    void close();

private:
    buffered_writer writer_;
};

// The console (standard output) lines that follow each record line.
class progress_console {
public:
    progress_console();
    void report_progress(std::optional<std::int32_t> year, double day_number);
    void flush();

private:
    buffered_writer writer_;
};

}  // namespace o3avk
