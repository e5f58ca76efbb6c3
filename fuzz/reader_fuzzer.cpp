// SPDX-License-Identifier: BSD-3-Clause
#include "fuzz_entries.h"

// Passes the input on; a mismatch traps inside the call.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    o3avk::fuzzing::free_format_reader(data, size);
    return 0;
}
