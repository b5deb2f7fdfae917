#!/usr/bin/env bash
# A warm `tavlo plugins` against a warm scanner run and against the application's own start
# (`tavlo modules`: the host up, its modules loaded, a warm scan, the modules listed), over the
# installed bundles of /usr/lib/vst3. Listing reads what the scanner's loader children
# recorded in the list and loads no effect, so it costs about what starting the application
# costs. Also checks that the warm listing opens no effect binary (strace, when installed).
#   bench/app/plugins_listing.sh [build dir]    (default: build)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
tavlo=$build/bin/tavlo
scanner=$build/bin/orvane-scanner
command -v hyperfine >/dev/null || { echo "bench: hyperfine is missing (scripts/setup.sh)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=offscreen
list=$XDG_CONFIG_HOME/tavlo/plugin_config/orvane/vst3list.json

"$tavlo" plugins >/dev/null 2>&1 # the cold scan writes the list; every run below is warm
[ -f "$list" ] || list=$(find "$XDG_CONFIG_HOME" -name vst3list.json | head -n 1)
hyperfine --warmup 2 --runs 10 -N \
  --command-name "warm scanner" "$scanner $list" \
  --command-name "app start (tavlo modules)" "$tavlo modules" \
  --command-name "warm tavlo plugins" "$tavlo plugins"

if command -v strace >/dev/null; then
  opened=$(strace -f -e trace=openat -o /dev/stdout "$tavlo" plugins 2>/dev/null |
    grep -c '\.vst3/Contents/.*\.so' || true)
  echo "effect binaries opened by a warm tavlo plugins: $opened (target 0)"
fi
