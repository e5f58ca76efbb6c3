#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Attacks o3_avk and every companion tool as an unattended run meets them: a
# full disk (a small tmpfs, in a mount namespace of its own), a file-size
# limit (ulimit -f), an address-space limit (ulimit -v), few descriptors
# (ulimit -n), SIGTERM, SIGINT or SIGHUP at a random moment, a pipe or a FIFO
# as input, and --help to a full device. Each trial must end in an honest
# state: status 0 with the new file complete, or status 1 (128 + n after a
# signal) with a message naming the file and the cause and the earlier file
# untouched; never a torn file, a temporary or scratch file left behind, or a
# death by a signal the tool could catch. Prints one Markdown table row per
# attack and tool (trials, what happened, violations) and exits 1 when any
# trial broke the contract.
#
#   scripts/attack_tools.sh [TRIALS]      # trials per attack and tool (default 10)
#   BUILD_DIR=build/other TOOLS="o3_avk o3_avk_plot" scripts/attack_tools.sh 2
#
# TOOLS picks from o3_avk o3_avk_check o3_avk_plot o3_avk_to_netcdf
# o3_avk_to_netcdf_harp o3_avk_make_inputs (default: all that are built).
# The full-disk attack needs root and unshare; without them its rows say so.
set -Eeuo pipefail
# A step of the script itself that fails names itself, instead of ending the
# script without a word.
# (Only where errexit holds: a trial's own run under set +e may fail.)
trap 'step_status=$?; [[ $- != *e* ]] || echo "attack_tools.sh: line $LINENO: \"$BASH_COMMAND\" failed with status $step_status" >&2' ERR
cd "$(dirname "$0")/.."
trials=${1:-10}
build=$(realpath "${BUILD_DIR:-build/release}")
source "$(dirname "$0")/programs.sh"
bin_o3_avk=$(program_path "$build" o3_avk)
bin_check=$(program_path "$build" o3_avk_check)
bin_plot=$(program_path "$build" o3_avk_plot)
bin_netcdf=$(program_path "$build" o3_avk_to_netcdf)
bin_make=$(program_path "$build" o3_avk_make_inputs)
records=${RECORDS:-20000}

if [ -z "${TOOLS:-}" ]; then
  TOOLS=$(program_names minimal | tr '\n' ' ')
  [ -x "$bin_netcdf" ] && TOOLS="$TOOLS$(program_names netcdf | tr '\n' ' ')o3_avk_to_netcdf_harp"
fi

work=${ATTACK_WORK:-}
if [ -z "$work" ]; then
  work=$(mktemp -d /tmp/o3avk-attack-XXXXXX)
  trap 'rm -rf "$work"' EXIT
fi
station=$work/station        # the inputs and a complete output, made without faults
reference=$work/reference    # each tool's file from a run without faults
results=$work/results.tsv    # attack, tool, outcome, violation (or "-")
out=$work/trial.stdout       # a trial's standard output and error, beside (not on) the disk under attack
err=$work/trial.stderr
RANDOM=${SEED:-1}            # the same limits, sizes and delays in every invocation

# ---------------------------------------------------------------- the tools

# The command line of a tool's run in its run directory.
command_of() {
  case $1 in
    o3_avk) echo "$bin_o3_avk" ;;
    o3_avk_check) echo "$bin_check $station" ;;
    o3_avk_plot) echo "$bin_plot $station/o3_avk_output.dat -o earlier.svg" ;;
    o3_avk_to_netcdf) echo "$bin_netcdf $station/o3_avk_output.dat --series $station/example_series.dat --station OHP -o earlier.nc" ;;
    o3_avk_to_netcdf_harp) echo "$bin_netcdf $station/o3_avk_output.dat --series $station/example_series.dat --station OHP --harp -o earlier.nc" ;;
    o3_avk_make_inputs) echo "$bin_make set --force --records $records" ;;
  esac
}

# What the tool writes, in its run directory ("" for none).
target_of() {
  case $1 in
    o3_avk) echo o3_avk_output.dat ;;
    o3_avk_check) echo "" ;;
    o3_avk_plot) echo earlier.svg ;;
    o3_avk_to_netcdf | o3_avk_to_netcdf_harp) echo earlier.nc ;;
    o3_avk_make_inputs) echo set ;;
  esac
}

program_of() { case $1 in o3_avk_to_netcdf_harp) echo o3_avk_to_netcdf ;; *) echo "$1" ;; esac; }

# A run directory with the earlier file in the tool's place.
prepare() {
  local tool=$1 dir=$2
  mkdir -p "$dir"
  case $tool in
    o3_avk)
      cp "$station"/*.dat "$dir"/
      printf 'an earlier output\r\n' > "$dir/o3_avk_output.dat" ;;
    o3_avk_make_inputs) cp -r "$work/earlier_set" "$dir/set" ;;
    o3_avk_check) ;;
    *) echo "an earlier file" > "$dir/$(target_of "$tool")" ;;
  esac
}

# The content of a file as far as it is the same in every complete run: the
# picture without its title and provenance lines (the station's name and the
# run record follow the input's name), the netCDF file as ncdump shows it
# without the attributes that name the input or the time, or the run (which
# a stream does not carry: source_product and gap_treatment name it).
content_of() {
  local tool=$1 file=$2
  case $tool in
    o3_avk_plot) grep -v -e 'averaging kernels: station' -e '>run: ' "$file" ;;
    o3_avk_to_netcdf*) ncdump "$file" 2>&1 | grep -v -e '^netcdf ' -e ':history' -e ':source' -e ':o3avk_' \
                         -e '^ gap_treatment = ' ;;
    *) cat "$file" ;;
  esac
}

# The state a run left: earlier, complete, torn, or missing.
state_of() {
  local tool=$1 dir=$2 target
  target=$(target_of "$tool")
  [ -n "$target" ] || { echo none; return; }
  if [ "$tool" = o3_avk_make_inputs ]; then
    if diff -rq "$work/earlier_set" "$dir/set" > /dev/null 2>&1; then echo earlier
    elif diff -rq "$reference/set" "$dir/set" > /dev/null 2>&1; then echo complete
    else echo torn; fi
    return
  fi
  [ -e "$dir/$target" ] || { echo missing; return; }
  if [ "$tool" = o3_avk ] && cmp -s "$dir/$target" <(printf 'an earlier output\r\n'); then echo earlier; return; fi
  if [ "$tool" != o3_avk ] && cmp -s "$dir/$target" <(echo "an earlier file"); then echo earlier; return; fi
  if cmp -s <(content_of "$tool" "$dir/$target") "$reference/$tool"; then echo complete; else echo torn; fi
}

# Temporary and scratch files a run left behind.
# A file that goes while find walks (removed by its writer, or by the clean-up
# another program makes as it starts) makes find's status 1: it is no
# leftover, and no failure of the script.
leftovers() {
  local dir=$1 scratch=$2
  { find "$dir" -name '*.tmp.*' -o -name '*.tmp-*' || true; find "$scratch" -mindepth 1 || true; } 2> /dev/null |
    head -3 || true
}

# ------------------------------------------------------------ one trial

# Records the outcome of the run just made from its status, $err and $out,
# the state and what it left behind, judged against the contract.
#   judge ATTACK TOOL DIR SCRATCH STATUS CAUSE [SIGNAL]
judge() {
  local attack=$1 tool=$2 dir=$3 scratch=$4 status=$5 cause=$6 signal=${7:-}
  local state left program message outcome violation=-
  state=$(state_of "$tool" "$dir")
  left=$(leftovers "$dir" "$scratch")
  program=$(program_of "$tool")
  message=$(head -c 300 "$err" | tr '\n\t' '  ')
  if [ "$status" = 127 ] && grep -q 'error while loading shared libraries' "$err"; then
    outcome="127, the dynamic loader could not map a library (before the tool started)"
    [ "$state" = earlier ] || [ "$state" = none ] || violation="loader failure, yet the file is $state"
  elif [ "$status" = 0 ]; then
    outcome="0, complete"
    [ "$tool" != o3_avk_check ] || outcome="0, checked"
    [ "$state" = complete ] || [ "$state" = none ] || violation="status 0 with the file $state"
  elif [ -n "$signal" ] && [ "$status" = $((128 + signal)) ] && [ ! -s "$err" ] && [ "$state" != torn ] && [ -z "$left" ]; then
    # Only the signal's default action ends a process so: it came before the
    # handlers were set up, the first thing the tool does, with nothing written.
    outcome="128+n, killed before its handlers were set up (nothing written)"
    [ "$state" = earlier ] || [ "$state" = none ] || violation="killed at start, yet the file is $state"
  elif [ -n "$signal" ] && [ "$status" = $((128 + signal)) ]; then
    outcome="128+n, stopped, and says so"
    [ "$state" = earlier ] || [ "$state" = none ] || violation="stopped, yet the file is $state"
    grep -q "^$program: stopped by SIG" "$err" || violation="stopped without saying so: $message"
  elif [ "$status" = 1 ]; then
    if [ -n "$cause" ] && grep -q -e "$cause" "$err" "$out"; then
      outcome="1, $(grep -h -o -m1 -e "$cause" "$err" "$out" | head -1)"
    elif [ "$tool" = o3_avk_check ] && grep -q ': error: ' "$out"; then
      outcome="1, a finding: $(grep -m1 ': error: ' "$out" | cut -c1-80)"
    else
      outcome="1: $(echo "$message" | cut -c1-100)"
    fi
    [ "$state" = earlier ] || [ "$state" = none ] || violation="status 1 with the file $state"
    [ -s "$err" ] || [ "$tool" = o3_avk_check ] || violation="status 1 without a message"
  else
    outcome="$status: $(echo "$message" | cut -c1-100)"
    violation="status $status (death by a signal, or no status of the contract)"
  fi
  [ -z "$left" ] || violation="left behind: $(echo "$left" | tr '\n' ' ')"
  [ "$state" != torn ] || violation="a torn file"
  printf '%s\t%s\t%s\t%s\n' "$attack" "$tool" "$outcome" "$violation" >> "$results"
}

# A fresh run directory DIR with the earlier file, and an empty scratch
# directory (the run's $TMPDIR) beside it.
fresh() {
  rm -rf "$1" "$2"
  prepare "$3" "$1"
  mkdir -p "$2"
}

# Runs a tool in a fresh run directory under the limits LIMITS (a shell
# command run first), with a private $TMPDIR.
#   trial ATTACK TOOL DIR CAUSE LIMITS
trial() {
  local attack=$1 tool=$2 dir=$3 cause=$4 limits=$5 scratch=$3.scratch status
  local -a argv
  read -ra argv <<< "$(command_of "$tool")"
  fresh "$dir" "$scratch" "$tool"
  set +e
  # The limits last, so that the shell itself is not under them.
  (cd "$dir" && $limits && TMPDIR=$scratch exec "${argv[@]}") > "$out" 2> "$err"
  status=$?
  set -e
  judge "$attack" "$tool" "$dir" "$scratch" "$status" "$cause"
  rm -rf "$dir" "$scratch"
}

random_below() { echo $(( (RANDOM * 32768 + RANDOM) % ($1 > 0 ? $1 : 1) )); }

# How many bytes a tool's complete file or set takes (`largest`: its largest file).
bytes_written() {
  case $1 in
    o3_avk_make_inputs)
      if [ "${2:-}" = largest ]; then find "$reference/set" -type f -printf '%s\n' | sort -n | tail -1
      else du -sb "$reference/set" | cut -f1; fi ;;
    o3_avk_check) stat -c %s "$reference/o3_avk_check.stdout" ;;
    *) stat -c %s "$reference/$1.file" ;;
  esac
}

# ---------------------------------------------------------------- attacks

attack_file_size() {
  local tool=$1 need
  need=$(bytes_written "$tool" largest)
  for ((i = 0; i < trials; i++)); do
    local blocks=$(( 1 + $(random_below $((need / 1024))) ))
    trial "ulimit -f" "$tool" "$work/run" "File too large" "ulimit -f $blocks"
  done
}

attack_memory() {
  local tool=$1
  for ((i = 0; i < trials; i++)); do
    # Spread evenly over the powers of two from 4 MB to 1 GB.
    local low=$((4 << $(random_below 8)))
    local megabytes=$((low + $(random_below "$low")))
    trial "ulimit -v" "$tool" "$work/run" "out of memory\|Cannot allocate memory" "ulimit -v $((megabytes * 1024))"
  done
}

attack_descriptors() {
  local tool=$1
  for ((i = 0; i < trials; i++)); do
    trial "ulimit -n" "$tool" "$work/run" "Too many open files" "ulimit -n $(( 4 + $(random_below 9) ))"
  done
}

attack_help() {
  local tool=$1 program status
  [ "$tool" != o3_avk_to_netcdf_harp ] || return 0  # the same program
  program=$(program_of "$tool")
  for ((i = 0; i < trials; i++)); do
    local option=--help
    ((i % 2 == 0)) || option=--version
    set +e
    "$(program_path "$build" "$program")" $option > /dev/full 2> "$err"
    status=$?
    set -e
    local outcome="$status: $(head -c 120 "$err" | tr '\n' ' ')" violation=-
    if [ "$status" = 1 ] && grep -q "^$program: error: standard output: cannot write the ${option#--}: No space left on device" "$err"; then
      outcome="1, No space left on device"
    else
      violation="no status 1 with its message"
    fi
    printf '%s\t%s\t%s\t%s\n' "--help > /dev/full" "$tool" "$outcome" "$violation" >> "$results"
  done
}

# A stop signal at a random moment of the run (up to a fifth past its usual end).
attack_signals() {
  local tool=$1 duration dir=$work/run scratch=$work/run.scratch
  duration=${duration_ms[$tool]}
  local names=(TERM INT HUP) numbers=(15 2 1)
  for ((i = 0; i < trials; i++)); do
    local k=$((i % 3)) delay status
    delay=$(random_below $((duration * 6 / 5 + 1)))
    fresh "$dir" "$scratch" "$tool"
    # Started with the stop signals at their defaults (a script's background
    # job would otherwise ignore SIGINT).
    (cd "$dir" && TMPDIR=$scratch exec env --default-signal=INT,TERM,HUP $(command_of "$tool") > "$out" 2> "$err") &
    local pid=$!
    sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
    kill -"${names[$k]}" "$pid" 2> /dev/null || true
    set +e
    wait "$pid"
    status=$?
    set -e
    judge "SIGTERM/SIGINT/SIGHUP" "$tool" "$dir" "$scratch" "$status" "" "${numbers[$k]}"
    rm -rf "$dir" "$scratch"
  done
}

# The input as a stream: a pipe on standard input (-), /dev/stdin on a pipe,
# <(cat ...) and a FIFO, in turn. The program and the checker read the series
# from their directory: a FIFO in its place is refused with a message that
# says so.
attack_pipe() {
  local tool=$1 dir=$work/run scratch=$work/run.scratch status given=$station/o3_avk_output.dat
  if [ "$tool" = o3_avk_make_inputs ]; then
    printf '%s\t%s\t%s\t%s\n' "a pipe or FIFO as input" "$tool" "not tried: it reads no input" - >> "$results"
    return 0
  fi
  for ((i = 0; i < trials; i++)); do
    fresh "$dir" "$scratch" "$tool"
    local -a argv
    read -ra argv <<< "$(command_of "$tool")"
    set +e
    if [ "$tool" = o3_avk ] || [ "$tool" = o3_avk_check ]; then
      local where=$dir
      if [ "$tool" = o3_avk_check ]; then where=$dir/inputs; cp -r "$station" "$where"; argv=("$bin_check" inputs); fi
      rm -f "$where/example_series.dat"
      mkfifo "$where/example_series.dat"
      (cd "$dir" && TMPDIR=$scratch exec "${argv[@]}" > "$out" 2> "$err")
      status=$?
      rm -rf "$dir/inputs"
    else
      local at
      for at in "${!argv[@]}"; do [ "${argv[$at]}" != "$given" ] || break; done
      case $((i % 4)) in
        0) argv[$at]=-; (cd "$dir" && cat "$given" | TMPDIR=$scratch "${argv[@]}" > "$out" 2> "$err") ;;
        1) argv[$at]=/dev/stdin; (cd "$dir" && cat "$given" | TMPDIR=$scratch "${argv[@]}" > "$out" 2> "$err") ;;
        2) (cd "$dir" && exec {stream}< <(cat "$given") && argv[$at]=/dev/fd/$stream &&
              TMPDIR=$scratch "${argv[@]}" > "$out" 2> "$err") ;;
        3) mkfifo "$dir.fifo"
           (cat "$given" > "$dir.fifo" &)
           argv[$at]=$dir.fifo
           (cd "$dir" && TMPDIR=$scratch "${argv[@]}" > "$out" 2> "$err")
           rm -f "$dir.fifo" ;;
      esac
      status=$?
    fi
    set -e
    judge "a pipe or FIFO as input" "$tool" "$dir" "$scratch" "$status" "is a FIFO, not a regular file"
    rm -rf "$dir" "$scratch"
  done
}

# A full disk: the run directory on a tmpfs whose free room is a random part
# of what the tool writes (for the checker, which writes no file, its
# findings on standard output). Runs inside a mount namespace of its own.
attack_full_disk() {
  local tool=$1 disk=$work/disk need scratch=$work/run.scratch out=$out
  [ "$tool" != o3_avk_check ] || out=$disk/findings.txt
  need=$(bytes_written "$tool")
  mkdir -p "$disk"
  for ((i = 0; i < trials; i++)); do
    mount -t tmpfs -o size=$((need * 2 + (64 << 20))) tmpfs "$disk"
    fresh "$disk/run" "$scratch" "$tool"
    local free room status
    free=$(( $(stat -f -c '%a * %S' "$disk") ))
    room=$(random_below "$need")
    [ $((free - room)) -le 0 ] || fallocate -l $((free - room)) "$disk/filler"
    set +e
    (cd "$disk/run" && TMPDIR=$scratch exec $(command_of "$tool") > "$out" 2> "$err")
    status=$?
    set -e
    judge "full disk (tmpfs)" "$tool" "$disk/run" "$scratch" "$status" "No space left on device"
    rm -rf "$scratch"
    umount "$disk"
  done
}

# ---------------------------------------------------------------- set-up

declare -A duration_ms

set_up() {
  mkdir -p "$station" "$reference"
  : > "$results"
  "$bin_make" "$station" --records "$records" > /dev/null
  (cd "$station" && "$bin_o3_avk" > /dev/null)
  "$bin_make" "$work/earlier_set" --records 5 > /dev/null
  for tool in $TOOLS; do
    local dir=$work/baseline
    rm -rf "$dir"
    prepare "$tool" "$dir"
    local start end
    start=$(date +%s%N)
    # The checker's findings may fail it; any other failure here is the script's.
    if ! (cd "$dir" && $(command_of "$tool") > "$reference/$tool.stdout" 2> "$work/baseline.stderr") &&
        [ "$tool" != o3_avk_check ]; then
      echo "attack_tools.sh: the run of $tool without a fault failed: $(cat "$work/baseline.stderr")" >&2
      exit 1
    fi
    end=$(date +%s%N)
    duration_ms[$tool]=$(( (end - start) / 1000000 ))
    local target
    target=$(target_of "$tool")
    if [ "$tool" = o3_avk_make_inputs ]; then
      cp -r "$dir/set" "$reference/set"
    elif [ -n "$target" ]; then
      cp "$dir/$target" "$reference/$tool.file"
      content_of "$tool" "$dir/$target" > "$reference/$tool"
    fi
    rm -rf "$dir"
  done
}

# ------------------------------------------------------------------ report

report() {
  echo "| attack | tool | trials | what happened | violations |"
  echo "|---|---|---|---|---|"
  local attack tool
  while IFS=$'\t' read -r attack tool; do
    local rows count outcomes violations
    rows=$(awk -F'\t' -v a="$attack" -v t="$tool" '$1 == a && $2 == t' "$results")
    count=$(echo "$rows" | cut -f3 | { grep -vc '^not tried' || true; })
    outcomes=$(echo "$rows" | cut -f3 | sort | uniq -c | sort -rn |
      awk '{n = $1; $1 = ""; sub(/^ /, ""); printf "%s%s%s", (NR > 1 ? "; " : ""), $0, ($0 ~ /^not tried/ ? "" : " ×" n)}')
    violations=$(echo "$rows" | cut -f4 | { grep -v '^-$' || true; } | sort | uniq -c | awk '{n = $1; $1 = ""; sub(/^ /, ""); printf "%s%s ×%d", (NR > 1 ? "; " : ""), $0, n}')
    echo "| $attack | $tool | $count | $outcomes | ${violations:-none} |"
  done < <(cut -f1,2 "$results" | awk '!seen[$0]++')
}

if [ "${1:-}" = --full-disk-inside ]; then
  # The child in its own mount namespace: only the full-disk trials.
  trials=$2
  eval "$(cat "$work/durations")"
  for tool in $TOOLS; do attack_full_disk "$tool"; done
  exit 0
fi

set_up
declare -p duration_ms > "$work/durations"
if [ "$(id -u)" -eq 0 ] && unshare --mount --propagation private true 2> /dev/null; then
  ATTACK_WORK=$work TOOLS=$TOOLS RECORDS=$records BUILD_DIR=$build \
    unshare --mount --propagation private "$0" --full-disk-inside "$trials"
else
  for tool in $TOOLS; do
    printf '%s\t%s\t%s\t%s\n' "full disk (tmpfs)" "$tool" "not tried: needs root and unshare --mount" - >> "$results"
  done
fi
for attack in attack_file_size attack_memory attack_descriptors attack_signals attack_pipe attack_help; do
  for tool in $TOOLS; do "$attack" "$tool"; done
done
report
! cut -f4 "$results" | grep -qv '^-$'
