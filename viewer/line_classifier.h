#pragma once
// The usual data line read at once: its 64 bytes classified by vector
// compares (line end, commas, ".", "-", digits), its three fields found from
// the masks and converted together, with one branch for "is it usual". The
// scan spends most of its time here; anything unusual (an exponent, the
// regional separator, long texts, a damaged line) is left to the field by
// field parser, which is the reference for what a line means.

#include <cstddef>
#include <cstdint>

#include "viewer/log_lines.h"

/// How the usual lines are classified, each chosen at run time where the
/// processor has it: in one 64-byte vector, each compare giving its mask at
/// once (AVX-512BW; converted as the wide way converts), in 32-byte vectors
/// (AVX2, with BMI1 and BMI2 for the masks), in 16-byte ones (SSE2
/// compares, SSSE3 to convert), or not at all (every line read field by
/// field, as on other processors).
enum class TLineClassifier { None, Narrow, Wide, Widest };

/// The widest classifier this processor runs.
TLineClassifier WidestLineClassifier() noexcept;

/// Whether this processor runs `classifier`.
bool RunsLineClassifier(TLineClassifier classifier) noexcept;

/// Parses the data line at p as ParseLogLineAt does when it is usual: at
/// most 64 bytes with its line end, "." for the decimal separator, times of
/// 1 to 9 digits, volts of 1 to 8 whole digits and up to 16 places (19
/// digits at most, a mantissa within 2^53). Returns the byte after the line,
/// or nullptr when the line is not usual (not necessarily damaged). Reads
/// 64 bytes from p and up to LogLinePadding past the line.
const char* ParseUsualLogLineAt(const char* p, TLogLine& line, TLineEnd end, TLineClassifier classifier) noexcept;

/// ParseUsualLogLineAt with `classifier`, or nullptr for none.
using TUsualLineParser = const char* (*)(const char* p, TLogLine& line, TLineEnd end) noexcept;
TUsualLineParser UsualLineParser(TLineClassifier classifier) noexcept;

/// ParseLogLineAt with `classifier`: the usual lines at once, every other
/// field by field.
using TLineParser = const char* (*)(const char* p, TLogLine& line, TLineEnd end) noexcept;
TLineParser LineParser(TLineClassifier classifier) noexcept;

/// Lines read, a column each: the i-th line's fields at index i of each.
struct TLineColumns {
  std::uint32_t* Microseconds;
  double* Volts0;
  double* Volts1;
};

/// Reads the lines from p on into `out`, at most `most` of them and only
/// those that start before `whole` (the byte after a line end), up to the
/// first that is not usual (with no classifier: up to the first damaged
/// one); moves p past the lines read and returns how many. Each is read as
/// ParseUsualLogLineAt reads it (ParseLogLineByField with no classifier).
/// A whole block at a time, so that each line costs no call and the
/// classifier's constants stay in registers.
using TLinesParser = std::size_t (*)(const char*& p, const char* whole, std::size_t most,
                                     const TLineColumns& out) noexcept;
TLinesParser LinesParser(TLineClassifier classifier, TLineEnd end) noexcept;
