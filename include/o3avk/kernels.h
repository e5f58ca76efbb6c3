// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The kernels of records: the engine a run uses and the straightforward
// reference, over a prepared station.
// Link o3avk::kernel.
#include <o3avk/detail/open.h>
#include "kernel/record_kernel.h"
#include <o3avk/detail/close.h>
