#!/usr/bin/env bash
# Sets up the machine (scripts/bootstrap.sh), then configures and builds everything in build/.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/bootstrap.sh
cmake -S . -B build -G Ninja
cmake --build build -j2 "$@"
