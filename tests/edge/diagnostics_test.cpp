// SPDX-License-Identifier: BSD-3-Clause
#include "edge/diagnostics.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include "edge/run_error.h"

namespace o3avk {
namespace {

// Pins down the text and exit statuses that users see at a program's edge. Two tests run tables of
// cases, one through diagnostic_number and one through report_failure with standard error
// captured. The last builds run_error objects from errno values and checks which kind they end up
// with, since the kind passed in may not be the one kept.
TEST(DiagnosticNumber, WritesNumbersAsAUserWouldWriteThem) {
    const struct {
        double value;
        int significant;  // 0: the shortest text that reads back as the value
        const char* text;
    } cases[] = {
        {600.0, 0, "600"},
        {0.25, 0, "0.25"},
        {78.923, 0, "78.923"},
        {-0.0, 0, "-0"},
        {1e17, 0, "1e17"},
        {2.5e-7, 0, "2.5e-7"},
        {1.7976931348623157e308, 0, "1.7976931348623157e308"},
        {5e-324, 0, "5e-324"},
        {354.3 - 360.0, 0, "-5.699999999999989"},  // what the albedo look-up takes
        {354.3 - 360.0, 6, "-5.7"},
        {0.123456, 4, "0.1235"},
        {123456.0, 4, "1.235e5"},
        {std::numeric_limits<double>::quiet_NaN(), 0, "nan"},
        {-std::numeric_limits<double>::infinity(), 0, "-inf"},
    };
    for (const auto& c : cases) {
        // A zero picks the call without a digit count: 354.3 - 360.0 then shows its rounding error
        // as -5.699999999999989, while 6 digits give -5.7.
        EXPECT_EQ(c.significant == 0 ? diagnostic_number(c.value) : diagnostic_number(c.value, c.significant), c.text)
            << c.text;
    }
    EXPECT_EQ(diagnostic_number(-42), "-42");
    EXPECT_EQ(diagnostic_number(std::size_t{500000}), "500000");
}

// Every failure that reaches a program's edge is one line in one form, and
// its status is its kind's.
TEST(ReportFailure, GivesEachFailureItsLineAndItsKindsStatus) {
    const struct {
        // An exception_ptr lets one table hold unrelated types, even a thrown int.
        std::exception_ptr failure;
        int status;
        const char* line;
    } cases[] = {
        {std::make_exception_ptr(run_error(failure_kind::input, "a.dat", 3, "'x' is not a number")), 1,
         "o3_avk: error: file a.dat, line 3: 'x' is not a number\n"},
        {std::make_exception_ptr(run_error(failure_kind::usage, "-", 0, "not a directory")), 2,
         "o3_avk: error: file -: not a directory\n"},
        {std::make_exception_ptr(std::bad_alloc()), 1,
         "o3_avk: error: out of memory, before the failing step could be named\n"},
        {std::make_exception_ptr(std::logic_error("a broken promise")), 1, "o3_avk: error: a broken promise\n"},
        {std::make_exception_ptr(42), 1, "o3_avk: error: a failure of unknown type\n"},
    };
    for (const auto& c : cases) {
        // Capture starts anew for each case, so the comparison covers one whole message, newline
        // included.
        testing::internal::CaptureStderr();
        const int status = report_failure(c.failure);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
        EXPECT_EQ(status, c.status) << c.line;
    }
}

TEST(RunError, ASystemShortageIsAResourceFailureWhateverTheStep) {
    for (const int error : {EMFILE, ENFILE, ENOMEM, EAGAIN}) {
        // The kind passed is input, so a resource kind can come only from the errno value.
        const run_error failure(failure_kind::input, "a.dat", 0, "cannot open the file", error);
        EXPECT_EQ(failure.kind(), failure_kind::resource) << error;
        EXPECT_TRUE(is_resource_shortage(std::make_exception_ptr(failure)));
    }
    // The counter-case: a full disk is no such shortage, so the kind passed in stays.
    const run_error full(failure_kind::output, "o.dat", 0, "cannot write", ENOSPC);
    EXPECT_EQ(full.kind(), failure_kind::output);
    EXPECT_FALSE(is_resource_shortage(std::make_exception_ptr(full)));
}

}  // namespace
}  // namespace o3avk
