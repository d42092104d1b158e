/*
 * Checks how text is made fit to print: control bytes and bytes outside valid UTF-8 become \xNN,
 * and the rest passes unchanged.
 */
#include "sigrok/printable.h"

#include <gtest/gtest.h>

namespace {

struct TCase {
  const char* FText;
  const char* FPrintable;
};

class PrintableText : public testing::TestWithParam<TCase> {};

TEST_P(PrintableText, writes_control_bytes_and_stray_bytes_as_hex) {
  EXPECT_EQ(sigrok::Printable(GetParam().FText), GetParam().FPrintable);
}

// The invalid sequences fail in different ways: E2 82 is a three-byte character cut short, C0 AF
// spells a slash in two bytes, and ED A0 80 encodes a surrogate. Each of their bytes is escaped
// separately.
INSTANTIATE_TEST_SUITE_P(
    Texts, PrintableText,
    testing::Values(TCase{"session run.sr", "session run.sr"},
                    TCase{"A0: pattern=\x1B[31mred\x07", "A0: pattern=\\x1B[31mred\\x07"},
                    TCase{"tab\there\x7F", "tab\\x09here\\x7F"},
                    // UTF-8 stays; a byte that is no part of it does not.
                    TCase{"session Messung \xC2\xB5.sr", "session Messung \xC2\xB5.sr"},
                    TCase{"session \xE2\x82\xAC\xF0\x9F\x98\x80.sr", "session \xE2\x82\xAC\xF0\x9F\x98\x80.sr"},
                    TCase{"driver \xFF\xB5x", "driver \\xFF\\xB5x"}, TCase{"cut \xE2\x82", "cut \\xE2\\x82"},
                    TCase{"overlong \xC0\xAF and surrogate \xED\xA0\x80",
                          "overlong \\xC0\\xAF and surrogate \\xED\\xA0\\x80"}));

// The length is given because a plain char pointer would end the text at the NUL.
TEST(PrintableText, keeps_a_nul_byte_in_sight) { EXPECT_EQ(sigrok::Printable(std::string_view("a\0b", 3)), "a\\x00b"); }

}  // namespace
