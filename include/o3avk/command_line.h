// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The command line every program shares: options, operands, --help,
// --version and usage errors (status 2).
// Link o3avk::cli.
#include <o3avk/detail/open.h>
#include "cli/command_line.h"
#include <o3avk/detail/close.h>
