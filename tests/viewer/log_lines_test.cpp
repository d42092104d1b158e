// The hand-written parsing of the log's lines against the C library's.

#include "viewer/log_lines.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/block_processor.h"
#include "core/number_text.h"
#include "core/range_codes.h"

namespace {

// The parser gets the text as a begin and an end pointer, so the length alone bounds it. The
// result tells whether the text was taken as a number.
bool Parse(const std::string& text, double& volts) { return ParseVolts(text.data(), text.data() + text.size(), volts); }

// Goes through all 8 * 65536 = 524,288 pairs of code and count. The values are compared with no
// tolerance: a result one unit off in the last place fails.
TEST(ParseVoltsTest, ReadsEveryCountsTextUnderEveryRangeAsStrtodDoes) {
  for (int code = 0; code < 8; ++code) {
    for (std::uint32_t count = 0; count <= 0xFFFF; ++count) {
      const std::string text =
          VoltsText(CountsToVolts(static_cast<std::uint16_t>(count), static_cast<RangeCode>(code)), '.');
      double volts = -1;
      ASSERT_TRUE(Parse(text, volts)) << text;
      ASSERT_EQ(volts, std::strtod(text.c_str(), nullptr)) << text;
    }
  }
}

// The expected values are literals rounded by the compiler, again compared exactly.
// 9007.199254740993 has the digits 9007199254740993 = 2^53 + 1, which no double holds, so
// converting the digits to a double before scaling would already round once.
TEST(ParseVoltsTest, TakesTheRegionalSeparatorAndTextsBeyondTheFastWay) {
  const struct {
    const char* Text;
    double Volts;
  } cases[] = {
      {"4\xB7"
       "5",
       4.5},                                                   // a regional separator other than "."
      {"-2.5", -2.5},                                          //
      {"1.52587890625E-5", 1.52587890625e-5},                  //
      {"12345678901234567890123", 12345678901234567890123.0},  // more digits than a word holds
      {"1E-30", 1e-30},                                        // beyond the exact powers of ten
      {"0.12345678901234567", 0.12345678901234567},            // more places than two words hold
      {"-123456789.25", -123456789.25},                        // more whole digits than one word holds
      {"9007.199254740993", 9007.199254740993},                // a mantissa beyond 2^53
      {"0", 0.0},
  };
  for (const auto& c : cases) {
    double volts = -1;
    EXPECT_TRUE(Parse(c.Text, volts)) << c.Text;
    EXPECT_EQ(volts, c.Volts) << c.Text;
  }
}

// The whole text must be a number: "5 " fails for its trailing space. The exponent needs a capital
// E and at least one digit, so "1e5" and "1E+" fail too.
TEST(ParseVoltsTest, RefusesWhatIsNotANumber) {
  for (const char* text : {"", "-", ".5", "5.", "1E", "1E+", "5..3", "5.3.", "1-2", "+1", "1e5", "0x10", "5 "}) {
    double volts;
    EXPECT_FALSE(Parse(text, volts)) << text;
  }
}

TEST(LogHeaderTest, IsEitherEncodingOfTheWritersHeaderOnly) {
  // Drops the two characters of the header's line end, as IsLogHeader takes the line without it.
  auto bare = [](std::string_view header) { return header.substr(0, header.size() - 2); };
  EXPECT_TRUE(IsLogHeader(bare(CsvHeader)));
  EXPECT_TRUE(IsLogHeader(bare(CsvHeaderUtf8)));
  EXPECT_FALSE(IsLogHeader(CsvHeader));
  EXPECT_FALSE(IsLogHeader("\"us\",\"A/D 0\",\"A/D 1\""));
  EXPECT_FALSE(IsLogHeader(""));
}

TEST(LogHeaderTest, MayFollowAUtf8ByteOrderMark) {
  // Returns a string, not a view, so that the byte order mark can be joined to it with +.
  auto bare = [](std::string_view header) { return std::string(header.substr(0, header.size() - 2)); };
  EXPECT_TRUE(IsLogHeader("\xEF\xBB\xBF" + bare(CsvHeaderUtf8)));
  EXPECT_FALSE(IsLogHeader("\xEF\xBB\xBF"));
  EXPECT_FALSE(IsLogHeader("\xEF\xBB" + bare(CsvHeaderUtf8)));
}

TEST(LogLineTest, EndsWithCrLfOrWithLfAloneAsTheFileSays) {
  // The padding follows the line because the parser may read beyond the line's end.
  const std::string crlf = "120,1.5,-2.25\r\n" + std::string(LogLinePadding, '\0');
  const std::string lf = "120,1.5,-2.25\n" + std::string(LogLinePadding, '\0');
  TLogLine line{};
  // The pointer returned is just past the line end: 13 characters and CR LF make 15, with LF alone
  // 14.
  EXPECT_EQ(ParseLogLineAt(crlf.data(), line, TLineEnd::CrLf), crlf.data() + 15);
  EXPECT_EQ(line.Volts1, -2.25);
  // Cleared so that values left from the first line can't satisfy the checks below.
  line = {};
  EXPECT_EQ(ParseLogLineAt(lf.data(), line, TLineEnd::Lf), lf.data() + 14);
  EXPECT_EQ(line.Microseconds, 120u);
  EXPECT_EQ(line.Volts0, 1.5);
  EXPECT_EQ(line.Volts1, -2.25);
  EXPECT_EQ(ParseLogLineAt(lf.data(), line, TLineEnd::CrLf), nullptr);
  EXPECT_EQ(ParseLogLineAt(crlf.data(), line, TLineEnd::Lf), nullptr);
}

}  // namespace
