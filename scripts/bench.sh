#!/usr/bin/env bash
# Builds and runs the benchmarks; each prints its figures beside a baseline from the same run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/build.sh --target QuillviewBenchmarks
xvfb-run -a -s "-noreset" build/QuillviewBenchmarks "$@"
