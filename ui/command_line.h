#pragma once
// The program's command line: options that drive the main window as an
// operator would, for unattended and scripted runs.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/range_codes.h"
#include "device/device_selection.h"
#include "serve/serve_address.h"

/// Exit statuses of the program.
constexpr int kExitStopped = 0;      // acquired, and Stop reported "Stopped."
constexpr int kExitStartFailed = 1;  // Start failed (or no window could be shown)
constexpr int kExitUsage = 2;        // the command line cannot be carried out
constexpr int kExitStopError = 3;    // Stop reported an error, or the log file is incomplete

enum class TLogChoice { Unchanged, GivenName, Timestamped, None };

/// The encoding of the log's header; the data lines are ASCII either way.
enum class TLogEncoding { Windows1252, Utf8 };

struct TCommandLine {
  bool Headless = false;
  bool ListDevices = false;
  bool Help = false;
  bool Version = false;
  /// No status lines and no progress; errors still go to standard error.
  bool Quiet = false;
  /// The progress line also when standard error is no terminal.
  bool Progress = false;
  /// The library index of the device to select.
  std::optional<std::int32_t> Device;
  /// Per channel: the range item as written ("0"-"7" or a caption, UTF-8).
  std::array<std::optional<std::string>, 2> Range;
  TLogChoice Log = TLogChoice::Unchanged;
  /// For TLogChoice::GivenName: the name as the program's text (Windows-1252).
  std::string LogFile;
  TLogEncoding LogEncoding = TLogEncoding::Windows1252;
  /// Whether --log-encoding was given (--export keeps the log's otherwise).
  bool LogEncodingGiven = false;
  /// No run record beside the log.
  bool NoRunRecord = false;
  /// Split the log: a next file before one would pass this many bytes, or
  /// once one has been written to this long.
  std::optional<std::uint64_t> SplitSize;
  std::optional<std::chrono::milliseconds> SplitTime;
  /// The device library to load: "simulator", "sigrok" or a file.
  std::optional<std::string> DeviceLibrary;
  /// Acquire for this long, then stop and exit.
  std::optional<double> Seconds;
  /// --view, --plot and --export: a recorded log's files (Windows-1252), in
  /// order.
  bool View = false;
  bool Plot = false;
  bool Export = false;
  std::vector<std::string> LogFiles;
  /// --plot's picture or --export's file (Windows-1252), and the span in
  /// seconds of device time.
  std::string Output;
  std::optional<double> From, To;
  /// --serve: where the live page and the metrics are served; the file of
  /// the secret every request must carry (empty: none).
  std::optional<TServeAddress> Serve;
  std::string ServeTokenFile;

  /// Whether the log goes to standard output (--log -).
  bool LogToStandardOutput() const { return Log == TLogChoice::GivenName && LogFile == "-"; }

  /// Whether the program presses Start by itself and exits after Stop.
  bool Unattended() const { return Headless || Seconds.has_value(); }
};

struct TUsageError {
  std::string Message;  // UTF-8
};

/// Reads the arguments after the program name. A later option overrides an
/// earlier one of the same kind (the three log options are one kind);
/// --help and --version end the reading. Values may follow as the next
/// argument or, after a long option's name, after "=".
std::variant<TCommandLine, TUsageError> ParseCommandLine(const std::vector<std::string>& arguments);

/// The item a --range0/--range1 value names in a list of the ranges (listed
/// by range code, as the window's groups are): its ParseRange() code, when
/// the list is that long.
std::optional<int> RangeItem(const std::string& value, const std::vector<std::string>& items);

/// What the command line picks among the devices listed and the ranges.
struct TPicks {
  /// The library index --device names, of a device listed.
  std::optional<std::int32_t> DeviceIndex;
  /// Per channel, the range code --range0 or --range1 names.
  std::array<std::optional<RangeCode>, 2> Ranges;
};

/// Checks every device and range the command line names, the device first,
/// before any is used: a usage error (UTF-8) for the first that names
/// nothing listed.
std::variant<TPicks, TUsageError> CheckPicks(const TCommandLine& line, const std::vector<TDeviceEntry>& devices);

/// --help's text and --version's line (UTF-8, each line ended by "\n").
std::string UsageText();
std::string VersionText();
