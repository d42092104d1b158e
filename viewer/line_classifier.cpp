#include "viewer/line_classifier.h"

#include <algorithm>
#include <array>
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

/// Stores a line's fields as the i-th of `out`.
[[gnu::always_inline]] inline void Store(const TLogLine& line, const TLineColumns& out, std::size_t i) noexcept {
  out.Microseconds[i] = line.Microseconds;
  out.Volts0[i] = line.Volts0;
  out.Volts1[i] = line.Volts1;
}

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

[[gnu::target("ssse3"), gnu::always_inline]] inline const char* ParseNarrowLine(const char* p, TLogLine& line,
                                                                                TLineEnd end) noexcept {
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

[[gnu::target("ssse3")]] const char* ParseNarrow(const char* p, TLogLine& line, TLineEnd end) noexcept {
  return ParseNarrowLine(p, line, end);
}

/// The shuffles that move a volts text's digits to the end of a 16-byte
/// lane, the point skipped, for each length of the text from its first
/// digit (up to 16 bytes) and place of its point in it (its length when it
/// has none): byte j takes digit k = j - (16 - digits) of the text; bytes
/// for k < 0 have their top bit set and are zeroed. A table lookup in place
/// of working the shuffle out for each text.
struct TDigitShuffles {
  alignas(16) std::int8_t Control[17][17][16];
  /// The text's places: the digits after its point.
  std::int8_t Places[17][17];
  constexpr TDigitShuffles() : Control{}, Places{} {
    for (int length = 0; length <= 16; ++length) {
      for (int point = 0; point <= length; ++point) {
        const int digits = length - (point < length ? 1 : 0);
        Places[length][point] = static_cast<std::int8_t>(digits - point);
        for (int j = 0; j < 16; ++j) {
          const int k = j - (16 - digits);
          Control[length][point][j] = static_cast<std::int8_t>(k < 0 ? -128 : k < point ? k : k + 1);
        }
      }
    }
  }
};
constexpr TDigitShuffles kDigitShuffles;

/// 10^places, and its negative for a text with a sign: one correctly rounded
/// division by either gives the value with its sign, -0 included.
constexpr std::array<double, 34> kSignedPowers = [] {
  std::array<double, 34> powers{};
  for (std::size_t i = 0; i < 17; ++i) {
    powers[i] = kPowersOfTen[i];
    powers[17 + i] = -kPowersOfTen[i];
  }
  return powers;
}();

/// Bits of the 64 bytes in two 32-byte halves where `is` holds.
[[gnu::target("avx2")]] inline std::uint64_t Bits64(__m256i low, __m256i high) noexcept {
  return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(low))} |
         std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
}

/// A volts text's place in its line: its first digit (after the sign), its
/// length from there and its point (its length when it has none).
struct TTextPlace {
  int First, Length, Point;
  bool Negative;
};

/// The text from `start` (its sign, if any, a bit of `minus`) to `end`, its
/// point's bit `dot` or 0; false unless it has whole digits, and places after a point.
[[gnu::always_inline]] inline bool PlaceText(std::uint64_t minus, int start, int end, std::uint64_t dot,
                                             TTextPlace& text) noexcept {
  text.Negative = (minus >> start & 1) != 0;
  text.First = start + text.Negative;
  text.Length = end - text.First;
  text.Point = dot != 0 ? std::countr_zero(dot) - text.First : text.Length;
  // A point needs a digit before it and one after it.
  return text.Point >= 1 && text.Point != text.Length - 1;
}

/// Where a text of at most 16 bytes finds its divisor in kSignedPowers: by
/// its places and its sign.
[[gnu::always_inline]] inline std::size_t Divisor(const TTextPlace& text) noexcept {
  return static_cast<std::size_t>(17 * text.Negative + kDigitShuffles.Places[text.Length][text.Point]);
}

/// Both volts of a line one of whose texts is longer than 16 bytes, a field
/// at a time as the narrow classifier does them; false for any text it
/// does not take.
[[gnu::always_inline]] inline bool ConvertLong(const char* p, const TTextPlace& t0, const TTextPlace& t1,
                                               TLogLine& line) noexcept {
  const auto field = [](const TTextPlace& t, TVoltsField& f) {
    f = {t.First, t.First + t.Point, t.First + t.Length, t.Negative};
    const int places = t.Point < t.Length ? t.Length - t.Point - 1 : 0;
    return t.Point + places <= 19;
  };
  TVoltsField f0, f1;
  return field(t0, f0) && field(t1, f1) && TConvertEach{}(p, f0, f1, line);
}

/// The volts of mantissas of 2^52 or more (16 digits), each converted and
/// divided on its own; false beyond 2^53, where a mantissa is not exact.
[[gnu::target("avx2"), gnu::always_inline]] inline bool ScaleLarge(__m128i both, const TTextPlace& t0,
                                                                   const TTextPlace& t1, double& volts0,
                                                                   double& volts1) noexcept {
  const auto mantissa0 = static_cast<std::uint64_t>(_mm_cvtsi128_si64(both));
  const auto mantissa1 = static_cast<std::uint64_t>(_mm_extract_epi64(both, 1));
  if (std::max(mantissa0, mantissa1) > std::uint64_t{1} << 53) return false;
  volts0 = static_cast<double>(mantissa0) / kSignedPowers[Divisor(t0)];
  volts1 = static_cast<double>(mantissa1) / kSignedPowers[Divisor(t1)];
  return true;
}

/// Both volts of a line whose texts span at most 16 bytes each: each in a
/// lane of its own, its digits moved to the lane's end without the point
/// (kDigitShuffles), then multiplied and added pairwise down to two 8-digit
/// halves; each value one correctly rounded division, as the field by field
/// parser does. False for a mantissa beyond 2^53.
[[gnu::target("avx2,bmi,bmi2"), gnu::always_inline]] inline bool ConvertBoth(const char* p, const TTextPlace& t0,
                                                                             const TTextPlace& t1, double& volts0,
                                                                             double& volts1) noexcept {
  const __m256i text = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + t1.First),
                                           reinterpret_cast<const __m128i*>(p + t0.First));
  const __m256i control =
      _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(kDigitShuffles.Control[t1.Length][t1.Point]),
                          reinterpret_cast<const __m128i*>(kDigitShuffles.Control[t0.Length][t0.Point]));
  const __m256i digits = _mm256_shuffle_epi8(_mm256_sub_epi8(text, _mm256_set1_epi8('0')), control);
  const __m256i pairs = _mm256_maddubs_epi16(digits, _mm256_set1_epi16(0x010A));
  const __m256i fours = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010064));
  const __m256i packed = _mm256_packus_epi32(fours, fours);
  const __m256i eights = _mm256_madd_epi16(packed, _mm256_set1_epi32(0x00012710));
  // Each lane's low word: its high eight digits, then its low eight.
  const __m256i mantissas =
      _mm256_add_epi64(_mm256_mul_epu32(eights, _mm256_set1_epi64x(100000000)), _mm256_srli_epi64(eights, 32));
  const __m128i both = _mm256_castsi256_si128(_mm256_permute4x64_epi64(mantissas, 0x08));
  if (!_mm_testz_si128(both, _mm_set1_epi64x(-(std::int64_t{1} << 52)))) [[unlikely]]
    return ScaleLarge(both, t0, t1, volts0, volts1);
  // Below 2^52, as nearly all are: 2^52 + m has m for its mantissa bits, so
  // one subtraction makes both exact doubles; then both divisions at once.
  const __m128d magic = _mm_castsi128_pd(_mm_set1_epi64x(0x4330000000000000));
  const __m128d values = _mm_sub_pd(_mm_castsi128_pd(_mm_or_si128(both, _mm_castpd_si128(magic))), magic);
  const __m128d divisors = _mm_loadh_pd(_mm_load_sd(&kSignedPowers[Divisor(t0)]), &kSignedPowers[Divisor(t1)]);
  const __m128d volts = _mm_div_pd(values, divisors);
  _mm_storel_pd(&volts0, volts);
  _mm_storeh_pd(&volts1, volts);
  return true;
}

/// The time of 1 to 9 digits at p (2^27 - 1 has 9), as a volts text
/// without a point is read: to the end of a vector, then pairwise.
[[gnu::target("avx2"), gnu::always_inline]] inline std::uint64_t Microseconds(const char* p, int digits) noexcept {
  const __m128i text = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi8('0'));
  const __m128i moved =
      _mm_shuffle_epi8(text, _mm_load_si128(reinterpret_cast<const __m128i*>(kDigitShuffles.Control[digits][digits])));
  const __m128i pairs = _mm_maddubs_epi16(moved, _mm_set1_epi16(0x010A));
  const __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064));
  const __m128i eights = _mm_madd_epi16(_mm_packus_epi32(fours, fours), _mm_set1_epi32(0x00012710));
  const auto halves = static_cast<std::uint64_t>(_mm_cvtsi128_si64(eights));
  return (halves & 0xFFFFFFFF) * 100000000 + (halves >> 32);
}

/// One bit per byte of the 64 at a line's start, for the wide ways.
struct TWideMasks {
  std::uint64_t Lf, Comma, Dot, Minus, NonDigit;
};

/// Bits of the bytes of two 32-byte halves that are c.
[[gnu::target("avx2"), gnu::always_inline]] inline std::uint64_t Equal64(__m256i low, __m256i high, char c) noexcept {
  const __m256i is = _mm256_set1_epi8(c);
  return Bits64(_mm256_cmpeq_epi8(low, is), _mm256_cmpeq_epi8(high, is));
}

/// The masks from two 32-byte vectors.
[[gnu::target("avx2"), gnu::always_inline]] inline TWideMasks MasksOf32(const char* p) noexcept {
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));

  // '0' to '9' moved to the 10 lowest signed bytes.
  const __m256i shift = _mm256_set1_epi8(static_cast<char>(0x80 - '0'));
  const __m256i nine = _mm256_set1_epi8(static_cast<char>(0x80 + 9));
  return {Equal64(low, high, '\n'), Equal64(low, high, ','), Equal64(low, high, '.'), Equal64(low, high, '-'),
          Bits64(_mm256_cmpgt_epi8(_mm256_add_epi8(low, shift), nine),
                 _mm256_cmpgt_epi8(_mm256_add_epi8(high, shift), nine))};
}

/// The masks from one 64-byte vector, each compare giving its mask at once.
[[gnu::target("avx512f,avx512bw"), gnu::always_inline]] inline TWideMasks MasksOf64(const char* p) noexcept {
  const __m512i bytes = _mm512_loadu_si512(p);
  return {_mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\n')), _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(',')),
          _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('.')), _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('-')),
          _mm512_cmpgt_epu8_mask(_mm512_sub_epi8(bytes, _mm512_set1_epi8('0')), _mm512_set1_epi8(9))};
}

/// The usual line at p, read with 32-byte vectors; nullptr when it is not
/// usual. The same checks as ParseClassified, in fewer instructions: the
/// line end known at compile time, the shuffles from a table, the signs
/// folded into the divisor. Inlined into the loop over a block's lines:
/// no call, no choice of the line end, per line.
template <TLineEnd End>
[[gnu::target("avx2,bmi,bmi2"), gnu::always_inline]] inline const char* ParseWideLine(const char* p,
                                                                                      const TWideMasks& m,
                                                                                      TLogLine& line) noexcept {
  if (m.Lf == 0) [[unlikely]]
    return nullptr;
  // The bytes before the first line end.
  const std::uint64_t inLine = _blsmsk_u64(m.Lf) >> 1;
  const std::uint64_t commas = m.Comma & inLine, dots = m.Dot & inLine, minus = m.Minus & inLine;
  const std::uint64_t second = _blsr_u64(commas);
  if (second == 0 || _blsr_u64(second) != 0) [[unlikely]]
    return nullptr;
  const int comma0 = static_cast<int>(_tzcnt_u64(commas)), comma1 = static_cast<int>(_tzcnt_u64(second));
  const int stop = static_cast<int>(_tzcnt_u64(m.Lf)) - (End == TLineEnd::CrLf ? 1 : 0);
  // A sign only first in a volts text, the CR only just before the LF,
  // every other byte a digit; a point at most once in each volts text and
  // never in the time.
  const std::uint64_t cr = End == TLineEnd::CrLf ? std::uint64_t{1} << stop : 0;
  const std::uint64_t dots0 = _bzhi_u64(dots, static_cast<unsigned>(comma1)), dots1 = dots ^ dots0;
  if ((m.NonDigit & inLine) != (commas | dots | minus | cr) || (minus & ~(commas << 1)) != 0 ||
      (End == TLineEnd::CrLf && p[stop] != '\r') ||
      (_blsr_u64(dots0) | _blsr_u64(dots1) | _bzhi_u64(dots, static_cast<unsigned>(comma0))) != 0 || comma0 == 0 ||
      comma0 > 9) [[unlikely]] {
    return nullptr;
  }
  const std::uint64_t microseconds = Microseconds(p, comma0);
  TTextPlace t0, t1;
  if (microseconds >= MicrosecondsWrap || !PlaceText(minus, comma0 + 1, comma1, dots0, t0) ||
      !PlaceText(minus, comma1 + 1, stop, dots1, t1)) [[unlikely]] {
    return nullptr;
  }
  if (t0.Length > 16 || t1.Length > 16) [[unlikely]] {
    if (!ConvertLong(p, t0, t1, line)) return nullptr;
  } else if (!ConvertBoth(p, t0, t1, line.Volts0, line.Volts1)) [[unlikely]] {
    return nullptr;
  }
  line.Microseconds = static_cast<std::uint32_t>(microseconds);
  return p + stop + (End == TLineEnd::CrLf ? 2 : 1);
}

template <TLineEnd End>
[[gnu::target("avx2,bmi,bmi2")]] const char* ParseWideAt(const char* p, TLogLine& line) noexcept {
  return ParseWideLine<End>(p, MasksOf32(p), line);
}

const char* ParseWide(const char* p, TLogLine& line, TLineEnd end) noexcept {
  return end == TLineEnd::CrLf ? ParseWideAt<TLineEnd::CrLf>(p, line) : ParseWideAt<TLineEnd::Lf>(p, line);
}

template <TLineEnd End>
[[gnu::target("avx2,bmi,bmi2,avx512f,avx512bw")]] const char* ParseWidestAt(const char* p, TLogLine& line) noexcept {
  return ParseWideLine<End>(p, MasksOf64(p), line);
}

const char* ParseWidest(const char* p, TLogLine& line, TLineEnd end) noexcept {
  return end == TLineEnd::CrLf ? ParseWidestAt<TLineEnd::CrLf>(p, line) : ParseWidestAt<TLineEnd::Lf>(p, line);
}

// The loops over a block's lines, one for each way of reading them: each
// line's reader inlined into its own, with the instructions it may use.

template <TLineEnd End>
[[gnu::target("avx2,bmi,bmi2")]] std::size_t ParseWideLines(const char*& p, const char* whole, std::size_t most,
                                                            const TLineColumns& out) noexcept {
  const char* at = p;
  std::size_t n = 0;
  // A copy: the columns' stores could otherwise be `out` itself.
  const TLineColumns columns = out;
  for (TLogLine line; n < most && at < whole; ++n) {
    const char* const next = ParseWideLine<End>(at, MasksOf32(at), line);
    if (!next) break;
    Store(line, columns, n);
    at = next;
  }
  p = at;
  return n;
}

template <TLineEnd End>
[[gnu::target("avx2,bmi,bmi2,avx512f,avx512bw")]] std::size_t ParseWidestLines(const char*& p, const char* whole,
                                                                               std::size_t most,
                                                                               const TLineColumns& out) noexcept {
  const char* at = p;
  std::size_t n = 0;
  const TLineColumns columns = out;
  for (TLogLine line; n < most && at < whole; ++n) {
    const char* const next = ParseWideLine<End>(at, MasksOf64(at), line);
    if (!next) break;
    Store(line, columns, n);
    at = next;
  }
  p = at;
  return n;
}

template <TLineEnd End>
[[gnu::target("ssse3")]] std::size_t ParseNarrowLines(const char*& p, const char* whole, std::size_t most,
                                                      const TLineColumns& out) noexcept {
  const char* at = p;
  std::size_t n = 0;
  for (TLogLine line; n < most && at < whole; ++n) {
    const char* const next = ParseNarrowLine(at, line, End);
    if (!next) break;
    Store(line, out, n);
    at = next;
  }
  p = at;
  return n;
}
#endif

}  // namespace

bool RunsLineClassifier(TLineClassifier classifier) noexcept {
  switch (classifier) {
    case TLineClassifier::None: return true;
#if defined(__x86_64__)
    case TLineClassifier::Narrow: return __builtin_cpu_supports("ssse3");
    case TLineClassifier::Wide:
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
    case TLineClassifier::Widest:
      return RunsLineClassifier(TLineClassifier::Wide) && __builtin_cpu_supports("avx512f") &&
             __builtin_cpu_supports("avx512bw");
#else
    case TLineClassifier::Narrow:
    case TLineClassifier::Wide:
    case TLineClassifier::Widest: return false;
#endif
  }
  return false;
}

TLineClassifier WidestLineClassifier() noexcept {
  for (const TLineClassifier classifier : {TLineClassifier::Widest, TLineClassifier::Wide, TLineClassifier::Narrow}) {
    if (RunsLineClassifier(classifier)) return classifier;
  }
  return TLineClassifier::None;
}

TUsualLineParser UsualLineParser(TLineClassifier classifier) noexcept {
  switch (classifier) {
#if defined(__x86_64__)
    case TLineClassifier::Widest: return ParseWidest;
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
    case TLineClassifier::Widest: return ParseUsualOrByField<ParseWidest>;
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

namespace {

template <TLineEnd End>
std::size_t ParseLinesByField(const char*& p, const char* whole, std::size_t most, const TLineColumns& out) noexcept {
  const char* at = p;
  std::size_t n = 0;
  for (TLogLine line; n < most && at < whole; ++n) {
    const char* const next = ParseLogLineByField(at, line, End);
    if (!next) break;
    Store(line, out, n);
    at = next;
  }
  p = at;
  return n;
}

}  // namespace

TLinesParser LinesParser(TLineClassifier classifier, TLineEnd end) noexcept {
  const bool crLf = end == TLineEnd::CrLf;
  switch (classifier) {
#if defined(__x86_64__)
    case TLineClassifier::Widest: return crLf ? ParseWidestLines<TLineEnd::CrLf> : ParseWidestLines<TLineEnd::Lf>;
    case TLineClassifier::Wide: return crLf ? ParseWideLines<TLineEnd::CrLf> : ParseWideLines<TLineEnd::Lf>;
    case TLineClassifier::Narrow: return crLf ? ParseNarrowLines<TLineEnd::CrLf> : ParseNarrowLines<TLineEnd::Lf>;
#endif
    default: return crLf ? ParseLinesByField<TLineEnd::CrLf> : ParseLinesByField<TLineEnd::Lf>;
  }
}
