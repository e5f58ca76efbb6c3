#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Runs COMMAND and fails, naming NAME, when /dev/null is not the same file
# afterwards: its type, inode, file system and device numbers as lstat(2)
# gives them (a run that replaced or removed it leaves a regular file, a link
# or nothing). Exit status: COMMAND's, or 1 when /dev/null changed.
#   dev_null_guard.sh NAME COMMAND [ARGUMENT...]
# DEV_NULL_GUARD_FILE names another file to guard (for the guard's own test).
set -uo pipefail
guarded=${DEV_NULL_GUARD_FILE:-/dev/null}
identity() { stat -c '%F, inode %i on device %D, device numbers %t:%T' "$guarded" 2>/dev/null || echo "missing"; }
name=$1
shift
before=$(identity)
status=0
"$@" || status=$?
after=$(identity)
if [ "$after" != "$before" ]; then
  echo "dev_null_guard: $guarded changed while $name ran: before, $before; after, $after" >&2
  exit 1
fi
exit "$status"
