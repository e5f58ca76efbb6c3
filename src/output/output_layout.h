// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The layout of o3_avk_output.dat, described once: the program's writer, the
// tools' reader and the tests take every offset, width and label from here.
// Five header lines, then one record line per record; every line ends in CR LF.
#include <array>
#include <cstdint>
#include <optional>
#include <cstddef>

#include "output/field_format.h"
#include "domain/table_axes.h"

namespace o3avk {

inline constexpr char crlf[] = "\r\n";
inline constexpr int crlf_length = 2;
inline constexpr int header_line_count = 5;

// Header lines 2 to 4: a 36-byte label (the degree sign is the Latin-1 byte
// 0xB0), then the value in columns 37 to 42 as F6.2. A longitude too wide for
// them is written in full, so line 3 may be longer.
inline constexpr char title_line[] = "% O3 column averaging kernels";
inline constexpr char latitude_label[] = "% Latitude (\xB0)                    : ";
inline constexpr char longitude_label[] = "% Longitude (\xB0)                   : ";
inline constexpr char wavelength_label[] = "% Wavelength (nm)                 : ";
inline constexpr char columns_line[] =
    "% Year Day number   O3 vertical column (DU)   O3 column AVK (altitude range: "
    "0.5-59.5km/step 1km)";
inline constexpr int header_value_offset = 36;
inline constexpr int header_value_width = 6;
inline constexpr int header_value_decimals = 2;
static_assert(sizeof latitude_label - 1 == header_value_offset && sizeof longitude_label - 1 == header_value_offset &&
              sizeof wavelength_label - 1 == header_value_offset);

enum class field_kind {
    year,          // integer, asterisks when it does not fit or is unknown
    fixed,         // fixed point with `decimals`
    exponent,      // 0.dddd E+xx
    progress_day,  // G25.15E3 (console only)
};

// The values before the kernel on a record line, as the writer takes them
// and the reader gives them.
struct record_head {
    std::optional<std::int32_t> year;  // none for asterisks
    double day_number = 0;
    double ozone_column = 0;
};

// One value field of a line; offsets count from 0.
struct field {
    int offset;
    int width;
    field_kind kind;
    int decimals;
    const char* label;                      // what a diagnostic calls it
    double record_head::*value = nullptr;   // a fixed field's value on a record line
};

inline constexpr field year_field{0, 6, field_kind::year, 0, "the year"};
inline constexpr field day_field{7, 7, field_kind::fixed, 2, "the day number", &record_head::day_number};
inline constexpr field column_field{26, 7, field_kind::fixed, 2, "the ozone column (DU)", &record_head::ozone_column};
// The kernel at level k (from 0, altitude k + 0.5 km): a blank, then the field.
inline constexpr int first_kernel_offset = 47;
inline constexpr int kernel_field_stride = 1 + exponent_field_width;

constexpr field kernel_field(int level) {
    return {first_kernel_offset + kernel_field_stride * level, exponent_field_width, field_kind::exponent, 4,
            "an averaging kernel"};
}

// Every field in line order; everything between them is blank. The year,
// the day number and the column come first (their indices below), then the
// kernel from 0.5 km up.
inline constexpr int year_index = 0, first_kernel_index = 3;
inline constexpr int record_field_count = first_kernel_index + level_count;
constexpr std::array<field, record_field_count> record_fields() {
    std::array<field, record_field_count> fields{year_field, day_field, column_field};
    for (int k = 0; k < level_count; ++k) fields[first_kernel_index + k] = kernel_field(k);
    return fields;
}
inline constexpr std::array<field, record_field_count> record_line_fields = record_fields();
constexpr bool kernel_fields_last() {
    for (int i = 0; i < record_field_count; ++i) {
        if ((record_line_fields[i].kind == field_kind::exponent) != (i >= first_kernel_index)) return false;
    }
    return record_line_fields[year_index].kind == field_kind::year;
}
// Every fixed field of a record line is bound to its value.
constexpr bool fixed_fields_bound() {
    for (const field& f : record_fields()) {
        if ((f.kind == field_kind::fixed) != (f.value != nullptr)) return false;
    }
    return true;
}
static_assert(fixed_fields_bound());
static_assert(kernel_fields_last());

inline constexpr int record_line_length = kernel_field(level_count - 1).offset + exponent_field_width;
inline constexpr int record_line_bytes = record_line_length + crlf_length;

// The fields follow one another without overlapping, each with a blank before it.
constexpr bool fields_in_order() {
    const auto fields = record_fields();
    for (std::size_t i = 1; i < fields.size(); ++i) {
        if (fields[i].offset <= fields[i - 1].offset + fields[i - 1].width) return false;
    }
    return fields[0].offset == 0;
}
static_assert(fields_in_order());
static_assert(record_line_length == 706);

// The console's two lines per record: the year and the day number, then a
// line holding one blank.
inline constexpr int progress_year_width = 12;
inline constexpr field console_year_field{0, progress_year_width, field_kind::year, 0, "the year"};
inline constexpr field console_day_field{progress_year_width, progress_day_width, field_kind::progress_day, 15,
                                          "the day number"};
inline constexpr char progress_line_ends[] = "\n \n";
inline constexpr int progress_length =
    console_day_field.offset + console_day_field.width + static_cast<int>(sizeof progress_line_ends) - 1;

}  // namespace o3avk
