#pragma once
// The CSV data lines of the log file, written straight into one output buffer
// from per-range-code text tables: "timestamp,volts0,volts1" CR LF per record.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/range_codes.h"

/// The texts "," + volts text of all 65536 counts under one range code and
/// separator, in fixed slots so that a line is assembled by plain copies.
class TVoltsTextTable {
 public:
  /// One count's text; Length counts its bytes. Copying the whole slot (one
  /// aligned 32-byte block) is cheaper than copying exactly Length bytes.
  struct alignas(32) TSlot {
    char Text[31];
    std::uint8_t Length;
  };

  bool Matches(RangeCode code, char separator) const noexcept {
    return FSlots && FCode == (code & 7) && FSeparator == separator;
  }
  /// Fills the table for the code and separator; allocates only the first
  /// time (may throw std::bad_alloc then, leaving the table empty).
  void Build(RangeCode code, char separator);
  const TSlot& operator[](std::uint16_t count) const noexcept { return FSlots[count]; }

 private:
  std::unique_ptr<TSlot[]> FSlots;
  int FCode = -1;
  char FSeparator = '\0';
};

/// Encodes records into CSV data lines. Keeps two tables and rebuilds one
/// only when a channel's range code or the separator changes.
class TCsvLineEncoder {
 public:
  /// Longest data line: 9 + 1 + 18 + 1 + 18 + 2 bytes.
  static constexpr std::size_t MaxLineLength = 49;
  /// Bytes past the end of the last line that Encode may write to.
  static constexpr std::size_t Slack = 32;

  /// Room Encode needs for `records` records.
  static constexpr std::size_t BufferSize(std::size_t records) noexcept { return records * MaxLineLength + Slack; }

  /// Makes the tables match the codes and separator (may throw std::bad_alloc).
  void Prepare(RangeCode code0, RangeCode code1, char separator);
  /// Writes the lines of `count` whole records starting at `records` to out,
  /// which has BufferSize(count) bytes; returns the end of the last line.
  char* Encode(const std::uint8_t* records, std::size_t count, char* out) const noexcept;

 private:
  int FindTable(RangeCode code, char separator) const noexcept;

  std::array<TVoltsTextTable, 2> FTables;
  const TVoltsTextTable* FChannel0 = nullptr;
  const TVoltsTextTable* FChannel1 = nullptr;
};
