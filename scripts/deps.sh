# Sourced by scripts/run and scripts/test: installs the Debian packages the
# build needs when any of them is missing.
tarnwick_packages=(
  cmake ninja-build g++ pkg-config ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format-14
  qt6-base-dev qt6-svg-dev qt6-wayland libgl-dev fonts-wine libqcustomplot-dev
  locales
  help2man librsvg2-bin dpkg-dev file
  libsigrok-dev sigrok-cli libzip-dev
  desktop-file-utils appstream man-db lintian
  xvfb openbox xdotool x11-utils imagemagick
  python3-pandas
  libcpp-httplib-dev chromium curl firefox-esr
)

tarnwick_install_deps() {
  local missing=()
  local pkg
  for pkg in "${tarnwick_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
