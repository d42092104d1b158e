#pragma once
// The sample block processor: turns each device buffer into the latest
// reading and, while logging, one block of CSV lines for the log writer.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/csv_lines.h"
#include "core/sample_state.h"

/// The log file's first line, queued at Start: "µs","A/D 0","A/D 1" CR LF in
/// Windows-1252 (22 bytes).
inline constexpr std::string_view CsvHeader{
    "\"\xB5"
    "s\",\"A/D 0\",\"A/D 1\"\r\n",
    22};

/// The same header in UTF-8 ("µs" as C2 B5), for tools that read UTF-8 by
/// default; the data lines are ASCII either way (23 bytes).
inline constexpr std::string_view CsvHeaderUtf8{
    "\"\xC2\xB5"
    "s\",\"A/D 0\",\"A/D 1\"\r\n",
    23};

/// Separator between integer and fraction digits in the data lines: the
/// regional decimal symbol, except that a comma becomes "." so that every
/// line keeps its three comma-separated fields.
char CsvDecimalSeparator(char decimalSymbol) noexcept;

/// Told after every processed buffer that the latest reading changed.
class TReadingsNotice {
 public:
  virtual void PostReadings() = 0;

 protected:
  ~TReadingsNotice() = default;
};

/// Gives the regional decimal symbol as it is now: read for every text
/// built, so that a change of the regional settings shows in the next one.
using TDecimalSymbolSource = char (*)();

/// Turns each device buffer into the latest reading and, while logging, one
/// text of CSV lines for the log writer. Main thread only.
class TBlockProcessor {
 public:
  /// readings must outlive the processor.
  TBlockProcessor(TReadingsNotice& readings, TDecimalSymbolSource decimalSymbol)
      : FReadings(readings), FDecimalSymbol(decimalSymbol) {}

  /// Processes one buffer of the device's record stream (count bytes at
  /// data, read only during the call). A count of 0 changes nothing.
  /// Otherwise: records completed by Leftover and the buffer are decoded
  /// (all of them while State.LogThread is set, whose Add then gets their
  /// lines as one text; only the last one without it), the Last values take
  /// the last record's reading, every record goes to State.Envelope when
  /// there is one, the incomplete tail becomes Leftover, and
  /// the readings notice is posted. If building the text or queuing it
  /// throws, nothing has changed, nothing is posted, and the exception
  /// passes to the caller.
  void ProcessBlock(const void* data, std::uint32_t count);

  /// Builds now what the first logged buffers would otherwise build (the
  /// CSV text tables for RangeCodes and the decimal symbol, and storage
  /// already touched for the texts of buffers of bufferBytes, kept by
  /// LogThread), so that a logged acquisition starts at full speed: at high
  /// rates the device's ring holds only milliseconds of records. With
  /// State.LogThread set; may throw std::bad_alloc.
  void PrepareForLogging(std::uint32_t bufferBytes);

  TSampleState State;

 private:
  TReadingsNotice& FReadings;
  TDecimalSymbolSource FDecimalSymbol;
  // Kept for the processor's life: rebuilding the tables per buffer would
  // cost more than the formatting.
  TCsvLineEncoder FEncoder;
};
