// SPDX-License-Identifier: BSD-3-Clause
#include "fuzz_entries.h"

// A difference between the engine and the straightforward computation is a
// crash, so that libFuzzer keeps the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!o3avk::fuzzing::engine_matches_reference_on_every_entry(data, size)) __builtin_trap();
    return 0;
}
