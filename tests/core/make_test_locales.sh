#!/bin/sh
# Compiles locales with unusual decimal symbols into $1 for the tests: only C
# and POSIX can be relied on to be installed. Needs localedef and the UTF-8
# charmap (Debian package "locales"); without them the tests that need these
# locales are skipped.
set -u
dir=$1
mkdir -p "$dir"
make_locale() {
  printf 'LC_NUMERIC\ndecimal_point "%s"\nthousands_sep ""\ngrouping -1\nEND LC_NUMERIC\n' "$2" >"$dir/$1.src"
  # -c: the other categories are left out on purpose.
  localedef -c -i "$dir/$1.src" -f UTF-8 "$dir/$1" >/dev/null 2>&1 || true
}
make_locale xx_COMMA.UTF-8 '<U002C>' &
make_locale xx_MIDDOT.UTF-8 '<U00B7>' &
make_locale xx_TWO.UTF-8 '<U002C><U002C>' &
make_locale xx_ARABIC.UTF-8 '<U066B>' &
wait
exit 0
