// Runs ProcessBlock with a log writer over BUFFERS buffers of 1 MiB random
// records (first argument, default 10): the real writer writing to /dev/null,
// or with a second argument "discard" one that drops each text at once. Run
// under callgrind twice with different counts: the difference in
// instructions, divided by the extra records, is the steady-state cost per
// record (bench/core/instructions.sh).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/core/bench_records.h"
#include "core/block_processor.h"
#include "core/range_codes.h"

int main(int argc, char** argv) {
  const int buffers = argc > 1 ? std::atoi(argv[1]) : 10;
  const auto buffer = RandomRecords(1 << 20);
  const bool discard = argc > 2 && std::string(argv[2]) == "discard";
  const std::string fileName = (std::filesystem::temp_directory_path() / "bench_core_instructions.csv").string();
  RangeCodes[0] = 1;
  RangeCodes[1] = 6;
  if (discard) LogThread = std::make_unique<TDiscardingLogThread>(fileName);
  else LogThread = std::make_unique<TLogThread>("/dev/null");
  for (int i = 0; i < buffers; ++i) ProcessBlock(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
  LogThread.reset();
  std::filesystem::remove(fileName);
  std::printf("%d buffers\n", buffers);
  return 0;
}
