#!/usr/bin/env bash
# Instructions per record of ProcessBlock with a log writer, under callgrind:
# the difference between runs over 4 and 12 buffers of 131072 records, so
# that start-up and table building drop out. Usage:
#   instructions.sh BUILD/bench/core/bench_core_instructions [discard]
# (the real writer to /dev/null, its instructions included; or a writer that
# drops each text on the main thread).
set -euo pipefail
driver=${1:?usage: instructions.sh BUILD_DIR/bench/core/bench_core_instructions [discard]}
mode=${2:-}
count() {
  local out
  out=$(mktemp)
  valgrind --tool=callgrind --callgrind-out-file="$out" "$driver" "$1" $mode >/dev/null 2>&1
  callgrind_annotate "$out" | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }'
  rm -f "$out"
}
low=$(count 4)
high=$(count 12)
echo "instructions per record: $(( (high - low) / (8 * 131072) ))"
