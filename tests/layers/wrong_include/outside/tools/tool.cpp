// SPDX-License-Identifier: BSD-3-Clause
// A fixture: a tool including an internal header instead of the public face.
#include "io/reader.h"
