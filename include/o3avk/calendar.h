// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The calendar: the months of the tables' 365-day year, leap years, and
// days since 1970-01-01 to and from dates.
// Link o3avk::domain.
#include <o3avk/detail/open.h>
#include "domain/calendar.h"
#include <o3avk/detail/close.h>
