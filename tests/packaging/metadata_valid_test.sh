#!/usr/bin/env bash
# The desktop entry, the metainfo and the manual page pass their checkers.
#   metadata_valid_test.sh DESKTOP_FILE METAINFO MANUAL
set -uo pipefail
desktop=$1 metainfo=$2 manual=$3
source "$(dirname "$0")/help_options.sh"

out=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$out" ] || fail "desktop-file-validate: $out"
out=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) || fail "appstreamcli validate: $out"
grep -qE '^[EWIP]:' <<<"$out" && fail "appstreamcli validate has remarks: $out"
warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$manual" 2>&1 >/dev/null) || fail "man -l $manual failed"
[ -z "$warnings" ] || fail "man --warnings: $warnings"
finish
