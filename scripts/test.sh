#!/usr/bin/env bash
# Sets up, builds and runs every test from nothing. The tests run under a virtual X server
# (GUI code and hosted plug-ins need a display), through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/build.sh

cd build
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
    ctest --output-on-failure --timeout 900 "$@"
