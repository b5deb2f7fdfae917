#!/usr/bin/env bash
# Peak memory of `tavlo render` against the length of the input: the render streams its input
# and output, so the peak must stay flat however long the file is. Writes a 16-bit stereo
# WAV of each length (generated piece by piece, a 48 kHz tone), renders it through ZaMaximX2
# (or through no effect when zam-plugins are missing, or with EFFECT=none) and prints the
# peak resident set size.
#
#   [EFFECT=none] bench/app/render_memory.sh [build dir] [seconds ...]
#   (default: build, 60 600 7200)
set -euo pipefail
build=${1:-build}
shift || true
lengths=("$@")
[ ${#lengths[@]} -gt 0 ] || lengths=(60 600 7200)
tavlo="$build/bin/tavlo"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"

effect=()
if [ "${EFFECT:-ZaMaximX2}" != none ] && [ -d /usr/lib/vst3/ZaMaximX2.vst3 ]; then
  effect=(--vst3 ZaMaximX2)
fi

for seconds in "${lengths[@]}"; do
  python3 - "$work/in.wav" "$seconds" <<'PY'
import math, struct, sys, wave
path, seconds = sys.argv[1], int(sys.argv[2])
rate, chunk = 48000, 48000
tone = b"".join(struct.pack("<hh", int(12000 * math.sin(2 * math.pi * 440 * i / rate)),
                            int(12000 * math.sin(2 * math.pi * 660 * i / rate)))
                for i in range(chunk))
with wave.open(path, "wb") as out:
    out.setnchannels(2)
    out.setsampwidth(2)
    out.setframerate(rate)
    for _ in range(seconds):
        out.writeframes(tone)
PY
  /usr/bin/time -f "%M" -o "$work/rss" "$tavlo" render "$work/in.wav" "$work/out.wav" \
    "${effect[@]}" > "$work/summary"
  printf '%6d s input: peak RSS %6d MB | %s\n' "$seconds" "$(( $(cat "$work/rss") / 1024 ))" \
    "$(sed 's/.*| wall/wall/' "$work/summary")"
  rm -f "$work/in.wav" "$work/out.wav"
done
