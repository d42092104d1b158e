#pragma once
// Sample records from two channels' values, which arrive in packets of any
// size and in any order: the values are paired by their sample index.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/range_codes.h"

namespace sigrok {

class TRecordAssembler {
 public:
  /// Records at `rate` per second (above 0), counts under `codes`.
  TRecordAssembler(std::uint64_t rate, std::array<RangeCode, 2> codes);

  /// Channel `channel`'s (0 or 1) next values, in volts. Appends to `out`
  /// the 8-byte records that they complete.
  void Add(int channel, std::span<const double> volts, std::vector<std::uint8_t>& out);

  /// Channel `channel`'s next values, in volts, held unpaired until Pair.
  void Hold(int channel, std::span<const double> volts);
  /// Appends to `out` up to `limit` records from the values held.
  void Pair(std::uint64_t limit, std::vector<std::uint8_t>& out);
  /// The records that the values held would make.
  std::size_t Pairable() const { return std::min(FPending[0].Size(), FPending[1].Size()); }

  /// Records made so far, and values clipped at the rails (NaN included).
  std::uint64_t Records() const { return FRecords; }
  std::uint64_t Clipped() const { return FClipped; }

 private:
  struct TPending {
    std::vector<std::uint16_t> FCounts;
    std::size_t FHead = 0;  // counts before it are paired already
    std::size_t Size() const { return FCounts.size() - FHead; }
    /// Drops the counts paired already once they are most of the storage.
    void Compact();
  };
  void AppendRecord(std::uint16_t count0, std::uint16_t count1, std::vector<std::uint8_t>& out);

  std::uint64_t FRate;
  std::array<RangeCode, 2> FCodes;
  // The next record's time field, stepped without a division per record:
  // whole ticks per record, and the remainder carried over in FCarry (< FRate).
  std::uint32_t FTime = 0;
  std::uint32_t FStep;
  std::uint64_t FRemainder;
  std::uint64_t FCarry = 0;
  std::array<TPending, 2> FPending;
  std::uint64_t FRecords = 0;
  std::uint64_t FClipped = 0;
};

}  // namespace sigrok
