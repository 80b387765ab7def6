#!/usr/bin/env bash
# What the window costs: hosts the built VST3 with its real editor in a window under Xvfb, builds
# each scene (tests/fixtures/scenes), pushes pink noise in real time and prints the process's CPU
# time as a share of one core, per scene and size, with the window closed last. Builds nothing:
# run scripts/build.sh (or the tests) first.
# Usage: scripts/cost.sh [build folder]
#   QUILLVIEW_COST_SECONDS     seconds measured per row (10)
#   QUILLVIEW_COST_RUNS        times each row is measured (3): each is printed, then the median
#                              and the range; one row drifts by a fifth between runs here
#   QUILLVIEW_COST_SETTLE_S    seconds a still scene is left to come to rest first (30)
#   QUILLVIEW_COST_ONLY        measures the nth scene alone (from 1), for a profiler, or a list
#                              ("1,3") in that order; "closed"
#                              measures the closed window against the host alone, in turn,
#                              QUILLVIEW_COST_PAIRS times (6), for a finer figure than one pair
#   QUILLVIEW_COST_REFRESH_HZ  the refresh rate the screen reports, as a monitor does (60): JUCE
#                              repaints its windows at that pace. 0 leaves Xvfb reporting none,
#                              and JUCE then repaints at 100 Hz
set -euo pipefail
build=${1:-build}
QUILLVIEW_MEASURE_COST=1 xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
    "$build/QuillviewHostTests" --gtest_filter=HostedVst3.WhatTheWindowCosts
