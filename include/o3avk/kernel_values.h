// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// What a kernel is made of: the 60 altitude levels and the tables' nodes
// with their storage order, the missing-value markers and a record's kernel
// status, and the treatments of gaps in the tables (--gaps).
// Link o3avk::domain.
#include <o3avk/detail/open.h>
#include "domain/table_axes.h"
#include "domain/kernel_values.h"
#include "domain/gap_mode.h"
#include "domain/gap_policy.h"
#include <o3avk/detail/close.h>
