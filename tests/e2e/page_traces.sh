# Sourced by the served page's tests: whether a screenshot of the page shows
# both traces, A/D 0 above A/D 1, in the chart's colours. Needs ImageMagick.

# Pixel columns where a colour shows in a band of rows (from, to in % of the
# height): a trace crosses the plot's width, its labels only a few columns.
#   trace_columns PNG COLOUR FROM TO
trace_columns() {
  local height
  height=$(identify -format '%h' "$1")
  convert "$1" -crop "x$((height * ($4 - $3) / 100))+0+$((height * $3 / 100))" +repage -fuzz 15% \
    -fill white +opaque "$2" -fill black -opaque "$2" -colorspace gray -scale "$(identify -format '%w' "$1")x1!" \
    -threshold 99.9% -format '%[fx:round((1-mean)*w)]' info:
}

# Whether PNG shows both traces, A/D 0 above A/D 1: check_traces with a
# fail of its own that ends a subshell at the first miss.
#   traces_shown PNG
traces_shown() {
  (
    fail() { exit 1; }
    check_traces "$1" ""
  )
}

# Calls fail (the test's own) for each way PNG misses the traces; BROWSER
# names it in the messages.
#   check_traces PNG BROWSER
check_traces() {
  # The canvas takes 60 % of the height below the controls: A/D 0 in its
  # upper half, A/D 1 in its lower half.
  local ad0_top ad1_top ad0_bottom ad1_bottom
  ad0_top=$(trace_columns "$1" '#1F4EA8' 5 32) ad1_top=$(trace_columns "$1" '#C0392B' 5 32)
  ad0_bottom=$(trace_columns "$1" '#1F4EA8' 35 61) ad1_bottom=$(trace_columns "$1" '#C0392B' 35 61)
  [ "$ad0_top" -gt 600 ] || fail "$2: A/D 0's colour shows in $ad0_top columns of the upper plot: no trace"
  [ "$ad1_bottom" -gt 600 ] || fail "$2: A/D 1's colour shows in $ad1_bottom columns of the lower plot: no trace"
  [ "$ad1_top" -lt 100 ] && [ "$ad0_bottom" -lt 100 ] ||
    fail "$2: the traces are not A/D 0 above A/D 1: $ad1_top columns of A/D 1 above, $ad0_bottom of A/D 0 below"
}
