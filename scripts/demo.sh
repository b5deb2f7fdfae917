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
# At its defaults (threshold 0 dB) the maximizer leaves a clip that never reaches 0 dBFS alone;
# with 18 dB of drive under a -1 dB ceiling the quiet bursts come up and the loud ones are held
# under the ceiling. The parameters are given by title in their own units (tavlo params
# ZaMaximX2 lists them).
mkdir -p out
build/bin/tavlo make-clip out/clip.wav --seconds 10 --rate 48000 --channels 2
build/bin/tavlo render out/clip.wav out/OUT.wav --vst3 "$bundle" --class "$class_id" \
  --param Release=25 --param "Output Ceiling=-1" --param Threshold=-18 --plot out/OUT.png
echo "demo: wrote out/OUT.wav and out/OUT.png"
