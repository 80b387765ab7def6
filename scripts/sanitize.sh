#!/usr/bin/env bash
# Builds the unit tests with AddressSanitizer and UndefinedBehaviorSanitizer (LeakSanitizer
# comes with ASan) in a tree of their own, build-sanitize/, and runs them under a virtual X
# server. Any report fails the run. With QUILLVIEW_SANITIZE_HOST=1 it also builds and runs the
# host test, which loads the instrumented VST3 and LV2 bundles (its own JUCE copy: about twice
# the build time).
# Usage: scripts/sanitize.sh [extra ctest arguments]
set -euo pipefail
cd "$(dirname "$0")/.."

export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=true

bash scripts/bootstrap.sh

# The build's own tools (juceaide, the VST3 manifest helper) may be instrumented too; their
# leaks at exit are not the product's.
export ASAN_OPTIONS="detect_leaks=0"

flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
      -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
      -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
      -DQUILLVIEW_BUILD_BENCHMARKS=OFF -DQUILLVIEW_BUILD_TSAN=OFF
targets=(QuillviewTests)
tests='^QuillviewTests$'
if [ "${QUILLVIEW_SANITIZE_HOST:-0}" = 1 ]; then
  targets+=(QuillviewHostTests)
  tests='^Quillview(Tests|HostTests)$'
fi
cmake --build build-sanitize -j"$(nproc)" --target "${targets[@]}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"

cd build-sanitize
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
    ctest --output-on-failure --timeout 1800 -R "$tests" "$@"
