#!/usr/bin/env bash
# Every option `tarnwick --help` lists is in the manual page and in README.md,
# and the metainfo's newest release is the program's version.
#   options_documented_test.sh PROGRAM MANUAL README METAINFO
set -uo pipefail
program=$1 manual=$2 readme=$3 metainfo=$4
source "$(dirname "$0")/help_options.sh"

options=$(help_options "$program")
[ -n "$options" ] || fail "$program --help lists no option"
# Wide enough that no option's line is broken or hyphenated.
page=$(MANWIDTH=200 man -E UTF-8 -l "$manual" 2>&1)
for option in $options; do
  grep -qE -- "^ +$option( |,|$)" <<<"$page" || fail "the manual page has no item for $option"
  grep -qF -- "\`$option" "$readme" || fail "README.md does not mention $option"
done

version=$("$program" --version | awk '{print $NF}')
release=$(grep -oE '<release [^>]*version="[^"]+"' "$metainfo" | head -n 1 | sed -E 's/.*version="([^"]+)"/\1/')
[ "$release" = "$version" ] || fail "the metainfo's newest release is '$release', the program's version '$version'"
grep -qF "tarnwick $version" <<<"$page" || fail "the manual page does not name version $version"
finish
