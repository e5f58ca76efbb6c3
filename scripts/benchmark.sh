#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Measures o3_avk on a generated series against two yardsticks: the floor
# (writing the same bytes with cat, measured in the same loop, interleaved:
# into a fresh file, and, as the program does, under a temporary name renamed
# over a previous file of the same size, the replacing floor) and the
# straightforward build (on a shorter series: it is slow). Runs at 500 nm (between wavelength nodes) and 510 nm (a node), with
# the default number of threads and with O3AVK_THREADS=1, each time replacing
# the previous run's output as a user re-running a station does. Checks that
# every thread count and the straightforward build write identical bytes.
# Then a polar station (78.92 N, whose table lacks the months of polar night and day)
# against the station without gaps (43.93 N), in both treatments of gaps; the
# polar station also on tables that mark missing entries by 999 kernel numbers
# instead of by their column (o3_avk_make_inputs --fills=kernel), which with
# gaps skipped must give the same bytes as the default tables.
# Then the netCDF export (CF and HARP) against the program's single-threaded
# run; last, a network of stations in one command against one process each.
#
#   scripts/benchmark.sh [RECORDS]       default 500000
#   scripts/benchmark.sh --smoke         a short run for CI: no timing, bytes only
# Environment: RUNS (default 5, at least 3), STRAIGHTFORWARD_RECORDS (default
# 20000), FULL_CHECK=1 also runs the straightforward build on the whole series,
# BUILD_DIR (default build/release) the build to make and measure; another one
# keeps its generated inputs and runs in BUILD_DIR/benchmark, not build/benchmark.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
root=$(pwd)
records=500000
runs=${RUNS:-5}
[ "$runs" -ge 3 ] || runs=3
short=${STRAIGHTFORWARD_RECORDS:-20000}
smoke=0
if [ "${1:-}" = "--smoke" ]; then
  records=3000; runs=1; short=200; smoke=1
elif [ -n "${1:-}" ]; then
  records=$1
fi
[ "$short" -le "$records" ] || short=$records

build=${BUILD_DIR:-build/release}
bin=$(realpath -m "$build")
work=$root/build/benchmark
[ "$bin" = "$root/build/release" ] || work=$bin/benchmark

scripts/install_dependencies.sh test
cmake -S . -B "$bin" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$bin" -j "${JOBS:-$(nproc)}" --target o3_avk o3_avk_straightforward o3_avk_make_inputs >/dev/null
# The netCDF export, when the library is there.
export_tool=""
if cmake --build "$bin" -j "${JOBS:-$(nproc)}" --target o3_avk_to_netcdf >/dev/null 2>&1; then
  export_tool=$bin/tools/o3_avk_to_netcdf/o3_avk_to_netcdf
fi
# full and short: the default tables (a missing entry's column below 1e17);
# kernel_full and kernel_short: the same tables with missing entries marked by
# 999 kernel numbers, the same series.
rm -rf "$work"; mkdir -p "$work/full" "$work/short" "$work/kernel_full" "$work/kernel_short"
"$bin/tools/o3_avk_make_inputs" "$work/full" --records "$records" --seed 1
"$bin/tools/o3_avk_make_inputs" "$work/kernel_full" --records 0 --fills=kernel
cp "$work/full/example_series.dat" "$work/kernel_full/"
for kind in "" kernel_; do
  cp "$work/${kind}full"/*.dat "$work/${kind}short/"
  head -n "$short" "$work/full/example_series.dat" > "$work/${kind}short/example_series.dat"
done

# The clock as a variable, not a command: starting `date` in a subshell cost
# 1.5-2 ms around each run, an eighth of a 20 000-record one. (Its decimal
# point is the locale's: the C locale, set above, writes a point.)
now_is() { printf -v "$1" '%s' "$EPOCHREALTIME"; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
set_wavelength() { sed -i "4s/.*/$2/" "$1/input_file_o3_avk.dat"; }
set_latitude() { sed -i "6s/.*/$2/" "$1/input_file_o3_avk.dat"; }
gaps=skip  # the treatment of gaps for run_with and timed_runs
digest() { cat "$1/o3_avk_output.dat" "$1/console.txt" "$1/stderr.txt" 2>/dev/null | md5sum | cut -d' ' -f1; }
run_with() {  # DIR THREADS(empty: default) [PROGRAM]
  local program=${3:-$bin/src/o3_avk}
  (cd "$1" && if [ -n "$2" ]; then export O3AVK_THREADS=$2; fi && "$program" --gaps=$gaps > console.txt 2> stderr.txt)
}
# Each bytes check compares against the output of the default thread count,
# which it leaves in `reference` for comparisons across tables.
check_thread_counts() {  # DIR LABEL
  run_with "$1" ""
  reference=$(digest "$1")
  for threads in 1 2 3; do
    run_with "$1" "$threads"
    [ "$(digest "$1")" = "$reference" ] || { identical=NO; echo "$2: $threads threads differ"; }
  done
}

identical=yes
peak_kb=0
echo "machine: $(nproc) cores available, $(lscpu | sed -n 's/^Model name: *//p' | head -n 1)"
echo "series: $records records, runs: $runs, each interleaved with the floors"
declare -A ratio_to_replacing  # [nm,threads]: for the targets at the end
for wavelength in 500 510; do
  set_wavelength "$work/full" "$wavelength"
  run_with "$work/full" ""  # the previous output that each timed run replaces
  for threads in default 1; do
    t_arg=$threads; [ "$threads" = default ] && t_arg=""
    program_times=(); floor_times=(); replacing_times=()
    cat "$work/full/o3_avk_output.dat" "$work/full/console.txt" > "$work/replaced.bin"  # the previous file
    for ((i = 1; i <= runs; i++)); do
      now_is t0
      (cd "$work/full" && if [ -n "$t_arg" ]; then export O3AVK_THREADS=$t_arg; fi &&
        /usr/bin/time -f "%M" -o time.txt "$bin/src/o3_avk" > console.txt)
      now_is t1
      program_times+=("$(elapsed "$t0" "$t1")")
      kb=$(tail -n 1 "$work/full/time.txt")
      [ "$threads" = default ] && [ "$kb" -gt "$peak_kb" ] && peak_kb=$kb
      now_is t0
      cat "$work/full/o3_avk_output.dat" "$work/full/console.txt" > "$work/floor.bin"
      now_is t1
      floor_times+=("$(elapsed "$t0" "$t1")")
      rm -f "$work/floor.bin"
      now_is t0
      cat "$work/full/o3_avk_output.dat" "$work/full/console.txt" > "$work/replacing.tmp" &&
        mv "$work/replacing.tmp" "$work/replaced.bin"
      now_is t1
      replacing_times+=("$(elapsed "$t0" "$t1")")
    done
    if [ "$smoke" = 0 ]; then
      wall=$(printf '%s\n' "${program_times[@]}" | median)
      floor=$(printf '%s\n' "${floor_times[@]}" | median)
      replacing=$(printf '%s\n' "${replacing_times[@]}" | median)
      awk -v nm="$wavelength" -v t="$threads" -v w="$wall" -v f="$floor" -v r="$replacing" -v n="$records" -v all="${program_times[*]}" 'BEGIN {
        printf "%s nm, threads %-7s: median %.3f s (%s), floor %.3f s (ratio %.2f), replacing floor %.3f s (ratio %.2f), %.0f records/s\n", nm, t, w, all, f, w / f, r, w / r, n / w }'
      ratio_to_replacing[$wavelength,$threads]=$(awk -v w="$wall" -v r="$replacing" 'BEGIN { printf "%.2f", w / r }')
    fi
  done
  rm -f "$work/replaced.bin"
  check_thread_counts "$work/full" "$wavelength nm"
done

# The polar station and the one without gaps, both treatments, 500 nm; the
# polar station on both kinds of tables (named by the --fills that made them).
set_wavelength "$work/full" 500
set_wavelength "$work/kernel_full" 500
for station in "43.93 column" "78.92 column" "78.92 kernel"; do
  read -r latitude kind <<< "$station"
  dir=$work/full; [ "$kind" = column ] || dir=$work/kernel_full
  set_latitude "$dir" "$latitude"
  for gaps in skip legacy; do
    for threads in default 1; do
      t_arg=$threads; [ "$threads" = default ] && t_arg=""
      program_times=()
      for ((i = 1; i <= runs; i++)); do
        now_is t0; run_with "$dir" "$t_arg"; now_is t1
        program_times+=("$(elapsed "$t0" "$t1")")
      done
      if [ "$smoke" = 0 ]; then
        wall=$(printf '%s\n' "${program_times[@]}" | median)
        awk -v lat="$latitude" -v k="$kind" -v g="$gaps" -v t="$threads" -v w="$wall" -v n="$records" -v all="${program_times[*]}" 'BEGIN {
          printf "latitude %s, --fills=%-6s, --gaps=%-6s, threads %-7s: median %.3f s (%s), %.0f records/s\n", lat, k, g, t, w, all, n / w }'
      fi
    done
    label="latitude $latitude, --fills=$kind, --gaps=$gaps"
    check_thread_counts "$dir" "$label"
    # With gaps skipped a missing entry is missing however its table marks it.
    if [ "$latitude" = 78.92 ] && [ "$gaps" = skip ]; then
      if [ "$kind" = column ]; then
        polar_skip_sum=$reference
      elif [ "$reference" != "$polar_skip_sum" ]; then
        identical=NO; echo "$label: differs from the tables that mark missing entries by their column"
      fi
    fi
  done
  set_latitude "$dir" 43.93
done
gaps=skip

cd "$work/short"
set_wavelength "$work/short" 500
run_with "$work/short" ""  # the previous output
short_times=()
for ((i = 1; i <= runs; i++)); do
  now_is t0; run_with "$work/short" ""; now_is t1
  short_times+=("$(elapsed "$t0" "$t1")")
done
fast_short=$(printf '%s\n' "${short_times[@]}" | median)
fast_short_sum=$(digest "$work/short")
now_is t0; run_with "$work/short" "" "$bin/src/o3_avk_straightforward"; now_is t1
plain_short=$(elapsed "$t0" "$t1")
[ "$fast_short_sum" = "$(digest "$work/short")" ] || identical=NO
# The straightforward build at the polar station too, in both treatments, on
# both kinds of tables.
for kind in column kernel; do
  dir=$work/short; [ "$kind" = column ] || dir=$work/kernel_short
  set_wavelength "$dir" 500
  set_latitude "$dir" 78.92
  for gaps in skip legacy; do
    run_with "$dir" ""
    polar_sum=$(digest "$dir")
    run_with "$dir" "" "$bin/src/o3_avk_straightforward"
    [ "$polar_sum" = "$(digest "$dir")" ] ||
      { identical=NO; echo "78.92 N, --fills=$kind, --gaps=$gaps: the straightforward build differs"; }
  done
  set_latitude "$dir" 43.93
done
gaps=skip
full_note="(straightforward build checked on the first $short records)"
if [ "${FULL_CHECK:-0}" = 1 ]; then
  set_wavelength "$work/full" 500
  run_with "$work/full" ""
  fast_sum=$(digest "$work/full")
  run_with "$work/full" "" "$bin/src/o3_avk_straightforward"
  [ "$fast_sum" = "$(digest "$work/full")" ] || identical=NO
  full_note="(straightforward build checked on all $records records and the first $short)"
fi
if [ "$smoke" = 0 ]; then
  awk -v m="$short" -v fs="$fast_short" -v ps="$plain_short" -v all="${short_times[*]}" 'BEGIN {
    printf "straightforward build on %d records at 500 nm: %.3f s, o3_avk (default threads) median %.4f s (%s): %.0f times faster\n", m, ps, fs, all, ps / fs }'
  echo "peak resident memory, default threads: $((peak_kb / 1024)) MB ($peak_kb kB)"
  # The targets, on this run's own figures.
  target() {  # LABEL MET(1 or 0)
    if [ "$2" = 1 ]; then echo "target met: $1"; else echo "target NOT met: $1"; fi
  }
  within() { awk -v r="$1" -v limit="$2" 'BEGIN { print (r <= limit) ? 1 : 0 }'; }
  target "one thread at 500 nm within 3x the replacing floor (${ratio_to_replacing[500,1]}x)" \
    "$(within "${ratio_to_replacing[500,1]}" 3)"
  for nm in 500 510; do
    target "default threads at $nm nm within 1.25x the replacing floor (${ratio_to_replacing[$nm,default]}x)" \
      "$(within "${ratio_to_replacing[$nm,default]}" 1.25)"
  done
  short_ratio=$(awk -v fs="$fast_short" -v ps="$plain_short" 'BEGIN { printf "%.0f", ps / fs }')
  target "$short records at 600x the straightforward build or more (${short_ratio}x)" \
    "$([ "$short_ratio" -ge 600 ] && echo 1 || echo 0)"
  target "peak memory at or below 24 MB ($peak_kb kB)" "$([ "$peak_kb" -le $((24 * 1024)) ] && echo 1 || echo 0)"
fi
# The netCDF export of the whole series, the CF file and the HARP product
# (default threads), against the program's single-threaded run on the same
# records; the files' sizes, and the reads a user makes of the CF file.
if [ -n "$export_tool" ]; then
  set_wavelength "$work/full" 500
  run_with "$work/full" 1
  program_times=(); export_times=(); harp_times=()
  for ((i = 1; i <= runs; i++)); do
    now_is t0; run_with "$work/full" 1; now_is t1
    program_times+=("$(elapsed "$t0" "$t1")")
    now_is t0; (cd "$work/full" && "$export_tool" -o kernels.nc 2> export_notes.txt); now_is t1
    export_times+=("$(elapsed "$t0" "$t1")")
    now_is t0; (cd "$work/full" && "$export_tool" --harp -o kernels_harp.nc 2>> export_notes.txt); now_is t1
    harp_times+=("$(elapsed "$t0" "$t1")")
  done
  [ ! -s "$work/full/export_notes.txt" ] || { identical=NO; echo "the export notes: $(cat "$work/full/export_notes.txt")"; }
  if [ "$smoke" = 0 ]; then
    program=$(printf '%s\n' "${program_times[@]}" | median)
    exported=$(printf '%s\n' "${export_times[@]}" | median)
    harp=$(printf '%s\n' "${harp_times[@]}" | median)
    size=$(stat -c %s "$work/full/kernels.nc"); text=$(stat -c %s "$work/full/o3_avk_output.dat")
    harp_size=$(stat -c %s "$work/full/kernels_harp.nc")
    awk -v e="$exported" -v h="$harp" -v p="$program" -v all="${export_times[*]}" -v hall="${harp_times[*]}" \
      -v s="$size" -v t="$text" -v hs="$harp_size" 'BEGIN {
      printf "netCDF export of the series, the program with O3AVK_THREADS=1 %.3f s: CF median %.3f s (%s), ratio %.2f; HARP median %.3f s (%s), ratio %.2f; %.1f MB and %.1f MB (the output file %.1f MB)\n", p, e, all, e / p, h, hall, h / p, s / 1e6, hs / 1e6, t / 1e6 }'
    /usr/bin/python3 - "$work/full/kernels.nc" <<'PY' || echo "netCDF4-python is not installed: no read times"
import sys, time
import netCDF4
with netCDF4.Dataset(sys.argv[1]) as nc:
    kernel = nc["averaging_kernel"]
    for label, where in (("one level across all times", (slice(None), 20)),
                         ("one time", (kernel.shape[0] // 2, slice(None))),
                         ("everything", (slice(None), slice(None)))):
        t0 = time.perf_counter()
        kernel[where]
        print("netCDF4-python reads %s in %.3f s" % (label, time.perf_counter() - t0))
PY
  fi
fi
# The Python module against the engine it wraps, on the same records and threads.
if [ "$smoke" = 0 ] && cmake --build "$bin" -j "${JOBS:-$(nproc)}" --target o3avk_python >/dev/null 2>&1; then
  set_wavelength "$work/full" 500
  PYTHONPATH=$bin/python /usr/bin/python3 - "$work/full" <<'PY'
import resource, sys, time
import numpy as np
import o3avk

directory = sys.argv[1]
series = np.loadtxt(directory + "/example_series.dat", ndmin=2)
day, column = np.ascontiguousarray(series[:, 1]), np.ascontiguousarray(series[:, 2])
station = o3avk.Station.from_directory(directory)
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss  # kB
kernels = station.kernels(day, column)
beyond = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before - kernels.nbytes / 1024
del kernels
python_times = []
for _ in range(5):
    t0 = time.perf_counter()
    kernels = station.kernels(day, column)
    python_times.append(time.perf_counter() - t0)
    del kernels
engine_times = [o3avk._core._engine_seconds(station, day, column) for _ in range(5)]
p, e = np.median(python_times), np.median(engine_times)
print("Python Station.kernels on %d records at 500 nm, default threads: median %.3f s; the C++ engine on the "
      "same records and threads: %.3f s; ratio %.2f; peak memory beyond the result array: %.1f MB"
      % (len(day), p, e, p / e, max(beyond, 0) / 1024))
PY
fi
# A network: 20 station directories of 20 000 records each (smoke: 3 of 300),
# `o3_avk -q DIR...` against the earlier recipe of one process per station
# (xargs -P, O3AVK_THREADS=1, console and notes into files), interleaved,
# with the same outputs.
net=$work/network
net_stations=20; net_records=20000
[ "$smoke" = 0 ] || { net_stations=3; net_records=300; }
rm -rf "$net"; mkdir -p "$net"
names=()
for ((i = 1; i <= net_stations; i++)); do
  name=$(printf 'station%02d' "$i"); names+=("$name")
  "$bin/tools/o3_avk_make_inputs" "$net/$name" --records "$net_records" --seed "$i" \
    --station "$(awk -v i="$i" 'BEGIN { printf "%.2f,%.2f", -70 + 7 * i, -170 + 17 * i }')" > /dev/null
done
xargs_recipe() {
  (cd "$net" && printf '%s\n' "${names[@]}" | PATH="$bin/src:$PATH" O3AVK_THREADS=1 xargs -P "$(nproc)" -I{} sh -c \
    'cd {} && o3_avk > console.txt 2> notes.txt || { echo "{} failed with status $?: $(cat notes.txt)" >&2; exit 1; }
     sed "s/^/{}: /" notes.txt >&2' 2> "$work/xargs_notes.txt")
}
network_run() { (cd "$net" && "$bin/src/o3_avk" -q "${names[@]}" 2> "$work/network_notes.txt"); }
outputs_digest() { (cd "$net" && cat ./*/o3_avk_output.dat | md5sum | cut -d' ' -f1); }
xargs_recipe; xargs_sum=$(outputs_digest)
network_run; [ "$(outputs_digest)" = "$xargs_sum" ] || { identical=NO; echo "network: the outputs differ from one run per station"; }
[ "$(sort "$work/network_notes.txt")" = "$(sort "$work/xargs_notes.txt")" ] ||
  { identical=NO; echo "network: the notes differ from one run per station"; }
xargs_times=(); network_times=()
for ((i = 1; i <= runs; i++)); do
  now_is t0; xargs_recipe; now_is t1; xargs_times+=("$(elapsed "$t0" "$t1")")
  now_is t0; network_run; now_is t1; network_times+=("$(elapsed "$t0" "$t1")")
done
if [ "$smoke" = 0 ]; then
  x=$(printf '%s\n' "${xargs_times[@]}" | median)
  n=$(printf '%s\n' "${network_times[@]}" | median)
  net_ratio=$(awk -v n="$n" -v x="$x" 'BEGIN { printf "%.2f", n / x }')
  awk -v s="$net_stations" -v r="$net_records" -v n="$n" -v x="$x" -v nall="${network_times[*]}" -v xall="${xargs_times[*]}" 'BEGIN {
    printf "network of %d stations of %d records: o3_avk -q DIR... median %.3f s (%s), xargs -P with O3AVK_THREADS=1 median %.3f s (%s), ratio %.2f\n", s, r, n, nall, x, xall, n / x }'
  if awk -v r="$net_ratio" 'BEGIN { exit !(r <= 1.0) }'; then
    echo "target met: the network run no slower than xargs -P (${net_ratio}x)"
  else
    echo "target NOT met: the network run no slower than xargs -P (${net_ratio}x)"
  fi
fi
echo "bytes identical across thread counts 1, 2, 3 and the default, and to the straightforward build (both treatments of gaps at 78.92 N, on tables marking missing entries by column and by 999 kernels, alike with gaps skipped): $identical $full_note"
[ "$identical" = yes ]
