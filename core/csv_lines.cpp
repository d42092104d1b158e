/*
 * Turns 8-byte records into CSV lines by copying ready-made text. Prepare must run first: it
 * points each channel at a table with the text of all 65536 counts, building only what does not
 * match. Encode then formats just the time and looks up both counts.
 */
#include "core/csv_lines.h"

#include <cstring>

#include "core/number_text.h"

void TVoltsTextTable::Build(RangeCode code, char separator) {
  // No masked code equals -1, so Matches fails until the fill is complete.
  FCode = -1;
  if (!FSlots) FSlots.reset(new TSlot[65536]);
  for (std::uint32_t count = 0; count <= 0xFFFF; ++count) {
    TSlot& slot = FSlots[count];
    slot.Text[0] = ',';
    const std::size_t length =
        WriteVoltsText(CountsToVolts(static_cast<std::uint16_t>(count), code), separator, slot.Text + 1);
    slot.Length = static_cast<std::uint8_t>(1 + length);
  }
  FCode = code & 7;
  FSeparator = separator;
}

int TCsvLineEncoder::FindTable(RangeCode code, char separator) const noexcept {
  for (int i = 0; i < 2; ++i) {
    if (FTables[i].Matches(code, separator)) return i;
  }
  return -1;
}

void TCsvLineEncoder::Prepare(RangeCode code0, RangeCode code1, char separator) {
  int table0 = FindTable(code0, separator);
  int table1 = FindTable(code1, separator);
  if (table0 < 0) {
    // Spares the table channel 1 already uses.
    table0 = table1 == 0 ? 1 : 0;
    FChannel0 = FChannel1 = nullptr;  // a failed build leaves no stale table in use
    FTables[table0].Build(code0, separator);
  }
  if (table1 < 0) {
    // Equal codes share one table; otherwise channel 0's stays untouched.
    table1 = (code1 & 7) == (code0 & 7) ? table0 : 1 - table0;
    if (table1 != table0) {
      FChannel0 = FChannel1 = nullptr;
      FTables[table1].Build(code1, separator);
    }
  }
  FChannel0 = &FTables[table0];
  FChannel1 = &FTables[table1];
}

namespace {

char* CopySlot(const TVoltsTextTable::TSlot& slot, char* out) noexcept {
  // Copies all 32 bytes but advances by Length; the next write covers the excess, and after the
  // last line it falls in Slack.
  std::memcpy(out, &slot, sizeof slot);
  return out + slot.Length;
}

}  // namespace

char* TCsvLineEncoder::Encode(const std::uint8_t* records, std::size_t count, char* out) const noexcept {
  const TVoltsTextTable& volts0 = *FChannel0;
  const TVoltsTextTable& volts1 = *FChannel1;
  for (const std::uint8_t* end = records + 8 * count; records != end; records += 8) {
    std::uint64_t record;  // little-endian: count 0, count 1, time field
    std::memcpy(&record, records, 8);
    // 37 is 32 to reach the time field plus 5 dropped low bits; the remaining 27 bits give at most
    // 134217727, nine digits.
    out = WriteUnsignedDecimal(static_cast<std::uint32_t>(record >> 37), out);
    out = CopySlot(volts0[static_cast<std::uint16_t>(record)], out);
    out = CopySlot(volts1[static_cast<std::uint16_t>(record >> 16)], out);
    std::memcpy(out, "\r\n", 2);
    out += 2;
  }
  return out;
}
