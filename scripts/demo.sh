#!/usr/bin/env bash
# The demo: sets up the machine, builds the project, makes the 10 s demo clip and renders it
# through a real VST3 effect (ZaMaximX2 from Debian's zam-plugins). Writes out/clip.wav,
# out/OUT.wav and out/OUT.png and prints the render's summary line.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build -j"$jobs" tavlo-app orvane orvane-scanner

export QT_QPA_PLATFORM=offscreen
bundle=/usr/lib/vst3/ZaMaximX2.vst3
# The class id of ZaMaximX2's audio processor: its 16 id bytes as upper-case hex.
class_id=2046504473616C6332584D5A00000000
# Its starting state, in the form the filter saves it ("vst3_state", hex of the component
# state): release 25 ms, output ceiling -1 dB, threshold -18 dB. At its defaults (threshold
# 0 dB) the maximizer leaves a clip that never reaches 0 dBFS alone; with 18 dB of drive the
# quiet bursts come up and the loud ones are held under the ceiling. Decoded, the state reads
#   __dpf_program__ 0 __dpf_parameters_begin__ rel 25 ceil -1 thresh -18
#   __dpf_parameters_end__ (NUL-separated, then the bytes fe 00).
state=5f5f6470665f70726f6772616d5f5f0030005f5f6470665f706172616d65746572735f626567696e5f5f
state+=0072656c003235006365696c002d3100746872657368002d3138005f5f6470665f706172616d6574657273
state+=5f656e645f5f00fe00

mkdir -p out
build/bin/tavlo make-clip out/clip.wav --seconds 10 --rate 48000 --channels 2
build/bin/tavlo render out/clip.wav out/OUT.wav --vst3 "$bundle" --class "$class_id" \
  --set vst3_state="$state" --plot out/OUT.png
echo "demo: wrote out/OUT.wav and out/OUT.png"
