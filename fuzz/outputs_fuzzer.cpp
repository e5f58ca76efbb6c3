// SPDX-License-Identifier: BSD-3-Clause
#include "fuzz_entries.h"

// Hands each input to output_reader_passes, which traps on a disagreement.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    o3avk::fuzzing::output_reader_passes(data, size);
    return 0;
}
