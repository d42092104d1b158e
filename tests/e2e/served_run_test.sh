#!/usr/bin/env bash
# --serve on a real headless run: the page in headless Chromium shows both
# traces in the chart's colours, /metrics is Prometheus text whose records
# counter grows, a client that never reads and ten at once leave the log
# whole and the exit status 0; another address than loopback needs a token,
# and a request without it gets 401.
#   served_run_test.sh PROGRAM [SCREENSHOT_COPY]
set -uo pipefail
program=$1 keep=${2:-}
python=/usr/bin/python3
source "$(dirname "$0")/page_traces.sh"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
die() {
  fail "$*"
  exit 1
}
command -v chromium >/dev/null || die "chromium is missing (scripts/deps.sh installs it)"
command -v convert >/dev/null || die "ImageMagick is missing (scripts/deps.sh installs it)"

folder=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  rm -rf "$folder"
}
trap cleanup EXIT
cd "$folder" || die "no temporary folder"
export XDG_CONFIG_HOME=$folder/config
unset KELVUS_SIM

# Another address than loopback without a token: a usage error, nothing runs.
"$program" --headless --seconds 1 --no-log --serve 0.0.0.0:0 >/dev/null 2>usage.txt
status=$?
[ "$status" -eq 2 ] || fail "--serve 0.0.0.0:0 without a token ended with $status, not 2"
grep -q -- "--serve-token" usage.txt || fail "the usage error does not name --serve-token: $(cat usage.txt)"

echo 'k9-Tq2' >token
"$program" --headless --seconds 32 --log run.csv --serve 127.0.0.1:0 --serve-token token >stdout.txt 2>stderr.txt &
run=$!
for _ in $(seq 100); do
  grep -q 'Serving the live page on' stderr.txt && break
  sleep 0.1
done
base=$(sed -n 's|^Serving the live page on \(http://[^ ]*\)/$|\1|p' stderr.txt)
[ -n "$base" ] || die "the program said nowhere where it serves: $(cat stderr.txt)"

# The token: none or a wrong one gets 401 on every path.
for path in / /metrics /status.json /stream; do
  code=$(curl -s -o /dev/null -w '%{http_code}' "$base$path")
  [ "$code" = 401 ] || fail "$path without the token gave $code, not 401"
  code=$(curl -s -o /dev/null -w '%{http_code}' -H 'Authorization: Bearer k9-Tq' "$base$path")
  [ "$code" = 401 ] || fail "$path with a wrong token gave $code, not 401"
done
auth=(-H 'Authorization: Bearer k9-Tq2')
code=$(curl -s -o /dev/null -w '%{http_code}' "${auth[@]}" "$base/nothing")
[ "$code" = 404 ] || fail "an unknown path gave $code, not 404"

# A client that connects to the stream and never reads.
"$python" - "${base#http://}" >stalled.txt 2>&1 <<'PY' &
import socket, sys, time
host, port = sys.argv[1].rsplit(":", 1)
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
s.connect((host, int(port)))
s.sendall(b"GET /stream?span=600000&token=k9-Tq2 HTTP/1.1\r\nHost: x\r\n\r\n")
time.sleep(60)
PY
pids+=($!)

# Ten pages' streams at once, for a few seconds each.
for i in $(seq 10); do
  curl -s -N --max-time 4 "${auth[@]}" "$base/stream?span=1000" >"client$i.txt" &
  pids+=($!)
done

# /metrics: strict Prometheus text, and the records counter grows.
check_metrics() {
  curl -s "${auth[@]}" "$base/metrics" | "$python" -c '
import re, sys
text = sys.stdin.read()
assert text.endswith("\n"), "no final newline"
name = r"[a-zA-Z_:][a-zA-Z0-9_:]*"
label = r"[a-zA-Z_][a-zA-Z0-9_]*=\"(?:[^\"\\\n]|\\[\\\"n])*\""
sample = re.compile(rf"({name})(?:\{{{label}(?:,{label})*\}})? (-?(?:[0-9]+(?:\.[0-9]*)?(?:e[-+]?[0-9]+)?|\.[0-9]+|NaN|[-+]?Inf))$")
types, values = {}, {}
for line in text[:-1].split("\n"):
    if line.startswith("# HELP "):
        assert re.fullmatch(rf"# HELP {name} .*", line), line
    elif line.startswith("# TYPE "):
        m = re.fullmatch(rf"# TYPE ({name}) (counter|gauge|histogram|summary|untyped)", line)
        assert m and m.group(1) not in types, line
        types[m.group(1)] = m.group(2)
    else:
        m = sample.fullmatch(line)
        assert m, "not a sample: " + repr(line)
        assert m.group(1) in types, "no TYPE before " + line
        values[m.group(1)] = float(m.group(2))
for needed in ("tarnwick_records_total", "tarnwick_record_rate", "tarnwick_log_written_bytes_total",
               "tarnwick_log_queued_bytes", "tarnwick_overruns_total", "tarnwick_acquiring", "tarnwick_volts"):
    assert needed in values, needed + " is missing"
assert types["tarnwick_records_total"] == "counter"
assert values["tarnwick_acquiring"] == 1
print(int(values["tarnwick_records_total"]))
'
}
sleep 2
first=$(check_metrics) || fail "/metrics is not strict Prometheus text"
sleep 1
second=$(check_metrics) || fail "/metrics is not strict Prometheus text"
[ -n "$first" ] && [ -n "$second" ] && [ "$second" -gt "$first" ] ||
  fail "the records counter did not grow: '$first', then '$second'"
curl -s "${auth[@]}" "$base/status.json" | "$python" -c '
import json, sys
status = json.load(sys.stdin)
assert status["figures"]["acquiring"] is True
assert status["figures"]["log_file"].endswith("run.csv"), status["figures"]["log_file"]
assert "Started." in status["status_lines"], status["status_lines"]
' || fail "/status.json lacks the figures or the status lines"

# The page in headless Chromium, given 8 s of the run to draw (virtual time
# would wait for the stream to end). On a loaded machine, under the
# sanitizers, Chromium's start has taken all of that before the page drew:
# then once more with 14 s, while the run lasts.
sleep 2
for timeout in 8000 14000; do
  rm -f page.png
  chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --user-data-dir="$folder/chromium" \
    --window-size=900,900 --timeout="$timeout" --screenshot="$folder/page.png" "$base/?token=k9-Tq2&span=1000" \
    >chromium.txt 2>&1 || fail "chromium failed: $(tail -n 5 chromium.txt)"
  [ -s page.png ] || die "chromium took no screenshot: $(tail -n 5 chromium.txt)"
  traces_shown page.png && break
  echo "no traces after $((timeout / 1000)) s of Chromium"
done
[ -n "$keep" ] && mkdir -p "$(dirname "$keep")" && cp page.png "$keep"
check_traces page.png Chromium

wait "$run"
status=$?
[ "$status" -eq 0 ] || fail "the served run ended with $status, not 0: $(cat stderr.txt)"
grep -qx 'Stopped.' stdout.txt || fail "the run did not report Stopped."
for i in $(seq 10); do
  grep -q '^data: {' "client$i.txt" || fail "page $i got no event of the stream"
done
# The log is whole: every line complete, every record 10 µs after the one before.
"$python" - run.csv <<'PY' || fail "the log is not whole"
import re, sys
data = open(sys.argv[1], "rb").read()
assert data.endswith(b"\r\n"), "the last line is cut"
lines = data.split(b"\r\n")[1:-1]
assert len(lines) > 1_000_000, f"only {len(lines)} records in 32 s"
line = re.compile(rb"[0-9]+,-?[0-9.]+,-?[0-9.]+")
previous = None
for text in lines:
    assert line.fullmatch(text), text
    time = int(text.split(b",", 1)[0])
    assert previous is None or time - previous == 10, f"a gap after {previous} µs"
    previous = time
PY
[ "$failures" -eq 0 ] && echo "PASS" || exit 1
