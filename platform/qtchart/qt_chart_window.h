#pragma once
// The chart's window (see platform/qtchart/qt_chart.h for what it supports).

#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "platform/framework/chart.h"

class QCheckBox;
class QComboBox;
class QCustomPlot;
class QCPAxis;
class QCPAxisRect;
class QCPGraph;
class QCPItemText;
class QHBoxLayout;
class QLabel;
class TForm;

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

  QCustomPlot& Plot() const { return *plot_; }
  QComboBox& SpanBox() const { return *span_; }
  QCheckBox& AutoScaleBox() const { return *autoScale_; }
  /// The figures as shown, in order.
  std::vector<QString> FigureTexts() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildControls();
  void BuildPlot();
  void SetUpStrip(int index);
  void ShowFigures(const std::vector<std::string>& figures);
  void SetVoltsAxis(QCPAxis& axis, const TChartTrace& trace);
  /// Narrows the window to the room right of the form, if that is enough.
  void FitBesideForm();
  enum class TSide { Right, Left, None };
  /// Right of the form when the screen has room, else left of it, else neither.
  TSide ChooseSide(const QRect& formFrame) const;
  /// Where the window stands beside the form's window.
  QPoint DockedPosition(const QRect& formFrame) const;
  void FollowForm();
  void WheelTurned(int angleDelta);
  /// Raises one of the chart's events; an exception goes to the error display.
  void Raise(const std::function<void()>& call);

  TForm& form_;
  TChart& chart_;
  QPointer<QWidget> formWindow_;
  QComboBox* span_ = nullptr;
  QCheckBox* autoScale_ = nullptr;
  QCustomPlot* plot_ = nullptr;
  QCPAxisRect* strips_[2] = {};
  QCPGraph* traces_[2] = {};
  QCPItemText* captions_[2] = {};
  QHBoxLayout* figuresRow_ = nullptr;
  std::vector<QLabel*> figures_;
  /// Where the window was put beside the form; while it stands there, it
  /// follows the form.
  QPoint docked_;
  bool placed_ = false;
  TSide side_ = TSide::Right;
  bool sizeGiven_ = false;
  int showTries_ = 0;
  bool shownOnce_ = false;
  int wheelDelta_ = 0;
  int lastPlotWidth_ = 0;
};

/// The window of a chart made by CreateQtChart(), or nullptr.
TQtChartWindow* QtChartWindowOf(const TChart& chart);
