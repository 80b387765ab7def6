#!/usr/bin/env bash
# Sets up, builds and runs every test from nothing. The tests run under a virtual X server
# (GUI code and hosted plug-ins need a display), through CTest. The session-state fuzzer needs
# clang, so it is built in a tree of its own (build-fuzz) first, with the spectrum file fuzzer;
# the main tree is then configured once, seeing the fuzzers that exist, and CTest runs them.
set -euo pipefail
cd "$(dirname "$0")/.."

export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=true

bash scripts/bootstrap.sh
cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DQUILLVIEW_FUZZ=ON -DQUILLVIEW_BUILD_TESTS=OFF -DQUILLVIEW_BUILD_BENCHMARKS=OFF
cmake --build build-fuzz -j"$(nproc)" --target QuillviewStateFuzzer QuillviewSpectrumFileFuzzer

bash scripts/build.sh

cd build
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
    ctest --output-on-failure --timeout 900 "$@"
