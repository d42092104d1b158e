#include "viewer/line_classifier.h"

#include <bit>
#include <cstdint>

#include "viewer/digit_words.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

using namespace DigitWords;

/// One bit per byte of the 64 at a line's start, for each byte that matters.
struct TLineMasks {
  std::uint64_t Lf, Comma, Dot, NonDigit;
};

/// DigitsValue for n from 0 to 8, without a branch: a shift of 64 is
/// made of two.
inline std::uint64_t DigitsValueOrZero(std::uint64_t t, int n) noexcept {
  const int half = 32 - 4 * n;
  std::uint64_t digits = (t << half << half) & 0x0F0F0F0F0F0F0F0FULL;
  digits = (digits * 10 + (digits >> 8)) & 0x00FF00FF00FF00FFULL;
  digits = (digits * 100 + (digits >> 16)) & 0x0000FFFF0000FFFFULL;
  return (digits * 10000 + (digits >> 32)) & 0xFFFFFFFFULL;
}

/// Where a volts text lies in its line: its first digit (after the sign),
/// its point (its end when it has none) and its end.
struct TVoltsField {
  int First, Point, End;
  bool Negative;
};

/// The field in [start, end) (its sign, if any, at start) with `dot` its
/// point's bit or 0; false when it is not usual.
[[gnu::always_inline]] inline bool FindVolts(const char* p, int start, int end, std::uint64_t dot,
                                             TVoltsField& field) noexcept {
  field.Negative = p[start] == '-';
  field.First = start + (field.Negative ? 1 : 0);
  field.Point = dot != 0 ? std::countr_zero(dot) : end;
  field.End = end;
  const int whole = field.Point - field.First, places = dot != 0 ? end - field.Point - 1 : 0;
  return whole >= 1 && whole + places <= 19 && (dot == 0 || places >= 1);
}

/// (-)mantissa / 10^places: both exact doubles, so one correctly rounded
/// division, as the field by field parser does; false when the mantissa is
/// not exact.
[[gnu::always_inline]] inline bool Scale(std::uint64_t mantissa, int places, bool negative, double& volts) noexcept {
  if (mantissa > std::uint64_t{1} << 53) [[unlikely]]
    return false;
  const double value = static_cast<double>(mantissa) / kPowersOfTen[static_cast<std::size_t>(places)];
  volts = negative ? -value : value;
  return true;
}

/// The volts of a field of up to 8 whole digits and 16 places, eight digits
/// at a time in a word; false for any other.
[[gnu::always_inline]] inline bool ConvertVolts(const char* p, const TVoltsField& field, double& volts) noexcept {
  const int whole = field.Point - field.First;
  const int places = field.Point == field.End ? 0 : field.End - field.Point - 1;
  if (whole > 8 || places > 16) return false;
  const int low = places < 8 ? places : 8, high = places - low;
  const std::uint64_t wholeValue = DigitsValue(Digits(p + field.First), whole);
  // Without a point, its bytes are read and none kept.
  const std::uint64_t lowValue = DigitsValueOrZero(Digits(p + field.Point + 1), low);
  const std::uint64_t highValue = DigitsValueOrZero(Digits(p + field.Point + 9), high);
  const std::uint64_t mantissa = wholeValue * kScales[static_cast<std::size_t>(places)] +
                                 lowValue * kScales[static_cast<std::size_t>(high)] + highValue;
  return Scale(mantissa, places, field.Negative, volts);
}

/// Both volts of a line, a field at a time.
struct TConvertEach {
  [[gnu::always_inline]] bool operator()(const char* p, const TVoltsField& field0, const TVoltsField& field1,
                                         TLogLine& line) const noexcept {
    return ConvertVolts(p, field0, line.Volts0) && ConvertVolts(p, field1, line.Volts1);
  }
};

/// The usual line at p from its masks; nullptr when it is not usual. Every
/// check goes the same way for the log's own lines, so the branches are
/// predicted, and no loop runs over the digits.
template <class TConvert>
[[gnu::always_inline]] inline const char* ParseClassified(const char* p, const TLineMasks& m, TLogLine& line,
                                                          TLineEnd end) noexcept {
  if (m.Lf == 0) return nullptr;
  const int lf = std::countr_zero(m.Lf);
  const std::uint64_t inLine = (std::uint64_t{1} << lf) - 1;
  const std::uint64_t commas = m.Comma & inLine;
  const std::uint64_t second = commas & (commas - 1);
  if (second == 0 || (second & (second - 1)) != 0) return nullptr;
  const int comma0 = std::countr_zero(commas), comma1 = std::countr_zero(second);
  // The CR just before the LF, or none; a sign only first in a volts field.
  const std::uint64_t cr = end == TLineEnd::CrLf ? inLine ^ (inLine >> 1) : 0;
  const bool negative0 = p[comma0 + 1] == '-', negative1 = p[comma1 + 1] == '-';
  const std::uint64_t signs = (std::uint64_t{negative0} << (comma0 + 1)) | (std::uint64_t{negative1} << (comma1 + 1));
  const std::uint64_t dots = m.Dot & inLine;
  const std::uint64_t dots0 = dots & ((std::uint64_t{1} << comma1) - 1) & ~((std::uint64_t{2} << comma0) - 1);
  const std::uint64_t dots1 = dots & ~((std::uint64_t{2} << comma1) - 1);
  const std::uint64_t marks = commas | signs | dots0 | dots1 | cr;
  // Every other byte of the line a digit, at most one point in each volts
  // field.
  if ((cr != 0 && p[lf - 1] != '\r') || (m.NonDigit & inLine) != marks || (dots0 & (dots0 - 1)) != 0 ||
      (dots1 & (dots1 - 1)) != 0 || comma0 == 0 || comma0 > 9) {
    return nullptr;
  }
  // 1 to 9 digits: 2^27 - 1 has 9.
  std::uint64_t microseconds = DigitsValue(Digits(p), comma0 < 8 ? comma0 : 8);
  if (comma0 == 9) microseconds = microseconds * 10 + static_cast<std::uint64_t>(p[8] - '0');
  TVoltsField field0, field1;
  if (microseconds >= MicrosecondsWrap || !FindVolts(p, comma0 + 1, comma1, dots0, field0) ||
      !FindVolts(p, comma1 + 1, end == TLineEnd::CrLf ? lf - 1 : lf, dots1, field1) ||
      !TConvert{}(p, field0, field1, line)) {
    return nullptr;
  }
  line.Microseconds = static_cast<std::uint32_t>(microseconds);
  return p + lf + 1;
}

#if defined(__x86_64__)

std::uint64_t Bits16(__m128i is, int at) noexcept {
  return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(is))} << at;
}

/// The mantissa of a volts text spanning at most 16 bytes, in a 16-byte
/// vector: its digits moved to the vector's end without the point, then
/// multiplied and added pairwise down to two 8-digit halves.
[[gnu::target("ssse3")]] inline std::uint64_t Mantissa(const char* p, const TVoltsField& field, int digits) noexcept {
  const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + field.First));
  // Byte j takes the text's digit k = j - (16 - digits), the point skipped;
  // bytes for k < 0 have their top bit set and are zeroed.
  const __m128i k = _mm_add_epi8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                 _mm_set1_epi8(static_cast<char>(digits - 16)));
  const __m128i wholeLess1 = _mm_set1_epi8(static_cast<char>(field.Point - field.First - 1));
  const __m128i from = _mm_sub_epi8(k, _mm_cmpgt_epi8(k, wholeLess1));
  const __m128i values = _mm_shuffle_epi8(_mm_sub_epi8(text, _mm_set1_epi8('0')), from);
  const __m128i pairs =
      _mm_maddubs_epi16(values, _mm_setr_epi8(10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1));
  const __m128i fours = _mm_madd_epi16(pairs, _mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1));
  const __m128i packed = _mm_packs_epi32(fours, fours);
  const __m128i eights = _mm_madd_epi16(packed, _mm_setr_epi16(10000, 1, 10000, 1, 10000, 1, 10000, 1));
  const auto halves = static_cast<std::uint64_t>(_mm_cvtsi128_si64(eights));
  return (halves & 0xFFFFFFFF) * 100000000 + (halves >> 32);
}

/// Both volts of a line, each text of up to 16 bytes in a vector of its
/// own; other texts a field at a time.
struct TConvertNarrow {
  [[gnu::target("ssse3")]] bool operator()(const char* p, const TVoltsField& field0, const TVoltsField& field1,
                                           TLogLine& line) const noexcept {
    const int span0 = field0.End - field0.First, span1 = field1.End - field1.First;
    if (span0 > 16 || span1 > 16) [[unlikely]]
      return TConvertEach{}(p, field0, field1, line);
    const int digits0 = span0 - (field0.Point != field0.End ? 1 : 0);
    const int digits1 = span1 - (field1.Point != field1.End ? 1 : 0);
    return Scale(Mantissa(p, field0, digits0), digits0 - (field0.Point - field0.First), field0.Negative, line.Volts0) &&
           Scale(Mantissa(p, field1, digits1), digits1 - (field1.Point - field1.First), field1.Negative, line.Volts1);
  }
};

[[gnu::target("ssse3")]] const char* ParseNarrow(const char* p, TLogLine& line, TLineEnd end) noexcept {
  TLineMasks m{};
  for (int at = 0; at < 64; at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    m.Lf |= Bits16(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')), at);
    m.Comma |= Bits16(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(',')), at);
    m.Dot |= Bits16(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('.')), at);
    // '0' to '9' moved to the 10 lowest signed bytes.
    const __m128i moved = _mm_add_epi8(bytes, _mm_set1_epi8(static_cast<char>(0x80 - '0')));
    m.NonDigit |= Bits16(_mm_cmpgt_epi8(moved, _mm_set1_epi8(static_cast<char>(0x80 + 9))), at);
  }
  return ParseClassified<TConvertNarrow>(p, m, line, end);
}

[[gnu::target("avx2")]] std::uint64_t Bits32(__m256i is, int at) noexcept {
  return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(is))} << at;
}

/// Both volts of a line at once when each text (its point included) spans
/// at most 16 bytes: each in a lane of its own, its digits moved to the
/// lane's end without the point, then multiplied and added pairwise down to
/// two 8-digit halves. Other texts a field at a time.
struct TConvertBoth {
  [[gnu::target("avx2")]] bool operator()(const char* p, const TVoltsField& field0, const TVoltsField& field1,
                                          TLogLine& line) const noexcept {
    const int span0 = field0.End - field0.First, span1 = field1.End - field1.First;
    if (span0 > 16 || span1 > 16) [[unlikely]]
      return TConvertEach{}(p, field0, field1, line);
    const int digits0 = span0 - (field0.Point != field0.End ? 1 : 0);
    const int digits1 = span1 - (field1.Point != field1.End ? 1 : 0);
    const __m256i text = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + field1.First),
                                             reinterpret_cast<const __m128i*>(p + field0.First));
    // Byte j of a lane takes the text's digit k = j - (16 - digits), the
    // point skipped; bytes for k < 0 have their top bit set and are zeroed.
    const __m256i k = _mm256_add_epi8(_mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3,
                                                       4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                      _mm256_setr_m128i(_mm_set1_epi8(static_cast<char>(digits0 - 16)),
                                                        _mm_set1_epi8(static_cast<char>(digits1 - 16))));
    const __m256i wholeLess1 = _mm256_setr_m128i(_mm_set1_epi8(static_cast<char>(field0.Point - field0.First - 1)),
                                                 _mm_set1_epi8(static_cast<char>(field1.Point - field1.First - 1)));
    const __m256i from = _mm256_sub_epi8(k, _mm256_cmpgt_epi8(k, wholeLess1));
    const __m256i digits = _mm256_shuffle_epi8(_mm256_sub_epi8(text, _mm256_set1_epi8('0')), from);
    const __m256i pairs =
        _mm256_maddubs_epi16(digits, _mm256_setr_epi8(10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10,
                                                      1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1));
    const __m256i fours =
        _mm256_madd_epi16(pairs, _mm256_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1, 100, 1, 100, 1, 100, 1, 100, 1));
    const __m256i packed = _mm256_packus_epi32(fours, fours);
    const __m256i eights = _mm256_madd_epi16(
        packed, _mm256_setr_epi16(10000, 1, 10000, 1, 10000, 1, 10000, 1, 10000, 1, 10000, 1, 10000, 1, 10000, 1));
    // Each lane: its high eight digits, then its low eight.
    const auto halves0 = static_cast<std::uint64_t>(_mm256_extract_epi64(eights, 0));
    const auto halves1 = static_cast<std::uint64_t>(_mm256_extract_epi64(eights, 2));
    const std::uint64_t mantissa0 = (halves0 & 0xFFFFFFFF) * 100000000 + (halves0 >> 32);
    const std::uint64_t mantissa1 = (halves1 & 0xFFFFFFFF) * 100000000 + (halves1 >> 32);
    return Scale(mantissa0, digits0 - (field0.Point - field0.First), field0.Negative, line.Volts0) &&
           Scale(mantissa1, digits1 - (field1.Point - field1.First), field1.Negative, line.Volts1);
  }
};

[[gnu::target("avx2")]] const char* ParseWide(const char* p, TLogLine& line, TLineEnd end) noexcept {
  TLineMasks m{};
  for (int at = 0; at < 64; at += 32) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at));
    m.Lf |= Bits32(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\n')), at);
    m.Comma |= Bits32(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(',')), at);
    m.Dot |= Bits32(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('.')), at);
    const __m256i moved = _mm256_add_epi8(bytes, _mm256_set1_epi8(static_cast<char>(0x80 - '0')));
    m.NonDigit |= Bits32(_mm256_cmpgt_epi8(moved, _mm256_set1_epi8(static_cast<char>(0x80 + 9))), at);
  }
  return ParseClassified<TConvertBoth>(p, m, line, end);
}

#endif

}  // namespace

bool RunsLineClassifier(TLineClassifier classifier) noexcept {
  switch (classifier) {
    case TLineClassifier::None: return true;
#if defined(__x86_64__)
    case TLineClassifier::Narrow: return __builtin_cpu_supports("ssse3");
    case TLineClassifier::Wide: return __builtin_cpu_supports("avx2");
#else
    case TLineClassifier::Narrow:
    case TLineClassifier::Wide: return false;
#endif
  }
  return false;
}

TLineClassifier WidestLineClassifier() noexcept {
  for (const TLineClassifier classifier : {TLineClassifier::Wide, TLineClassifier::Narrow}) {
    if (RunsLineClassifier(classifier)) return classifier;
  }
  return TLineClassifier::None;
}

TUsualLineParser UsualLineParser(TLineClassifier classifier) noexcept {
  switch (classifier) {
#if defined(__x86_64__)
    case TLineClassifier::Wide: return ParseWide;
    case TLineClassifier::Narrow: return ParseNarrow;
#endif
    default: return nullptr;
  }
}

namespace {

template <TUsualLineParser ParseUsual>
const char* ParseUsualOrByField(const char* p, TLogLine& line, TLineEnd end) noexcept {
  if (const char* const next = ParseUsual(p, line, end)) [[likely]]
    return next;
  return ParseLogLineByField(p, line, end);
}

}  // namespace

TLineParser LineParser(TLineClassifier classifier) noexcept {
  switch (classifier) {
#if defined(__x86_64__)
    case TLineClassifier::Wide: return ParseUsualOrByField<ParseWide>;
    case TLineClassifier::Narrow: return ParseUsualOrByField<ParseNarrow>;
#endif
    default: return ParseLogLineByField;
  }
}

const char* ParseUsualLogLineAt(const char* p, TLogLine& line, TLineEnd end, TLineClassifier classifier) noexcept {
  const TUsualLineParser parse = UsualLineParser(classifier);
  return parse ? parse(p, line, end) : nullptr;
}
