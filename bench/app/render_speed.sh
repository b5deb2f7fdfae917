#!/usr/bin/env bash
# The fixed cost and the copy speed of `tavlo render`, each as a ratio within one hyperfine run
# so that the machine's speed cancels out:
#   1. a 10-minute stereo file rendered without effects against sox copying it (target <= 1.1x);
#   2. a 0.1 s render through an effect chosen by name against `tavlo --version` (<= 3x);
#   3. 24 files in one `render --out-dir` against 24 single renders one after another.
# The effect is ZamCompX2 (zam-plugins); without it parts 2 and 3 run without an effect.
#
#   bench/app/render_speed.sh [build dir]   (default: build)
set -euo pipefail
build=${1:-build}
tavlo="$(cd "$build" && pwd)/bin/tavlo"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"
cd "$work"

effect=()
[ -d /usr/lib/vst3/ZamCompX2.vst3 ] && effect=(--vst3 ZamCompX2)

"$tavlo" make-clip long.wav --seconds 600 >/dev/null
"$tavlo" make-clip short.wav --seconds 0.1 >/dev/null
mkdir -p batch
for i in $(seq -w 1 24); do "$tavlo" make-clip "batch/take$i.wav" --seconds 10 >/dev/null; done
# The first render scans the effects; later ones find the list current.
"$tavlo" render short.wav warm.wav "${effect[@]}" >/dev/null

echo "== 1. ten minutes without effects, against sox"
if command -v sox >/dev/null; then
  hyperfine -N -w 2 -r 10 "sox long.wav copy.wav" "$tavlo render long.wav out.wav"
else
  echo "sox is not installed (scripts/setup.sh installs it); tavlo alone:"
  hyperfine -N -w 2 -r 10 "$tavlo render long.wav out.wav"
fi

echo "== 2. 0.1 s through ${effect[*]:-no effect}, against --version"
hyperfine -N -w 5 -r 40 "$tavlo --version" "$tavlo render short.wav out.wav ${effect[*]}"

echo "== 3. 24 files of 10 s: one batch against 24 single renders"
cat >singles.sh <<SH
for f in batch/*.wav; do "$tavlo" render "\$f" "single-\$(basename "\$f")" ${effect[*]} >/dev/null; done
SH
hyperfine -w 1 -r 5 "bash singles.sh" \
  "$tavlo render batch/*.wav --out-dir outdir ${effect[*]}"
