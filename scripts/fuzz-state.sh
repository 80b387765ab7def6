#!/usr/bin/env bash
# Runs the session-state fuzzer for a bounded time over the seed corpus the unit tests write.
# Usage: scripts/fuzz-state.sh FUZZER SEED_DIR SECONDS [more libFuzzer flags]
set -euo pipefail
fuzzer=$1 seeds=$2 seconds=$3
shift 3

corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
mkdir -p "$seeds"

# No single allocation may exceed 64 MB, and no input may take more than 10 s.
exec "$fuzzer" "$corpus" "$seeds" -max_total_time="$seconds" -malloc_limit_mb=64 -timeout=10 \
     -print_final_stats=1 "$@"
