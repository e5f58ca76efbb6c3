// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The one way to name a station: its directory, as the user reached it.
// Link o3avk::export.
#include <o3avk/detail/open.h>
#include "export/station_name.h"
#include <o3avk/detail/close.h>
