// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The text inputs of a run: the token scanner under every read, number
// parsing, the parameter file and the measurement series.
// Link o3avk::input.
#include <o3avk/detail/open.h>
#include "input/text_input.h"
#include "input/number_parse.h"
#include "input/run_parameters.h"
#include "input/measurement_series.h"
#include <o3avk/detail/close.h>
