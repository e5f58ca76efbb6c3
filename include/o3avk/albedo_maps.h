// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The twelve monthly surface albedo maps and the albedo at a station.
// Link o3avk::albedo.
#include <o3avk/detail/open.h>
#include "albedo/albedo_climatology.h"
#include <o3avk/detail/close.h>
