#!/usr/bin/env bash
# Sets up the machine (scripts/bootstrap.sh), then configures and builds everything in build/.
set -euo pipefail
cd "$(dirname "$0")/.."

# Paths below the repository are hashed relative to it, so every clone shares the cache.
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=true

bash scripts/bootstrap.sh
cmake -S . -B build -G Ninja
cmake --build build -j"$(nproc)" "$@"
