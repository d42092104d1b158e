#!/usr/bin/env bash
# A recorded log read back, side by side in one run: three rounds, each
# running in turn `wc -l`, the viewer's whole-run scan (bench_viewer scan:
# the time until the whole run is in view) and DuckDB's CSV reader (from
# npm, installed by scripts/bench-deps; skipped when it is not) on the same
# file in the page cache, each figure the min / median / max of the three
# in processor seconds (user + system) and wall seconds; then sigrok-cli's
# CSV input on the file's first 2,000,000 records (the whole would take
# minutes; skipped when sigrok-cli is not installed); the viewer's peak
# memory; and a zoom's redraw from the file.
#   bench/viewer/viewer_bench.sh [BUILD] [FILE] [GIB]
# BUILD defaults to build, FILE to /tmp/tarnwick-viewer-4G.csv, written first
# (GIB GiB, default 4) when it does not exist.
set -euo pipefail
build=${1:-build} file=${2:-/tmp/tarnwick-viewer-4G.csv} gib=${3:-4}
bench="$build/bench/viewer/bench_viewer"
[ -x "$bench" ] || { echo "no $bench: build the benchmarks first" >&2; exit 1; }
if [ ! -e "$file" ]; then
  echo "writing $file ($gib GiB)"
  "$bench" write "$file" "$gib"
fi
# Into the page cache, twice: the measurements below read memory, not disk.
cat "$file" >/dev/null
cat "$file" >/dev/null

here=$(cd "$(dirname "$0")" && pwd)
duckdb=()
[ -d "$here/duckdb/node_modules/@duckdb/node-api" ] && duckdb=(node "$here/duckdb/scan.mjs")

# "CPU WALL" seconds of one run of a command.
times=$(mktemp /tmp/tarnwick-viewer-times-XXXXXX)
cost() {
  /usr/bin/time -o "$times" -f '%U %S %e' "$@" >/dev/null 2>&1
  awk '{ printf "%.2f %.2f\n", $1 + $2, $3 }' "$times"
}
# min / median / max of three numbers.
spread() { tr ' ' '\n' <<<"$*" | sort -g | paste -sd' ' | awk '{ printf "%s / %s / %s", $1, $2, $3 }'; }

echo "== $(du -h "$file" | cut -f1) $file"
declare -A cpu wall
names=("wc -l" "tarnwick scan")
[ ${#duckdb[@]} -gt 0 ] && names+=("DuckDB (2 threads)")
for round in 1 2 3; do
  for name in "${names[@]}"; do
    case $name in
      wc*) c=$(cost wc -l "$file") ;;
      tarnwick*) c=$(cost "$bench" scan "$file") ;;
      DuckDB*) c=$(cost "${duckdb[@]}" "$file" 2) ;;
    esac
    cpu[$name]+="${c% *} " wall[$name]+="${c#* } "
  done
done
for name in "${names[@]}"; do
  echo "$name: processor $(spread ${cpu[$name]}) s, wall $(spread ${wall[$name]}) s (min / median / max)"
done
[ ${#duckdb[@]} -gt 0 ] || echo "DuckDB: not installed (scripts/bench-deps), skipped"
median() { tr ' ' '\n' <<<"$*" | grep . | sort -g | sed -n 2p; }
wc_cpu=$(median ${cpu["wc -l"]}) scan_cpu=$(median ${cpu["tarnwick scan"]})
ratio() { awk "BEGIN { if ($2 > 0) printf \"%.1fx\", $1 / $2; else print \"(too short to tell)\" }"; }
echo "the scan's processor time: $(ratio "$scan_cpu" "$wc_cpu") wc -l's (medians)"
if [ ${#duckdb[@]} -gt 0 ]; then
  duck_cpu=$(median ${cpu["DuckDB (2 threads)"]})
  echo "DuckDB's processor time: $(ratio "$duck_cpu" "$scan_cpu") the scan's (medians)"
fi
"$bench" scan "$file"

best() {  # the shortest wall time of three runs
  local best=
  for _ in 1 2 3; do
    local t
    t=$(cost "$@") t=${t#* }
    if [ -z "$best" ] || awk "BEGIN { exit !($t < $best) }"; then best=$t; fi
  done
  echo "$best"
}

part=$(mktemp /tmp/tarnwick-viewer-part-XXXXXX.csv)
trap 'rm -f "$part" "$times"' EXIT
head -n 2000001 "$file" >"$part"
echo "== the first 2,000,000 records ($(du -h "$part" | cut -f1))"
echo "wc -l: $(best wc -l "$part") s"
"$bench" scan "$part" | head -n 1
if command -v sigrok-cli >/dev/null; then
  echo "sigrok-cli CSV input: $(best sigrok-cli -I csv:column_formats=t,2a -i "$part" -O null) s"
else
  echo "sigrok-cli: not installed, skipped"
fi
