#!/usr/bin/env bash
# The window and its chart on a real X server with a window manager, driven
# as a desktop user drives them: Start pressed with the keyboard, 10 s at the
# default rate; the chart keeps its width and smallest width, and both
# windows lie whole on the screen, their frames included; closed, the chart
# comes back with Ctrl+G. Then a chart size stored larger than the screen,
# and no stored size, open fitted beside the window, at 100 % and at 150 %
# scaling (Xft.dpi 144). The logged run opened from the chart's Open…, and
# looked back at with --view, zoomed with the wheel and closed. The chart's
# Open… held open 5 s while acquiring, the log then checked record by record.
# The menu bar: Ctrl+Q during a run (the log whole), Escape and Ctrl+W closing
# the run's and the chart's windows, F1's help, the sigrok library's demo
# device chosen in the device settings dialog and logged, and a stored library
# that is gone.
# On a second screen of 1024 x 768 at 150 %, every window whole and none
# over another's controls. Screenshots go to OUTPUT_FOLDER.
#   real_x_test.sh PROGRAM OUTPUT_FOLDER
set -uo pipefail
program=$(realpath "$1") output=$(realpath -m "$2")
source "$(dirname "$0")/../packaging/help_options.sh"
mkdir -p "$output"
work=$(mktemp -d /tmp/tarnwick-real-x-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

# A display of its own of size $1 (WxH), tried from number $2 on: a number
# no server holds, and one that answers (the first that does of a few;
# -noreset keeps it up between clients). Its name goes to started_display,
# the server's words to $3.
start_display() {
  started_display=
  local number server
  for number in $(seq "$2" $(($2 + 4))); do
    [ -e "/tmp/.X$number-lock" ] && continue
    Xvfb ":$number" -screen 0 "$1x24" -nolisten tcp -noreset 2>"$3" &
    server=$!
    for _ in $(seq 100); do
      kill -0 "$server" 2>/dev/null && DISPLAY=:$number xprop -root >/dev/null 2>&1 && break
      sleep 0.1
    done
    # Ours, not another's that answers on that number.
    if kill -0 "$server" 2>/dev/null && DISPLAY=:$number xprop -root >/dev/null 2>&1; then
      pids+=("$server")
      started_display=:$number
      return
    fi
    kill "$server" 2>/dev/null
  done
}
start_display 1280x1024 $((100 + $$ % 400)) "$work/xvfb.log"
[ -n "$started_display" ] && export DISPLAY=$started_display
[ -n "${DISPLAY:-}" ] || { echo "FAIL: no X server started: $(cat "$work/xvfb.log")"; exit 1; }
# (No "| grep -q" here: under pipefail the writer's SIGPIPE would fail it.)
wm_running() { [[ $(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null) == *"window id #"* ]]; }
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
# Until openbox has taken the screen (up to 60 s on a loaded machine).
for _ in $(seq 600); do
  wm_running && break
  sleep 0.1
done
wm_running || { echo "FAIL: openbox did not start on $DISPLAY: $(cat "$work/openbox.log")"; exit 1; }
export XDG_CONFIG_HOME=$work/config
cd "$work"

# "X Y W H" of a window's frame on the screen, from its inside and the
# frame the window manager reports.
frame_of() {
  local info extents
  info=$(xwininfo -id "$1")
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS | grep -oE '[0-9]+, [0-9]+, [0-9]+, [0-9]+' | tr -d ',')
  read -r left right top bottom <<<"${extents:-0 0 0 0}"
  local x y w h
  x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
  y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
  w=$(awk '/Width:/ {print $2}' <<<"$info")
  h=$(awk '/Height:/ {print $2}' <<<"$info")
  echo "$((x - left)) $((y - top)) $((w + left + right)) $((h + top + bottom))"
}
inside_width() { xwininfo -id "$1" | awk '/Width:/ {print $2}'; }
smallest_width() { xprop -id "$1" WM_NORMAL_HINTS | awk '/minimum size/ {print $4}'; }

# What is wrong with where the windows stand, one line each: both frames
# whole on the 1280 x 1024 screen (no panel), and apart.
placement_problems() {
  read -r mx my mw mh <<<"$(frame_of "$main_window")"
  read -r cx cy cw ch <<<"$(frame_of "$chart_window")"
  for rect in "window $mx $my $mw $mh" "chart $cx $cy $cw $ch"; do
    read -r name x y w h <<<"$rect"
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le 1280 ] && [ $((y + h)) -le 1024 ] ||
      echo "the $name's frame $x,$y ${w}x$h is not whole on the 1280x1024 screen"
  done
  [ $((cx + cw)) -le "$mx" ] || [ "$cx" -ge $((mx + mw)) ] || echo "the chart overlaps the window"
}
check_on_screen() {
  echo "$1: window frame $(frame_of "$main_window"); chart frame $(frame_of "$chart_window")"
  while read -r problem; do
    [ -z "$problem" ] || fail "$1: $problem"
  done <<<"$(placement_problems)"
}
framed() { [[ $(xprop -id "$1" _NET_FRAME_EXTENTS) == *=* ]]; }
# Once the window manager has framed window $1, its frame ("frame_x frame_y
# frame_w frame_h") whole on the screen of screen_w x screen_h; $2 names it.
screen_w=1280 screen_h=1024
check_whole_frame() {
  for _ in $(seq 200); do
    framed "$1" && break
    sleep 0.1
  done
  read -r frame_x frame_y frame_w frame_h <<<"$(frame_of "$1")"
  echo "$2: frame $frame_x $frame_y $frame_w $frame_h"
  [ "$frame_x" -ge 0 ] && [ "$frame_y" -ge 0 ] && [ $((frame_x + frame_w)) -le "$screen_w" ] &&
    [ $((frame_y + frame_h)) -le "$screen_h" ] ||
    fail "$2: the frame $frame_x,$frame_y ${frame_w}x$frame_h is not whole on the ${screen_w}x$screen_h screen"
}

# The visible window whose title matches, once it shows (up to 60 s on a
# loaded machine).
wait_for_window() {
  for _ in $(seq 600); do
    found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null)
    [ -n "$found" ] && echo "${found%%$'\n'*}" && return
    sleep 0.1
  done
}

start_program() {
  "$program" "$@" >"$work/program.out" 2>&1 &
  program_pid=$!
  pids+=("$program_pid")
  main_window=$(wait_for_window '^Tarnwick$')
  chart_window=$(wait_for_window 'Chart$')
  [ -n "$main_window" ] && [ -n "$chart_window" ] || {
    fail "no window (main '$main_window', chart '$chart_window') on $DISPLAY: $(cat "$work/program.out")"
    xwininfo -root -tree | grep -i tarnwick
    cat "$work/openbox.log"
    finish
  }
  # Until the window manager has framed both and the chart has found its place
  # (the checks then tell what is wrong, if it never does).
  for _ in $(seq 200); do
    framed "$main_window" && framed "$chart_window" && [ -z "$(placement_problems)" ] && break
    sleep 0.1
  done
}
stop_program() {
  kill -TERM "$program_pid"
  wait "$program_pid" || fail "exit status $? after SIGTERM: $(cat "$work/program.out")"
}

# ---- 10 s acquiring ----
start_program --log run.csv
width=$(inside_width "$chart_window") smallest=$(smallest_width "$chart_window")
check_on_screen "at start"
import -window root "$output/real_x_start.png"
xdotool windowactivate --sync "$main_window" key alt+a 2>/dev/null
sleep 10
import -window root "$output/real_x_after_10_s.png"
[ "$(inside_width "$chart_window")" = "$width" ] || fail "the chart's width went from $width to $(inside_width "$chart_window")"
[ "$(smallest_width "$chart_window")" = "$smallest" ] ||
  fail "the chart's smallest width went from $smallest to $(smallest_width "$chart_window")"
check_on_screen "after 10 s"
xdotool windowactivate --sync "$main_window" key alt+o 2>/dev/null
# Closed with the window manager's key, the chart comes back with Ctrl+G.
# (Qt makes it a new X window then.)
xdotool windowactivate --sync "$chart_window" key alt+F4 2>/dev/null
for _ in $(seq 200); do
  xdotool search --onlyvisible --name 'Chart$' >/dev/null || break
  sleep 0.1
done
xdotool search --onlyvisible --name 'Chart$' >/dev/null && fail "Alt+F4 left the chart shown"
xdotool windowactivate --sync "$main_window" key ctrl+g 2>/dev/null
chart_window=$(wait_for_window 'Chart$')
[ -n "$chart_window" ] || fail "Ctrl+G in the window did not bring the chart back"
import -window root "$output/real_x_reopened.png"
# The chart's Open… shows the run just logged in a window of its own;
# closing that window leaves the program running.
xdotool windowactivate --sync "$chart_window" key alt+p 2>/dev/null
dialog=$(wait_for_window '^Open a log')
if [ -z "$dialog" ]; then
  fail "the chart's Open... showed no file dialog"
else
  xdotool windowactivate --sync "$dialog" type --delay 20 "$work/run.csv" 2>/dev/null
  xdotool key --window "$dialog" Return 2>/dev/null
  opened=$(wait_for_window 'run\.csv .* Tarnwick$')
  if [ -z "$opened" ]; then
    fail "Open... in the chart showed no window for run.csv: $(cat "$work/program.out")"
  else
    check_whole_frame "$opened" "the opened run"
    sleep 1
    import -window root "$output/real_x_chart_open.png"
    xdotool windowactivate --sync "$opened" key alt+F4 2>/dev/null
    sleep 1
    kill -0 "$program_pid" 2>/dev/null || fail "closing the opened run's window ended the program"
    [ -n "$(xdotool search --onlyvisible --name '^Tarnwick$' 2>/dev/null)" ] ||
      fail "closing the opened run's window closed the main window"
  fi
fi
stop_program
records=$(($(wc -l <run.csv) - 1))
echo "logged $records records"
[ "$records" -ge 900000 ] || fail "only $records records in 10 s at 100,000 a second"

# ---- The run looked back at: --view, a wheel zoom, closed by the window manager ----
"$program" --view run.csv >"$work/view.out" 2>&1 &
view_pid=$!
pids+=("$view_pid")
view_window=$(wait_for_window '^run\.csv .* Tarnwick$')
if [ -z "$view_window" ]; then
  fail "no viewer window for run.csv on $DISPLAY: $(cat "$work/view.out")"
else
  xdotool search --onlyvisible --name '^Tarnwick$' >/dev/null && fail "--view opened the main window too"
  check_whole_frame "$view_window" "the viewer"
  sleep 2  # the scan of a 10 s run
  import -window root "$output/real_x_view_whole.png"
  # Five wheel steps up over the middle of the window zoom in.
  xdotool mousemove --window "$view_window" $((frame_w / 2)) $((frame_h / 3)) click --repeat 5 --delay 100 4 2>/dev/null
  sleep 1
  import -window root "$output/real_x_view_zoomed.png"
  cmp -s "$output/real_x_view_whole.png" "$output/real_x_view_zoomed.png" && fail "the wheel changed nothing on screen"
  xdotool windowactivate --sync "$view_window" key alt+F4 2>/dev/null
  for _ in $(seq 100); do
    kill -0 "$view_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$view_pid" 2>/dev/null; then
    fail "the viewer did not end when its window was closed"
  else
    wait "$view_pid" || fail "exit status $? after the viewer's window was closed: $(cat "$work/view.out")"
  fi
fi

# ---- The chart's Open… held open 5 s while acquiring ----
# The device's ring lasts 1.3 s at 100,000 records/s: the acquisition goes on
# only if the dialog's loop polls too. An unattended window run (given more
# time than the test takes) exits with 0 only after "Stopped." with the log
# written whole, which the Stop pressed here decides.
held_problem() {
  # Every record, in order: the default stream's record k is stamped k * 10 µs.
  awk -F, 'NR > 1 && $1 != (NR - 2) * 10 { print "record " NR - 2 ": " $0; exit }
           END { if (NR < 2) print "no records" }' held.csv
}
start_program --seconds 600 --log held.csv
sleep 1
xdotool windowactivate --sync "$chart_window" key alt+p 2>/dev/null
dialog=$(wait_for_window '^Open a log')
if [ -z "$dialog" ]; then
  fail "the chart's Open... showed no file dialog while acquiring"
else
  sleep 5
  import -window root "$output/real_x_dialog_held.png"
  xdotool windowactivate --sync "$dialog" key Escape 2>/dev/null
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name '^Open a log' >/dev/null || break
    sleep 0.1
  done
  xdotool search --onlyvisible --name '^Open a log' >/dev/null && fail "Escape left the file dialog open"
fi
sleep 1
import -window root "$output/real_x_dialog_closed.png"
xdotool windowactivate --sync "$main_window" key alt+o 2>/dev/null
sleep 1
import -window root "$output/real_x_dialog_stopped.png"
kill -TERM "$program_pid"
wait "$program_pid"
status=$?
[ "$status" = 0 ] || fail "the run with the file dialog held open did not stop with \"Stopped.\" (exit status $status): $(cat "$work/program.out")"
held=$(($(wc -l <held.csv) - 1))
echo "logged $held records with the file dialog held open 5 s"
problem=$(held_problem)
[ -z "$problem" ] || fail "the log of the run with the file dialog held open: $problem"
[ "$held" -ge 500000 ] || fail "only $held records in more than 7 s at 100,000 a second"

# What is wrong with a log, on one line: the header, then whole records
# (three fields, CR LF), each timestamp $2 µs after the one before (none
# missing), and a line end at the end of the file.
log_problems() {
  awk -F, -v step="$2" 'NR == 1 { next }
    NF != 3 || $0 !~ /\r$/ { print "line " NR " is not a whole record: " $0; exit }
    NR > 2 && $1 + 0 != last + step { print "line " NR ": timestamp " $1 " after " last; exit }
    { last = $1 + 0 }' "$1"
  [ "$(tail -c 2 "$1" | od -An -c | tr -d ' ')" = '\r\n' ] || echo "$1 does not end with a line end"
}
check_log() {
  while read -r problem; do
    [ -z "$problem" ] || fail "$1: $problem"
  done <<<"$(log_problems "$2" "$3")"
}
# Until process $1 has ended (up to 30 s): status is its exit status, or
# "running". (Not in a subshell: only this shell can wait for its children.)
wait_for_exit() {
  for _ in $(seq 300); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$1" 2>/dev/null; then
    status=running
  else
    wait "$1"
    status=$?
  fi
}
store_file=$XDG_CONFIG_HOME/Orvanne/Tarnwick.reg

# ---- Ctrl+Q during a run: Stop's own sequence first, the log whole ----
start_program --log quit.csv
xdotool windowactivate --sync "$main_window" key alt+a 2>/dev/null
sleep 3
import -window root "$output/real_x_menu_bar_acquiring.png"
xdotool windowactivate --sync "$main_window" key ctrl+q 2>/dev/null
wait_for_exit "$program_pid"
[ "$status" = 0 ] || fail "Ctrl+Q during a run: exit status $status: $(cat "$work/program.out")"
[ "$status" = running ] && kill -TERM "$program_pid"
records=$(($(wc -l <quit.csv) - 1))
echo "Ctrl+Q: $records records logged"
[ "$records" -ge 200000 ] || fail "Ctrl+Q: only $records records in 3 s at 100,000 a second"
check_log "the log Ctrl+Q ended" quit.csv 10

# ---- Escape closes a run's window; Ctrl+W the chart; F1 shows the help ----
"$program" --view quit.csv >"$work/view.out" 2>&1 &
view_pid=$!
pids+=("$view_pid")
view_window=$(wait_for_window '^quit\.csv .* Tarnwick$')
if [ -z "$view_window" ]; then
  fail "no viewer window for quit.csv: $(cat "$work/view.out")"
else
  sleep 1
  xdotool windowactivate --sync "$view_window" key Escape 2>/dev/null
  wait_for_exit "$view_pid"
  [ "$status" = 0 ] || fail "Escape in the run's window: the viewer's exit status is $status (running: not closed)"
fi
start_program
xdotool windowactivate --sync "$chart_window" key ctrl+w 2>/dev/null
for _ in $(seq 100); do
  xdotool search --onlyvisible --name 'Chart$' >/dev/null || break
  sleep 0.1
done
xdotool search --onlyvisible --name 'Chart$' >/dev/null && fail "Ctrl+W left the chart shown"
xdotool windowactivate --sync "$main_window" key F1 2>/dev/null
help_window=$(wait_for_window '^Tarnwick Help$')
if [ -z "$help_window" ]; then
  fail "F1 showed no help window"
else
  sleep 1
  import -window root "$output/real_x_help.png"
  xdotool windowactivate --sync "$help_window" key Escape 2>/dev/null
  sleep 1
  xdotool search --onlyvisible --name '^Tarnwick Help$' >/dev/null && fail "Escape left the help window shown"
fi
stop_program

# ---- The sigrok library's demo device, chosen in the device settings dialog ----
unset KELVUS_SIGROK
start_program --log demo.csv
xdotool windowactivate --sync "$main_window" key ctrl+l 2>/dev/null
dialog=$(wait_for_window '^Device Library$')
if [ -z "$dialog" ]; then
  fail "Ctrl+L showed no device settings dialog"
  stop_program
else
  xdotool windowactivate --sync "$dialog" 2>/dev/null
  xdotool key alt+g key alt+d 2>/dev/null
  xdotool type --delay 20 'demo:analog_channels=2:logic_channels=0' 2>/dev/null
  xdotool key alt+r 2>/dev/null
  xdotool type --delay 20 '10000' 2>/dev/null
  sleep 0.5
  import -window root "$output/real_x_device_settings.png"
  # OK; again if the key was lost (the first key after xdotool's typing
  # sometimes is, while the server's keyboard mapping changes).
  for _ in 1 2 3; do
    xdotool windowactivate --sync "$dialog" key Return 2>/dev/null
    sleep 1
    xdotool search --onlyvisible --name '^Device Library$' >/dev/null || break
  done
  chosen=$(wait_for_window '^Tarnwick .* sigrok library$')
  [ -n "$chosen" ] || fail "the window's title does not name the sigrok library: $(cat "$work/program.out")"
  sleep 2
  import -window root "$output/real_x_sigrok_chosen.png"
  xdotool windowactivate --sync "$main_window" key alt+a 2>/dev/null
  sleep 3
  xdotool windowactivate --sync "$main_window" key alt+o 2>/dev/null
  sleep 1
  import -window root "$output/real_x_sigrok_logged.png"
  xdotool windowactivate --sync "$main_window" key ctrl+q 2>/dev/null
  wait_for_exit "$program_pid"
  [ "$status" = 0 ] || fail "the demo device's run: exit status $status: $(cat "$work/program.out")"
  records=$(($(wc -l <demo.csv) - 1))
  echo "the demo device through the sigrok library: $records records logged"
  [ "$records" -ge 10000 ] || fail "only $records records of the demo device in 3 s at 10,000 a second"
  check_log "the demo device's log" demo.csv 100
  grep -q '"DeviceLibrary"="sigrok"' "$store_file" || fail "the sigrok library is not stored: $(cat "$store_file")"
  listed=$("$program" --list-devices 2>&1)
  echo "listed after the choice: $listed"
  [[ $listed == *"Demo device"* ]] || fail "a later start does not list the demo device: $listed"
  "$program" --headless --seconds 0.5 --no-log >/dev/null 2>"$work/headless.err" ||
    fail "a headless run on the stored sigrok library: exit status $?: $(cat "$work/headless.err")"
  grep -q '^tarnwick: using the device library sigrok, the choice stored beside the ranges' "$work/headless.err" ||
    fail "a headless run does not say which library it uses: $(cat "$work/headless.err")"
fi
"$program" --device-library simulator --list-devices >/dev/null || fail "--device-library simulator failed"

# ---- A stored library that is gone: the window opens on the simulator and says why ----
libkelvus=$(ldd "$program" | awk '/libkelvus\.so/ {print $3}')
mkdir -p "$work/lib"
cp "$libkelvus" "$work/lib/libmine.so"
(cd "$work/lib" && "$program" --device-library ./libmine.so --list-devices >/dev/null) ||
  fail "--device-library ./libmine.so failed"
grep -qF "\"DeviceLibrary\"=\"$work/lib/libmine.so\"" "$store_file" ||
  fail "./libmine.so is not stored as an absolute path: $(cat "$store_file")"
rm "$work/lib/libmine.so"
start_program
box=$(wait_for_window '^Device library$')
if [ -z "$box" ]; then
  fail "no box says why the stored library is not used: $(cat "$work/program.out")"
else
  sleep 0.5
  import -window root "$output/real_x_stored_library_gone.png"
  xdotool windowactivate --sync "$box" key Return 2>/dev/null
fi
stop_program
"$program" --headless --seconds 0.5 --no-log >/dev/null 2>"$work/headless.err"
status=$?
[ "$status" = 1 ] && grep -q 'libmine.so cannot be loaded' "$work/headless.err" ||
  fail "a headless run on the gone library: exit status $status: $(cat "$work/headless.err")"
"$program" --list-devices >/dev/null 2>&1
status=$?
[ "$status" = 1 ] || fail "--list-devices on the gone library: exit status $status"
"$program" --device-library simulator --list-devices >/dev/null || fail "--device-library simulator failed"

# ---- A stored size larger than the screen, and none, at two scales ----
store=$XDG_CONFIG_HOME/Orvanne/Tarnwick.reg
# The store without the chart's size, then with the size given.
store_chart_size() {
  mkdir -p "$(dirname "$store")"
  if [ -f "$store" ]; then
    grep -v '"Chart\(Width\|Height\)"' "$store" >"$work/store" || true
  else
    printf 'REGEDIT4\n' >"$work/store"
  fi
  [ $# -eq 0 ] || printf '"ChartWidth"=dword:%08x\n"ChartHeight"=dword:%08x\n' "$1" "$2" >>"$work/store"
  mv "$work/store" "$store"
}
for scale in 100 150; do
  [ "$scale" = 150 ] && xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	144"
  for size in "4096 3072" ""; do
    store_chart_size $size
    start_program
    check_on_screen "stored chart size ${size:-none}, $scale %"
    name=${size:-none}
    import -window root "$output/real_x_stored_${name// /x}_$scale.png"
    stop_program
  done
done

# ---- A 1024 x 768 screen at 150 %, scaled by Qt and by the X resources ----
# Every window whole on it, frames included: the main window, the chart
# beside it (not under it), the run opened from the chart's Open… (clear of
# the main window with its Start and Stop), and --view's.
# A second X server of that size, with its own window manager, for these
# checks; DISPLAY is its from here on.
start_display 1024x768 $((105 + $$ % 400)) "$work/xvfb-small.log"
small_display=$started_display
[ -n "$small_display" ] || { fail "no 1024x768 X server started: $(cat "$work/xvfb-small.log")"; finish; }
export DISPLAY=$small_display
screen_w=1024 screen_h=768
openbox --sm-disable >"$work/openbox-small.log" 2>&1 &
pids+=($!)
for _ in $(seq 600); do
  wm_running && break
  sleep 0.1
done
wm_running || { fail "openbox did not start on $DISPLAY: $(cat "$work/openbox-small.log")"; finish; }
store_chart_size

# The frame of window $1 whole on the 1024 x 768 screen, once framed; $2
# names it. Its frame is then in frame_x frame_y frame_w frame_h.
check_whole_on_small_screen() {
  for _ in $(seq 200); do
    framed "$1" && break
    sleep 0.1
  done
  sleep 0.5 # the program's own second look once framed
  check_whole_frame "$1" "$2"
}
# Whether the frames "X Y W H" $1 and $2 overlap.
overlap() {
  read -r ax ay aw ah <<<"$1"
  read -r bx by bw bh <<<"$2"
  [ "$ax" -lt $((bx + bw)) ] && [ "$bx" -lt $((ax + aw)) ] && [ "$ay" -lt $((by + bh)) ] && [ "$by" -lt $((ay + ah)) ]
}

for way in QT_SCALE_FACTOR Xft.dpi; do
  if [ "$way" = QT_SCALE_FACTOR ]; then
    export QT_SCALE_FACTOR=1.5
    xprop -root -remove RESOURCE_MANAGER 2>/dev/null
  else
    unset QT_SCALE_FACTOR
    xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	144"
  fi
  "$program" >"$work/program.out" 2>&1 &
  program_pid=$!
  pids+=("$program_pid")
  main_window=$(wait_for_window '^Tarnwick$')
  chart_window=$(wait_for_window 'Chart$')
  if [ -z "$main_window" ] || [ -z "$chart_window" ]; then
    fail "150 % by $way: no window (main '$main_window', chart '$chart_window'): $(cat "$work/program.out")"
    kill -TERM "$program_pid"
    wait "$program_pid"
    continue
  fi
  check_whole_on_small_screen "$main_window" "150 % by $way, the main window"
  main_frame="$frame_x $frame_y $frame_w $frame_h"
  check_whole_on_small_screen "$chart_window" "150 % by $way, the chart"
  chart_frame="$frame_x $frame_y $frame_w $frame_h"
  overlap "$main_frame" "$chart_frame" && fail "150 % by $way: the chart ($chart_frame) is over the main window ($main_frame)"
  import -window root "$output/real_x_1024x768_150_${way}_start.png"
  # The run logged earlier, opened from the chart's Open….
  xdotool windowactivate --sync "$chart_window" key alt+p 2>/dev/null
  dialog=$(wait_for_window '^Open a log')
  if [ -z "$dialog" ]; then
    fail "150 % by $way: the chart's Open... showed no file dialog"
  else
    check_whole_on_small_screen "$dialog" "150 % by $way, the file dialog"
    xdotool windowactivate --sync "$dialog" type --delay 20 "$work/run.csv" 2>/dev/null
    xdotool key --window "$dialog" Return 2>/dev/null
    # The name typed before may be offered for completion: the first Return
    # then only takes the offer.
    sleep 1
    xdotool search --onlyvisible --name '^Open a log' >/dev/null 2>&1 && xdotool key --window "$dialog" Return 2>/dev/null
    opened=$(wait_for_window 'run\.csv .* Tarnwick$')
    if [ -z "$opened" ]; then
      fail "150 % by $way: Open... showed no window for run.csv: $(cat "$work/program.out")"
      import -window root "$output/real_x_1024x768_150_${way}_no_run.png"
    else
      check_whole_on_small_screen "$opened" "150 % by $way, the run opened from Open..."
      read -r main_x main_y main_w main_h <<<"$(frame_of "$main_window")"
      overlap "$main_x $main_y $main_w $main_h" "$frame_x $frame_y $frame_w $frame_h" &&
        fail "150 % by $way: the opened run covers the main window's Start and Stop"
      sleep 1
      import -window root "$output/real_x_1024x768_150_${way}_opened.png"
      xdotool windowactivate --sync "$opened" key alt+F4 2>/dev/null
    fi
  fi
  # A dialog left open is closed first: the program ends from its own loop.
  left=$(xdotool search --onlyvisible --name '^Open a log' 2>/dev/null)
  [ -z "$left" ] || xdotool windowactivate --sync "${left%%$'\n'*}" key Escape 2>/dev/null
  stop_program
  # --view's window alone on the small screen.
  "$program" --view run.csv >"$work/view.out" 2>&1 &
  view_pid=$!
  pids+=("$view_pid")
  view_window=$(wait_for_window '^run\.csv .* Tarnwick$')
  if [ -z "$view_window" ]; then
    fail "150 % by $way: no viewer window: $(cat "$work/view.out")"
  else
    check_whole_on_small_screen "$view_window" "150 % by $way, --view"
    sleep 1
    import -window root "$output/real_x_1024x768_150_${way}_view.png"
  fi
  kill -TERM "$view_pid" 2>/dev/null
  wait "$view_pid" 2>/dev/null
done
unset QT_SCALE_FACTOR
finish
