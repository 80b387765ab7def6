#!/usr/bin/env bash
# Sets up and builds everything from nothing, then starts the Quillview Standalone app.
# Without a display (no DISPLAY set) it runs on a virtual X server instead.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/build.sh --target Quillview_Standalone

app=build/Quillview_artefacts/Release/Standalone/Quillview
if [ -n "${DISPLAY:-}" ]; then
    exec "$app" "$@"
else
    echo "run: no DISPLAY; starting Quillview on a virtual X server" >&2
    exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "$app" "$@"
fi
