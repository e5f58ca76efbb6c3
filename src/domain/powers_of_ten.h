// SPDX-License-Identifier: BSD-3-Clause
#pragma once
#include <array>
#include <cstdint>

// The powers of ten that a double holds exactly (10^22 is the largest: 5^22
// still fits in 53 bits). Multiplying or dividing an exact integer below 2^53
// by one of them rounds once, so gives the correctly rounded result: the fast
// paths of the number reader, the field formats and the output reader rest on it.
namespace o3avk {

inline constexpr int max_exact_power_of_ten = 22;
inline constexpr double exact_powers_of_ten[max_exact_power_of_ten + 1] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The powers of ten as 64-bit integers, 10^0 to 10^19 (the largest below
// 2^64): for the readers and formats that scale and split decimal digits.
inline constexpr int max_integer_power_of_ten = 19;
inline constexpr std::array<std::uint64_t, max_integer_power_of_ten + 1> integer_powers_of_ten = [] {
    std::array<std::uint64_t, max_integer_power_of_ten + 1> powers{};
    std::uint64_t power = 1;
    for (auto& p : powers) {
        p = power;
        power *= 10;  // wraps once, past the last
    }
    return powers;
}();
static_assert(integer_powers_of_ten[max_integer_power_of_ten] == 10000000000000000000ull);

}  // namespace o3avk
