#pragma once
// The run window (see platform/qtchart/run_window.h for what it does).

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <atomic>
#include <future>
#include <memory>
#include <string>

#include "platform/framework/run_source.h"

class QCustomPlot;
class QLabel;
class QMouseEvent;
class QProgressBar;
class QPushButton;
class QRubberBand;
class QTimer;
class TFigureLines;
class TStripPlot;

/// Asks for a log's files and opens them in a run window; a failure shows
/// in a message box.
void OpenAskedRun(QWidget* parent, const TRunSourceFactory& open);

class TQtRunWindow : public QWidget {
 public:
  /// Shortest span shown, in seconds: a few of the finest columns.
  static constexpr double ShortestSpan = 20e-6;

  TQtRunWindow(TRunSourceFactory open, std::unique_ptr<TRunSource> source);
  ~TQtRunWindow() override;

  /// Shows the window whole on the screen, beside the main window when one
  /// shows (clear of its Start and Stop), else in the screen's middle.
  void ShowPlaced();
  /// Shows [from, to] seconds of device time.
  void ShowSpan(double from, double to);
  /// Shows the whole run, and keeps doing so while it is read.
  void ShowWholeRun();
  const TChartFrame& Frame() const { return FFrame; }
  double From() const { return FFrom; }
  double To() const { return FTo; }
  QCustomPlot& Plot() const { return *FPlot; }
  QString ReadoutText() const;
  QString FiguresText() const;
  bool ProgressShown() const;
  /// Exports the span shown (after a box zoom, the box) to `file`, .sr or
  /// .csv, in the background: the window goes on meanwhile, and says how it
  /// went below the controls (a failure in a message box too).
  void ExportShown(const QString& file);
  bool Exporting() const;
  QString ExportText() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildControls();
  void Poll();
  void Redraw();
  /// Seconds at a pixel column of the plot, and the plot's time axis width.
  double SecondsAt(int x) const;
  double SecondsPerPixel() const;
  void Zoom(double factor, double at);
  void MousePressed(QMouseEvent* event);
  void MouseMoved(QMouseEvent* event);
  void MouseReleased(QMouseEvent* event);
  void ShowReadout(double seconds);
  void OpenFiles();
  /// Asks for the export's file, then exports to it.
  void AskForExport();
  void PollExport();
  void Place();
  void PlaceAgainOnceFramed();

  TRunSourceFactory FOpen;
  std::unique_ptr<TRunSource> FSource;
  QCustomPlot* FPlot = nullptr;
  std::unique_ptr<TStripPlot> FStrips;
  QProgressBar* FProgress = nullptr;
  QLabel* FReadout = nullptr;
  TFigureLines* FFigures = nullptr;
  QTimer* FPoll = nullptr;
  QPushButton* FExportButton = nullptr;
  QLabel* FExportState = nullptr;
  QTimer* FExportPoll = nullptr;
  QString FExportFile;
  std::atomic<bool> FCancelExport{false};
  std::future<std::string> FExport;  // cancelled and waited for by the destructor
  QRubberBand* FBand = nullptr;
  TChartFrame FFrame;
  double FFrom = 0.0, FTo = 1.0;
  bool FWhole = true;
  enum class TDrag { None, Pan, Box } FDrag = TDrag::None;
  QPoint FDragStart;
  double FDragFrom = 0.0, FDragTo = 0.0;
  int FWheelDelta = 0;
  /// The size asked for, frame aside; the frame's size as last known.
  QSize FWanted;
  QSize FFrameExtra;
  /// Where its frame was put last.
  QRect FPlanned;
  int FFrameChecks = 0;
};
