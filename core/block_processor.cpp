#include "core/block_processor.h"

#include <cstring>

#include "core/envelope.h"
#include "core/range_codes.h"

namespace {

constexpr std::size_t RecordSize = 8;

// The working block (Leftover followed by the buffer) without copying the
// buffer: only a record that straddles the two is assembled here.
class TWorkingBlock {
 public:
  TWorkingBlock(const TLeftover& leftover, const std::uint8_t* data, std::size_t count) noexcept {
    const std::size_t carried = leftover.size();
    const std::size_t total = carried + count;
    FRecords = total / RecordSize;
    if (FRecords == 0) {  // everything is carried on
      std::memcpy(FTail, leftover.data(), carried);
      std::memcpy(FTail + carried, data, count);
      FTailSize = total;
      return;
    }
    std::size_t used = 0;
    if (carried != 0) {
      used = RecordSize - carried;
      std::memcpy(FJoined, leftover.data(), carried);
      std::memcpy(FJoined + carried, data, used);
    }
    FRest = data + used;
    FRestCount = FRecords - (carried != 0 ? 1 : 0);
    FTailSize = total % RecordSize;
    std::memcpy(FTail, data + count - FTailSize, FTailSize);
  }

  std::size_t Records() const noexcept { return FRecords; }
  const std::uint8_t* Last() const noexcept {
    return FRestCount != 0 ? FRest + RecordSize * (FRestCount - 1) : FJoined;
  }
  const std::uint8_t* Tail() const noexcept { return FTail; }
  std::size_t TailSize() const noexcept { return FTailSize; }

  /// Hands every whole record to the envelope.
  void AddTo(TEnvelope& envelope) const noexcept {
    if (FRestCount != FRecords) envelope.Add(FJoined, 1);
    envelope.Add(FRest, FRestCount);
  }

  /// Writes the data lines of all records; out has room for BufferSize(Records()).
  char* Encode(const TCsvLineEncoder& encoder, char* out) const noexcept {
    if (FRestCount != FRecords) out = encoder.Encode(FJoined, 1, out);
    return encoder.Encode(FRest, FRestCount, out);
  }

 private:
  std::size_t FRecords = 0;
  std::uint8_t FJoined[RecordSize] = {};
  const std::uint8_t* FRest = nullptr;
  std::size_t FRestCount = 0;
  std::uint8_t FTail[RecordSize] = {};
  std::size_t FTailSize = 0;
};

struct TReading {
  std::uint32_t Timestamp;
  double Volts0;
  double Volts1;
};

TReading Decode(const std::uint8_t* record, const RangeCode* codes) noexcept {
  std::uint16_t count0, count1;
  std::uint32_t time;
  std::memcpy(&count0, record, 2);
  std::memcpy(&count1, record + 2, 2);
  std::memcpy(&time, record + 4, 4);
  return {time >> 5, CountsToVolts(count0, codes[0]), CountsToVolts(count1, codes[1])};
}

std::string BuildLines(const TWorkingBlock& block, TCsvLineEncoder& encoder, const TSampleState& state,
                       char decimalSymbol) {
  encoder.Prepare(state.RangeCodes[0], state.RangeCodes[1], CsvDecimalSeparator(decimalSymbol));
  // Storage the writer has finished with: no fresh pages to touch, and only
  // the part beyond its old size is filled by resize().
  std::string text = state.LogThread->TakeWrittenText();
  const std::size_t size = TCsvLineEncoder::BufferSize(block.Records());
  if (text.capacity() < size) text.clear();  // growing need not copy stale bytes
  text.resize(size);
  const char* end = block.Encode(encoder, text.data());
  text.resize(static_cast<std::size_t>(end - text.data()));
  return text;
}

}  // namespace

char CsvDecimalSeparator(char decimalSymbol) noexcept { return decimalSymbol == ',' ? '.' : decimalSymbol; }

void TBlockProcessor::PrepareForLogging(std::uint32_t bufferBytes) {
  FEncoder.Prepare(State.RangeCodes[0], State.RangeCodes[1], CsvDecimalSeparator(FDecimalSymbol()));
  // Enough for the texts queued while the writer pauses or waits for the disk.
  constexpr std::size_t kWarmTexts = 32;
  State.LogThread->ReserveStorage(kWarmTexts, TCsvLineEncoder::BufferSize(bufferBytes / RecordSize + 1));
}

void TBlockProcessor::ProcessBlock(const void* data, std::uint32_t count) {
  if (count == 0) return;
  const TWorkingBlock block(State.Leftover, static_cast<const std::uint8_t*>(data), count);
  if (block.Records() != 0 && State.LogThread)
    State.LogThread->Add(BuildLines(block, FEncoder, State, FDecimalSymbol()));
  // Only now, with the text queued, does any state change.
  if (block.Records() != 0) {
    const TReading reading = Decode(block.Last(), State.RangeCodes);
    State.LastTimestamp = reading.Timestamp;
    State.LastVolts0 = reading.Volts0;
    State.LastVolts1 = reading.Volts1;
    if (State.Envelope != nullptr) block.AddTo(*State.Envelope);
  }
  State.Leftover.assign(block.Tail(), block.TailSize());
  FReadings.PostReadings();
}
