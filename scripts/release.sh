# Sourced by scripts/package and scripts/test: the options of the Release
# build the Debian packages are made from, with Debian's own hardening
# (fortified functions, stack protector, read-only relocations bound at
# start), as its package builds get it. The flags are taken in the source
# folder, so that both scripts configure a build folder the same way wherever
# they are run from.
tarnwick_release_options() {
  local root=$1
  flags() { (cd "$root" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"); }
  release_options=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr
    -DCMAKE_C_FLAGS="$(flags CPPFLAGS) $(flags CFLAGS)" -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)"
    -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" -DCMAKE_SHARED_LINKER_FLAGS="$(flags LDFLAGS)")
}
