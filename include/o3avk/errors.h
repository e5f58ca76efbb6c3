// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The one error of the library, run_error: its kind (whose fault it is, with
// the exit status and Python exception of each kind in one table), the file,
// the line (0 for the file as a whole) and the cause, with the system's error
// number where there is one; and the one reporter of diagnostics, with the
// one formatter of their numbers.
// Link o3avk::edge.
#include <o3avk/detail/open.h>
#include "edge/diagnostics.h"
#include "edge/run_error.h"
#include <o3avk/detail/close.h>
