// Input: a count n (low 4 bits), n buffer sizes, then the record stream. Feeding the stream in those buffers (the rest
// in one more) must log the same text and leave the same reading and Leftover as feeding it in one buffer; every buffer
// that completes a record adds exactly one text, every buffer with bytes posts exactly one message; and the text is the
// records' lines built from the number texts.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/block_processor.h"
#include "core/number_text.h"
#include "core/range_codes.h"
#include "platform/os/regional.h"

namespace {

class TRecordingLog : public TLogSink {
 public:
  void Add(std::string text) override { Texts.push_back(std::move(text)); }
  std::vector<std::string> Texts;
};

class TCountingNotice final : public TReadingsNotice {
 public:
  void PostReadings() override { ++Posts; }
  std::size_t Posts = 0;
};

TRecordingLog writer;
TCountingNotice notice;
// Its text tables outlive every run: new ones on every input would be slow.
TBlockProcessor processor(notice, DecimalSymbol);

struct TOutcome {
  std::string Text;
  std::uint32_t Timestamp;
  double Volts0, Volts1;
  std::string Leftover;
  bool operator==(const TOutcome&) const = default;
};

void Check(bool condition) {
  if (!condition) std::abort();
}

TOutcome Feed(const std::uint8_t* stream, std::size_t size, const std::vector<std::size_t>& sizes, bool logging) {
  TSampleState& state = processor.State;
  writer.Texts.clear();
  state.LogThread = logging ? &writer : nullptr;
  state.Leftover.clear();
  state.LastTimestamp = 0;
  state.LastVolts0 = state.LastVolts1 = 0;
  notice.Posts = 0;
  std::size_t offset = 0, completing = 0, nonEmpty = 0;
  auto feed = [&](std::size_t n) {
    processor.ProcessBlock(stream + offset, static_cast<std::uint32_t>(n));
    completing += (offset + n) / 8 != offset / 8;
    nonEmpty += n != 0;
    offset += n;
  };
  for (std::size_t n : sizes) feed(n);
  feed(size - offset);
  Check(notice.Posts == nonEmpty);
  if (logging) Check(writer.Texts.size() == completing);
  std::string text;
  for (const std::string& t : writer.Texts) {
    Check(!t.empty());
    text += t;
  }
  return {text, state.LastTimestamp, state.LastVolts0, state.LastVolts1,
          std::string(reinterpret_cast<const char*>(state.Leftover.data()), state.Leftover.size())};
}

std::string Lines(const std::uint8_t* stream, std::size_t size) {
  const RangeCode* RangeCodes = processor.State.RangeCodes;
  const char separator = CsvDecimalSeparator(DecimalSymbol());
  std::string text;
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    const std::uint8_t* r = stream + i;
    const std::uint32_t time = r[4] | (r[5] << 8) | (r[6] << 16) | (std::uint32_t(r[7]) << 24);
    text += std::to_string(time >> 5) + "," +
            VoltsText(CountsToVolts(static_cast<std::uint16_t>(r[0] | (r[1] << 8)), RangeCodes[0]), separator) + "," +
            VoltsText(CountsToVolts(static_cast<std::uint16_t>(r[2] | (r[3] << 8)), RangeCodes[1]), separator) + "\r\n";
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // Fixed codes with negative values and exponent forms: new codes would cost
  // new text tables on every input.
  processor.State.RangeCodes[0] = 6;
  processor.State.RangeCodes[1] = 7;
  const std::size_t splits = data[0] & 15;
  if (size < 1 + splits) return 0;
  const std::uint8_t* stream = data + 1 + splits;
  const std::size_t streamSize = size - 1 - splits;
  std::vector<std::size_t> sizes;
  std::size_t total = 0;
  for (std::size_t i = 0; i < splits && total + data[1 + i] <= streamSize; ++i) {
    sizes.push_back(data[1 + i]);
    total += data[1 + i];
  }
  for (bool logging : {true, false}) {
    const TOutcome whole = Feed(stream, streamSize, {}, logging);
    Check(Feed(stream, streamSize, sizes, logging) == whole);
    if (logging) Check(whole.Text == Lines(stream, streamSize));
  }
  return 0;
}
