/*
 * Turns the program's arguments into a TCommandLine or a usage error, and writes the help and
 * version texts. One table of options drives both the parsing and the help. The parser walks the
 * arguments once, each option's row converting its value and setting its field; rules between
 * options wait until the last argument is read, so options that depend on each other may come in
 * either order. CheckPicks is a second step for what parsing leaves open: whether the device is
 * listed and whether the range texts name a range. Log and output file names are converted from
 * UTF-8 to Windows-1252 when stored.
 */
#include "ui/command_line.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "core/range_codes.h"
#include "export/span_export.h"
#include "platform/os/text.h"

#ifndef TARNWICK_VERSION
#define TARNWICK_VERSION "unknown"
#endif

namespace {

// Longer runs are surely typing errors; this also keeps the timer's
// milliseconds far from overflowing.
constexpr double kMaxSeconds = 1e9;

using TResult = std::variant<TCommandLine, TUsageError>;

/// One argument split into its option name and, after "=", its value.
struct TArgument {
  // Both views point into the argument that was split, so they are good only as long as that
  // string is.
  std::string_view Name;
  // Unset when there was no "="; set but empty for "--log=", which is a given, empty value and not
  // a missing one.
  std::optional<std::string_view> InlineValue;
};

// Only an argument that begins with "--" is split, and at its first "=": "--log=a=b.csv" gives
// "--log" and "a=b.csv". A file name such as "a=b.csv" stays whole, and so does "-o=x.png", which
// then matches no option.
TArgument Split(std::string_view argument) {
  const std::size_t equals = argument.find('=');
  if (!argument.starts_with("--") || equals == std::string_view::npos) return {argument, std::nullopt};
  return {argument.substr(0, equals), argument.substr(equals + 1)};
}

// The whole text must be the number: from_chars stops at the first character it cannot use, so
// "3x" is refused by the comparison with the end. Leading blanks and "+" are refused too, and a
// value beyond 32 bits comes back as an error; "-1" is accepted.
std::optional<std::int32_t> ParseInteger(std::string_view text) {
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> ParseSeconds(std::string_view text) {
  double value = 0;
  // The fixed format takes no exponent: "1e3" stops at the "e" and is refused as not fully read.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  // from_chars also reads "inf" and "nan", so a parsed value need not be finite. Zero passes, and
  // callers that cannot use it must refuse it themselves, as ParseDuration does.
  if (!std::isfinite(value) || value < 0 || value > kMaxSeconds) return std::nullopt;
  return value;
}

/// A whole number of bytes, with K, M or G for 1024, 1024² or 1024³ of them.
std::optional<std::uint64_t> ParseSize(std::string_view text) {
  std::uint64_t unit = 1;
  if (!text.empty()) {
    // The letter counts in either case. toupper needs the cast because a negative char, such as a
    // byte of a UTF-8 sequence, is outside the range it accepts.
    switch (std::toupper(static_cast<unsigned char>(text.back()))) {
      case 'K': unit = std::uint64_t{1} << 10; break;
      case 'M': unit = std::uint64_t{1} << 20; break;
      case 'G': unit = std::uint64_t{1} << 30; break;
      default: break;
    }
    // Without a unit letter the last character is a digit of the number and must stay. A lone "G"
    // leaves an empty text, which is refused below.
    if (unit != 1) text.remove_suffix(1);
  }
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || value == 0) return std::nullopt;
  // Dividing the limit instead of multiplying the value keeps the test itself from overflowing.
  // With G the largest value accepted is 17179869183; one more would need 2 to the power of 64
  // bytes. "500M" passes and gives 500 * 1048576 = 524288000.
  if (value > std::numeric_limits<std::uint64_t>::max() / unit) return std::nullopt;
  return value * unit;
}

/// Seconds, or with s, m or h seconds, minutes or hours (decimals allowed).
std::optional<std::chrono::milliseconds> ParseDuration(std::string_view text) {
  // 0 marks a text without a unit letter, whose last character is then kept. For "90" it is set to
  // 0 and the number counts as seconds; for "15m" the letter is removed and 15 * 60 gives 900 s,
  // or 900000 ms. Unlike the size letters, these are lower case only.
  double unit = 1;
  if (!text.empty()) {
    switch (text.back()) {
      case 's': break;
      case 'm': unit = 60; break;
      case 'h': unit = 3600; break;
      default: unit = 0; break;
    }
    if (unit != 0) text.remove_suffix(1);
  }
  const std::optional<double> seconds = ParseSeconds(text);
  const double total = seconds.value_or(0) * (unit == 0 ? 1 : unit);
  // The limit is tested again after the unit is applied: "1000000h" passes ParseSeconds as 1000000
  // but comes to 3.6e9 seconds. Less than one millisecond is refused as well, so the result is at
  // least 1 ms.
  if (!seconds || total * 1000 < 1 || total > kMaxSeconds) return std::nullopt;
  return std::chrono::milliseconds(std::llround(total * 1000));
}

/// A name that Windows-1252 cannot hold would silently become another one.
bool FitsProgramText(std::string_view utf8) { return Cp1252ToUtf8(Utf8ToCp1252(utf8)) == utf8; }

// Compares byte by byte, which is enough for the ASCII encoding names and file extensions it is
// used with.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::optional<TLogEncoding> ParseEncoding(std::string_view text) {
  if (EqualIgnoringCase(text, "utf-8") || EqualIgnoringCase(text, "utf8")) return TLogEncoding::Utf8;
  if (EqualIgnoringCase(text, "windows-1252") || EqualIgnoringCase(text, "cp1252")) return TLogEncoding::Windows1252;
  return std::nullopt;
}

TUsageError Error(std::string message) { return TUsageError{std::move(message)}; }

/// What an option does with its value (empty for a flag): sets its field of
/// the command line, or says why the value will not do.
using TOutcome = std::optional<TUsageError>;
using TApply = TOutcome (*)(TCommandLine& line, std::string_view value);

/// One of a recorded log's files, for --view and --plot.
TOutcome AddLogFile(TCommandLine& line, std::string_view name) {
  // Files are appended in the order given, whether they come as the value of --view, --plot or
  // --export or as plain arguments after it, and a split log's files depend on that order. The
  // check must come before the conversion, which would lose the characters that do not fit.
  if (!FitsProgramText(name))
    return Error("the file name '" + std::string(name) + "' has characters outside Windows-1252");
  line.LogFiles.push_back(Utf8ToCp1252(name));
  return std::nullopt;
}

TOutcome ApplyOutput(TCommandLine& line, std::string_view value) {
  // The empty name is refused here because later checks take an empty Output to mean that --output
  // was not given.
  if (value.empty() || !FitsProgramText(value))
    return Error("--output needs a file name in Windows-1252 characters, not '" + std::string(value) + "'");
  line.Output = Utf8ToCp1252(value);
  return std::nullopt;
}

// Shared by --from and --to: `seconds` is the field to set, and `name` is only for the message.
TOutcome ApplySpanEnd(std::optional<double>& seconds, std::string_view name, std::string_view value) {
  seconds = ParseSeconds(value);
  if (!seconds) return Error(std::string(name) + " needs seconds of device time, not '" + std::string(value) + "'");
  return std::nullopt;
}

/// The options of a recorded run (--view, --plot, --export); every other
/// one sets up an acquisition.
constexpr std::array<std::string_view, 9> kRecordedRunOptions{"--view", "--plot", "--export", "--output", "-o",
                                                              "--from", "--to",   "--help",   "--version"};

bool IsAcquisitionOption(std::string_view name) {
  // An option counts as one for acquisitions unless it is in the list above. A new row in kOptions
  // is therefore refused together with --view, --plot and --export until its name is added there.
  return std::find(kRecordedRunOptions.begin(), kRecordedRunOptions.end(), name) == kRecordedRunOptions.end();
}

/// Whether the picture's name ends in a type --plot draws (case ignored).
bool IsPictureName(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  // A slash after the last dot means that the dot belongs to a directory: "out.d/plot" has no
  // extension.
  if (dot == std::string::npos || name.find('/', dot) != std::string::npos) return false;
  const std::string extension = name.substr(dot + 1);
  return EqualIgnoringCase(extension, "png") || EqualIgnoringCase(extension, "svg") ||
         EqualIgnoringCase(extension, "pdf");
}

/// --export's file: what the export is, and what it is not.
TOutcome CheckExport(const TCommandLine& line) {
  if (line.Output.empty()) return Error("--export needs the file to write: -o FILE.sr or -o FILE.csv");
  if (!ExportFormatOf(line.Output)) {
    return Error("--output's export is a sigrok session (.sr) or a log (.csv) by its extension, not '" +
                 Cp1252ToUtf8(line.Output) + "'");
  }
  return std::nullopt;
}

/// --view, --plot and --export take a recorded log's files, and only they do.
TOutcome CheckRecordedRun(const TCommandLine& line) {
  // These two tests leave at most one of the three modes set, which the rest of the function
  // relies on.
  if (line.View && line.Plot) return Error("--view and --plot cannot go together");
  if (line.Export && (line.View || line.Plot)) return Error("--export cannot go with --view or --plot");
  if (!line.View && !line.Plot && !line.Export) {
    // Option collects plain arguments as log files before it is known whether a mode that takes
    // them follows. Without such a mode the first of them is reported here, so "run.csv" alone is
    // a usage error, while "run.csv --view more.csv" is accepted with both files.
    if (!line.LogFiles.empty()) return Error("unexpected argument '" + Cp1252ToUtf8(line.LogFiles.front()) + "'");
    if (!line.Output.empty() || line.From || line.To) return Error("--output, --from and --to need --plot or --export");
    return std::nullopt;
  }
  if (line.View && (!line.Output.empty() || line.From || line.To))
    return Error("--output, --from and --to go with --plot, not --view");
  if (line.Plot && line.Output.empty()) return Error("--plot needs the picture's file: -o FILE");
  if (line.Plot && !IsPictureName(line.Output))
    return Error("--output's picture is PNG, SVG or PDF by its extension, not '" + Cp1252ToUtf8(line.Output) + "'");
  if (line.Export) {
    if (auto error = CheckExport(line)) return error;
  }
  // Equal ends are refused too, since "--from 5 --to 5" would leave an empty span. With only one
  // end given there is nothing to compare.
  if (line.From && line.To && *line.From >= *line.To) return Error("--from must come before --to");
  return std::nullopt;
}

/// --serve keeps to this machine unless a secret guards it.
TOutcome CheckServe(const TCommandLine& line) {
  // An empty ServeTokenFile stands for an option that was not given; this holds because the
  // --serve-token row refuses an empty value.
  if (!line.ServeTokenFile.empty() && !line.Serve) return Error("--serve-token goes with --serve");
  if (line.Serve && line.ServeTokenFile.empty() && !IsLoopback(line.Serve->Host))
    return Error("--serve on " + line.Serve->Host + ", which other machines can reach, needs --serve-token FILE");
  return std::nullopt;
}

/// One option. The parser, --help, and through --help the manual page and the
/// completion all read these rows, so an option is added by adding its row.
struct TOption {
  std::string_view Name;       // "--name", or "-x"
  std::string_view ValueName;  // empty for a flag
  std::string_view Help;       // lines of at most 58 columns, "\n" between
  TApply Apply;
};

// In the order --help lists them.
constexpr std::array kOptions{
    TOption{"--headless", "",
            "no window: status lines go to standard output, error\n"
            "messages to standard error; acquires until --seconds\n"
            "have passed, or until SIGINT, SIGTERM or SIGHUP",
            [](TCommandLine& line, std::string_view) -> TOutcome {
              line.Headless = true;
              return std::nullopt;
            }},
    TOption{"--device", "N", "select the device with library index N",
            [](TCommandLine& line, std::string_view value) -> TOutcome {
              // Only the form of the number is checked here; CheckPicks finds out whether a device
              // with this index is listed.
              line.Device = ParseInteger(value);
              if (!line.Device) return Error("--device needs a device index, not '" + std::string(value) + "'");
              return std::nullopt;
            }},
    TOption{"--device-library", "L",
            "the device library: simulator (the default), sigrok (USB\n"
            "devices through libsigrok, set up by KELVUS_SIGROK) or\n"
            "a library file; stored",
            [](TCommandLine& line, std::string_view value) -> TOutcome {
              if (value.empty()) return Error("option --device-library needs a value");
              // Kept as given, without the conversion to Windows-1252 that log and output names
              // get.
              line.DeviceLibrary = std::string(value);
              return std::nullopt;
            }},
    TOption{"--range0", "R",
            "input range of A/D 0: 0-7 or its caption (0-10V, ±10V\n"
            "or +-10V, 0-5V, ±5V, 0-2V, ±2V, 0-1V, ±1V); stored",
            [](TCommandLine& line, std::string_view value) -> TOutcome {
              // Kept as text, so a wrong range is no error of the parser: CheckPicks parses it and
              // reports it.
              line.Range[0] = std::string(value);
              return std::nullopt;
            }},
    TOption{"--range1", "R", "input range of A/D 1, as --range0",
            [](TCommandLine& line, std::string_view value) -> TOutcome {
              line.Range[1] = std::string(value);
              return std::nullopt;
            }},
    TOption{"--log", "FILE",
            "log to FILE; - writes the log to standard output, and\n"
            "the status lines then go to standard error",
            [](TCommandLine& line, std::string_view value) -> TOutcome {
              // An empty name (an unset variable in a script) would log nothing.
              if (value.empty()) return Error("--log needs a file name, or - for standard output");
              if (!FitsProgramText(value))
                return Error("the log file name '" + std::string(value) + "' has characters outside Windows-1252");
              // --log, --log-timestamped and --no-log all set this field, so the last one on the
              // line decides. "--log a.csv --no-log" ends with no log, although LogFile still
              // holds the name: read Log first.
              line.Log = TLogChoice::GivenName;
              line.LogFile = Utf8ToCp1252(value);
              return std::nullopt;
            }},
    TOption{"--log-timestamped", "",
            "log to \"Log YYYYMMDD_HHMMSS.csv\" (\"Log\n"
            "YYYYMMDD_HHMMSS-0002.csv\", ... when that name exists)",
            [](TCommandLine& line, std::string_view) -> TOutcome {
              line.Log = TLogChoice::Timestamped;
              return std::nullopt;
            }},
    TOption{"--log-encoding", "ENC",
            "the log's header in windows-1252 (the default) or\n"
            "utf-8; the data lines are the same bytes either way.\n"
            "With --export to .csv: its header's (else the log's)",
            [](TCommandLine& line, std::string_view value) -> TOutcome {
              const std::optional<TLogEncoding> encoding = ParseEncoding(value);
              if (!encoding)
                return Error("--log-encoding needs windows-1252 or utf-8, not '" + std::string(value) + "'");
              line.LogEncoding = *encoding;
              // Tells an encoding that was asked for from the default, which LogEncoding alone
              // cannot show when windows-1252 is given.
              line.LogEncodingGiven = true;
              return std::nullopt;
            }},
    TOption{"--no-log", "", "don't log",
            [](TCommandLine& line, std::string_view) -> TOutcome {
              line.Log = TLogChoice::None;
              return std::nullopt;
            }},
    TOption{"--no-run-record", "",
            "write no run record (NAME.run.json beside the log\n"
            "NAME.csv, saying what the run was and how it ended)",
            [](TCommandLine& line, std::string_view) -> TOutcome {
              line.NoRunRecord = true;
              return std::nullopt;
            }},
    TOption{"--seconds", "S",
            "press Start, acquire for S seconds (decimals allowed),\n"
            "press Stop and exit",
            [](TCommandLine& line, std::string_view value) -> TOutcome {
              line.Seconds = ParseSeconds(value);
              // 0 is a valid number of seconds here, so Seconds must be tested for being set and
              // not for being nonzero.
              if (!line.Seconds)
                return Error("--seconds needs a number of seconds such as 3 or 0.5, not '" + std::string(value) + "'");
              return std::nullopt;
            }},
    TOption{"--split-size", "SIZE",
            "go on in a next file before the log file would grow past\n"
            "SIZE bytes (K, M, G: 1024, 1024\xC2\xB2, 1024\xC2\xB3 bytes; 500M, 2G)",
            [](TCommandLine& line, std::string_view value) -> TOutcome {
              line.SplitSize = ParseSize(value);
              if (!line.SplitSize)
                return Error("--split-size needs a size such as 500M or 2G, not '" + std::string(value) + "'");
              return std::nullopt;
            }},
    TOption{"--split-time", "DURATION",
            "go on in a next file once the log file has been written\n"
            "to for DURATION (90s, 15m, 1h; plain: seconds); with\n"
            "--split-size, whichever comes first. The next files\n"
            "are NAME-0002.EXT, NAME-0003.EXT, ...; timestamped\n"
            "names take the time each file is opened",
            [](TCommandLine& line, std::string_view value) -> TOutcome {
              line.SplitTime = ParseDuration(value);
              if (!line.SplitTime)
                return Error("--split-time needs a duration such as 90s, 15m or 1h, not '" + std::string(value) + "'");
              return std::nullopt;
            }},
    TOption{"--progress", "",
            "show the progress of a headless run also when standard\n"
            "error is no terminal, as a plain line every 10 s (on a\n"
            "terminal it is one line updated in place)",
            [](TCommandLine& line, std::string_view) -> TOutcome {
              line.Progress = true;
              return std::nullopt;
            }},
    TOption{"--quiet", "",
            "print no status lines, no \"Logging to\" lines and no\n"
            "progress; errors still go to standard error",
            [](TCommandLine& line, std::string_view) -> TOutcome {
              line.Quiet = true;
              return std::nullopt;
            }},
    TOption{"--serve", "[ADDR:]PORT",
            "while running, serve a live page of the run, /metrics\n"
            "and /status.json over HTTP on ADDR (127.0.0.1 unless\n"
            "given; another than loopback needs --serve-token);\n"
            "port 0 takes a free one. Read-only",
            [](TCommandLine& line, std::string_view value) -> TOutcome {
              // Holds either the address or, as a string, the reason why the value is none; the
              // reason goes into the message.
              auto address = ParseServeAddress(value);
              if (const auto* reason = std::get_if<std::string>(&address)) return Error("--serve: " + *reason);
              line.Serve = std::get<TServeAddress>(address);
              return std::nullopt;
            }},
    TOption{"--serve-token", "FILE",
            "every request to --serve must carry the secret on FILE's\n"
            "first line: ?token=SECRET or Authorization: Bearer",
            [](TCommandLine& line, std::string_view value) -> TOutcome {
              if (value.empty()) return Error("--serve-token needs the file of the secret");
              line.ServeTokenFile = std::string(value);
              return std::nullopt;
            }},
    TOption{"--view", "FILE",
            "show a recorded log (FILE, and a split log's further\n"
            "files after it) in a window of its own, with no main\n"
            "window; zoom with the wheel or a box, drag to pan",
            [](TCommandLine& line, std::string_view value) -> TOutcome {
              // The mode is set by the option and only the first file is its value. Further files
              // arrive as plain arguments through Option, so "--view a.csv b.csv" gives LogFiles
              // a.csv, b.csv. The rows of --plot and --export work the same way.
              line.View = true;
              return AddLogFile(line, value);
            }},
    TOption{"--plot", "FILE",
            "draw a recorded log (FILE, and a split log's further\n"
            "files after it) to a picture and exit; needs no display",
            [](TCommandLine& line, std::string_view value) -> TOutcome {
              line.Plot = true;
              return AddLogFile(line, value);
            }},
    TOption{"--export", "FILE",
            "write the records of a recorded log (FILE, and a split\n"
            "log's further files after it) from --from to --to (the\n"
            "whole run without them) to -o OUT and exit: a sigrok\n"
            "session for PulseView (.sr) or a log (.csv), with a run\n"
            "record beside it; needs no display",
            [](TCommandLine& line, std::string_view value) -> TOutcome {
              line.Export = true;
              return AddLogFile(line, value);
            }},
    TOption{"--output", "FILE",
            "--plot's picture: PNG, SVG or PDF by its extension;\n"
            "--export's file: .sr or .csv",
            &ApplyOutput},
    TOption{"-o", "FILE", "as --output", &ApplyOutput},
    TOption{"--from", "S", "--plot or --export from S seconds of device time\n(decimals allowed)",
            [](TCommandLine& line, std::string_view value) -> TOutcome {
              return ApplySpanEnd(line.From, "--from", value);
            }},
    TOption{
        "--to", "S", "--plot or --export up to S seconds of device time",
        [](TCommandLine& line, std::string_view value) -> TOutcome { return ApplySpanEnd(line.To, "--to", value); }},
    TOption{"--list-devices", "", "print the device list, one entry per line, and exit",
            [](TCommandLine& line, std::string_view) -> TOutcome {
              line.ListDevices = true;
              return std::nullopt;
            }},
    TOption{"--help", "", "print this help and exit",
            [](TCommandLine& line, std::string_view) -> TOutcome {
              line.Help = true;
              return std::nullopt;
            }},
    TOption{"--version", "", "print the version and exit",
            [](TCommandLine& line, std::string_view) -> TOutcome {
              line.Version = true;
              return std::nullopt;
            }},
};

// The name must match exactly; a shortened one such as "--head" is not found. The result points
// into kOptions and stays valid for the whole run.
const TOption* FindOption(std::string_view name) {
  for (const TOption& option : kOptions) {
    if (option.Name == name) return &option;
  }
  return nullptr;
}

// Serves one Parse: FLine gathers the result and is not reset, while FNext is. The arguments are
// held by reference and must outlive the parser.
class TParser {
 public:
  explicit TParser(const std::vector<std::string>& arguments) : FArguments(arguments) {}

  TResult Parse() {
    // The loop header advances nothing, because Value may also take an argument: FNext moves by
    // one for a flag and by two for an option whose value follows it.
    for (FNext = 0; FNext < FArguments.size();) {
      const TArgument argument = Split(FArguments[FNext++]);
      if (auto error = Option(argument)) return *error;
      // Help and version end the parsing at once, before the checks between options, so "--plot
      // a.csv --help" gives the help although -o is missing. An error in an earlier argument still
      // comes first.
      if (FLine.Help || FLine.Version) return FLine;
    }
    // From here on the whole line is known. These checks cannot move into the rows, since a row
    // sees only the options before it.
    if ((FLine.SplitSize || FLine.SplitTime) && FLine.LogToStandardOutput())
      return Error("standard output (--log -) cannot be split into files");
    if (auto error = CheckRecordedRun(FLine)) return *error;
    if (auto error = CheckServe(FLine)) return *error;
    // The message names the first such option as it was typed, for example "--headless goes with
    // an acquisition, not --view".
    if ((FLine.View || FLine.Plot) && !FAcquisitionOption.empty()) {
      return Error(FAcquisitionOption + " goes with an acquisition, not " + (FLine.View ? "--view" : "--plot"));
    }
    // Export has its own record because --log-encoding is allowed with it but not with --view or
    // --plot.
    if (FLine.Export && !FExportForeignOption.empty())
      return Error(FExportForeignOption + " goes with an acquisition, not --export");
    return FLine;
  }

 private:
  /// Applies one option; a usage error if it cannot be.
  TOutcome Option(const TArgument& argument) {
    const std::string name(argument.Name);
    const TOption* option = FindOption(name);
    // A lone "-" is not taken for an option; it goes on as a file name, like any argument without
    // a leading dash.
    if (!option && name.starts_with("-") && name != "-") return Error("unknown option " + name);
    if (!option) return AddLogFile(FLine, name);  // checked once all are read
    if (FAcquisitionOption.empty() && IsAcquisitionOption(option->Name)) FAcquisitionOption = name;
    // An exported log's header may be asked for in either encoding.
    if (FExportForeignOption.empty() && IsAcquisitionOption(option->Name) && option->Name != "--log-encoding")
      FExportForeignOption = name;
    if (option->ValueName.empty()) {
      // "--quiet=1" is refused instead of being read as the flag with its value dropped.
      if (argument.InlineValue) return Error("option " + name + " takes no value");
      return option->Apply(FLine, {});
    }
    // Must come after the test for a flag: Value would otherwise take the next argument away from
    // the loop.
    const std::optional<std::string_view> value = Value(argument);
    if (!value) return Error("option " + name + " needs a value");
    return option->Apply(FLine, *value);
  }

  std::optional<std::string_view> Value(const TArgument& argument) {
    if (argument.InlineValue) return argument.InlineValue;
    if (FNext >= FArguments.size()) return std::nullopt;
    // The next argument is taken whatever it looks like, which lets "--device -1" through to its
    // row. It also means that "--log --quiet" logs to a file named "--quiet". The argument is not
    // split at "=" here.
    return FArguments[FNext++];
  }

  const std::vector<std::string>& FArguments;
  // The next argument not yet read, moved on by both Parse and Value.
  std::size_t FNext = 0;
  TCommandLine FLine;
  std::string FAcquisitionOption;    // the first one given, for a recorded run's check
  std::string FExportForeignOption;  // the same, but for --log-encoding
};

// The column where the options' help begins.
constexpr std::size_t kHelpColumn = 22;

/// "  --name VALUE" and the row's help beside it, or below it when there is
/// no room for two spaces between them.
std::string OptionHelp(const TOption& option) {
  std::string text = "  ";
  text += option.Name;
  if (!option.ValueName.empty()) {
    text += ' ';
    text += option.ValueName;
  }
  // With two spaces between, "  --log-encoding ENC" has 20 characters and just fits into the 22. "
  // --split-time DURATION" has 23, so its help starts on the next line.
  if (text.size() + 2 <= kHelpColumn) {
    text.resize(kHelpColumn, ' ');
  } else {
    text += '\n';
    text.append(kHelpColumn, ' ');
  }
  for (const char c : option.Help) {
    text += c;
    // Indents each further line of the help to the same column. Lines of at most 58 characters
    // after 22 of indent keep the text within 80 columns.
    if (c == '\n') text.append(kHelpColumn, ' ');
  }
  text += '\n';
  return text;
}

}  // namespace

// The arguments must come without the program's own name: the first element is already parsed as
// an argument and would be reported as unexpected.
std::variant<TCommandLine, TUsageError> ParseCommandLine(const std::vector<std::string>& arguments) {
  return TParser(arguments).Parse();
}

std::optional<int> RangeItem(const std::string& value, const std::vector<std::string>& items) {
  const std::optional<RangeCode> code = ParseRange(value);
  // Only the number of items counts, not their texts: code 5 in a list of four items gives
  // nothing, while code 3 gives item 3. The code is used as the item index unchanged.
  if (!code || *code >= items.size()) return std::nullopt;
  return *code;
}

namespace {

// The captions are held in Windows-1252 and usage messages are UTF-8, so each one is converted
// before it is joined.
std::string RangeChoices() {
  std::string choices;
  for (const char* caption : kRangeCaptions) {
    if (!choices.empty()) choices += ", ";
    choices += Cp1252ToUtf8(caption);
  }
  return choices;
}

bool Listed(std::int32_t index, const std::vector<TDeviceEntry>& devices) {
  // Compares the library's index stored in the entry, which need not be the entry's position in
  // the list.
  return std::any_of(devices.begin(), devices.end(),
                     [index](const TDeviceEntry& device) { return device.Index == index; });
}

}  // namespace

// Kept apart from parsing because it needs the device list. The device is checked first, then the
// range of A/D 0, then that of A/D 1, and the first fault found is returned. What the command line
// does not give is left as a new TPicks has it.
std::variant<TPicks, TUsageError> CheckPicks(const TCommandLine& line, const std::vector<TDeviceEntry>& devices) {
  TPicks picks;
  if (line.Device) {
    if (!Listed(*line.Device, devices)) {
      return TUsageError{"no device with index " + std::to_string(*line.Device) + " is listed (see --list-devices)"};
    }
    picks.DeviceIndex = line.Device;
  }
  for (int channel = 0; channel < 2; ++channel) {
    const std::optional<std::string>& value = line.Range[channel];
    if (!value) continue;
    picks.Ranges[channel] = ParseRange(*value);
    if (!picks.Ranges[channel]) {
      return TUsageError{"'" + *value + "' is no range of A/D " + std::to_string(channel) + ": use 0-7 or one of " +
                         RangeChoices()};
    }
  }
  return picks;
}

// The option list comes from kOptions, so it follows the table by itself. The usage lines before
// it and the exit statuses after it are fixed text and have to be changed by hand when the
// program's behaviour changes.
std::string UsageText() {
  std::string text =
      "Usage: tarnwick [OPTION]...\n"
      "  or:  tarnwick --view FILE...\n"
      "  or:  tarnwick --plot FILE... -o PICTURE [--from S] [--to S]\n"
      "A data logger for a two-channel USB data-acquisition device.\n"
      "Without options it opens its window. Options set the window as an operator\n"
      "would; --headless and --seconds also press Start, and later Stop.\n"
      "A recorded log's FILE... are one file, or a split log's files in order.\n"
      "\n";
  for (const TOption& option : kOptions) text += OptionHelp(option);
  text +=
      "\n"
      "Exit status: 0 when the acquisition started and stopped with \"Stopped.\";\n"
      "1 when Start failed or no window can be shown; 2 for a usage error;\n"
      "3 when Stop reported an error, the log file could not be written completely\n"
      "or the log --plot draws has a fault;\n"
      "130 when a third Ctrl-C ended the program at once.\n"
      "\n"
      "SIGINT (Ctrl-C), SIGTERM and SIGHUP press Stop, which writes what is queued\n"
      "for the log file; Ctrl-C pressed again abandons the rest (exit status 3).\n"
      "\n"
      "The device library is libkelvus.so; the built-in one simulates a device and\n"
      "is configured by the environment variable KELVUS_SIM.\n";
  return text;
}

std::string VersionText() { return std::string("tarnwick ") + TARNWICK_VERSION + "\n"; }
