// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// What every diagnostic and failure of the process shares, at the bottom of
// the failure edge: the program's name that begins each diagnostic line, and
// a reserve of memory that a failed allocation gives back, so that the
// failure can still be told.
namespace o3avk {

// The name guard_process was given ("o3_avk" before), kept for the stop
// handler and the diagnostics: at most 63 characters, never freed.
void set_program_name(const char* program) noexcept;
const char* guarded_program() noexcept;

// Allocates the reserve again after a failure gave it back (nothing when it
// is there); false when there is no memory for it.
bool restore_memory_reserve() noexcept;
// From now on a failed allocation gives the reserve back and then fails.
void give_back_reserve_on_shortage();

}  // namespace o3avk
