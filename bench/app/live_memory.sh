#!/usr/bin/env bash
# Peak memory of `tavlo gui` playing a file source against the length of the file: the window
# streams its sources (a read-ahead thread per file, a few seconds in memory), so the peak must
# stay flat however long the file is. Writes a 16-bit stereo WAV of each length (a 48 kHz
# tone, piece by piece), plays it with --play to the silent output on Qt's offscreen
# platform for a few seconds, then prints the peak resident set size.
#
#   bench/app/live_memory.sh [build dir] [seconds ...]   (default: build, 10 600 7200)
set -euo pipefail
build=${1:-build}
shift || true
lengths=("$@")
[ ${#lengths[@]} -gt 0 ] || lengths=(10 600 7200)
tavlo="$build/bin/tavlo"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen
playSeconds=${PLAY_SECONDS:-6}

for seconds in "${lengths[@]}"; do
  python3 "$(dirname "$0")/../common/write_tone_wav.py" "$work/in.wav" "$seconds"
  "$tavlo" gui "$work/in.wav" --play --silent-output --safe-mode > "$work/log" 2>&1 &
  pid=$!
  sleep "$playSeconds"
  peak=$(awk '/^VmHWM/ {print int($2 / 1024)}' "/proc/$pid/status")
  kill -TERM "$pid"
  wait "$pid" || true
  printf '%6d s source: peak RSS %5d MB while playing for %d s\n' "$seconds" "$peak" \
    "$playSeconds"
  rm -f "$work/in.wav"
done
