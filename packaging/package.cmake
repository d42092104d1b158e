# The Debian package: `cpack -G DEB` in a build configured with
# CMAKE_INSTALL_PREFIX=/usr (scripts/package does both). Its dependencies are
# what dpkg-shlibdeps finds the installed binaries need.

set(TARNWICK_PACKAGE_MAINTAINER "Tarnwick maintainers <tarnwick@example.org>"
  CACHE STRING "The Debian package's Maintainer field")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VENDOR Orvanne)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Each package's first description line is its summary (CPack would put one
# summary before both).
set(summary "data logger for a two-channel USB data-acquisition device")
# Lines of the control file's long description (no ";": it would split a line);
# an empty one parts paragraphs.
set(description_lines
  "Tarnwick records both analog inputs of a USB data-acquisition device to a"
  "CSV file. Pick the device and an input range per channel, choose a log"
  "file, press Start, watch the latest reading, press Stop: every sample"
  "reaches the file, and the range choices are remembered between runs."
  "Headless runs from the command line serve unattended and scripted logging."
  ""
  "The package includes a simulated device library, the program's default"
  "device, so that it can be tried without hardware. A vendor's library with"
  "the same functions takes its place through LD_LIBRARY_PATH.")
list(JOIN description_lines "\n" CPACK_PACKAGE_DESCRIPTION)
set(CPACK_STRIP_FILES ON)

# Two packages: the program (every file installed without a component) and
# the sigrok device library, so that the program does not pull in libsigrok.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Unspecified sigrok)
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME tarnwick)
set(CPACK_COMPONENT_UNSPECIFIED_DESCRIPTION "${summary}\n${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_SIGROK_PACKAGE_NAME tarnwick-sigrok)
set(CPACK_DEBIAN_SIGROK_PACKAGE_DEPENDS "tarnwick (= ${PROJECT_VERSION}-1)")
set(sigrok_description_lines
  "Tarnwick's second device library, over libsigrok: with it, the program logs"
  "USB devices that libsigrok drives and that stream two analog channels"
  "continuously (two-channel USB oscilloscopes of the Hantek 6022 class,"
  "meters), and libsigrok's demo device. Choose it with"
  "tarnwick --device-library sigrok and set it up with KELVUS_SIGROK.")
list(JOIN sigrok_description_lines "\n" sigrok_description)
set(CPACK_COMPONENT_SIGROK_DESCRIPTION "libsigrok device library for the Tarnwick data logger\n${sigrok_description}")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TARNWICK_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
