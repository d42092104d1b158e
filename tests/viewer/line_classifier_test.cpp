// The usual lines read at once, by every classifier this processor runs,
// against the field by field parser: the same result bit for bit, or left
// to it.

#include "viewer/line_classifier.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "core/number_text.h"
#include "core/range_codes.h"

namespace {

/// The classifiers this processor runs.
std::vector<TLineClassifier> Classifiers() {
  std::vector<TLineClassifier> running;
  for (const TLineClassifier c :
       {TLineClassifier::None, TLineClassifier::Narrow, TLineClassifier::Wide, TLineClassifier::Widest}) {
    if (RunsLineClassifier(c)) running.push_back(c);
  }
  return running;
}

/// A line at the very end of its buffer, only the padding after it (filled
/// with digits: read, they would change the values).
struct TPadded {
  std::vector<char> Bytes;
  const char* Line;
  const char* End;
  explicit TPadded(const std::string& line) : Bytes(line.begin(), line.end()) {
    Bytes.resize(line.size() + LogLinePadding, '9');
    Line = Bytes.data();
    End = Line + line.size();
  }
};

bool SameLine(const TLogLine& a, const TLogLine& b) {
  return a.Microseconds == b.Microseconds &&
         std::bit_cast<std::uint64_t>(a.Volts0) == std::bit_cast<std::uint64_t>(b.Volts0) &&
         std::bit_cast<std::uint64_t>(a.Volts1) == std::bit_cast<std::uint64_t>(b.Volts1);
}

/// Checks the line (with its line end) by every classifier against the
/// field by field parser; whether the widest took it as usual (the wide
/// one takes any text of up to 16 bytes, the narrow one up to 8 whole
/// digits and 16 places).
bool CheckLine(const std::string& text, TLineEnd end) {
  const TPadded padded(text);
  TLogLine reference{};
  const char* const expected = ParseLogLineByField(padded.Line, reference, end);
  EXPECT_TRUE(expected == nullptr || expected == padded.End) << text;
  bool usual = false;
  for (const TLineClassifier classifier : Classifiers()) {
    TLogLine line{};
    const char* const next = ParseUsualLogLineAt(padded.Line, line, end, classifier);
    if (next == nullptr) continue;
    if (classifier == WidestLineClassifier()) usual = true;
    EXPECT_EQ(next, expected) << text << " by classifier " << static_cast<int>(classifier);
    EXPECT_TRUE(SameLine(line, reference)) << text << " by classifier " << static_cast<int>(classifier);
  }
  TLogLine line{};
  EXPECT_EQ(ParseLogLineAt(padded.Line, line, end), expected) << text;
  if (expected) {
    EXPECT_TRUE(SameLine(line, reference)) << text;
  }
  return usual;
}

std::string Digits(int n, int seed) {
  std::string digits;
  for (int i = 0; i < n; ++i) digits += static_cast<char>('0' + (seed + 7 * i) % 10);
  return digits;
}

TEST(LineClassifierTest, TakesTheUsualLinesAsTheFieldByFieldParserReadsThem) {
  const bool fast = WidestLineClassifier() != TLineClassifier::None;
  const bool wide = WidestLineClassifier() >= TLineClassifier::Wide;
  const struct {
    const char* Text;
    bool Usual;
  } cases[] = {
      {"0,0,-10\r\n", true},
      {"1,0.0018310546875,-9.99786376953125\r\n", true},
      {"134217727,-4.999847412109375,0.000152587890625\r\n", true},
      {"134217728,1,2\r\n", false},                        // past the wrap: damaged
      {"000000001,-0,-0.0\r\n", true},                     // negative zero
      {"0123456789,1,2\r\n", false},                       // ten digits of time
      {"5,1;5,2\r\n", false},                              // the regional separator
      {"5,1.5E-3,2\r\n", false},                           // an exponent
      {"5,1.5,2E+2\r\n", false},                           //
      {"5,12345678.9,1\r\n", true},                        // 8 whole digits
      {"5,123456789.5,1\r\n", wide},                       // 9
      {"5,0.1234567890123456,1\r\n", true},                // 16 places
      {"5,0.12345678901234567,1\r\n", false},              // 17
      {"5,9007199254740993,1\r\n", false},                 // past 2^53: rounded the slow way
      {"5,9007199254740992,1\r\n", wide},                  // 16 whole digits
      {"5,90071992.54740993,1\r\n", false},                // past 2^53 with places
      {"5,9.007199254740992,1\r\n", true},                 // 2^53
      {"5,1,2\n", false},                                  // no CR
      {"5,1,2\r\r\n", false},                              //
      {",1,2\r\n", false},                                 // damaged lines
      {"5,,2\r\n", false},                                 //
      {"5,1,\r\n", false},                                 //
      {"5,-,2\r\n", false},                                //
      {"5,1.,2\r\n", false},                               //
      {"5,.5,2\r\n", false},                               //
      {"5,--1,2\r\n", false},                              //
      {"5,1-2,3\r\n", false},                              //
      {"5,1.2.3,4\r\n", false},                            //
      {"5,1,2,3\r\n", false},                              //
      {"5,1\r\n", false},                                  //
      {"-5,1,2\r\n", false},                               //
      {"5, 1,2\r\n", false},                               //
      {"5,+1,2\r\n", false},                               //
      {"5,1,2x\r\n", false},                               //
      {"5,1.5,2\r5\r\n", false},                           //
      {"\r\n", false},                                     //
      {"12,3.25,-0.000030517578125000000000\r\n", false},  // 24 places
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckLine(c.Text, TLineEnd::CrLf), fast && c.Usual) << c.Text;
  }
  // The same lines with LF alone.
  for (const auto& c : cases) {
    std::string text = c.Text;
    if (!text.ends_with("\r\n")) continue;
    text.erase(text.size() - 2, 1);
    EXPECT_EQ(CheckLine(text, TLineEnd::Lf), fast && c.Usual) << text;
  }
}

TEST(LineClassifierTest, ReadsEveryFieldLengthAsTheFieldByFieldParser) {
  const bool fast = WidestLineClassifier() != TLineClassifier::None;
  for (int time = 1; time <= 9; ++time) {
    for (int whole = 1; whole <= 9; ++whole) {
      for (int places = 0; places <= 17; ++places) {
        const std::string mantissa = Digits(whole, places) + Digits(places, whole);
        const std::string volts = mantissa.substr(0, static_cast<std::size_t>(whole)) +
                                  (places ? "." + mantissa.substr(static_cast<std::size_t>(whole)) : "");
        const std::string line =
            std::string("134217727").substr(0, static_cast<std::size_t>(time)) + "," + volts + ",-" + volts + "\r\n";
        // 64 bytes, an exact mantissa, and a text of up to 16 bytes (wide)
        // or up to 8 whole digits and 16 places (narrow).
        const bool exact = mantissa.size() <= 19 && std::stoull(mantissa) <= std::uint64_t{1} << 53;
        const bool fits = WidestLineClassifier() >= TLineClassifier::Wide
                              ? volts.size() <= 16 || (whole <= 8 && places <= 16)
                              : whole <= 8 && places <= 16;
        EXPECT_EQ(CheckLine(line, TLineEnd::CrLf), fast && line.size() <= 64 && exact && fits) << line;
      }
    }
  }
}

TEST(LineClassifierTest, ReadsEveryCountsTextUnderEveryRangeAtOnce) {
  const bool fast = WidestLineClassifier() != TLineClassifier::None;
  for (int code = 0; code < 8; ++code) {
    for (std::uint32_t count = 0; count <= 0xFFFF; count += 7) {
      const std::string a =
          VoltsText(CountsToVolts(static_cast<std::uint16_t>(count), static_cast<RangeCode>(code)), '.');
      const std::string b =
          VoltsText(CountsToVolts(static_cast<std::uint16_t>(0xFFFF - count), static_cast<RangeCode>(code)), '.');
      const std::string line = std::to_string(count * 2047) + "," + a + "," + b + "\r\n";
      // Texts near 0 are written with an exponent: read field by field.
      ASSERT_EQ(CheckLine(line, TLineEnd::CrLf), fast && line.find('E') == std::string::npos) << line;
    }
  }
}

TEST(LineClassifierTest, ReadsLinesOneAfterAnotherInABlock) {
  std::string block;
  for (int i = 0; i < 50; ++i)
    block += std::to_string(i * 33) + "," + Digits(1 + i % 3, i) + "." + Digits(1 + i % 15, i) + ",-" +
             Digits(1 + i % 5, i) + "\r\n";
  const TPadded padded(block);
  const char* p = padded.Line;
  int lines = 0;
  while (p < padded.End) {
    TLogLine line{}, reference{};
    const char* const expected = ParseLogLineByField(p, reference, TLineEnd::CrLf);
    ASSERT_NE(expected, nullptr);
    ASSERT_EQ(ParseLogLineAt(p, line, TLineEnd::CrLf), expected);
    ASSERT_TRUE(SameLine(line, reference));
    p = expected;
    ++lines;
  }
  EXPECT_EQ(lines, 50);
}

/// Reads the block's lines as the scan does: each classifier's loop over
/// the lines, at most `most` at a time, field by field where it stops; each
/// line as the field by field parser reads it. Returns the lines read before
/// the first damaged one (or the end).
std::size_t ReadBlock(const std::string& block, TLineEnd end, TLineClassifier classifier, std::size_t most) {
  const TPadded padded(block);
  std::vector<std::uint32_t> microseconds(most);
  std::vector<double> volts0(most), volts1(most);
  const TLinesParser parse = LinesParser(classifier, end);
  std::size_t lines = 0;
  for (const char* p = padded.Line; p < padded.End;) {
    const char* at = p;
    const std::size_t count = parse(at, padded.End, most, {microseconds.data(), volts0.data(), volts1.data()});
    EXPECT_LE(count, most);
    for (std::size_t i = 0; i < count; ++i, ++lines) {
      TLogLine reference{};
      const char* const next = ParseLogLineByField(p, reference, end);
      EXPECT_NE(next, nullptr) << "line " << lines;
      if (!next) return lines;
      EXPECT_TRUE(SameLine({microseconds[i], volts0[i], volts1[i]}, reference)) << "line " << lines;
      p = next;
    }
    EXPECT_EQ(at, p);
    if (count == most) continue;
    TLogLine line{};
    const char* const next = ParseLogLineByField(p, line, end);
    if (!next) return lines;
    EXPECT_NE(classifier, TLineClassifier::None) << "line " << lines << " was left, yet it is not damaged";
    p = next;
    ++lines;
  }
  return lines;
}

TEST(LineClassifierTest, EachWayReadsABlockLineByLineUpToItsFirstDamagedLine) {
  // Usual lines, lines for the field by field parser among them (an
  // exponent, the regional separator, a long text), then a damaged one.
  std::string block;
  for (int i = 0; i < 40; ++i) {
    block += std::to_string(i * 33) + "," + Digits(1 + i % 3, i) + "." + Digits(1 + i % 15, i) + ",-" +
             Digits(1 + i % 5, i) + "\r\n";
    if (i % 7 == 3) block += std::to_string(i * 33 + 1) + ",1.5E-3,2;5\r\n";
    if (i % 11 == 5) block += std::to_string(i * 33 + 2) + ",0.000152587890625,-0\r\n";
  }
  const std::size_t whole = 40 + 6 + 4;
  const std::string damaged = "5,1.2.3,4\r\n";
  for (const TLineClassifier classifier : Classifiers()) {
    for (const std::size_t most : {std::size_t{1}, std::size_t{3}, std::size_t{64}}) {
      EXPECT_EQ(ReadBlock(block, TLineEnd::CrLf, classifier, most), whole) << static_cast<int>(classifier);
      EXPECT_EQ(ReadBlock(block + damaged + block, TLineEnd::CrLf, classifier, most), whole)
          << static_cast<int>(classifier);
      std::string lf = block;
      std::erase(lf, '\r');
      EXPECT_EQ(ReadBlock(lf, TLineEnd::Lf, classifier, most), whole) << static_cast<int>(classifier);
      // Read with the other line end, every line is damaged.
      EXPECT_EQ(ReadBlock(block, TLineEnd::Lf, classifier, most), 0u) << static_cast<int>(classifier);
    }
  }
}

}  // namespace
