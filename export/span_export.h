#pragma once
// The records of a span of a recorded run, written to a file of their own:
// a sigrok session file (.sr), two analog channels in volts at the run's
// rate, or a log (.csv) in the log's own format, its data lines byte for
// byte. Beside it goes a run record of its own, saying what it was taken
// from. The span is read back from the run's files through its scan, a
// chunk at a time, whatever its size; the file is written beside its name
// and renamed over it once whole.

#include <atomic>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

class EPlainFileError;
class TLogScan;

/// An export stopped on the way, as asked: nothing of its file is left.
class EExportCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "The export was cancelled."; }
};

enum class TExportFormat { Session, Csv };

/// The format a file's name asks for by its extension (case ignored): .sr
/// or .csv; none for another.
std::optional<TExportFormat> ExportFormatOf(const std::string& name);

/// The records of a span: the first's number in the run, and how many.
struct TSpanRecords {
  std::uint64_t First = 0;
  std::uint64_t Count = 0;
};

/// The records the scan has read at ticks from `from` to `to`.
TSpanRecords SpanRecords(const TLogScan& scan, std::uint64_t from, std::uint64_t to);

struct TSpanExport {
  /// The run's files (Windows-1252), in order, as its scan reads them.
  std::vector<std::string> Files;
  /// The file to write (Windows-1252), .sr or .csv.
  std::string Output;
  /// The span as asked, in seconds of device time (for the record).
  std::optional<double> From, To;
  TSpanRecords Records;
  /// A log's header in UTF-8 (true) or Windows-1252 (false); none: as the
  /// run's first file has it.
  std::optional<bool> Utf8Header;
  /// Set from another thread to stop the export (EExportCancelled).
  const std::atomic<bool>* Cancel = nullptr;
};

/// The records per second of the run: its record's nominal rate, or else
/// the run's mean step between records (1 MHz, the time column's
/// resolution, for a run with no time between its records).
std::uint64_t RunRate(const TLogScan& scan, const std::string& firstFile);

/// The run's file (or its record) that the export, or the export's record,
/// would overwrite (by any name or link), as "FILE is the log's file LOG";
/// empty when none.
std::string OverwrittenInput(const std::vector<std::string>& files, const std::string& output);

/// A file's failure as the log writer tells one: the message, and the
/// system's words with the file on a line of their own (Windows-1252).
std::string ExportFailureText(const EPlainFileError& error);

/// Writes the span's records to export.Output, then its run record.
/// Raises EPlainFileError for a file that cannot be written (nothing of it
/// is left) or a log's file that can no longer be read, EExportCancelled
/// once export.Cancel is set.
void ExportSpan(const TLogScan& scan, const TSpanExport& exported);
