// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// Reading an output file back, record by record, as every tool and Python
// read it.
// Link o3avk::io.
#include <o3avk/detail/open.h>
#include "io/output_reader.h"
#include <o3avk/detail/close.h>
