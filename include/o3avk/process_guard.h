// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// What every program runs under: stop signals that remove the files it has
// not finished, a file size limit reported as a failed write, and a memory
// shortage named with the step it stopped; the scratch files of a stream
// read twice.
// Link o3avk::files.
#include <o3avk/detail/open.h>
#include "edge/process_guard.h"
#include "files/scratch_file.h"
#include <o3avk/detail/close.h>
