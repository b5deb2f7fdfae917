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
  python3 "$(dirname "$0")/../common/write_tone_wav.py" "$work/in.wav" "$seconds"
  /usr/bin/time -f "%M" -o "$work/rss" "$tavlo" render "$work/in.wav" "$work/out.wav" \
    "${effect[@]}" > "$work/summary"
  printf '%6d s input: peak RSS %6d MB | %s\n' "$seconds" "$(( $(cat "$work/rss") / 1024 ))" \
    "$(sed 's/.*| wall/wall/' "$work/summary")"
  rm -f "$work/in.wav" "$work/out.wav"
done
