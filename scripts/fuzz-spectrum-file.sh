#!/usr/bin/env bash
# Runs the spectrum file fuzzer from a fixed seed over the committed corpus and every file it
# has ever flagged (tests/fixtures/spectrum-corpus and spectrum-regressions), with a dictionary
# of the forms such files take. The same binary and arguments make the same run.
# Usage: scripts/fuzz-spectrum-file.sh FUZZER RUNS [more libFuzzer flags]
# An input that fails is written as crash-*, timeout-* or oom-* in the current folder: keep it
# under spectrum-regressions, where the unit tests replay it on every run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
fuzzer=$1 runs=$2
shift 2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

folders=("$root/tests/fixtures/spectrum-corpus")
[ -d "$root/tests/fixtures/spectrum-regressions" ] && folders+=("$root/tests/fixtures/spectrum-regressions")

exec "$fuzzer" "$work" "${folders[@]}" \
     -seed=1 -runs="$runs" -timeout=2 -malloc_limit_mb=256 -max_len=65536 \
     -dict="$root/tests/fuzz/spectrum-file.dict" -print_final_stats=1 "$@"
