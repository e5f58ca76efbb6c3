// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The program's version, and how an output was made (the program, its
// version and gap treatment), recorded with the output file as an extended
// attribute.
// Link o3avk::io.
#include <o3avk/detail/open.h>
#include "io/run_provenance.h"
#include "io/version.h"
#include <o3avk/detail/close.h>
