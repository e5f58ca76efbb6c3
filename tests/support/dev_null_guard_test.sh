#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# The guard of /dev/null, on a file of its own: a command that leaves the
# file alone keeps its status, one that replaces or removes it fails, named.
#   dev_null_guard_test.sh GUARD
set -euo pipefail
source "$(dirname "$0")/readme_examples.sh"
guard=$(realpath "$1")
enter_scratch
export DEV_NULL_GUARD_FILE=$scratch/guarded
: > guarded
"$guard" Reader cat guarded || fail "a command that only reads the file failed"
status=0
"$guard" Failing false || status=$?
[ "$status" -eq 1 ] || fail "a failing command's status became $status"
for change in ": > new; mv new guarded" "rm guarded" "mv guarded old; ln -s old guarded"; do
  status=0
  "$guard" "Changer ($change)" bash -c "$change" 2> message.txt || status=$?
  [ "$status" -eq 1 ] || fail "'$change' was not caught (status $status)"
  grep -q "^dev_null_guard: $scratch/guarded changed while Changer ($change) ran: before, regular empty file, inode" message.txt ||
    fail "'$change' was not named: $(cat message.txt)"
  rm -f guarded old
  : > guarded
done
echo "the guard names a command that replaced or removed the file"
