#!/usr/bin/env bash
# README's pandas example, as it stands there, on a log the program has just
# written across a wrap of the time field, in both header encodings.
#   reading_the_log_test.sh PROGRAM README
set -uo pipefail
program=$1 readme=$2
# Debian's own Python, where python3-pandas installs; a python3 first on PATH may lack it.
python=/usr/bin/python3
source "$(dirname "$0")/help_options.sh"
die() {
  fail "$*"
  finish
}

"$python" -c 'import pandas' 2>/dev/null || die "python3-pandas is missing (scripts/deps.sh installs it)"
example=$(awk '/^### Reading the log/ {section = 1} section && /^```python$/ {inside = 1; next}
               inside && /^```$/ {exit} inside {print}' "$readme")
[ -n "$example" ] || die "README.md has no python example under 'Reading the log'"

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder" || die "no temporary folder"
export XDG_CONFIG_HOME=$folder/config KELVUS_SIM='start 0xFFF00000'
for encoding in windows-1252 utf-8; do
  "$program" --headless --quiet --seconds 0.5 --log run.csv --log-encoding "$encoding" || fail "the run failed ($encoding)"
  records=$(($(wc -l < run.csv) - 1))
  script=$example
  [ "$encoding" = utf-8 ] && script=${script//, encoding=\"cp1252\"/}
  output=$("$python" -c "$script" 2>&1) || fail "the example failed on a $encoding header: $output"
  first=$(head -n 1 <<<"$output")
  # Records 1 / 100,000 s apart: the last is (records - 1) * 10 µs after the first.
  expected="$records records, $("$python" -c "print(round(($records - 1) * 10 / 1e6, 6))") s"
  [ "$first" = "$expected" ] || fail "the example printed '$first', expected '$expected' ($encoding)"
  grep -q "A/D 0" <<<"$output" || fail "the example printed no channel figures ($encoding)"
done
finish
