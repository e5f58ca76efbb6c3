// SPDX-License-Identifier: BSD-3-Clause
#include "io/diagnostics.h"

#include <charconv>
#include <cstdio>
#include <new>
#include <system_error>

#include "io/process_guard.h"
#include "io/run_error.h"

namespace o3avk {

namespace {

constexpr const char* prefix_of(diagnostic_severity severity) {
    switch (severity) {
        case diagnostic_severity::error:
            return ": error: ";
        case diagnostic_severity::note:
            return ": note: ";
        case diagnostic_severity::usage:
            return ": ";
    }
    return ": ";
}

int report_as(failure_kind kind, std::string_view text) {
    report(diagnostic_severity::error, text);
    return row_of(kind).exit_status;
}

// "1e+17" as 1e17 and "2.5e-07" as 2.5e-7: an exponent without its plus sign
// and leading zeros.
std::string as_written(const char* text, std::size_t length) {
    std::string shown(text, length);
    const std::size_t e = shown.find('e');
    if (e == std::string::npos) return shown;
    std::size_t digits = e + 1;
    if (shown[digits] == '+') shown.erase(digits, 1);
    if (shown[digits] == '-') ++digits;
    const std::size_t first = shown.find_first_not_of('0', digits);
    shown.erase(digits, (first == std::string::npos ? shown.size() - 1 : first) - digits);
    return shown;
}
}  // namespace

namespace {
thread_local const char* line_label = "";  // "DIR: ", or empty
}  // namespace

diagnostics_labelled::diagnostics_labelled(const std::string& label) : label_(label + ": "), previous_(line_label) {
    line_label = label_.c_str();
}

diagnostics_labelled::~diagnostics_labelled() { line_label = previous_; }

void report(diagnostic_severity severity, std::string_view text) {
    std::fprintf(stderr, "%s%s%s%.*s\n", line_label, guarded_program(), prefix_of(severity),
                 static_cast<int>(text.size()), text.data());
}

int report_failure(const std::exception_ptr& failure) {
    std::fflush(stdout);
    try {
        std::rethrow_exception(failure);
    } catch (const run_error& error) {
        return report_as(error.kind(), error.what());
    } catch (const std::bad_alloc&) {
        // The steps name themselves (naming_memory_shortage); this is a
        // shortage so deep that not even that message could be made.
        return report_as(failure_kind::resource, "out of memory, before the failing step could be named");
    } catch (const std::system_error& error) {
        // A thread or lock the system refused.
        const auto kind = is_shortage_error(error.code().value()) ? failure_kind::resource : failure_kind::internal;
        return report_as(kind, error.what());
    } catch (const std::exception& error) {
        return report_as(failure_kind::internal, error.what());
    } catch (...) {
        return report_as(failure_kind::internal, "a failure of unknown type");
    }
}

std::string diagnostic_number(double value) {
    char text[32];  // the longest shortest form of a double is 24 characters
    const auto result = std::to_chars(text, text + sizeof text, value);
    return as_written(text, static_cast<std::size_t>(result.ptr - text));
}

std::string diagnostic_number(double value, int significant) {
    char text[48];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, significant);
    return as_written(text, static_cast<std::size_t>(result.ptr - text));
}

}  // namespace o3avk
