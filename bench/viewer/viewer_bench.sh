#!/usr/bin/env bash
# A recorded log read back, side by side in one run: the time until the
# whole run is in view (bench_viewer scan) against `wc -l` on the same file
# in the page cache, and against sigrok-cli's CSV input on the file's first
# 2,000,000 records (the whole would take minutes; skipped when sigrok-cli is
# not installed); the viewer's peak memory; and a zoom's redraw from the file.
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

seconds() {
  local TIMEFORMAT=%R
  { time "$@" >/dev/null 2>&1; } 2>&1
}
best() {  # the shortest of three runs
  local best=
  for _ in 1 2 3; do
    local t
    t=$(seconds "$@")
    if [ -z "$best" ] || awk "BEGIN { exit !($t < $best) }"; then best=$t; fi
  done
  echo "$best"
}

echo "== $(du -h "$file" | cut -f1) $file"
echo "wc -l: $(best wc -l "$file") s"
"$bench" scan "$file"

part=$(mktemp /tmp/tarnwick-viewer-part-XXXXXX.csv)
trap 'rm -f "$part"' EXIT
head -n 2000001 "$file" >"$part"
echo "== the first 2,000,000 records ($(du -h "$part" | cut -f1))"
echo "wc -l: $(best wc -l "$part") s"
"$bench" scan "$part" | head -n 1
if command -v sigrok-cli >/dev/null; then
  echo "sigrok-cli CSV input: $(best sigrok-cli -I csv:column_formats=t,2a -i "$part" -O null) s"
else
  echo "sigrok-cli: not installed, skipped"
fi
