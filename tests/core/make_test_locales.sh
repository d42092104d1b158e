#!/bin/sh
# Compiles locales with unusual decimal symbols and digit groupings into $1 for the tests: only C
# and POSIX can be relied on to be installed. Needs localedef and the UTF-8
# charmap (Debian package "locales"); without them the tests that need these
# locales are skipped.
set -u
dir=$1
mkdir -p "$dir"
# $1 name, $2 decimal point, $3 thousands separator, $4 grouping.
make_locale() {
  printf 'LC_NUMERIC\ndecimal_point "%s"\nthousands_sep "%s"\ngrouping %s\nEND LC_NUMERIC\n' "$2" "${3:-}" "${4:--1}" \
    >"$dir/$1.src"
  # -c: the other categories are left out on purpose.
  localedef -c -i "$dir/$1.src" -f UTF-8 "$dir/$1" >/dev/null 2>&1 || true
}
make_locale xx_COMMA.UTF-8 '<U002C>' &
make_locale xx_MIDDOT.UTF-8 '<U00B7>' &
make_locale xx_TWO.UTF-8 '<U002C><U002C>' &
make_locale xx_ARABIC.UTF-8 '<U066B>' &
# Digit grouping: by threes, the Indian way, and with a separator that
# Windows-1252 cannot hold (U+202F).
make_locale xx_GROUPED.UTF-8 '<U002C>' '<U002E>' '3;3' &
make_locale xx_INDIAN.UTF-8 '<U002E>' '<U002C>' '3;2' &
make_locale xx_NARROW.UTF-8 '<U002C>' '<U202F>' '3' &
wait
exit 0
