// A recorded run read back equals the run taken live: the scan's columns of
// a log written by the program's own line encoder are the live envelope's
// columns of the same records, in volts as the file has them. And every
// kind of bad file ends the run at its first fault with the line named.

#include "viewer/log_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/block_processor.h"
#include "core/csv_lines.h"
#include "core/envelope.h"
#include "core/number_text.h"
#include "tests/support/temp_folder.h"

namespace {

/// Records as the simulator makes them: time field start + floor(k * 32e6 /
/// rate) modulo 2^32, channel 0 a square wave, channel 1 a ramp.
std::vector<std::uint8_t> MakeRecords(std::size_t count, std::uint32_t rate, std::uint32_t start) {
  std::vector<std::uint8_t> records(8 * count);
  for (std::size_t k = 0; k < count; ++k) {
    const auto time = static_cast<std::uint32_t>(start + k * std::uint64_t{32'000'000} / rate);
    const auto count0 = static_cast<std::uint16_t>((k / 97) % 2 ? 60000 : 1000 + k % 7);
    const auto count1 = static_cast<std::uint16_t>(k * 37);
    std::uint8_t* record = &records[8 * k];
    record[0] = static_cast<std::uint8_t>(count0);
    record[1] = static_cast<std::uint8_t>(count0 >> 8);
    record[2] = static_cast<std::uint8_t>(count1);
    record[3] = static_cast<std::uint8_t>(count1 >> 8);
    for (int i = 0; i < 4; ++i) record[4 + i] = static_cast<std::uint8_t>(time >> (8 * i));
  }
  return records;
}

/// The data lines of the records, as the program writes them.
std::vector<std::string> EncodeLines(const std::vector<std::uint8_t>& records, RangeCode code0, RangeCode code1) {
  TCsvLineEncoder encoder;
  encoder.Prepare(code0, code1, '.');
  std::vector<std::string> lines;
  std::string buffer(TCsvLineEncoder::BufferSize(1), '\0');
  for (std::size_t i = 0; i < records.size(); i += 8) {
    char* end = encoder.Encode(&records[i], 1, buffer.data());
    lines.emplace_back(buffer.data(), end);
  }
  return lines;
}

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

/// The lines into `files` files, each with the header, split evenly.
std::vector<std::string> WriteLog(const TTempFolder& folder, const std::vector<std::string>& lines, int files,
                                  std::string_view header, const std::string& tail = "") {
  std::vector<std::string> paths;
  const std::size_t per = (lines.size() + static_cast<std::size_t>(files) - 1) / static_cast<std::size_t>(files);
  for (int f = 0; f < files; ++f) {
    std::string text(header);
    for (std::size_t i = static_cast<std::size_t>(f) * per; i < std::min(lines.size(), (f + 1) * per); ++i) {
      text += lines[i];
    }
    if (f + 1 == files) text += tail;
    paths.push_back(folder.PathOf(f == 0 ? "run.csv" : "run-000" + std::to_string(f + 1) + ".csv"));
    WriteFile(paths.back(), text);
  }
  return paths;
}

/// Volts as the file holds them: the text the writer makes, read back.
double FileVolts(std::uint16_t count, RangeCode code) {
  return std::strtod(VoltsText(CountsToVolts(count, code), '.').c_str(), nullptr);
}

struct TRunCase {
  const char* Name;
  std::size_t Records;
  std::uint32_t Rate;
  std::uint32_t StartField;
  int Files;
  bool Utf8;
  /// Half a line after the last: a log cut off by a crash.
  bool CutOff;
  /// Columns per envelope level: small ones make detail come from the file.
  std::size_t MaxColumns;
  RangeCode Code0, Code1;
};

void PrintTo(const TRunCase& c, std::ostream* os) { *os << c.Name; }

class TRunEnvelopeTest : public testing::TestWithParam<TRunCase> {};

TEST_P(TRunEnvelopeTest, EqualsTheLiveEnvelopeAtEveryLevelThatHoldsTheRun) {
  const TRunCase& c = GetParam();
  const TTempFolder folder("viewer_run");
  const std::vector<std::uint8_t> records = MakeRecords(c.Records, c.Rate, c.StartField);
  const std::vector<std::string> lines = EncodeLines(records, c.Code0, c.Code1);
  const auto paths = WriteLog(folder, lines, c.Files, c.Utf8 ? CsvHeaderUtf8 : CsvHeader, c.CutOff ? "123,0.5" : "");
  TEnvelope live;
  live.Add(records.data(), c.Records);

  TLogScan scan(paths, c.MaxColumns);
  scan.WaitFinished();
  EXPECT_EQ(scan.Records(), c.Records);
  EXPECT_EQ(scan.BytesRead(), scan.BytesTotal());
  EXPECT_EQ(scan.CutOff(), c.CutOff);
  if (c.CutOff) {
    const std::size_t per = (c.Records + static_cast<std::size_t>(c.Files) - 1) / static_cast<std::size_t>(c.Files);
    const std::string line = std::to_string(c.Records - per * static_cast<std::size_t>(c.Files - 1) + 2);
    EXPECT_EQ(scan.Problem(),
              paths.back() + ", line " + line + ": the last line is cut off: the run is shown up to the line before");
  } else {
    EXPECT_EQ(scan.Problem(), "");
  }
  // The scan has the µs the file has: the same columns, at 4 µs and wider.
  EXPECT_EQ(scan.FirstTick() >> TEnvelope::FinestShift, live.FirstTick() >> TEnvelope::FinestShift);
  EXPECT_EQ(scan.LastTick() >> TEnvelope::FinestShift, live.LastTick() >> TEnvelope::FinestShift);

  const std::uint64_t span = live.LastTick() - live.FirstTick();
  int compared = 0;
  for (int level = 0; level < TEnvelope::Levels; ++level) {
    if (span / TEnvelope::ColumnTicks(level) + 2 > TEnvelope::Capacity) continue;
    std::vector<TEnvelopeColumn> liveColumns;
    live.Columns(level, span, liveColumns);
    std::vector<TRunColumn> expected;
    for (const TEnvelopeColumn& l : liveColumns) {
      expected.push_back({l.Start, FileVolts(l.Min0, c.Code0), FileVolts(l.Max0, c.Code0), FileVolts(l.Min1, c.Code1),
                          FileVolts(l.Max1, c.Code1)});
    }
    std::vector<TRunColumn> columns;
    scan.Columns(level, live.FirstTick(), live.LastTick(), columns);
    ASSERT_EQ(columns.size(), expected.size()) << "level " << level;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      ASSERT_EQ(columns[i], expected[i]) << "level " << level << ", column " << i;
    }
    // A part of the run: the columns holding its ticks, no more.
    const std::uint64_t from = live.FirstTick() + span / 3, to = live.FirstTick() + span / 2;
    const int shift = TEnvelope::FinestShift + level;
    std::vector<TRunColumn> part;
    for (const TRunColumn& e : expected) {
      if (e.Start >> shift >= from >> shift && e.Start >> shift <= to >> shift) part.push_back(e);
    }
    scan.Columns(level, from, to, columns);
    ASSERT_EQ(columns.size(), part.size()) << "level " << level;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      ASSERT_EQ(columns[i], part[i]) << "level " << level << ", column " << i << " of " << part.size();
    }
    ++compared;
  }
  EXPECT_GE(compared, 6);
  // A small bound keeps only coarse levels: the fine ones came from the file.
  if (c.MaxColumns < 1000) {
    EXPECT_GT(scan.FinestKeptLevel(), 6);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, TRunEnvelopeTest,
    testing::Values(TRunCase{"OneFileWindows1252Header", 3000, 100000, 0, 1, false, false, 1 << 19, 1, 6},
                    TRunCase{"Utf8Header", 3000, 100000, 12345, 1, true, false, 1 << 19, 0, 7},
                    TRunCase{"SplitAcrossThreeFiles", 5000, 100000, 77, 3, false, false, 1 << 19, 3, 3},
                    // The field wraps 20 ms in, the µs column with it.
                    TRunCase{"WrappedTimeField", 4000, 100000, 0xFFFFFFFFu - 640000, 2, false, false, 1 << 19, 5, 2},
                    TRunCase{"CutOffLastLine", 3000, 100000, 0, 2, true, true, 1 << 19, 1, 1},
                    // Steps of 0 and 1 µs, not gaps.
                    TRunCase{"TenMillionRecordsASecond", 60000, 10000000, 5, 1, false, false, 1 << 19, 4, 0},
                    // Only the coarse levels are kept: the fine columns are read back
                    // from the files, across a split and the wrap.
                    TRunCase{"DetailReadFromTheFiles", 70000, 200000, 0xFFFFFFFFu - 3200000, 3, false, false, 40, 1,
                             6}),
    [](const testing::TestParamInfo<TRunCase>& test) { return std::string(test.param.Name); });

/// The text with every CR LF made a LF, as dos2unix or git leave a log.
std::string WithLfLineEnds(std::string text) {
  std::erase(text, '\r');
  return text;
}

/// The columns of every level that holds the whole run, in turn.
std::vector<TRunColumn> AllColumns(const TLogScan& scan) {
  std::vector<TRunColumn> all, columns;
  for (int level = 0; level < 12; ++level) {
    scan.Columns(level, scan.FirstTick(), scan.LastTick(), columns);
    all.insert(all.end(), columns.begin(), columns.end());
  }
  return all;
}

TEST(LogScanLineEnds, aLogWithLfLineEndsOrAByteOrderMarkReadsAsTheLogItCameFrom) {
  const TTempFolder folder("viewer_line_ends");
  const std::vector<std::string> lines = EncodeLines(MakeRecords(70000, 200000, 0xFFFFFFFFu - 3200000), 1, 6);
  // Small levels: the fine columns are read back from the files too.
  const auto original = WriteLog(folder, lines, 2, CsvHeaderUtf8);
  TLogScan reference(original, 40);
  reference.WaitFinished();
  ASSERT_EQ(reference.Problem(), "");
  const std::vector<TRunColumn> expected = AllColumns(reference);

  struct TChange {
    const char* Name;
    std::string (*Change)(const std::string& text);
  };
  const TChange changes[] = {
      {"LF line ends", [](const std::string& text) { return WithLfLineEnds(text); }},
      {"a byte order mark", [](const std::string& text) { return "\xEF\xBB\xBF" + text; }},
      {"both", [](const std::string& text) { return "\xEF\xBB\xBF" + WithLfLineEnds(text); }},
  };
  for (const TChange& change : changes) {
    std::vector<std::string> paths;
    for (const std::string& path : original) {
      std::ifstream in(path, std::ios::binary);
      paths.push_back(path + ".changed");
      WriteFile(paths.back(), change.Change(std::string(std::istreambuf_iterator<char>(in), {})));
    }
    TLogScan scan(paths, 40);
    scan.WaitFinished();
    EXPECT_EQ(scan.Problem(), "") << change.Name;
    EXPECT_EQ(scan.Records(), 70000u) << change.Name;
    EXPECT_EQ(AllColumns(scan), expected) << change.Name;
  }
}

TEST(LogScanLineEnds, aLineWithTheOtherLineEndIsDamaged) {
  const TTempFolder folder("viewer_mixed_ends");
  std::vector<std::string> lines = EncodeLines(MakeRecords(100, 100000, 0), 1, 1);
  const auto crlf = WriteLog(folder, {lines[0], WithLfLineEnds(lines[1])}, 1, CsvHeader);
  TLogScan mixed(crlf);
  mixed.WaitFinished();
  EXPECT_EQ(mixed.Problem(), crlf[0] + ", line 3: damaged line");
  WriteFile(crlf[0], WithLfLineEnds(std::string(CsvHeader) + lines[0]) + lines[1]);
  TLogScan other(crlf);
  other.WaitFinished();
  EXPECT_EQ(other.Problem(), crlf[0] + ", line 3: damaged line");
}

TEST(LogScanRecordsBetween, countsTheRecordsOfASpanAlsoWhereTheyAreReadBackFromTheFiles) {
  const TTempFolder folder("viewer_records_between");
  // 70,000 records at 200,000 a second, 5 µs apart, over three files and the wrap.
  const std::vector<std::uint8_t> records = MakeRecords(70000, 200000, 0xFFFFFFFFu - 3200000);
  const auto paths = WriteLog(folder, EncodeLines(records, 1, 1), 3, CsvHeader);
  TLogScan scan(paths, 40);
  scan.WaitFinished();
  ASSERT_EQ(scan.Problem(), "");
  const std::uint64_t first = scan.FirstTick(), step = 5 * TLogScan::TicksPerMicrosecond;
  EXPECT_EQ(scan.RecordsBetween(first, scan.LastTick()), 70000u);
  EXPECT_EQ(scan.RecordsBetween(0, first), 1u);
  EXPECT_EQ(scan.RecordsBetween(first + 1, first + step - 1), 0u) << "between two records";
  EXPECT_EQ(scan.RecordsBetween(first + 20000 * step, first + 30000 * step), 10001u) << "across a file's end";
  EXPECT_EQ(scan.RecordsBetween(scan.LastTick() + 1, scan.LastTick() + 1000), 0u);
  const std::uint64_t indexed = TLogScan::IndexSpacing;
  EXPECT_EQ(scan.RecordsBetween(first + indexed * step, scan.LastTick()), 70000u - indexed)
      << "from the record of an index entry";
  EXPECT_EQ(scan.RecordsBefore(first + indexed * step), indexed);
}

TEST(LogScanReadRecords, readsTheRecordsOfAnyNumberAsTheFilesHoldThem) {
  const TTempFolder folder("viewer_read_records");
  const std::vector<std::uint8_t> records = MakeRecords(70000, 200000, 0xFFFFFFFFu - 3200000);
  const std::vector<std::string> lines = EncodeLines(records, 1, 1);
  const auto paths = WriteLog(folder, lines, 3, CsvHeader);
  TLogScan scan(paths, 40);
  scan.WaitFinished();
  ASSERT_EQ(scan.Problem(), "");
  EXPECT_EQ(scan.HeaderLine(), CsvHeader);
  const std::uint64_t step = 5 * TLogScan::TicksPerMicrosecond;
  struct TCase {
    std::uint64_t First, Count, Read;
  };
  // Across an index entry, a file's end and the wrap; up to the run's end.
  for (const TCase& c : {TCase{16380, 30000, 30000}, TCase{0, 1, 1}, TCase{69990, 100, 10}, TCase{70000, 5, 0}}) {
    SCOPED_TRACE(c.First);
    std::uint64_t record = c.First;
    scan.ReadRecords(c.First, c.Count, [&](const TLogScan::TSpanLine& line) {
      EXPECT_EQ(line.Tick, scan.FirstTick() + record * step);
      EXPECT_EQ(line.Text, lines[record]);
      ++record;
      return true;
    });
    EXPECT_EQ(record - c.First, c.Read);
  }
}

TEST(LogScanWhileReading, answersForWhatItHasReadSoFarAndEndsWithTheWholeRun) {
  const TTempFolder folder("viewer_filling");
  const std::vector<std::uint8_t> records = MakeRecords(400000, 1000000, 0);
  const auto paths = WriteLog(folder, EncodeLines(records, 1, 1), 4, CsvHeader);
  TEnvelope live;
  live.Add(records.data(), 400000);
  // Small levels: the fine columns come from the file while it is read.
  TLogScan scan(paths, 256);
  std::uint64_t seen = 0;
  std::vector<TRunColumn> coarse, fine;
  while (!scan.Finished()) {
    const std::uint64_t count = scan.Records();
    EXPECT_GE(count, seen);
    seen = count;
    EXPECT_LE(scan.BytesRead(), scan.BytesTotal());
    scan.Columns(12, 0, ~std::uint64_t{0} >> 1, coarse);
    scan.Columns(0, scan.LastTick() / 2, scan.LastTick() / 2 + 4000, fine);
    for (const auto* columns : {&coarse, &fine}) {
      EXPECT_TRUE(std::is_sorted(columns->begin(), columns->end(),
                                 [](const TRunColumn& a, const TRunColumn& b) { return a.Start < b.Start; }));
    }
  }
  scan.WaitFinished();
  EXPECT_EQ(scan.Records(), 400000u);
  std::vector<TEnvelopeColumn> expected;
  live.Columns(12, live.LastTick() - live.FirstTick(), expected);
  scan.Columns(12, 0, ~std::uint64_t{0} >> 1, coarse);
  ASSERT_EQ(coarse.size(), expected.size());
  for (std::size_t i = 0; i < coarse.size(); ++i) EXPECT_EQ(coarse[i].Start, expected[i].Start);
}

struct TBadCase {
  const char* Name;
  /// Spoils the lines of a good two-file log (header first in each).
  void (*Spoil)(std::vector<std::string>& first, std::vector<std::string>& second);
  /// The file (0 or 1) and line named, and what is said.
  int File;
  int Line;
  const char* Message;
  /// Records shown: those before the fault; every one after a gap.
  std::uint64_t Records;
};

void PrintTo(const TBadCase& c, std::ostream* os) { *os << c.Name; }

class TBadFileTest : public testing::TestWithParam<TBadCase> {};

/// Line n (1 = the header) of a file.
std::string& Line(std::vector<std::string>& file, int n) { return file[static_cast<std::size_t>(n - 1)]; }

TEST_P(TBadFileTest, NamesTheLineAtFaultAndKeepsWhatCanBeShown) {
  const TBadCase& c = GetParam();
  const TTempFolder folder("viewer_bad");
  // 400 records at 100,000 a second: a step of 10 µs; 200 in each file.
  const std::vector<std::string> lines = EncodeLines(MakeRecords(400, 100000, 320000), 1, 1);
  std::vector<std::string> files[2];
  for (int f = 0; f < 2; ++f) {
    files[f].emplace_back(CsvHeader);
    files[f].insert(files[f].end(), lines.begin() + 200 * f, lines.begin() + 200 * (f + 1));
  }
  c.Spoil(files[0], files[1]);
  std::vector<std::string> paths;
  for (int f = 0; f < 2; ++f) {
    std::string text;
    for (const std::string& line : files[f]) text += line;
    paths.push_back(folder.PathOf("run" + std::string(f == 0 ? "" : "-0002") + ".csv"));
    WriteFile(paths.back(), text);
  }
  TLogScan scan(paths);
  scan.WaitFinished();
  EXPECT_EQ(scan.Problem(),
            paths[static_cast<std::size_t>(c.File)] + ", line " + std::to_string(c.Line) + ": " + c.Message);
  EXPECT_EQ(scan.Records(), c.Records);
}

INSTANTIATE_TEST_SUITE_P(
    Files, TBadFileTest,
    testing::Values(
        TBadCase{"WrongHeader", [](auto& first, auto&) { Line(first, 1) = "time,a,b\r\n"; }, 0, 1,
                 "not a log's header (\"\xB5s\",\"A/D 0\",\"A/D 1\")", 0},
        TBadCase{"EmptyFile", [](auto& first, auto&) { first.clear(); }, 0, 1, "the file is empty, not a log", 0},
        TBadCase{"WrongHeaderInTheSecondFile",
                 [](auto&, auto& second) { Line(second, 1) = "\"us\",\"A/D 0\",\"A/D 1\"\r\n"; }, 1, 1,
                 "not a log's header (\"\xB5s\",\"A/D 0\",\"A/D 1\")", 200},
        TBadCase{"LetterInTheTime", [](auto& first, auto&) { Line(first, 10)[1] = 'x'; }, 0, 10, "damaged line", 8},
        TBadCase{"MissingField", [](auto& first, auto&) { Line(first, 10) = "40080,0.5\r\n"; }, 0, 10, "damaged line",
                 8},
        TBadCase{"NoCarriageReturn", [](auto&, auto& second) { Line(second, 3).erase(Line(second, 3).size() - 2, 1); },
                 1, 3, "damaged line", 201},
        TBadCase{"TimeBeyondTheWrap", [](auto& first, auto&) { Line(first, 5) = "134217728,0.5,0.5\r\n"; }, 0, 5,
                 "damaged line", 3},
        TBadCase{"NulInALine", [](auto& first, auto&) { Line(first, 7)[3] = '\0'; }, 0, 7, "damaged line", 5},
        // Read as a skip forward across the wrap: the rest of the run is kept.
        TBadCase{"TimeGoesBack", [](auto& first, auto&) { Line(first, 20) = "10000,0.5,0.5\r\n"; }, 0, 20,
                 "the time goes back, or skips more than 67 s (from 10170 \xB5s to 10000 \xB5s)", 400},
        TBadCase{"Gap", [](auto&, auto& second) { second.erase(second.begin() + 10, second.begin() + 30); }, 1, 11,
                 "a gap of 0.000210 s in the time (from 12080 \xB5s to 12290 \xB5s)", 380},
        TBadCase{"CutOffLineInTheFirstFile", [](auto& first, auto&) { Line(first, 201).resize(5); }, 0, 201,
                 "the last line is cut off", 199}),
    [](const testing::TestParamInfo<TBadCase>& test) { return std::string(test.param.Name); });

}  // namespace
