#!/usr/bin/env bash
# The bash completion offers every option --help lists, the range captions (each
# one the program accepts, as the item it names), the indexes of the devices the
# program lists, and file names.
#   completion_test.sh PROGRAM COMPLETION
set -uo pipefail
program=$1 completion=$2
source "$(dirname "$0")/help_options.sh"
unset KELVUS_SIM
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# What the completion offers for the command line "PROGRAM WORDS...", the last
# word being completed, one per line in the order offered.
offered() {
  bash --norc --noprofile -c '
    source "$1" || exit 1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    _tarnwick "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    ((${#COMPREPLY[@]} == 0)) || printf "%s\n" "${COMPREPLY[@]}"' \
    _ "$completion" "$program" "$@"
}

# expect NAME "EXPECTED (one per line)" WORDS...: offered in any order.
expect() {
  local name=$1 expected=$2
  shift 2
  local got
  got=$(offered "$@" | sort)
  [ "$got" = "$(sort <<<"$expected")" ] || fail "$name: offered [$(echo $got)], expected [$(echo $expected)]"
}

registered=$(bash --norc --noprofile -c 'source "$1" && complete -p tarnwick' _ "$completion")
[ "$registered" = "complete -F _tarnwick tarnwick" ] || fail "not registered for tarnwick: $registered"

captions=$'0-10V\n±10V\n0-5V\n±5V\n0-2V\n±2V\n0-1V\n±1V'
mkdir -p "$work/files" && touch "$work/files/Log 1.csv" "$work/files/Log 2.csv" "$work/files/other.csv"

expect "every option"            "$(help_options "$program")" ""
expect "options by prefix"       $'--range0\n--range1' --ra
expect "options after a flag"    $'--no-log\n--no-run-record' --headless --no
expect "range captions"          "$captions" --range0 ""
expect "captions by prefix"      $'±10V\n±5V\n±2V\n±1V' --range1 ±
expect "captions written +-"     $'+-10V\n+-5V\n+-2V\n+-1V' --range1 +
expect "captions after ="        $'0-10V\n0-5V\n0-2V\n0-1V' --range0 = 0-
expect "captions in one word"    $'--range1=0-1V\n--range1=0-10V' --range1=0-1
expect "log file names"          $"$work/files/Log 1.csv"$'\n'"$work/files/Log 2.csv" --log "$work/files/Lo"
expect "a value to type"         "" --seconds ""
expect "device indexes"          "0" --device ""
KELVUS_SIM='device 2; device 5' expect "devices listed" $'2\n5' --device ""
KELVUS_SIM='nodevice' expect "no device listed" "" --device ""

# Each caption offered is the one of that range item; the "+-" spellings name
# the "±" ones. The store starts at another item, so that the choice is a change.
stored_item() {
  local expected=$1 config=$work/config-$1-$RANDOM
  shift
  mkdir -p "$config/Orvanne"
  printf 'REGEDIT4\n"AD0Range"=dword:%08x\n' $(((expected + 1) % 8)) >"$config/Orvanne/Tarnwick.reg"
  XDG_CONFIG_HOME=$config "$program" --headless --no-log --seconds 0 "$@" >/dev/null 2>&1 || { echo "exit status $?"; return; }
  sed -nE 's/^"AD0Range"=dword:0*([0-9a-f]+)\r?$/\1/p' "$config/Orvanne/Tarnwick.reg"
}
item=0
for caption in $(offered --range0 ""); do
  got=$(stored_item $item --range0 "$caption")
  [ "$got" = "$item" ] || fail "--range0 $caption stored item '$got', expected $item"
  item=$((item + 1))
done
[ $item -eq 8 ] || fail "$item range captions offered, expected 8"
item=1
for caption in $(offered --range0 +); do
  got=$(stored_item $item --range0 "$caption")
  [ "$got" = "$item" ] || fail "--range0 $caption stored item '$got', expected $item"
  item=$((item + 2))
done
finish
