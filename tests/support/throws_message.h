// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// EXPECT_THROW_MSG(statement, message): the statement throws a run_error
// whose whole text is `message`, in two lines where a try and a catch took
// nine (fmt's tests check their errors so).
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <string>

#include <o3avk/errors.h>

namespace o3avk::testing {

// The text of the run_error `work` throws, or what it did instead.
inline std::string thrown_message(const std::function<void()>& work) {
    try {
        work();
    } catch (const run_error& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("(not a run_error: ") + e.what() + ")";
    }
    return "(nothing thrown)";
}

}  // namespace o3avk::testing

#define EXPECT_THROW_MSG(statement, message) \
    EXPECT_EQ(::o3avk::testing::thrown_message([&] { statement; }), std::string(message))
