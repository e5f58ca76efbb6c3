// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The one error of the library, run_error: the file, the line (0 for the
// file as a whole) and the cause, with the system's error number where there
// is one.
// Link o3avk::io.
#include <o3avk/detail/open.h>
#include "io/run_error.h"
#include <o3avk/detail/close.h>
