// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The output file: its layout (the record line's fields, the console's
// progress lines), the field formatting, and the writing to a temporary file
// that takes the output's name at the end, under a name that names its
// writer.
// Link o3avk::io.
#include <o3avk/detail/open.h>
#include "io/output_layout.h"
#include "io/field_format.h"
#include "io/output_target.h"
#include "io/output_file.h"
#include "io/buffered_writer.h"
#include "io/temporary_name.h"
#include <o3avk/detail/close.h>
