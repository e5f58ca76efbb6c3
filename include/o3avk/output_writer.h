// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The output file: its layout (the record line's fields, the console's
// progress lines), the field formatting, and the writing to a temporary file
// that takes the output's name at the end, under a name that names its
// writer.
// Link o3avk::output.
#include <o3avk/detail/open.h>
#include "output/output_layout.h"
#include "output/field_format.h"
#include "files/output_target.h"
#include "output/output_file.h"
#include "output/buffered_writer.h"
#include "files/temporary_name.h"
#include <o3avk/detail/close.h>
