#pragma once
// One complete run in the working directory: read every input, check the
// parameters, prepare the look-up data, then write the output file record by
// record. Returns the exit status; diagnostics go to standard error.
namespace o3avk {

int run_in_working_directory();

}  // namespace o3avk
