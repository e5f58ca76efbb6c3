#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# o3_avk DIR...: each station directory gets the bytes, console and notes of
# a run made inside it, in both treatments of gaps; a failing station leaves
# its earlier output, is named, and the others are written; -q writes nothing
# to standard output; usage errors touch no directory; a stop removes every
# station's unfinished output.
#   station_network_test.sh O3_AVK O3_AVK_MAKE_INPUTS
set -euo pipefail
o3_avk=$1
make_inputs=$2
fail() { echo "$*"; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
# A station without gaps, a polar one (notes on standard error) and a third
# at another wavelength, of different lengths.
"$make_inputs" ohp --records 2000 --seed 1 > /dev/null
"$make_inputs" ny-alesund --records 3000 --seed 2 --station 78.92,11.93 > /dev/null
"$make_inputs" dumont --records 1500 --seed 3 --station -66.66,140.0 > /dev/null
sed -i '4s/.*/510/' dumont/input_file_o3_avk.dat
stations=(ohp ny-alesund dumont)

for gaps in skip legacy; do
  # Inside each directory, as a user runs one station.
  for s in "${stations[@]}"; do
    (cd "$s" && "$o3_avk" --gaps=$gaps > ../"$s".console 2> ../"$s".notes) || fail "$s alone failed"
    mv "$s/o3_avk_output.dat" "$s.expected"
  done
  status=0
  "$o3_avk" --gaps=$gaps "${stations[@]}" > network.console 2> network.notes || status=$?
  [ "$status" = 0 ] || fail "--gaps=$gaps: status $status: $(cat network.notes)"
  for s in "${stations[@]}"; do
    cmp "$s/o3_avk_output.dat" "$s.expected" || fail "--gaps=$gaps: $s differs from its run inside it"
  done
  # The consoles in the order of the operands, each whole.
  cat ohp.console ny-alesund.console dumont.console | cmp - network.console ||
    fail "--gaps=$gaps: the console is not the stations' in turn"
  # Every note line, with its directory in front.
  for s in "${stations[@]}"; do sed "s|^|$s: |" "$s.notes"; done | sort > expected.notes
  sort network.notes | cmp - expected.notes || { diff expected.notes network.notes; fail "--gaps=$gaps: notes differ"; }
  [ -s ny-alesund.notes ] || fail "the polar station has no note to compare"
  # Quiet: nothing on standard output, the same files and notes.
  rm -f ohp/o3_avk_output.dat
  "$o3_avk" -q --gaps=$gaps "${stations[@]}" > quiet.console 2> quiet.notes || fail "-q failed"
  [ ! -s quiet.console ] || fail "-q wrote to standard output"
  [ "$(sort quiet.notes)" = "$(sort network.notes)" ] || fail "-q changed the notes"
  for s in "${stations[@]}"; do cmp "$s/o3_avk_output.dat" "$s.expected" || fail "-q: $s differs"; done
  (cd ohp && "$o3_avk" --quiet --gaps=$gaps > ../alone.console) || fail "--quiet alone failed"
  [ ! -s alone.console ] || fail "--quiet alone wrote to standard output"
  cmp ohp/o3_avk_output.dat ohp.expected || fail "--quiet alone: ohp differs"
done

# A station whose series is missing: its earlier output stays, it is named,
# the others are written, the status is 1.
cp ny-alesund/o3_avk_output.dat kept.dat
mv ny-alesund/example_series.dat ny-alesund/gone.dat
rm ohp/o3_avk_output.dat dumont/o3_avk_output.dat
status=0
"$o3_avk" -q "${stations[@]}" > /dev/null 2> failing.notes || status=$?
[ "$status" = 1 ] || fail "status $status with a failing station"
cmp ny-alesund/o3_avk_output.dat kept.dat || fail "the failing station's earlier output changed"
for s in ohp dumont; do [ -s "$s/o3_avk_output.dat" ] || fail "$s was not written beside the failing station"; done
grep -q "^ny-alesund: o3_avk: error: file ny-alesund/example_series.dat: the measurement file" failing.notes ||
  { cat failing.notes; fail "the failure does not name its station"; }
[ "$(tail -n 1 failing.notes)" = "o3_avk: error: 1 of 3 stations failed: ny-alesund" ] ||
  { cat failing.notes; fail "no summary line last"; }
! grep -v -e '^ny-alesund: ' -e '^dumont: ' -e '^o3_avk: error: 1 of 3' failing.notes ||
  fail "a line on standard error without its station"
mv ny-alesund/gone.dat ny-alesund/example_series.dat

# Usage errors come before any directory is touched.
rm ohp/o3_avk_output.dat
for args in "--gaps=none ohp" "ohp ''" "--bogus ohp"; do
  status=0
  eval "\"\$o3_avk\" $args" > /dev/null 2>&1 || status=$?
  [ "$status" = 2 ] || fail "'$args': status $status, not 2"
  [ ! -e ohp/o3_avk_output.dat ] || fail "'$args' wrote ohp's output"
done

# A stop while the stations run removes every unfinished output and keeps
# the earlier ones.
for s in "${stations[@]}"; do
  "$make_inputs" "$s" --records 400000 --seed 4 --force > /dev/null
  echo earlier > "$s/o3_avk_output.dat"
done
ls -R "${stations[@]}" > before.txt
O3AVK_THREADS=3 "$o3_avk" -q "${stations[@]}" 2> stopped.notes &
pid=$!
sleep 0.3
kill -TERM "$pid" 2>/dev/null || true  # the run may have ended already
status=0
wait "$pid" || status=$?
if [ "$status" = 143 ]; then
  ls -R "${stations[@]}" | cmp -s - before.txt ||
    fail "a stopped network left files behind: $(ls -R "${stations[@]}" | diff before.txt - || true)"
  grep -q "stopped by SIGTERM" stopped.notes || fail "no stop message: $(cat stopped.notes)"
  # A station whose run ended before the stop has its new output, whole; every
  # other one keeps its earlier output.
  for s in "${stations[@]}"; do
    [ "$(cat "$s/o3_avk_output.dat")" = earlier ] && continue
    lines=$(wc -l < "$s/o3_avk_output.dat")
    [ "$lines" = $((5 + 400000)) ] || fail "$s's output after the stop is neither the earlier one nor whole ($lines lines)"
  done
else
  # The machine finished first: then all is complete and nothing else is left.
  [ "$status" = 0 ] || fail "status $status after a stop"
  ls -R "${stations[@]}" | cmp -s - before.txt || fail "files left behind after a complete run"
fi
echo "station network: all checks passed"
