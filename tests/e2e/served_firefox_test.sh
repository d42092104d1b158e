#!/usr/bin/env bash
# --serve's page in headless Firefox (Debian's firefox-esr) as in Chromium:
# both traces in the chart's colours, A/D 0 above A/D 1, from a real run.
# Without firefox-esr it says so and is skipped (exit 77).
#   served_firefox_test.sh PROGRAM [SCREENSHOT_COPY]
set -uo pipefail
program=$1 keep=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/page_traces.sh"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
if ! command -v firefox-esr >/dev/null; then
  echo "SKIP: firefox-esr is missing (scripts/deps.sh installs it)"
  exit 77
fi
command -v convert >/dev/null || { echo "FAIL: ImageMagick is missing (scripts/deps.sh installs it)"; exit 1; }

folder=$(mktemp -d)
run=
cleanup() {
  [ -n "$run" ] && kill "$run" 2>/dev/null
  rm -rf "$folder"
}
trap cleanup EXIT
cd "$folder" || exit 1
export XDG_CONFIG_HOME=$folder/config HOME=$folder
unset KELVUS_SIM

"$program" --headless --seconds 60 --no-log --quiet --serve 127.0.0.1:0 2>stderr.txt &
run=$!
for _ in $(seq 100); do
  grep -q 'Serving the live page on' stderr.txt && break
  sleep 0.1
done
base=$(sed -n 's|^Serving the live page on \(http://[^ ]*\)/$|\1|p' stderr.txt)
[ -n "$base" ] || { echo "FAIL: the program said nowhere where it serves: $(cat stderr.txt)"; exit 1; }

# Given 3 s of the run to draw, through Firefox's own remote protocol.
/usr/bin/python3 "$here/firefox_page.py" "$base/?span=1000" page.png 3 >firefox.txt 2>&1 ||
  fail "firefox failed: $(tail -n 5 firefox.txt)"
if [ -s page.png ]; then
  [ -n "$keep" ] && mkdir -p "$(dirname "$keep")" && cp page.png "$keep"
  check_traces page.png Firefox
else
  fail "firefox took no screenshot"
fi
kill "$run" 2>/dev/null
wait "$run"
status=$?
# A stop signal ends the run as Stopped: status 0.
[ "$status" -eq 0 ] || fail "the served run ended with $status, not 0: $(cat stderr.txt)"
run=
[ "$failures" -eq 0 ] && echo "PASS" || exit 1
