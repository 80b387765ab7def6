#!/usr/bin/env bash
# Runs the session-state fuzzer from a fixed seed over the committed corpus and every input it
# has ever flagged (tests/fixtures/state-corpus and state-regressions), with the format's
# dictionary. The same binary and arguments make the same run.
# Usage: scripts/fuzz-state.sh FUZZER RUNS [more libFuzzer flags]
#   e.g. scripts/fuzz-state.sh build-fuzz/QuillviewStateFuzzer 1000000 -max_total_time=7200
# New inputs that widen coverage go to a temporary folder; copy the worth-keeping ones into the
# corpus by hand. An input that fails is written as crash-*, timeout-* or oom-* in the current
# folder: keep it under state-regressions, where the unit tests replay it on every run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
fuzzer=$1 runs=$2
shift 2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# No input may take more than 2 s, and no single allocation may exceed 64 MB.
exec "$fuzzer" "$work" "$root/tests/fixtures/state-corpus" "$root/tests/fixtures/state-regressions" \
     -seed=1 -runs="$runs" -timeout=2 -malloc_limit_mb=64 -max_len=65536 \
     -dict="$root/tests/fuzz/state.dict" -print_final_stats=1 "$@"
