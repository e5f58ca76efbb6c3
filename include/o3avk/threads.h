// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The thread count and the one place threads are started.
// Link o3avk::threads.
#include <o3avk/detail/open.h>
#include "threads/task_runner.h"
#include <o3avk/detail/close.h>
