#pragma once
// The chart's window (see platform/qtchart/qt_chart.h for what it supports).

#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

#include "platform/framework/chart.h"
#include "platform/qtchart/chart_placement.h"

class QCheckBox;
class QComboBox;
class QCustomPlot;
class QLabel;
class TForm;
class TFigureLines;
class TStripPlot;

class TQtChartWindow : public QWidget {
 public:
  /// A hidden top-level window whose operator's input goes to chart's events.
  TQtChartWindow(TForm& form, TChart& chart);
  ~TQtChartWindow() override;

  /// Shows the window; the first time beside the form's window.
  void ShowBesideForm();
  void Draw(const TChartFrame& frame);
  int PlotWidth() const;
  void SetSpans(const std::vector<std::string>& captions, int selected);
  void SetAutoScale(bool autoScale);
  /// The size the program asks for (a remembered one), kept when placed.
  void SetWindowSize(int width, int height);

  QCustomPlot& Plot() const { return *FPlot; }
  QComboBox& SpanBox() const { return *FSpan; }
  QCheckBox& AutoScaleBox() const { return *FAutoScale; }
  /// The figures as the program gave them, in order.
  const std::vector<QString>& FigureTexts() const;
  /// The figures' lines as shown, fitted to the window's width ("\n"
  /// between two).
  QString FiguresLineText() const;
  /// What the cursor over the plot reads out; empty while it is elsewhere.
  QString ReadoutText() const;
  /// The log file's line as shown; empty when hidden.
  QString LogFileLineText() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildControls();
  void BuildPlot();
  void ShowFigures(const std::vector<std::string>& figures, const std::string& logFile);
  void FitLogFileLine();
  /// Reads out the last frame at the cursor, if it is over the plot.
  void ShowReadout();
  /// Watches the form's window, and gives it the key that reopens the chart.
  void WatchForm();
  /// What the window manager's frame adds to the window's size.
  QSize FrameExtra() const;
  /// Fits the window beside the form, whole on the form's screen.
  void PlaceBesideForm();
  /// Places the window again once the window manager has framed it.
  void PlaceAgainOnceFramed();
  void MoveFrameTo(const QPoint& topLeft);
  using TSide = TChartSide;
  /// Where the window stands beside the form's window.
  QPoint DockedPosition(const QRect& formFrame) const;
  void FollowForm();
  void WheelTurned(int angleDelta);
  /// Raises one of the chart's events; an exception goes to the error display.
  void Raise(const std::function<void()>& call);

  TForm& FForm;
  TChart& FChart;
  QPointer<QWidget> FFormWindow;
  QComboBox* FSpan = nullptr;
  QCheckBox* FAutoScale = nullptr;
  QCustomPlot* FPlot = nullptr;
  std::unique_ptr<TStripPlot> FStrips;
  TFigureLines* FFigures = nullptr;
  QLabel* FLogFileLine = nullptr;
  QLabel* FReadout = nullptr;
  /// The frame drawn last, and the cursor's column over the plot (-1: none).
  TChartFrame FFrame;
  int FCursorX = -1;
  QString FLogFile;
  /// Where the window was put beside the form; while it stands there, it
  /// follows the form.
  QPoint FDocked;
  bool FPlaced = false;
  TSide FSide = TSide::Right;
  bool FSizeGiven = false;
  /// The size asked for before placing, and the frame guessed then.
  QSize FWanted;
  QSize FExtraGuess;
  int FFrameChecks = 0;
  int FShowTries = 0;
  bool FShownOnce = false;
  int FWheelDelta = 0;
  int FLastPlotWidth = 0;
};

/// The window of a chart made by CreateQtChart(), or nullptr.
TQtChartWindow* QtChartWindowOf(const TChart& chart);
