#!/usr/bin/env bash
# Every option `tarnwick --help` lists is in the manual page and in README.md,
# with the same value name; --help, the manual page and README.md name the
# same exit statuses, and the manual page and README.md the same stored values
# as the program's sources; --help fits 80 columns; and the metainfo's newest
# release is the program's version.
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

# Value names: "--split-time DURATION" alike in all three.
while read -r option value; do
  [ -n "$value" ] || continue
  grep -qE -- "^ +$option $value( |$)" <<<"$page" || fail "the manual page has no item \"$option $value\""
  grep -qF -- "\`$option $value\`" "$readme" || fail "README.md does not write \"$option $value\""
done < <("$program" --help | sed -nE 's/^  (--[a-z0-9-]+)( [A-Z]+)?( .*)?$/\1\2/p')

LC_ALL=C.UTF-8 "$program" --help | while IFS= read -r line; do
  [ ${#line} -le 80 ] || echo "FAIL: --help has a line of ${#line} columns: $line"
done | grep . && fail "--help is wider than 80 columns"

# Exit statuses: "N when" or "N for" in the paragraphs that begin "Exit
# status:", and the items of the manual page's EXIT STATUS section.
statuses() { grep -oE '(^|[:;] )[0-9]+ (when|for)' | grep -oE '[0-9]+' | sort -n | tr '\n' ' '; }
help_statuses=$("$program" --help | sed -n '/^Exit status:/,/^$/p' | tr '\n' ' ' | sed 's/; /;\n/g' | statuses)
readme_statuses=$(sed -n '/^Exit status:/,/^$/p' "$readme" | tr '\n' ' ' | sed 's/; /;\n/g' | statuses)
manual_statuses=$(sed -n '/^EXIT STATUS/,/^[A-Z]/p' <<<"$page" | grep -oE '^ {7}[0-9]+( |$)' | tr -d ' ' | sort -n | tr '\n' ' ')
[ -n "$help_statuses" ] || fail "--help names no exit status"
[ "$readme_statuses" = "$help_statuses" ] || fail "README.md's exit statuses ($readme_statuses) differ from --help's ($help_statuses)"
[ "$manual_statuses" = "$help_statuses" ] || fail "the manual page's exit statuses ($manual_statuses) differ from --help's ($help_statuses)"

# Stored values: the names the sources store, in both documents.
stored=$(grep -ohE '"(AD[01]Range|Chart[A-Z][A-Za-z]+)"' "$(dirname "$readme")"/ui/*.cpp | tr -d '"' | sort -u)
[ -n "$stored" ] || fail "no stored value found in ui/"
for name in $stored; do
  grep -qE "(^|[^A-Za-z])$name([^A-Za-z]|$)" <<<"$page" || fail "the manual page does not name the stored value $name"
  grep -qF "\`$name\`" "$readme" || fail "README.md does not name the stored value $name"
done

version=$("$program" --version | awk '{print $NF}')
release=$(grep -oE '<release [^>]*version="[^"]+"' "$metainfo" | head -n 1 | sed -E 's/.*version="([^"]+)"/\1/')
[ "$release" = "$version" ] || fail "the metainfo's newest release is '$release', the program's version '$version'"
grep -qF "tarnwick $version" <<<"$page" || fail "the manual page does not name version $version"
finish
