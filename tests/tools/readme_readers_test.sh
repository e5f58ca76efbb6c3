#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Runs the README's Python (numpy) and R readers of the output file as
# written, on a generated run, and checks that both read the same kernels.
#   readme_readers_test.sh README BIN_DIRECTORY...
set -euo pipefail
source "$(dirname "$0")/../support/readme_examples.sh"
readme=$1; shift
put_on_path "$@"
python_reader=$(readme_block "$readme" "The output file" python)
r_reader=$(readme_block "$readme" "The output file" r)
[ -n "$python_reader" ] && [ -n "$r_reader" ] || fail "no readers in $readme"
enter_scratch
o3_avk_make_inputs station --records 300 > /dev/null
sed -i '6s/.*/78.92/' station/input_file_o3_avk.dat   # missing levels as well
(cd station && o3_avk > /dev/null 2>&1)
cd station
printf '%s\nprint("%%.12g %%d" %% (np.nanmean(kernel), np.isnan(kernel).sum()))\n' "$python_reader" > reader.py
from_python=$(/usr/bin/python3 reader.py)
if command -v Rscript > /dev/null; then
  printf '%s\ncat(sprintf("%%.12g %%d\\n", mean(kernel, na.rm = TRUE), sum(is.na(kernel))))\n' "$r_reader" > reader.R
  from_r=$(Rscript reader.R)
  [ "$from_python" = "$from_r" ] || { echo "Python read '$from_python', R read '$from_r'"; exit 1; }
  echo "the Python and R readers agree: $from_python"
else
  echo "the Python reader read: $from_python (no Rscript: the R reader is not run)"
fi
