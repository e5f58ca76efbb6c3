// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The look-up tables: a band table's block layout and its reading, the
// station's table interpolated in latitude between two bands, and its gaps
// in words.
// Link o3avk::tables.
#include <o3avk/detail/open.h>
#include "tables/band_table.h"
#include "tables/site_kernel.h"
#include "tables/gap_text.h"
#include <o3avk/detail/close.h>
