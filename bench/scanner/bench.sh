#!/usr/bin/env bash
# Scanner timings against a reference scanner, each run a whole process, on trees of 17, 170
# and 1,700 bundles (the installed zam-plugins bundles of /usr/lib/vst3, then distinct renamed
# copies of them):
#   cold  - orvane-scanner without a list file   vs  ardour-vst3-scanner -f (forced rescan)
#   warm  - orvane-scanner with a valid list     vs  ardour-vst3-scanner with its cache
# then the module's start cost (existence check + scanner start) from scanner_start_bench.
# Targets: cold and warm <= 0.3x the reference at every size, warm loading no bundle, start
# <= 2 ms. BENCH_SIZES="17 170" picks the sizes.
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
mapfile -t installed < <(ls -d "$bundles"/*.vst3)
echo "bench: ${#installed[@]} bundles in $bundles"

# Both scanners keep their caches under a private home, so runs never touch the user's.
export HOME=$work/home XDG_CACHE_HOME=$work/cache XDG_CONFIG_HOME=$work/config-home
mkdir -p "$HOME"

# A tree of N bundles: distinct renamed copies of the installed ones (copies, not links, so the
# dynamic loader cannot share one mapping between them).
make_tree() {
  local size=$1 tree=$work/tree-$1 index=0
  mkdir -p "$tree"
  while [ "$index" -lt "$size" ]; do
    local source=${installed[$((index % ${#installed[@]}))]}
    local stem
    stem=$(basename "$source" .vst3)
    local name=${stem}_$index
    mkdir -p "$tree/$name.vst3/Contents/x86_64-linux"
    cp --reflink=auto "$source/Contents/x86_64-linux/$stem.so" \
      "$tree/$name.vst3/Contents/x86_64-linux/$name.so"
    index=$((index + 1))
  done
  echo "$tree"
}

ref_base="LD_LIBRARY_PATH=$ardour_lib $ardour -q"
summary=$work/summary.txt
: >"$summary"
for size in ${BENCH_SIZES:-17 170 1700}; do
  if [ "$size" -eq "${#installed[@]}" ]; then tree=$bundles; else tree=$(make_tree "$size"); fi
  mapfile -t bundle_list < <(ls -d "$tree"/*.vst3)
  quoted_bundles=$(printf ' %q' "${bundle_list[@]}")
  list=$work/config-$size/vst3list.json
  export VST3_PATH=$tree
  runs=10
  [ "$size" -ge 1000 ] && runs=3

  # Cold: no list (and the reference forced to rescan); both in one hyperfine run.
  hyperfine --warmup 1 --runs "$runs" --export-json "$work/cold-$size.json" \
    --prepare "rm -f $list $list.bak" \
    -n "orvane cold" "$scanner $list" \
    -n "reference cold" "$ref_base -f$quoted_bundles"

  # Warm: the list (and the reference's cache) exist from a first run. Runs of a few ms are
  # timed without a shell (-N), whose start hyperfine cannot subtract that finely; the
  # reference's library path is then set for both commands.
  "$scanner" "$list" >/dev/null 2>&1
  eval "$ref_base$quoted_bundles" >/dev/null 2>&1 || true
  LD_LIBRARY_PATH=$ardour_lib hyperfine -N --warmup 3 --runs $((runs * 2)) \
    --export-json "$work/warm-$size.json" \
    -n "orvane warm" "$scanner $list" \
    -n "reference warm" "$ardour -q$quoted_bundles"

  warm_err=$("$scanner" "$list" 2>&1 >/dev/null)
  python3 - "$work" "$size" "$list" "$warm_err" >>"$summary" <<'PY'
import json, sys
work, size, list_path, warm_err = sys.argv[1:5]
def mean(name, run):
    for result in json.load(open(f"{work}/{name}-{size}.json"))["results"]:
        if result["command"] == run:
            return result["mean"]
cold = mean("cold", "orvane cold") / mean("cold", "reference cold")
warm = mean("warm", "orvane warm") / mean("warm", "reference warm")
entries = json.load(open(list_path))["plugins"]
reloaded = sum(1 for e in entries if e["discardable"])
cached = "Loaded cache & non-cacheable VST3s" in warm_err
print(f"bench: {size} bundles: cold {mean('cold', 'orvane cold') * 1000:.1f} ms, ratio "
      f"{cold:.3f} (target <= 0.3) {'ok' if cold <= 0.3 else 'MISSED'}; warm "
      f"{mean('warm', 'orvane warm') * 1000:.1f} ms, ratio {warm:.3f} (target <= 0.3) "
      f"{'ok' if warm <= 0.3 else 'MISSED'}; warm run took the cache way: {cached}; "
      f"discardable entries (loaded on every run): {reloaded} of {len(entries)}")
PY
done
cat "$summary"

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
