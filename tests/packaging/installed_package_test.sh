#!/usr/bin/env bash
# The Debian package, unpacked into a temporary root, holds only the program's
# files and works from there with no build folder on any path: the program
# finds its simulated device through its RUNPATH, a vendor's library first on
# LD_LIBRARY_PATH takes its place, a headless run writes a log, and the desktop
# entry, metainfo and manual page pass their checkers. The sigrok library's
# package, unpacked beside it, logs libsigrok's demo device.
#   installed_package_test.sh PACKAGE.deb STAND_IN_LIBKELVUS.so [SIGROK_PACKAGE.deb]
set -uo pipefail
deb=$1 standin=$2 sigrok_deb=${3:-}
source "$(dirname "$0")/help_options.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb -x $deb"; exit 1; }
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
program=$root/usr/bin/tarnwick
echo "checking $(basename "$deb") ($(stat -c %s "$deb") bytes)"

# Only the program's files, none of the build's (tests, benchmarks, headers).
expected_files="usr/bin/tarnwick
usr/lib/$multiarch/tarnwick/libkelvus.so
usr/share/applications/tarnwick.desktop
usr/share/bash-completion/completions/tarnwick
usr/share/doc/tarnwick/README.md.gz
usr/share/doc/tarnwick/changelog.Debian.gz
usr/share/doc/tarnwick/copyright
usr/share/lintian/overrides/tarnwick
$(for size in 16 22 24 32 48 64 128 256; do echo "usr/share/icons/hicolor/${size}x$size/apps/tarnwick.png"; done)
usr/share/icons/hicolor/scalable/apps/tarnwick.svg
usr/share/man/man1/tarnwick.1.gz
usr/share/metainfo/com.orvanne.tarnwick.metainfo.xml"
files=$(cd "$root" && find . -type f -printf '%P\n' | sort)
[ "$files" = "$(sort <<<"$expected_files")" ] ||
  fail "the package's files differ from the expected ones: $(diff <(echo "$files") <(sort <<<"$expected_files") | grep '^[<>]' | tr '\n' ' ')"

# The control fields: dependencies found by dpkg-shlibdeps, the private library not among them.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
grep -q 'libc6 (>=' <<<"$depends" && grep -q 'libqt6widgets6' <<<"$depends" ||
  fail "Depends lacks libc6 or libqt6widgets6: $depends"
grep -qi kelvus <<<"$depends" && fail "Depends names the private device library: $depends"
grep -qi sigrok <<<"$depends" && fail "the program's package pulls in libsigrok: $depends"
for field in Maintainer Description Version; do
  [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "the control file has no $field"
done

# RUNPATH (which LD_LIBRARY_PATH precedes), not RPATH (which would precede it).
dynamic=$(readelf -d "$program")
grep -qF "(RUNPATH)            Library runpath: [\$ORIGIN/../lib/$multiarch/tarnwick]" <<<"$dynamic" ||
  fail "no RUNPATH \$ORIGIN/../lib/$multiarch/tarnwick: $(grep -E 'R(UN)?PATH' <<<"$dynamic")"
grep -q '(RPATH)' <<<"$dynamic" && fail "the program has an RPATH"

# A clean environment: nothing of the build on any path.
run() {
  env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_CONFIG_HOME="$work/config" LANG=C.UTF-8 "$@"
}
mkdir -p "$work/home" "$work/run" "$work/vendor"

version=$(dpkg-deb -f "$deb" Version)
got=$(run "$program" --version) || fail "--version exited with $?"
[ "$got" = "tarnwick ${version%-*}" ] || fail "--version printed '$got' for package version $version"

got=$(run "$program" --list-devices) || fail "--list-devices exited with $?"
[ "$got" = "[0] Simulated DAQ(8180)" ] || fail "--list-devices printed '$got'"

cp "$standin" "$work/vendor/libkelvus.so"
got=$(run LD_LIBRARY_PATH="$work/vendor" "$program" --list-devices) || fail "--list-devices with a vendor library exited with $?"
[ "$got" = $'[3] Stand-in(8180)\n[6] (8180)' ] || fail "a library first on LD_LIBRARY_PATH did not take the simulator's place: '$got'"

(cd "$work/run" && run "$program" --headless --seconds 1 --log-timestamped >"$work/status" 2>&1) ||
  fail "the headless run exited with $?: $(cat "$work/status")"
grep -qx "Stopped." "$work/status" || fail "the headless run did not say Stopped.: $(cat "$work/status")"
logs=("$work"/run/Log\ *.csv)
if [ ${#logs[@]} -ne 1 ] || [ ! -f "${logs[0]}" ]; then
  fail "the headless run left ${#logs[@]} log files: $(ls "$work/run")"
else
  [ "$(head -n 1 "${logs[0]}")" = $'"\xB5s","A/D 0","A/D 1"\r' ] || fail "the log's header is $(head -n 1 "${logs[0]}" | od -c | head -n 2)"
  lines=$(wc -l <"${logs[0]}")
  # 100,000 records a second; a loaded machine starts later, not slower.
  [ "$lines" -gt 50000 ] || fail "the 1-second log has $lines lines"
  echo "headless run: $(basename "${logs[0]}"), $lines lines"
fi

if [ -n "$sigrok_deb" ]; then
  echo "checking $(basename "$sigrok_deb") ($(stat -c %s "$sigrok_deb") bytes)"
  files=$(dpkg-deb -c "$sigrok_deb" | awk '$1 !~ /^d/ {print $NF}' | sed 's|^\./||')
  expected="usr/lib/$multiarch/tarnwick/libkelvus-sigrok.so
usr/share/doc/tarnwick-sigrok/changelog.Debian.gz
usr/share/doc/tarnwick-sigrok/copyright
usr/share/lintian/overrides/tarnwick-sigrok"
  [ "$(sort <<<"$files")" = "$expected" ] || fail "the sigrok package holds: $files"
  depends=$(dpkg-deb -f "$sigrok_deb" Depends)
  echo "Depends: $depends"
  grep -q 'libsigrok4' <<<"$depends" && grep -q 'tarnwick (=' <<<"$depends" ||
    fail "the sigrok package's Depends lacks libsigrok4 or tarnwick: $depends"
  dpkg-deb -x "$sigrok_deb" "$root" || fail "dpkg-deb -x $sigrok_deb"
  demo='driver demo:analog_channels=2:logic_channels=0'
  got=$(run KELVUS_SIGROK="$demo" "$program" --device-library sigrok --list-devices) ||
    fail "--device-library sigrok --list-devices exited with $?"
  [ "$got" = "[0] Demo device(8180)" ] || fail "--device-library sigrok --list-devices printed '$got'"
  (cd "$work/run" && run KELVUS_SIGROK="$demo" "$program" --device-library sigrok --headless --seconds 1 \
    --log demo.csv >"$work/status" 2>&1) || fail "the demo run exited with $?: $(cat "$work/status")"
  lines=$(wc -l <"$work/run/demo.csv")
  [ "$lines" -gt 50000 ] || fail "the 1-second demo log has $lines lines"
  echo "demo device through the sigrok library: $lines lines"
fi

out=$(desktop-file-validate "$root/usr/share/applications/tarnwick.desktop" 2>&1) && [ -z "$out" ] ||
  fail "desktop-file-validate: $out"
out=$(appstreamcli validate --no-net "$root/usr/share/metainfo/com.orvanne.tarnwick.metainfo.xml" 2>&1) ||
  fail "appstreamcli validate: $out"
out=$(appstreamcli validate-tree --no-net "$root" 2>&1) || fail "appstreamcli validate-tree: $out"

manual=$root/usr/share/man/man1/tarnwick.1.gz
warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$manual" 2>&1 >"$work/manual.txt") || fail "man -l exited with $?"
[ -z "$warnings" ] || fail "man --warnings: $warnings"
grep -q '^SYNOPSIS' "$work/manual.txt" || fail "the manual page has no SYNOPSIS"

completion=$root/usr/share/bash-completion/completions/tarnwick
offered=$(bash --norc --noprofile -c 'source "$1"; COMP_WORDS=(tarnwick ""); COMP_CWORD=1; _tarnwick "$2" "" tarnwick; printf "%s\n" "${COMPREPLY[@]}"' \
  _ "$completion" "$program" | sort)
[ "$offered" = "$(help_options "$program" | sort)" ] || fail "the installed completion offers [$(echo $offered)]"
finish
