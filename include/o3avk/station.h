// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The station: its parameters, its kernel table and albedo, prepared once
// from the files of a directory (for a run, the checker and Python).
// Link o3avk::kernel.
#include <o3avk/detail/open.h>
#include "kernel/station.h"
#include <o3avk/detail/close.h>
