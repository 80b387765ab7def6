#!/usr/bin/env bash
# What a frame of the window costs in instructions: each frame benchmark is run under callgrind
# for a fixed number of iterations and the instructions executed inside its counted part (the
# tick, the paint, a second of audio) are divided by them. Unlike a share of a core over wall
# time, which drifts by a fifth between runs on a shared machine, these repeat: to the digit
# where no analysis thread is involved (the settled scene, the closed instance), within about
# one per cent for the moving scenes, whose ticks see whichever spectrum the analysis thread had
# ready. A change to the painting is kept or dropped by them. Beside each count goes what a user
# pays: the benchmark run natively, its processor time per iteration (the median of a few
# repetitions). The two can part: a loop rewritten eight pixels at a time executes a fraction of
# the instructions and still waits as long for the memory it streams. Builds nothing: run
# scripts/build.sh (or the tests) first, and compare two build trees by running this on each.
# Usage: scripts/counts.sh [build folder]
#   QUILLVIEW_COUNT_ITERATIONS   iterations counted per benchmark (20)
#   QUILLVIEW_COUNT_FILTER       a regular expression naming the rows to run (all)
#   QUILLVIEW_TIME_ITERATIONS    iterations timed per repetition (100); 0 times nothing
#   QUILLVIEW_TIME_REPETITIONS   repetitions timed, of which the median is printed (5)
set -euo pipefail
build=${1:-build}
iterations=${QUILLVIEW_COUNT_ITERATIONS:-20}
filter=${QUILLVIEW_COUNT_FILTER:-.}
timeIterations=${QUILLVIEW_TIME_ITERATIONS:-100}
repetitions=${QUILLVIEW_TIME_REPETITIONS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# benchmark, the function whose instructions are counted, what one iteration is
rows=(
  "busyWindowTick/900/568          countedTick           tick"
  "busyWindowTick/1800/1068        countedTick           tick"
  "busyWindowTickWithHistory/900/568   countedTick       tick"
  "busyWindowTickWithHistory/1800/1068 countedTick       tick"
  "settledBusyWindowTick/900/568   countedTick           tick"
  "settledBusyWindowTick/1800/1068 countedTick           tick"
  "defaultWindowTick/900/568       countedTick           tick"
  "defaultWindowFrame/900/568      countedPaint          frame"
  "busyWindowFrame/900/568         countedPaint          frame"
  "closedInstanceSecondOfAudio     countedSecondOfAudio  second of audio"
)

printf '%-38s %18s %14s   %s\n' "benchmark" "instructions" "time" "per"
for row in "${rows[@]}"; do
  read -r name function per <<<"$row"
  [[ "$name" =~ $filter ]] || continue
  out="$work/${name//\//_}.out"
  QUILLVIEW_BENCH_ITERATIONS=$iterations xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
      valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect="*${function}*" \
      "$build/QuillviewBenchmarks" --benchmark_filter="^${name}(/iterations:[0-9]+)?\$" >"$work/log" 2>&1 \
      || { cat "$work/log" >&2; exit 1; }
  if ! grep -q "iterations:$iterations" "$work/log"; then
    echo "counts: $name did not run $iterations iterations" >&2; cat "$work/log" >&2; exit 1
  fi
  total=$(awk '/^summary:|^totals:/ { print $2; exit }' "$out")
  time="-"
  if (( timeIterations > 0 )); then
    QUILLVIEW_BENCH_ITERATIONS=$timeIterations xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
        "$build/QuillviewBenchmarks" --benchmark_filter="^${name}(/iterations:[0-9]+)?\$" \
        --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true >"$work/log" 2>&1 \
        || { cat "$work/log" >&2; exit 1; }
    # the aggregate row: name_median, wall time and unit, processor time and unit
    time=$(awk '$1 ~ /_median$/ { print $4 " " $5; exit }' "$work/log")
    [ -n "$time" ] || time="-"
  fi
  printf '%-38s %18s %14s   %s\n' "$name" "$(( total / iterations ))" "$time" "$per"
done
