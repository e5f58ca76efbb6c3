#!/usr/bin/env bash
# Measures o3_avk on a generated series against two yardsticks: the floor
# (writing the same bytes with cat, measured in the same run, interleaved) and
# the straightforward build (on a shorter series: it is slow). Checks that the
# two builds write identical bytes.
#
#   scripts/benchmark.sh [RECORDS]       default 500000
#   scripts/benchmark.sh --smoke         a short run for CI: no timing, bytes only
# Environment: RUNS (default 5), STRAIGHTFORWARD_RECORDS (default 20000),
# FULL_CHECK=1 also runs the straightforward build on the whole series.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
records=500000
runs=${RUNS:-5}
short=${STRAIGHTFORWARD_RECORDS:-20000}
if [ "${1:-}" = "--smoke" ]; then
  records=3000; runs=1; short=200
elif [ -n "${1:-}" ]; then
  records=$1
fi
[ "$short" -le "$records" ] || short=$records

scripts/install_dependencies.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target o3_avk o3_avk_straightforward o3_avk_make_inputs >/dev/null
bin=$root/build/release
work=$root/build/benchmark
rm -rf "$work"; mkdir -p "$work/full" "$work/short"
"$bin/tools/o3_avk_make_inputs" "$work/full" --records "$records" --seed 1
cp "$work"/full/*.dat "$work/short/"
head -n "$short" "$work/full/example_series.dat" > "$work/short/example_series.dat"

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

program_times=(); floor_times=(); peak_kb=0
cd "$work/full"
for ((i = 1; i <= runs; i++)); do
  t0=$(now)
  /usr/bin/time -f "%M" -o time.txt "$bin/src/o3_avk" > console.txt
  t1=$(now)
  program_times+=("$(elapsed "$t0" "$t1")")
  kb=$(tail -n 1 time.txt); [ "$kb" -gt "$peak_kb" ] && peak_kb=$kb
  t0=$(now)
  cat o3_avk_output.dat console.txt > floor.bin
  t1=$(now)
  floor_times+=("$(elapsed "$t0" "$t1")")
  rm -f floor.bin
done
fast_sum=$(cat o3_avk_output.dat console.txt | md5sum | cut -d' ' -f1)
output_bytes=$(stat -c %s o3_avk_output.dat)
console_bytes=$(stat -c %s console.txt)

cd "$work/short"
t0=$(now); "$bin/src/o3_avk" > console.txt; t1=$(now)
fast_short=$(elapsed "$t0" "$t1")
fast_short_sum=$(cat o3_avk_output.dat console.txt | md5sum | cut -d' ' -f1)
t0=$(now); "$bin/src/o3_avk_straightforward" > console.txt; t1=$(now)
plain_short=$(elapsed "$t0" "$t1")
plain_short_sum=$(cat o3_avk_output.dat console.txt | md5sum | cut -d' ' -f1)

identical=yes
[ "$fast_short_sum" = "$plain_short_sum" ] || identical=NO
full_note="(checked on the first $short records)"
if [ "${FULL_CHECK:-0}" = 1 ]; then
  cd "$work/full"
  t0=$(now); "$bin/src/o3_avk_straightforward" > console.txt; t1=$(now)
  plain_full=$(elapsed "$t0" "$t1")
  plain_sum=$(cat o3_avk_output.dat console.txt | md5sum | cut -d' ' -f1)
  [ "$fast_sum" = "$plain_sum" ] || identical=NO
  full_note="(checked on all $records records and the first $short)"
fi

wall=$(printf '%s\n' "${program_times[@]}" | median)
floor=$(printf '%s\n' "${floor_times[@]}" | median)
echo "machine: $(nproc) cores, $(lscpu | sed -n 's/^Model name: *//p' | head -n 1)"
echo "series: $records records; output $output_bytes bytes, console $console_bytes bytes"
echo "runs: $runs, interleaved with the floor"
echo "program wall times (s): ${program_times[*]}"
echo "floor times (s):        ${floor_times[*]}"
if [ "${1:-}" != "--smoke" ]; then
  awk -v w="$wall" -v f="$floor" -v n="$records" -v fs="$fast_short" -v ps="$plain_short" -v m="$short" 'BEGIN {
    printf "wall time (median): %.3f s\n", w
    printf "records per second: %.0f\n", n / w
    printf "floor (median): %.3f s; ratio to the floor: %.2f\n", f, w / f
    printf "straightforward build on %d records: %.3f s, fast build %.3f s: speed-up %.0fx\n", m, ps, fs, ps / fs
    printf "straightforward per record against the whole fast run per record: %.0fx\n", (ps / m) / (w / n)
  }'
  if [ -n "${plain_full:-}" ]; then
    awk -v p="$plain_full" -v w="$wall" 'BEGIN { printf "straightforward build on the whole series: %.1f s: speed-up %.0fx\n", p, p / w }'
  fi
  echo "peak resident memory: $((peak_kb / 1024)) MB ($peak_kb kB)"
fi
echo "bytes identical to the straightforward build: $identical $full_note"
[ "$identical" = yes ]
