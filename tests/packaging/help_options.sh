# Sourced by the packaging tests.

# The options `$1 --help` lists, one per line: "  -x, --name VALUE   text" gives
# -x and --name.
help_options() {
  "$1" --help | sed -nE 's/^  (-[^ ].*)$/\1/p' | sed -E 's/  .*//; s/, /\n/g' | sed -E 's/[ =].*//'
}

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Ends the test with the count of checks that failed.
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "all checks passed"
}
