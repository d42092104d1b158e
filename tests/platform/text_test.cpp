#include "platform/os/text.h"

#include <gtest/gtest.h>

namespace {

struct TTextCase {
  std::string cp1252;
  std::string utf8;
};

TEST(Text, cp1252_bytes_become_their_utf8_characters) {
  const TTextCase cases[] = {
      {"Mess 1.csv", "Mess 1.csv"},
      {"\xB5", "\xC2\xB5"},  // µ
      {"\26110V", "±10V"},   // ±
      {"Starting\x85", "Starting\xE2\x80\xA6"},
      {"\x80", "\xE2\x82\xAC"},  // euro sign
      {"\x9F", "\xC5\xB8"},      // Y with diaeresis
      {"\xFF", "\xC3\xBF"},
      {"\x81", "\xC2\x81"},  // undefined in Windows-1252: kept as the C1 control
  };
  for (const TTextCase& c : cases) {
    EXPECT_EQ(Cp1252ToUtf8(c.cp1252), c.utf8) << c.cp1252;
    EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252) << c.utf8;
  }
}

TEST(Text, every_cp1252_byte_survives_a_round_trip) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
}

TEST(Text, unmappable_and_invalid_utf8_become_question_marks) {
  const TTextCase cases[] = {
      {"?", "\xE6\x97\xA5"},  // a character Windows-1252 lacks
      {"a?b",
       "a\x80"
       "b"},                      // stray continuation byte
      {"??", "\xC0\x80"},         // overlong NUL
      {"??", "\xE2\x82"},         // cut-off sequence
      {"???", "\xED\xA0\x80"},    // UTF-16 surrogate
      {"?", "\xF0\x9F\x98\x80"},  // outside the Basic Multilingual Plane
      {"?x", "\xF8x"},            // no such lead byte
  };
  for (const TTextCase& c : cases) EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252) << c.utf8;
}

}  // namespace
