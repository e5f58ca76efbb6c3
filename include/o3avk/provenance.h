// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The program's version, and how an output was made (the program, its
// version and gap treatment), recorded with the output file as an extended
// attribute.
// Link o3avk::output.
#include <o3avk/detail/open.h>
#include "output/run_provenance.h"
#include "edge/version.h"
#include <o3avk/detail/close.h>
