// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// Linear interpolation and the cubic spline the kernels are built with.
// Link o3avk::numerics.
#include <o3avk/detail/open.h>
#include "numerics/interpolate_1d.h"
#include "numerics/cubic_spline.h"
#include <o3avk/detail/close.h>
