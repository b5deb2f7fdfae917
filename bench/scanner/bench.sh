#!/usr/bin/env bash
# Scanner timings against a reference scanner, each run a whole process on the installed
# zam-plugins bundles (/usr/lib/vst3):
#   cold  - orvane-scanner without a list file   vs  ardour-vst3-scanner -f (forced rescan)
#   warm  - orvane-scanner with a valid list     vs  ardour-vst3-scanner with its cache
# then the module's start cost (existence check + scanner start) from scanner_start_bench.
# Targets: cold and warm <= 0.5x the reference, warm loading no bundle, start <= 2 ms.
# Usage: bench/scanner/bench.sh [build dir]    (default: <repo>/build)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
scanner=$build/bin/orvane-scanner
start_bench=$build/bin/scanner_start_bench
bundles=/usr/lib/vst3
ardour_lib=/usr/lib/ardour7
ardour=$ardour_lib/ardour-vst3-scanner

[ -x "$scanner" ] || { echo "bench: build orvane-scanner in $build first" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "bench: hyperfine is missing (scripts/setup.sh)" >&2; exit 1; }
ls -d "$bundles"/*.vst3 >/dev/null 2>&1 || { echo "bench: no bundles in $bundles (zam-plugins)" >&2; exit 1; }

# The reference scanner comes with the large ardour package, installed here only for this.
if [ ! -x "$ardour" ]; then
  echo "bench: installing ardour for its VST3 scanner"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends ardour
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
list=$work/config/vst3list.json
mapfile -t bundle_list < <(ls -d "$bundles"/*.vst3)
echo "bench: ${#bundle_list[@]} bundles in $bundles"

# Both scanners keep their caches under a private home, so runs never touch the user's.
export HOME=$work/home XDG_CACHE_HOME=$work/cache XDG_CONFIG_HOME=$work/config-home
export VST3_PATH=$bundles
mkdir -p "$HOME"
ref="LD_LIBRARY_PATH=$ardour_lib $ardour -q"
quoted_bundles=$(printf ' %q' "${bundle_list[@]}")

hyperfine --warmup 1 --runs 10 --export-json "$work/cold.json" \
  --prepare "rm -f $list $list.bak $list.tmp" \
  -n "orvane cold" "$scanner $list" \
  -n "reference cold" "$ref -f$quoted_bundles"

# Warm: the list (and the reference's cache) exist from a first run.
"$scanner" "$list" >/dev/null 2>&1
eval "$ref$quoted_bundles" >/dev/null 2>&1 || true
hyperfine --warmup 1 --runs 20 --export-json "$work/warm.json" \
  -n "orvane warm" "$scanner $list" \
  -n "reference warm" "$ref$quoted_bundles"

# A warm run takes every entry from the list: the cache label, and no entry marked
# discardable (those alone would be loaded again).
warm_err=$("$scanner" "$list" 2>&1 >/dev/null)
echo "bench: warm run says: $(grep -o '\[VST3 Scanner\].*' <<<"$warm_err")"
python3 - "$work" "$list" "$warm_err" <<'PY'
import json, sys
work, list_path, warm_err = sys.argv[1:4]
def mean(name, run):
    for result in json.load(open(f"{work}/{name}.json"))["results"]:
        if result["command"] == run:
            return result["mean"]
cold = mean("cold", "orvane cold") / mean("cold", "reference cold")
warm = mean("warm", "orvane warm") / mean("warm", "reference warm")
entries = json.load(open(list_path))["plugins"]
reloaded = sum(1 for e in entries if e["discardable"])
cached = "Loaded cache & non-cacheable VST3s" in warm_err
print(f"bench: cold ratio orvane/reference = {cold:.3f} (target <= 0.5) {'ok' if cold <= 0.5 else 'MISSED'}")
print(f"bench: warm ratio orvane/reference = {warm:.3f} (target <= 0.5) {'ok' if warm <= 0.5 else 'MISSED'}")
print(f"bench: warm run took the cache way: {cached}; bundles loaded on a warm run: {reloaded} "
      f"of {len(entries)} entries marked discardable (target 0)")
PY

if [ -x "$start_bench" ]; then
  mkdir -p "$work/start"
  XDG_CONFIG_HOME=$work/start "$start_bench" --benchmark_format=json --benchmark_out="$work/start.json" \
    --benchmark_out_format=json >/dev/null
  python3 - "$work/start.json" <<'PY'
import json, sys
for bench in json.load(open(sys.argv[1]))["benchmarks"]:
    if bench.get("aggregate_name") in ("stddev", "cv"):
        continue
    ms = bench["real_time"] / 1000.0  # reported in microseconds
    name = bench["name"]
    target = ""
    if name.endswith("_median"):
        target = "(target <= 2 ms) " + ("ok" if ms <= 2.0 else "MISSED")
    print(f"bench: {name}: {ms:.3f} ms wall {target}")
PY
else
  echo "bench: $start_bench not built (Google Benchmark and the module are needed)"
fi
