#!/usr/bin/env bash
# Loads the built VST3 in Ardour (headless: ardour7-lua on its dummy backend) on a stereo
# track, lets the session run for two seconds, and prints the plug-in's pins as Ardour's pin
# configuration sees them: the main input's two channels fed from the track, the sidechain's two
# left for the user to connect. Needs Ardour: QUILLVIEW_WITH_ARDOUR=1 scripts/bootstrap.sh.
# Usage: scripts/ardour-sidechain.sh [build folder]
set -euo pipefail
build=${1:-build}
bundle="$build/Quillview_artefacts/Release/VST3/Quillview.vst3"
command -v ardour7-lua >/dev/null || { echo "ardour-sidechain: ardour7-lua missing: QUILLVIEW_WITH_ARDOUR=1 scripts/bootstrap.sh" >&2; exit 1; }
[ -d "$bundle" ] || { echo "ardour-sidechain: no VST3 in $bundle: run scripts/build.sh" >&2; exit 1; }

# Ardour keeps what it learnt of a plug-in by the bundle's path: one fixed folder, refreshed.
plugins="${QUILLVIEW_CACHE:-$HOME/.cache/quillview}/ardour-vst3"
rm -rf "$plugins"
mkdir -p "$plugins"
cp -r "$bundle" "$plugins/"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/probe.lua" <<LUA
AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:start (false)
local s = create_session ("$work/session", "session", 48000)
assert (s, "no session")
local track = s:new_audio_track (2, 2, nil, 1, "Kick", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
local id = nil
for p in ARDOUR.LuaAPI.list_plugins ():iter () do
  if p.name == "Quillview" then id = p.unique_id end
end
assert (id, "Ardour lists no Quillview VST3")
local proc = ARDOUR.LuaAPI.new_plugin (s, id, ARDOUR.PluginType.VST3, "")
assert (not proc:isnil (), "Ardour could not load the VST3")
track:add_processor_by_index (proc, 0, nil, true)
local insert = proc:to_insert ()
print (string.format ("Quillview on a stereo track: %d audio inputs (the plug-in's own), %d outputs",
                      insert:natural_input_streams ():n_audio (), insert:natural_output_streams ():n_audio ()))
local map = insert:input_map (0)
for pin = 0, insert:natural_input_streams ():n_audio () - 1 do
  local from = map:get (ARDOUR.DataType ("audio"), pin)
  print (string.format ("  input pin %d (%s): %s", pin, pin < 2 and "main" or "sidechain",
                        from < 4294967295 and ("track channel " .. (from + 1)) or "not connected"))
end
s:request_transport_speed (1.0, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (2000000)
print ("after two seconds of transport, the session still runs: " .. tostring (AudioEngine:running ()))
close_session ()
LUA

# Ardour notes a bundle it has not seen as new on one start, and takes what its scanner indexed
# about it on the next: a start to note it, the scanner, then the session.
echo 'AudioEngine:set_backend ("None (Dummy)", "", ""); AudioEngine:start (false); ARDOUR.LuaAPI.list_plugins ()' > "$work/start.lua"
VST3_PATH="$plugins" timeout 300 xvfb-run -a ardour7-lua "$work/start.lua" >/dev/null 2>&1 || true
LD_LIBRARY_PATH=/usr/lib/ardour7 xvfb-run -a /usr/lib/ardour7/ardour-vst3-scanner -f -q "$plugins/Quillview.vst3"

VST3_PATH="$plugins" timeout 300 xvfb-run -a ardour7-lua "$work/probe.lua" 2>&1 \
  | grep -E "^(Quillview|  input pin|after two|Error)" || { echo "ardour-sidechain: Ardour printed nothing" >&2; exit 1; }
