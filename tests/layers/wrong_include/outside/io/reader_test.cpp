// SPDX-License-Identifier: BSD-3-Clause
// A fixture: a unit test of io, which may include io's own headers, including
// a header of another layer.
#include "io/reader.h"
#include "tables/band.h"
