#pragma once
// Locales with unusual decimal symbols, compiled at build time into
// TARNWICK_TEST_LOCALES (make_test_locales.sh):
//   xx_COMMA.UTF-8 ","   xx_MIDDOT.UTF-8 U+00B7   xx_TWO.UTF-8 ",,"   xx_ARABIC.UTF-8 U+066B
// and digit groupings (separator, sizes):
//   xx_GROUPED.UTF-8 "." 3;3   xx_INDIAN.UTF-8 "," 3;2   xx_NARROW.UTF-8 U+202F 3

#include <stdlib.h>

#include <filesystem>
#include <string>

// With LOCPATH set, glibc's newlocale leaks its copy of the path (54 bytes a
// call here); LOCPATH exists only for the tests. Include in one file per binary.
extern "C" const char* __lsan_default_suppressions() { return "leak:__argz_add_sep\n"; }

/// Lets newlocale find the test locales; false when they could not be built.
inline bool UseTestLocales() {
  for (const char* name : {"xx_COMMA.UTF-8", "xx_MIDDOT.UTF-8", "xx_TWO.UTF-8", "xx_ARABIC.UTF-8", "xx_GROUPED.UTF-8",
                           "xx_INDIAN.UTF-8", "xx_NARROW.UTF-8"}) {
    if (!std::filesystem::exists(std::filesystem::path(TARNWICK_TEST_LOCALES) / name / "LC_NUMERIC")) return false;
  }
  setenv("LOCPATH", TARNWICK_TEST_LOCALES, 1);
  return true;
}

#define SKIP_WITHOUT_TEST_LOCALES() \
  if (!UseTestLocales())            \
  GTEST_SKIP() << "localedef could not build the test locales (Debian package 'locales' missing?)"
