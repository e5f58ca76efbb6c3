// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// Reading an output file back, record by record, as every tool and Python
// read it.
// Link o3avk::output.
#include <o3avk/detail/open.h>
#include "output/output_reader.h"
#include <o3avk/detail/close.h>
