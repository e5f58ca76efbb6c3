#pragma once
// Reading o3_avk_output.dat back, exactly by its columns, for the companion
// tools. Fields of asterisks, non-finite values and the 999 fill (any value of
// 997 or more) read as missing (NaN).
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "tables/table_axes.h"

namespace o3avk::output {

struct output_header {
    // The header's value fields as written, and as numbers (NaN for asterisks).
    std::string latitude_text, longitude_text, wavelength_text;
    double latitude = 0, longitude = 0, wavelength = 0;
};

struct output_record {
    std::optional<std::int32_t> year;  // none for asterisks
    double day_number = 0;
    double ozone_column = 0;
    std::array<double, level_count> kernel{};  // 0.5 km first
};

// exact: every value is the correctly rounded double of its text (for the
// export). approximate: kernel fields within a unit in the last place, several
// times faster (for pictures).
enum class field_precision { exact, approximate };

class output_reader {
public:
    // Opens the file and reads its header. Throws run_error.
    explicit output_reader(std::string path, field_precision precision = field_precision::exact);
    output_reader(const output_reader&) = delete;
    output_reader& operator=(const output_reader&) = delete;

    const output_header& header() const { return header_; }
    // The next record, or false at the end. Throws run_error on a line that
    // is not a record line.
    bool next(output_record& record);
    // The same, reading only the year and the day number (a quick first pass).
    bool next_dates(output_record& record);
    long line_number() const { return line_number_; }

private:
    bool next_line();
    bool next_record_line();
    void parse_dates(output_record& record) const;

    // Members that clean up after themselves, also when the constructor throws.
    struct file_handle {
        std::FILE* file = nullptr;
        ~file_handle();
    };
    struct line_buffer {
        char* data = nullptr;  // grown by getline
        std::size_t capacity = 0;
        ~line_buffer();
    };

    std::string path_;
    file_handle file_;
    line_buffer buffer_;
    std::string line_;
    long line_number_ = 0;
    output_header header_;
    field_precision precision_;
};

// Counts the record lines of a file quickly (for binning before reading).
long count_records(const std::string& path);

// A value field: a number of the output's forms, or NaN.
double parse_output_field(std::string_view field);

}  // namespace o3avk::output
