/*
 * Copies a numbered run of records out of a scanned log into a new file, as a log or as a session
 * archive, and then writes a run record describing the copy. ExportSpan drives it: the extension
 * of the output name picks the writer, and both writers draw their lines through ReadSpan, which
 * also handles cancelling and short reads. The result reaches its final name only at Commit. The
 * new record is put together from the source run's record, where there is one, and the span's last
 * line. File names are held in Windows-1252 and turned into UTF-8 for calls to the system.
 */
#include "export/span_export.h"

#include <sys/stat.h>

#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <functional>
#include <string_view>

#include "acquisition/run_record.h"
#include "core/block_processor.h"
#include "core/range_codes.h"
#include "export/session_file.h"
#include "files/replacing_file.h"
#include "files/whole_file.h"
#include "platform/os/text.h"
#include "viewer/block_reader.h"
#include "viewer/log_scan.h"
#include "viewer/run_record_file.h"

namespace {

/// Bytes of a log's lines gathered before each write.
constexpr std::size_t kWriteBlock = std::size_t{1} << 20;

// `extension` has to be in lower case with its dot, since only the name's side is lowered. A name
// that is nothing but the extension does not count: ".sr" fails on its size, and "a/.sr" because
// the byte before the dot, at index 1, is a slash.
bool EndsWithIgnoringCase(const std::string& name, std::string_view extension) {
  if (name.size() <= extension.size()) return false;
  const std::size_t at = name.size() - extension.size();
  if (name[at - 1] == '/') return false;
  for (std::size_t i = 0; i < extension.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(name[at + i])) != extension[i]) return false;
  }
  return true;
}

/// The system's name of a file the program names (Windows-1252).
std::string SystemName(const std::string& name) { return Cp1252ToUtf8(name); }

// Compares device and inode as stat() finds them, so two spellings, a hard link or a symbolic link
// to one file match. A name that does not exist yet matches nothing.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {
  }, second{};
  return stat(SystemName(a).c_str(), &first) == 0 && stat(SystemName(b).c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

/// The log's files were read once already; one that now ends earlier (or
/// holds a damaged line) was changed since.
void CheckAllRead(std::uint64_t read, std::uint64_t wanted, const TSpanExport& exported) {
  if (read != wanted) {
    throw EPlainFileError(EPlainFileError::TOperation::Read, 0, exported.Files.front(),
                          "the log was changed while it was exported");
  }
}

// Relaxed order is enough: the flag alone is read, and no other data is handed over through it. A
// null pointer means the export cannot be cancelled.
bool Cancelled(const TSpanExport& exported) {
  return exported.Cancel != nullptr && exported.Cancel->load(std::memory_order_relaxed);
}

/// Reads the records of the span from `first` on, `count` of them, and
/// checks that all were read.
void ReadSpan(const TLogScan& scan, const TSpanExport& exported, std::uint64_t first, std::uint64_t count,
              const std::function<void(const TLogScan::TSpanLine&)>& visit) {
  // Serves twice: its low 12 bits space out the looks at the cancel flag (at records 0, 4096, 8192
  // and so on), and its final value shows whether the whole span was delivered.
  std::uint64_t read = 0;
  scan.ReadRecords(first, count, [&](const TLogScan::TSpanLine& line) {
    // Looked at once a block of records: an atomic load per line costs.
    if ((read & 0xFFF) == 0 && Cancelled(exported)) return false;
    visit(line);
    ++read;
    return true;
  });
  // Checked before the count, because a cancelled read also stops short and would otherwise be
  // reported as a changed log.
  if (Cancelled(exported)) throw EExportCancelled();
  CheckAllRead(read, count, exported);
}

/// The log's header: as its first file has it, or in the encoding asked
/// for with the first file's line end.
std::string Header(const TLogScan& scan, const std::optional<bool>& utf8) {
  std::string header = scan.HeaderLine();
  if (!utf8) return header;
  const bool crLf = header.ends_with("\r\n");
  std::string asked(*utf8 ? CsvHeaderUtf8 : CsvHeader);
  // Drops the byte before the last, the CR of a CR LF ending, so that the new header ends as the
  // first file's does.
  if (!crLf) asked.erase(asked.size() - 2, 1);
  return asked;
}

// The header opens the first block, so a span of no records still gives a file with its header.
// Lines are appended as they stand, with no line end added, and go out once the block reaches 1
// MiB; the last flush writes the remainder.
void WriteCsv(const TLogScan& scan, const TSpanExport& exported, TPlainFile& file) {
  std::string block = Header(scan, exported.Utf8Header);
  // Room for one line beyond the threshold: a line is added only while the block is below
  // kWriteBlock, so one of up to LongestLogLine bytes fits without the buffer growing.
  block.reserve(kWriteBlock + LongestLogLine);
  std::uint64_t offset = 0;
  const auto flush = [&] {
    file.PWrite(block.data(), block.size(), offset);
    offset += block.size();
    block.clear();
  };
  ReadSpan(scan, exported, exported.Records.First, exported.Records.Count, [&](const TLogScan::TSpanLine& line) {
    block += line.Text;
    if (block.size() >= kWriteBlock) flush();
  });
  flush();
}

void WriteSession(const TLogScan& scan, const TSpanExport& exported, std::uint64_t rate, const std::string& path) {
  const TSessionFile session{rate, exported.Records.Count, {"A/D 0", "A/D 1"}};
  WriteSessionFile(
      path, exported.Output, session,
      [&](std::uint64_t first, std::uint64_t count, std::vector<float>& volts0, std::vector<float>& volts1) {
        std::size_t at = 0;
        // The filler counts records from the start of the span, the scan from the start of the
        // run. For a span starting at record 5000, the second chunk asks for 1048576 and is read
        // from 1053576, while `at` starts again at 0.
        ReadSpan(scan, exported, exported.Records.First + first, count, [&](const TLogScan::TSpanLine& line) {
          volts0[at] = static_cast<float>(line.Line.Volts0);
          volts1[at] = static_cast<float>(line.Line.Volts1);
          ++at;
        });
      });
}

/// The range code a record's caption (UTF-8) names; none when it names none.
std::optional<RangeCode> RangeOfCaption(const std::optional<std::string>& caption) {
  for (std::size_t code = 0; caption && code < kRangeCaptions.size(); ++code) {
    // The table's captions are Windows-1252 and the record's is UTF-8, so each is converted before
    // comparing; the index of the match is the code.
    if (Cp1252ToUtf8(kRangeCaptions[code]) == *caption) return static_cast<RangeCode>(code);
  }
  return std::nullopt;
}

/// The export's own record: the run's, as far as its record tells it, with
/// the span's file, records and end.
TRunRecord ExportRecord(const TSpanExport& exported, const std::optional<TRecordedRun>& run, std::uint64_t rate,
                        std::optional<std::uint32_t> lastTimestamp, bool utf8Log) {
  TRunRecord record;
  record.ProgramVersion = ProgramVersion();
  const std::string now = IsoLocalTime(std::chrono::system_clock::now());
  // A log alone says neither when its run started nor its ranges: the
  // record then leaves them unknown rather than guess.
  if (run) {
    record.StartWallClock = run->Start;
    const auto captionOf = [](const std::optional<TRecordedRange>& range) {
      return range ? std::optional<std::string>(range->Caption) : std::nullopt;
    };
    const std::optional<RangeCode> ranges[2]{RangeOfCaption(captionOf(run->Ranges[0])),
                                             RangeOfCaption(captionOf(run->Ranges[1]))};
    // Both or neither: one known range without the other leaves the record's ranges as they were
    // constructed.
    if (ranges[0] && ranges[1]) record.Ranges = {*ranges[0], *ranges[1]};
    record.FirstTimestamp = run->FirstTimestamp;
    record.Device.Name = Utf8ToCp1252(run->Device);
    record.Device.Library = Utf8ToCp1252(run->Library);
    record.Device.NominalRate = run->NominalRate;
  }
  record.Utf8Log = utf8Log;
  record.Files = {{exported.Output, exported.Records.Count}};
  TRunEnd end;
  end.WallClock = now;
  end.LastTimestamp = lastTimestamp;
  end.Records = exported.Records.Count;
  if (run) {
    for (const std::string& line : run->EndStatus) end.Status.push_back(Utf8ToCp1252(line));
  }
  record.End = end;
  // Only a session file gets the rate noted, as its samples carry no times of their own; a log's
  // lines keep their µs field.
  const bool session = ExportFormatOf(exported.Output) == TExportFormat::Session;
  record.Export = TRunExport{exported.Files, exported.From, exported.To, exported.Records.First,
                             session ? std::optional<std::uint64_t>(rate) : std::nullopt};
  return record;
}

/// The last record's µs field, for the record's end.
std::optional<std::uint32_t> LastTimestamp(const TLogScan& scan, const TSpanRecords& records) {
  std::optional<std::uint32_t> last;
  // An empty span has no last record: First + Count - 1 would name the one before it, or wrap when
  // First is 0. With First 100 and Count 50 the record read is 149.
  if (records.Count == 0) return last;
  scan.ReadRecords(records.First + records.Count - 1, 1, [&](const TLogScan::TSpanLine& line) {
    last = line.Line.Microseconds;
    return false;
  });
  return last;
}

}  // namespace

std::optional<TExportFormat> ExportFormatOf(const std::string& name) {
  if (EndsWithIgnoringCase(name, ".sr")) return TExportFormat::Session;
  if (EndsWithIgnoringCase(name, ".csv")) return TExportFormat::Csv;
  return std::nullopt;
}

// Both ends are inclusive, so the count is the records before to + 1 less those before `from`: for
// ticks 10 to 20, RecordsBefore(21) - RecordsBefore(10). A reversed span is empty.
TSpanRecords SpanRecords(const TLogScan& scan, std::uint64_t from, std::uint64_t to) {
  if (to < from) return {};
  const std::uint64_t first = scan.RecordsBefore(from);
  // The largest tick means no upper end; adding 1 to it would wrap to 0 and spoil the difference
  // below.
  const std::uint64_t past = to == ~std::uint64_t{0} ? scan.Records() : scan.RecordsBefore(to + 1);
  return {first, past - first};
}

std::uint64_t RunRate(const TLogScan& scan, const std::string& firstFile) {
  std::string problem;
  const std::optional<TRecordedRun> run = ReadRunRecord(firstFile, problem);
  if (run && run->NominalRate && *run->NominalRate != 0) return *run->NominalRate;
  const std::uint64_t records = scan.Records();
  const std::uint64_t ticks = scan.LastTick() - scan.FirstTick();
  // Fewer than two records have no step to measure, and zero ticks would divide by zero below.
  if (records < 2 || ticks == 0) return 1000000;
  const double seconds = static_cast<double>(ticks) / (1e6 * TLogScan::TicksPerMicrosecond);
  // N records span N - 1 steps: 1001 records over 2 seconds give 1000 / 2 = 500 per second. The
  // floor of 1 keeps a very slow run from rounding to a rate of 0.
  return std::max<std::uint64_t>(1,
                                 static_cast<std::uint64_t>(std::llround(static_cast<double>(records - 1) / seconds)));
}

// Tests both names an export writes, the output and its record, against each log file and the
// first file's record. ExportSpan does not call this, so it is for the caller to ask beforehand.
std::string OverwrittenInput(const std::vector<std::string>& files, const std::string& output) {
  const std::string record = files.empty() ? std::string() : RunRecordName(files.front());
  for (const std::string& written : {output, RunRecordName(output)}) {
    for (const std::string& input : files) {
      if (SameFile(written, input)) return written + " is the log's file " + input;
    }
    if (!record.empty() && SameFile(written, record)) return written + " is the run's record " + record;
  }
  return {};
}

std::string ExportFailureText(const EPlainFileError& error) {
  // An empty cause means a refusal of the program's own, whose words the message already holds.
  if (error.Cause().empty()) return error.Message();
  return error.Message() + "\n" + Utf8ToCp1252(error.Words()) + ": " + error.Name();
}

void ExportSpan(const TLogScan& scan, const TSpanExport& exported) {
  const std::optional<TExportFormat> format = ExportFormatOf(exported.Output);
  const std::string first = exported.Files.empty() ? std::string() : exported.Files.front();
  std::string problem;
  const std::optional<TRecordedRun> run = ReadRunRecord(first, problem);
  const std::uint64_t rate = RunRate(scan, first);
  TReplacingFile file(SystemName(exported.Output), exported.Output);
  // The session writer opens the temporary file by its path, the log writer uses the descriptor
  // already open. If either throws, on a failure or a cancel, the destructor of `file` removes the
  // temporary file. A name with neither extension takes the log branch.
  if (format == TExportFormat::Session) {
    WriteSession(scan, exported, rate, file.TemporaryPath());
  } else {
    WriteCsv(scan, exported, file.File());
  }
  // The record below is written only after the export stands under its own name, so that it does
  // not describe a file that failed or was cancelled.
  file.Commit();
  // With no encoding asked for, the header was kept as it was, so its encoding is told from its
  // bytes: C2 B5 is the µ sign in UTF-8, while Windows-1252 has the single byte B5.
  const bool utf8Log =
      exported.Utf8Header ? *exported.Utf8Header : scan.HeaderLine().find("\xC2\xB5") != std::string::npos;
  const TRunRecord record = ExportRecord(exported, run, rate, LastTimestamp(scan, exported.Records), utf8Log);
  const std::string recordName = RunRecordName(exported.Output);
  SaveWholeFile(SystemName(recordName), RunRecordJson(record), recordName);
}
