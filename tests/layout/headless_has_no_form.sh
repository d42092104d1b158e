#!/usr/bin/env bash
# A headless run and --list-devices create no form: the headless driver,
# and every header of this program it reaches, include no form, control or
# application header, and in the program's entry only the window's path
# creates the application and its form.
#   headless_has_no_form.sh SOURCE_FOLDER
set -uo pipefail
root=$1
status=0
window_headers='^#include "(ui/main_form|ui/acquisition_control|ui/unattended_run|platform/framework/(application|forms|controls|stdctrls|extctrls))\.h"'

# Every file of this program that a file reaches through its includes.
declare -A seen
reach() {
  local file=$1 included
  [[ -n ${seen[$file]:-} ]] && return
  seen[$file]=1
  [[ -f $root/$file ]] || return
  for included in $(sed -nE 's/^#include "([^"]+)".*/\1/p' "$root/$file"); do
    reach "$included"
    reach "${included%.h}.cpp"
  done
}
reach ui/headless_run.cpp
for file in "${!seen[@]}"; do
  [[ -f $root/$file ]] || continue
  if grep -nE "$window_headers" "$root/$file" | sed "s|^|$file:|" | grep .; then
    echo "FAIL: the headless driver reaches a window header through $file (lines above)"
    status=1
  fi
done
if [[ -z ${seen[device/device_selection.cpp]:-} ]]; then
  echo "FAIL: the headless driver does not reach the device scan (device/device_selection.cpp)"
  status=1
fi

# In main.cpp: the application object and CreateForm in RunWindow alone.
outside=$(awk '
  /^[A-Za-z].*\) \{$/ { name = $0; sub(/\(.*/, "", name); sub(/.* /, "", name) }
  /TApplication application|CreateForm\(/ && name != "RunWindow" { print FILENAME ":" FNR ": " $0 }
' "$root/ui/main.cpp")
if [[ -n $outside ]]; then
  echo "$outside"
  echo "FAIL: the lines above create the application or a form outside the window's path (RunWindow)"
  status=1
fi
if ! grep -qE 'CreateForm\(MainForm\)' "$root/ui/main.cpp"; then
  echo "FAIL: ui/main.cpp no longer creates the main form where this test looks for it"
  status=1
fi
exit $status
