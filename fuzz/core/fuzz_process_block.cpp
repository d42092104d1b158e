// Input: a count n (low 4 bits), n buffer sizes, then the record stream. Feeding the stream in those buffers (the rest in one more)
// must log the same text and leave the same reading and Leftover as feeding
// it in one buffer; every buffer that completes a record adds exactly one
// text, every buffer with bytes posts exactly one message; and the text is
// the records' lines built from the number texts.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/block_processor.h"
#include "core/number_text.h"
#include "core/range_codes.h"
#include "core/sample_state.h"
#include "platform/os/regional.h"

namespace {

class TRecordingLogThread : public TLogThread {
 public:
  using TLogThread::TLogThread;
  void Add(std::string text) override { Texts.push_back(std::move(text)); }
  std::vector<std::string> Texts;
};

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

TRecordingLogThread& Writer() {
  static auto* writer = [] {
    static TWindowHandle window;
    SetMainWindowHandle(&window);
    const auto name = std::filesystem::temp_directory_path() / ("fuzz_process_block_" + std::to_string(getpid()) + ".csv");
    auto* result = new TRecordingLogThread(name.string());
    std::filesystem::remove(name);
    return result;
  }();
  return *writer;
}

TOutcome Feed(const std::uint8_t* stream, std::size_t size, const std::vector<std::size_t>& sizes, bool logging) {
  TRecordingLogThread& writer = Writer();
  writer.Texts.clear();
  LogThread.reset(logging ? &writer : nullptr);
  Leftover.clear();
  LastTimestamp = 0;
  LastVolts0 = LastVolts1 = 0;
  MessageQueue().Clear();
  std::size_t offset = 0, completing = 0, nonEmpty = 0;
  auto feed = [&](std::size_t n) {
    ProcessBlock(stream + offset, static_cast<std::uint32_t>(n));
    completing += (offset + n) / 8 != offset / 8;
    nonEmpty += n != 0;
    offset += n;
  };
  for (std::size_t n : sizes) feed(n);
  feed(size - offset);
  (void)LogThread.release();  // the writer outlives every run
  Check(MessageQueue().Size() == nonEmpty);
  if (logging) Check(writer.Texts.size() == completing);
  std::string text;
  for (const std::string& t : writer.Texts) {
    Check(!t.empty());
    text += t;
  }
  return {text, LastTimestamp, LastVolts0, LastVolts1,
          std::string(reinterpret_cast<const char*>(Leftover.data()), Leftover.size())};
}

std::string Lines(const std::uint8_t* stream, std::size_t size) {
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
  RangeCodes[0] = 6;
  RangeCodes[1] = 7;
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
