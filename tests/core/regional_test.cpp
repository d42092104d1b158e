/*
 * Checks which decimal symbol and digit grouping are taken from a locale, either named directly or
 * found through the environment. RefreshRegionalSettings reads the environment, and DecimalSymbol
 * and DigitGrouping then return what it found until the next refresh. A test therefore sets its
 * variables first, refreshes and only then looks.
 */
#include "platform/os/regional.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "tests/core/test_locales.h"

namespace {

class RegionalSettings : public testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_TEST_LOCALES();
    // Clears the locale of whoever runs the tests, which could otherwise decide the result.
    for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) unsetenv(variable);
  }

  void TearDown() override {
    for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) unsetenv(variable);
    // The symbol and grouping outlive the test, so they are read again once the variables are
    // gone.
    RefreshRegionalSettings();
  }
};

TEST_F(RegionalSettings, symbol_of_a_locale_in_windows_1252_or_a_full_stop) {
  EXPECT_EQ(DecimalSymbolOfLocale("xx_COMMA.UTF-8"), ',');
  EXPECT_EQ(DecimalSymbolOfLocale("xx_MIDDOT.UTF-8"), '\xB7');
  // A symbol of two characters, one outside Windows-1252 and a locale that does not exist all fall
  // back to the full stop.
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
  // A null pointer stands for an unset variable, which the loop below removes so that nothing
  // carries over from the previous case.
  const TCase cases[] = {
      {nullptr, nullptr, nullptr, '.'},      {nullptr, nullptr, "xx_COMMA.UTF-8", ','},
      {nullptr, "xx_COMMA.UTF-8", "C", ','}, {"C", "xx_COMMA.UTF-8", "xx_COMMA.UTF-8", '.'},
      {"", "xx_COMMA.UTF-8", "C", ','},  // set but empty counts as not set
      {"", "", "xx_MIDDOT.UTF-8", '\xB7'},   {"xx_COMMA.UTF-8", "C", "C", ','},
  };
  for (const TCase& c : cases) {
    const char* values[] = {c.LcAll, c.LcNumeric, c.Lang};
    const char* names[] = {"LC_ALL", "LC_NUMERIC", "LANG"};
    for (int i = 0; i < 3; ++i) {
      if (values[i] != nullptr)
        setenv(names[i], values[i], 1);
      else
        unsetenv(names[i]);
    }
    RefreshRegionalSettings();
    EXPECT_EQ(DecimalSymbol(), c.Symbol) << (c.LcAll ? c.LcAll : "-") << " " << (c.LcNumeric ? c.LcNumeric : "-") << " "
                                         << (c.Lang ? c.Lang : "-");
  }
}

TEST_F(RegionalSettings, symbol_is_kept_until_the_next_refresh) {
  setenv("LC_NUMERIC", "xx_COMMA.UTF-8", 1);
  RefreshRegionalSettings();
  setenv("LC_NUMERIC", "C", 1);
  // The environment already says C here, but the comma from the earlier refresh must still stand.
  EXPECT_EQ(DecimalSymbol(), ',');
  RefreshRegionalSettings();
  EXPECT_EQ(DecimalSymbol(), '.');
}

TEST_F(RegionalSettings, reading_leaves_the_c_library_locale_alone) {
  // A null locale only queries. The result is copied because a later setlocale call may overwrite
  // the returned storage.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  setenv("LC_ALL", "xx_COMMA.UTF-8", 1);
  RefreshRegionalSettings();
  ASSERT_EQ(DecimalSymbol(), ',');
  EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
  EXPECT_STREQ(std::localeconv()->decimal_point, ".");
}

TEST_F(RegionalSettings, digit_grouping_of_a_locale_in_windows_1252_or_a_no_break_space) {
  struct TCase {
    const char* Locale;
    char Separator;
    std::string Sizes;
  };
  // A zero separator with empty sizes means no grouping. The narrow space U+202F has no
  // Windows-1252 byte and becomes the no-break space 0xA0.
  const TCase cases[] = {
      {"C", '\0', ""},
      {"POSIX", '\0', ""},
      {"xx_COMMA.UTF-8", '\0', ""},  // a separator of none
      {"xx_MISSING.UTF-8", '\0', ""},
      {"xx_GROUPED.UTF-8", '.', "\3\3"},
      {"xx_INDIAN.UTF-8", ',', "\3\2"},
      {"xx_NARROW.UTF-8", '\xA0', "\3"},
  };
  for (const TCase& c : cases) {
    const TDigitGrouping grouping = DigitGroupingOfLocale(c.Locale);
    EXPECT_EQ(grouping.Separator, c.Separator) << c.Locale;
    EXPECT_EQ(grouping.Sizes, c.Sizes) << c.Locale;
  }
}

TEST_F(RegionalSettings, digit_grouping_is_kept_until_the_next_refresh) {
  // LANG has the lowest precedence and takes effect only because SetUp removed the other two.
  setenv("LANG", "xx_GROUPED.UTF-8", 1);
  RefreshRegionalSettings();
  setenv("LANG", "C", 1);
  EXPECT_EQ(DigitGrouping().Separator, '.');
  RefreshRegionalSettings();
  EXPECT_EQ(DigitGrouping().Separator, '\0');
}

}  // namespace
