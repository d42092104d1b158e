// The program entry: the application, the main window, and the command line.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "logwriter/log_stream.h"
#include "platform/framework/application.h"
#include "platform/framework/error_display.h"
#include "platform/framework/exceptions.h"
#include "platform/os/console.h"
#include "platform/os/text.h"
#include "ui/command_line.h"
#include "ui/export_command.h"
#include "ui/headless_run.h"
#include "ui/library_choice.h"
#include "ui/log_run_source.h"
#include "ui/log_target.h"
#include "ui/main_form.h"
#include "ui/main_menu.h"
#include "ui/plot_command.h"
#include "ui/sigrok_settings.h"
#include "ui/stop_signals.h"
#include "ui/unattended_run.h"

#ifdef TARNWICK_HAVE_QT
#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_display.h"
#include "platform/qtchart/chart_library.h"
#include "platform/qtchart/plot_file.h"
#include "platform/qtchart/qt_chart.h"
#include "platform/qtchart/run_window.h"
#endif

namespace {

void Print(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

int UsageError(const std::string& message) {
  Print(stderr, "tarnwick: " + message + "\nTry 'tarnwick --help' for more information.\n");
  return kExitUsage;
}

/// The backend that draws the window, or nullptr (with the reason) when no
/// window can be shown.
std::unique_ptr<TBackend> WindowBackend(std::string& reason) {
#ifdef TARNWICK_HAVE_QT
  if (!QtDisplayAvailable()) {
    reason = "there is no display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset)";
    return nullptr;
  }
  // Qt would abort the program where its platform cannot be opened.
  if (auto problem = QtDisplayProblem()) {
    reason = *problem;
    return nullptr;
  }
  SetRunSourceFactory(&TLogRunSource::Open);
  return std::make_unique<TQtBackend>(&CreateQtChart);
#else
  reason = "this build has no window backend";
#endif
  return nullptr;
}

/// --log -: the log writer gets standard output to itself, through a
/// handle of its own (a regular file keeps its contents and append mode; a
/// pipe is held write-only), and whatever else the program prints there
/// goes to standard error.
void GiveStandardOutputToLog() {
  const HANDLE log = DuplicateForWriting(STDOUT_FILENO, 0);
  if (log == INVALID_HANDLE_VALUE || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    const int error = log == INVALID_HANDLE_VALUE ? static_cast<int>(GetLastError()) : errno;
    throw std::runtime_error(std::string("standard output cannot be given to the log: ") + std::strerror(error));
  }
  SetStandardOutputLog(log);
}

/// Says once, where standard error takes it, what a reader that did not read
/// missed of the status lines and messages.
void ReportDroppedConsoleText() {
  const std::uint64_t dropped = DroppedConsoleBytes(STDOUT_FILENO) + DroppedConsoleBytes(STDERR_FILENO);
  if (dropped == 0) return;
  WriteConsole(STDERR_FILENO, "tarnwick: " + std::to_string(dropped) +
                                  " bytes of status lines and messages were dropped: nothing read them.\n");
}

/// What the system said of a failure, with its file, on a line of its own
/// (as after a log writer's error); empty when nothing more is known.
std::string CauseLine(const std::exception& error) {
  const std::string cause = ExceptionCause(error);
  return cause.empty() ? std::string() : Cp1252ToUtf8(cause) + "\n";
}

/// --plot: the picture of a recorded run, drawn without a display.
int Plot(const TCommandLine& line) {
#ifdef TARNWICK_HAVE_QT
  std::string message;
  const int status = PlotRun({line.LogFiles, line.Output, line.From, line.To}, PlotFileColumns, &PlotToFile, message);
  if (!message.empty()) Print(stderr, "tarnwick: " + Cp1252ToUtf8(message) + "\n");
  return status;
#else
  (void)line;
  Print(stderr, "tarnwick: this build has no chart to draw with\n");
  return kExitStartFailed;
#endif
}

/// --export: a span of a recorded run written to a file, without a display.
int Export(const TCommandLine& line) {
  std::string message;
  std::optional<bool> utf8Header;
  if (line.LogEncodingGiven) utf8Header = line.LogEncoding == TLogEncoding::Utf8;
  const int status = ExportRun({line.LogFiles, line.Output, line.From, line.To, utf8Header}, message);
  if (!message.empty()) Print(stderr, "tarnwick: " + Cp1252ToUtf8(message) + "\n");
  return status;
}

/// --view: the window of a recorded run, and no main window.
int View(const TCommandLine& line) {
#ifdef TARNWICK_HAVE_QT
  std::string reason = "there is no display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset)";
  if (QtDisplayAvailable()) {
    if (auto problem = QtDisplayProblem()) {
      reason = *problem;
    } else {
      return RunViewer(&TLogRunSource::Open, line.LogFiles);
    }
  }
  Print(stderr, "tarnwick: no window can be shown: " + reason + ".\n");
#else
  (void)line;
  Print(stderr, "tarnwick: no window can be shown: this build has no window backend.\n");
#endif
  return kExitStartFailed;
}

/// The libraries the window draws with, for the About box.
std::string DrawingLibraries(TBackend& backend) {
  std::string libraries = backend.DrawingLibraries();
#ifdef TARNWICK_HAVE_QT
  libraries += (libraries.empty() ? "" : ", ") + ChartLibraryName();
#endif
  return libraries;
}

/// The window's menu bar and title; the stored library's failure, if the
/// window started on the simulator instead.
void SetUpWindow(TMainForm& form, const std::optional<std::string>& libraryProblem) {
  AddMainMenu(form, DrawingLibraries(Application->Backend()));
  ShowDeviceLibraryInTitle(form);
  if (libraryProblem) ReportStoredLibraryFailure(form, *libraryProblem);
}

/// --headless: no form and no application; the run has a driver of its own.
int RunHeadless(const TCommandLine& line, TStopSignals& stopSignals) {
  THeadlessRun run(line);
  if (auto error = run.Prepare()) return UsageError(*error);
  if (line.LogToStandardOutput()) GiveStandardOutputToLog();
  return run.Run(stopSignals);
}

/// The window, the only path that creates the application and its form.
int RunWindow(const TCommandLine& line, TStopSignals& stopSignals, const std::optional<std::string>& libraryProblem) {
  std::string reason;
  std::unique_ptr<TBackend> backend = WindowBackend(reason);
  if (!backend) {
    Print(stderr, "tarnwick: no window can be shown: " + reason + ".\nUse --headless for a run without one.\n");
    return kExitStartFailed;
  }
  TApplication application;
  application.SetBackend(std::move(backend));
  application.Initialize();
  application.CreateForm(MainForm);
  SetUpWindow(*MainForm, libraryProblem);
  if (auto error = ApplyOptions(line, *MainForm)) return UsageError(*error);
  if (line.LogToStandardOutput()) GiveStandardOutputToLog();
  return RunMainWindow(line, *MainForm, stopSignals);
}

int Run(const TCommandLine& line, TStopSignals& stopSignals, const std::optional<std::string>& libraryProblem) {
  if (line.ListDevices) {
    Print(stdout, DeviceListText(ScanDevices()));
    return kExitStopped;
  }
  if (line.Headless) return RunHeadless(line, stopSignals);
  return RunWindow(line, stopSignals, libraryProblem);
}

}  // namespace

int main(int argc, char** argv) {
  const bool standardOutputClosed = KeepStandardDescriptorsOpen();
  // Before any thread exists, so that only the watcher ever takes them.
  BlockStopSignals();
  // A log pipe or standard output whose reader has gone then fails a write
  // with EPIPE, which the writer reports, instead of ending the program
  // before Stop has written what is queued.
  std::signal(SIGPIPE, SIG_IGN);
  // A file size limit (ulimit -f) then fails a write with EFBIG, which the
  // writer handles as it does a full disk, instead of killing the program
  // in the middle of a line.
  std::signal(SIGXFSZ, SIG_IGN);
  const auto parsed = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (const auto* error = std::get_if<TUsageError>(&parsed)) return UsageError(error->Message);
  TCommandLine line = std::get<TCommandLine>(parsed);
  if (line.Help) {
    Print(stdout, UsageText());
    return kExitStopped;
  }
  if (line.Version) {
    Print(stdout, VersionText());
    return kExitStopped;
  }
  if (line.Plot || line.View || line.Export) {
    UnblockStopSignals();
    try {
      if (line.Export) return Export(line);
      return line.Plot ? Plot(line) : View(line);
    } catch (const std::exception& error) {
      Print(stderr, "tarnwick: " + Cp1252ToUtf8(ExceptionMessage(error)) + "\n" + CauseLine(error));
      return kExitStartFailed;
    }
  }
  try {
    // From here on, a stop signal ends whatever holds the program up
    // before its window exists: a library's loading, a device scan.
    TStopSignals stopSignals;
    if (auto error = ResolveLogTarget(line, standardOutputClosed)) return UsageError(error->Message);
    if (auto problem = SettingsFileProblem()) Print(stderr, "tarnwick: " + *problem + "\n");
    NoteSigrokEnvironment();
    std::optional<std::string> libraryProblem = ChooseDeviceLibrary(line.DeviceLibrary);
    if (libraryProblem) {
      // The window opens on the simulator and says why; an unattended run
      // (the window's with --seconds too) must never log the simulator in
      // place of the user's device.
      const bool operatorWindow = !line.Unattended() && !line.ListDevices;
      if (!operatorWindow || line.DeviceLibrary) {
        Print(stderr, "tarnwick: " + *libraryProblem + "\n");
        return kExitStartFailed;
      }
      UseSimulatorInstead();
    } else if (line.Headless) {
      if (const std::string announcement = DeviceLibraryAnnouncement(); !announcement.empty())
        Print(stderr, "tarnwick: " + announcement + "\n");
    }
    const int status = Run(line, stopSignals, libraryProblem);
    ReportDroppedConsoleText();
    return status;
  } catch (const std::exception& error) {
    // Only failures of the set-up itself get here; handlers report their own.
    Print(stderr, "tarnwick: " + Cp1252ToUtf8(ExceptionMessage(error)) + "\n");
    return kExitStartFailed;
  }
}
