// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The text inputs of a run: the token scanner under every read, number
// parsing, the parameter file and the measurement series.
// Link o3avk::io.
#include <o3avk/detail/open.h>
#include "io/text_input.h"
#include "io/number_parse.h"
#include "io/run_parameters.h"
#include "io/measurement_series.h"
#include <o3avk/detail/close.h>
