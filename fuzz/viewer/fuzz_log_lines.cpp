// Input: a flags byte, then a line's bytes (a LF added). Under an odd flags
// byte each byte is taken as one of "0123456789,.-\r\nE", so that most
// lines come near the log's own; bit 1 says the line end (CR LF or LF).
// The same bytes are also read as a block of lines, the scan's way: each
// way's loop over the lines, and field by field where it stops, must read
// every line as the field by field parser does, up to its first damaged
// line.
// Every classifier this processor runs either leaves the line to the field
// by field parser or reads it exactly as that parser does, bit for bit; the
// parser made of each, and ParseLogLineAt, always agree with it; and what
// it reads, each volts text read by std::from_chars (the separator made
// ".") gives too. The line sits at the end of its buffer, only
// LogLinePadding bytes after it.
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "viewer/line_classifier.h"

namespace {

bool Same(const TLogLine& a, const TLogLine& b) {
  return a.Microseconds == b.Microseconds &&
         std::bit_cast<std::uint64_t>(a.Volts0) == std::bit_cast<std::uint64_t>(b.Volts0) &&
         std::bit_cast<std::uint64_t>(a.Volts1) == std::bit_cast<std::uint64_t>(b.Volts1);
}

/// The volts text read by the C++ library, its separator (any byte but a
/// digit, sign or "E") made ".".
double Expected(std::string text) {
  for (char& c : text) {
    if ((c < '0' || c > '9') && c != '-' && c != '+' && c != 'E') c = '.';
  }
  double volts = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), volts);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) std::abort();
  return volts;
}

/// The lines of `text` (ending with a LF) read as the scan reads a block,
/// by `classifier`'s loop, against the field by field parser line by line.
void CheckBlock(const std::string& text, TLineEnd end, TLineClassifier classifier) {
  std::vector<char> buffer(text.begin(), text.end());
  buffer.resize(text.size() + LogLinePadding, '7');
  const char* const whole = buffer.data() + text.size();
  constexpr std::size_t kMost = 5;
  std::uint32_t microseconds[kMost];
  double volts0[kMost], volts1[kMost];
  const TLinesParser parse = LinesParser(classifier, end);
  for (const char* p = buffer.data(); p < whole;) {
    const char* at = p;
    const std::size_t count = parse(at, whole, kMost, {microseconds, volts0, volts1});
    if (count > kMost) std::abort();
    for (std::size_t i = 0; i < count; ++i) {
      TLogLine reference{};
      const char* const next = ParseLogLineByField(p, reference, end);
      if (!next || !Same({microseconds[i], volts0[i], volts1[i]}, reference)) std::abort();
      p = next;
    }
    if (at != p) std::abort();
    if (count == kMost) continue;
    // Stopped at a line that is not usual: it is the field by field
    // parser's, which must take it unless it is damaged (and, with no
    // classifier, must not take it).
    TLogLine line{};
    const char* const next = ParseLogLineByField(p, line, end);
    if (!next || classifier == TLineClassifier::None) return;
    p = next;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static constexpr char kNear[] = "0123456789,.-\r\nE";
  const std::uint8_t flags = data[0];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (flags & 1) {
    for (char& c : text) c = kNear[static_cast<unsigned char>(c) % 16];
  }
  const TLineEnd blockEnd = flags & 2 ? TLineEnd::Lf : TLineEnd::CrLf;
  if (!text.ends_with('\n')) text += '\n';
  for (const TLineClassifier classifier :
       {TLineClassifier::None, TLineClassifier::Narrow, TLineClassifier::Wide, TLineClassifier::Widest}) {
    if (RunsLineClassifier(classifier)) CheckBlock(text, blockEnd, classifier);
  }
  // One line: up to its first LF.
  text = text.substr(0, text.find('\n')) + "\n";
  const TLineEnd end = flags & 2 ? TLineEnd::Lf : TLineEnd::CrLf;
  std::vector<char> buffer(text.begin(), text.end());
  buffer.resize(text.size() + LogLinePadding, static_cast<char>(flags & 4 ? '7' : '\n'));
  const char* const line = buffer.data();

  TLogLine reference{};
  const char* const expected = ParseLogLineByField(line, reference, end);
  if (expected != nullptr && expected != line + text.size()) std::abort();
  for (const TLineClassifier classifier :
       {TLineClassifier::None, TLineClassifier::Narrow, TLineClassifier::Wide, TLineClassifier::Widest}) {
    if (!RunsLineClassifier(classifier)) continue;
    TLogLine read{};
    const char* const next = ParseUsualLogLineAt(line, read, end, classifier);
    if (next != nullptr && (next != expected || !Same(read, reference))) std::abort();
    read = {};
    if (LineParser(classifier)(line, read, end) != expected || (expected && !Same(read, reference))) std::abort();
  }
  TLogLine read{};
  if (ParseLogLineAt(line, read, end) != expected) std::abort();
  if (!expected) return 0;
  if (!Same(read, reference)) std::abort();

  // The fields, as text: the time, then both volts.
  const std::size_t comma0 = text.find(','), comma1 = text.find(',', comma0 + 1);
  const std::size_t stop = text.size() - (end == TLineEnd::CrLf ? 2 : 1);
  if (comma0 == std::string::npos || comma1 == std::string::npos) std::abort();
  if (std::strtoul(text.substr(0, comma0).c_str(), nullptr, 10) != reference.Microseconds) std::abort();
  const double volts0 = Expected(text.substr(comma0 + 1, comma1 - comma0 - 1));
  const double volts1 = Expected(text.substr(comma1 + 1, stop - comma1 - 1));
  if (std::bit_cast<std::uint64_t>(volts0) != std::bit_cast<std::uint64_t>(reference.Volts0) ||
      std::bit_cast<std::uint64_t>(volts1) != std::bit_cast<std::uint64_t>(reference.Volts1)) {
    std::abort();
  }
  return 0;
}
