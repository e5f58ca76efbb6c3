// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The netCDF products' layout (CF and HARP), which the export and Python's
// datasets share, and the exact times of an output's records from its series.
// Link o3avk::export.
#include <o3avk/detail/open.h>
#include "export/netcdf_layout.h"
#include "export/series_times.h"
#include <o3avk/detail/close.h>
