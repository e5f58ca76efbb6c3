// SPDX-License-Identifier: BSD-3-Clause
#pragma once
// The project's version ("1.0.0"), as every program's --version, the run's
// provenance and the Python module give it. Defined in one source that CMake
// generates from version.cpp.in, so that a new version recompiles that
// source alone.
namespace o3avk {

extern const char program_version[];
// Where bugs are reported, which every program's --help ends with.
extern const char bug_report_address[];

}  // namespace o3avk
