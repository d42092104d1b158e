#include "platform/os/regional.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Locales compiled for the test (only C and POSIX can be relied on to be
// installed), each defining nothing but its decimal symbol.
struct TTestLocale {
  const char* Name;
  const char* DecimalPoint;  // in localedef's <Uxxxx> notation
};
constexpr TTestLocale TestLocales[] = {
    {"xx_COMMA.UTF-8", "<U002C>"},
    {"xx_MIDDOT.UTF-8", "<U00B7>"},          // Windows-1252 has it: 0xB7
    {"xx_TWO.UTF-8", "<U002C><U002C>"},      // longer than one character
    {"xx_ARABIC.UTF-8", "<U066B>"},          // not in Windows-1252
};

class RegionalSettings : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = fs::temp_directory_path() / ("tarnwick-locales-" + std::to_string(getpid()));
    fs::create_directories(folder_);
    std::string commands;
    for (const TTestLocale& locale : TestLocales) {
      const fs::path source = folder_ / (std::string(locale.Name) + ".src");
      std::ofstream(source) << "LC_NUMERIC\ndecimal_point \"" << locale.DecimalPoint
                            << "\"\nthousands_sep \"\"\ngrouping -1\nEND LC_NUMERIC\n";
      // -c: the other categories are missing on purpose.
      commands += "localedef -c -i '" + source.string() + "' -f UTF-8 '" + (folder_ / locale.Name).string() +
                  "' >/dev/null 2>&1 & ";
    }
    std::system((commands + "wait").c_str());
    setenv("LOCPATH", folder_.c_str(), 1);
  }

  static void TearDownTestSuite() {
    unsetenv("LOCPATH");
    fs::remove_all(folder_);
  }

  void SetUp() override {
    for (const TTestLocale& locale : TestLocales) {
      if (!fs::exists(folder_ / locale.Name / "LC_NUMERIC")) {
        GTEST_SKIP() << "localedef could not build the test locales (Debian package 'locales' missing?)";
      }
    }
    for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) unsetenv(variable);
  }

  void TearDown() override {
    for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) unsetenv(variable);
    RefreshRegionalSettings();
  }

  static fs::path folder_;
};
fs::path RegionalSettings::folder_;

TEST_F(RegionalSettings, symbol_of_a_locale_in_windows_1252_or_a_full_stop) {
  EXPECT_EQ(DecimalSymbolOfLocale("xx_COMMA.UTF-8"), ',');
  EXPECT_EQ(DecimalSymbolOfLocale("xx_MIDDOT.UTF-8"), '\xB7');
  EXPECT_EQ(DecimalSymbolOfLocale("xx_TWO.UTF-8"), '.');
  EXPECT_EQ(DecimalSymbolOfLocale("xx_ARABIC.UTF-8"), '.');
  EXPECT_EQ(DecimalSymbolOfLocale("xx_MISSING.UTF-8"), '.');
  EXPECT_EQ(DecimalSymbolOfLocale("C"), '.');
  EXPECT_EQ(DecimalSymbolOfLocale("POSIX"), '.');
}

TEST_F(RegionalSettings, environment_precedence_is_lc_all_then_lc_numeric_then_lang) {
  struct TCase {
    const char* LcAll;
    const char* LcNumeric;
    const char* Lang;
    char Symbol;
  };
  const TCase cases[] = {
      {nullptr, nullptr, nullptr, '.'},
      {nullptr, nullptr, "xx_COMMA.UTF-8", ','},
      {nullptr, "xx_COMMA.UTF-8", "C", ','},
      {"C", "xx_COMMA.UTF-8", "xx_COMMA.UTF-8", '.'},
      {"", "xx_COMMA.UTF-8", "C", ','},   // set but empty counts as not set
      {"", "", "xx_MIDDOT.UTF-8", '\xB7'},
      {"xx_COMMA.UTF-8", "C", "C", ','},
  };
  for (const TCase& c : cases) {
    const char* values[] = {c.LcAll, c.LcNumeric, c.Lang};
    const char* names[] = {"LC_ALL", "LC_NUMERIC", "LANG"};
    for (int i = 0; i < 3; ++i) {
      if (values[i] != nullptr) setenv(names[i], values[i], 1); else unsetenv(names[i]);
    }
    RefreshRegionalSettings();
    EXPECT_EQ(DecimalSymbol(), c.Symbol) << (c.LcAll ? c.LcAll : "-") << " " << (c.LcNumeric ? c.LcNumeric : "-")
                                         << " " << (c.Lang ? c.Lang : "-");
  }
}

TEST_F(RegionalSettings, symbol_is_kept_until_the_next_refresh) {
  setenv("LC_NUMERIC", "xx_COMMA.UTF-8", 1);
  RefreshRegionalSettings();
  setenv("LC_NUMERIC", "C", 1);
  EXPECT_EQ(DecimalSymbol(), ',');
  RefreshRegionalSettings();
  EXPECT_EQ(DecimalSymbol(), '.');
}

TEST_F(RegionalSettings, reading_leaves_the_c_library_locale_alone) {
  const std::string before = std::setlocale(LC_ALL, nullptr);
  setenv("LC_ALL", "xx_COMMA.UTF-8", 1);
  RefreshRegionalSettings();
  ASSERT_EQ(DecimalSymbol(), ',');
  EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
  EXPECT_STREQ(std::localeconv()->decimal_point, ".");
}

}  // namespace
