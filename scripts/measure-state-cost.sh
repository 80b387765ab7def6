#!/usr/bin/env bash
# Measures what hostile and large saved states cost through the hosted VST3: load and save
# against JUCE's own parse of the same text, peak memory, and the longest message the window
# holds the message thread for after the load. Needs a built tree (scripts/build.sh).
# Usage: scripts/measure-state-cost.sh [build folder]
set -euo pipefail
build=${1:-build}
QUILLVIEW_MEASURE_STATES=1 xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
    "$build/QuillviewHostTests" --gtest_filter=HostedVst3.WhatSavedStatesCost
