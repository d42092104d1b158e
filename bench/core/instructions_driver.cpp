// Runs ProcessBlock with a log writer over BUFFERS buffers of 1 MiB random
// records (first argument, default 10): the real writer writing to /dev/null,
// or with a second argument "discard" one that drops each text at once. Run
// under callgrind twice with different counts: the difference in
// instructions, divided by the extra records, is the steady-state cost per
// record (bench/core/instructions.sh).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/core/bench_records.h"
#include "core/block_processor.h"
#include "logwriter/log_thread.h"
#include "platform/os/regional.h"
#include "ui/main_window_readings.h"

int main(int argc, char** argv) {
  const int buffers = argc > 1 ? std::atoi(argv[1]) : 10;
  const auto buffer = RandomRecords(1 << 20);
  const bool discard = argc > 2 && std::string(argv[2]) == "discard";
  TBlockProcessor processor{MainWindowReadings(), DecimalSymbol};
  processor.State.RangeCodes[0] = 1;
  processor.State.RangeCodes[1] = 6;
  TDiscardingLog discarding;
  std::unique_ptr<TLogThread> writer;
  if (discard) {
    processor.State.LogThread = &discarding;
  } else {
    writer = std::make_unique<TLogThread>("/dev/null");
    processor.State.LogThread = writer.get();
  }
  for (int i = 0; i < buffers; ++i) processor.ProcessBlock(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
  processor.State.LogThread = nullptr;
  writer.reset();
  std::printf("%d buffers\n", buffers);
  return 0;
}
