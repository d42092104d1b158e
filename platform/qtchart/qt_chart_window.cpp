#include "platform/qtchart/qt_chart_window.h"

#include <qcustomplot.h>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "platform/framework/application.h"
#include "platform/framework/forms.h"
#include "platform/qt/qt_form_window.h"
#include "platform/qt/qt_style.h"
#include "platform/qt/window_area.h"
#include "platform/qtchart/chart_placement.h"
#include "platform/qtchart/close_keys.h"
#include "platform/qtchart/figures_line.h"
#include "platform/qtchart/mnemonic_keys.h"
#include "platform/qtchart/qt_run_window.h"
#include "platform/qtchart/readout.h"
#include "platform/qtchart/run_window.h"
#include "platform/qtchart/strip_plot.h"

namespace {

/// Between the form's window and the chart's.
constexpr int kGap = 8;
constexpr int kDefaultWidth = 760;
constexpr int kNarrowest = 480;
/// How often and how long apart Show() looks for the form's window.
constexpr int kShowTries = 100;
constexpr int kShowRetry = 50;
/// How often, as far apart, the window looks whether it has its frame yet.
constexpr int kFrameChecks = 20;
/// The wheel's notch, in eighths of a degree.
constexpr int kNotch = 120;
/// Brings the chart back from the main window after it was closed.
const QKeySequence kReopenKey(Qt::CTRL | Qt::Key_G);

}  // namespace

TQtChartWindow::TQtChartWindow(TForm& form, TChart& chart) : QWidget(nullptr), FForm(form), FChart(chart) {
  setObjectName("ChartWindow");
  setWindowTitle(FromModelText(form.Caption() + " \x96 Chart"));
  // The main window keeps the keyboard when the chart appears beside it.
  setAttribute(Qt::WA_ShowWithoutActivating);
  BuildControls();
  KeepMnemonics(*this);
  AddCloseKeys(*this);
  BuildPlot();
  resize(kDefaultWidth, std::max(form.ClientHeight(), 300));
}

TQtChartWindow::~TQtChartWindow() {
  if (!FFormWindow.isNull()) FFormWindow->removeEventFilter(this);
}

void TQtChartWindow::BuildControls() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(6, 6, 6, 4);
  column->setSpacing(2);
  auto* controls = new QHBoxLayout;
  auto* spanLabel = new QLabel("&Span", this);
  FSpan = new QComboBox(this);
  FSpan->setObjectName("SpanBox");
  FSpan->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  spanLabel->setBuddy(FSpan);
  FAutoScale = new QCheckBox("A&uto scale", this);
  FAutoScale->setObjectName("AutoScaleBox");
  controls->addWidget(spanLabel);
  controls->addWidget(FSpan);
  controls->addSpacing(12);
  controls->addWidget(FAutoScale);
  controls->addStretch(1);
  // A recorded run opens in a window of its own, beside the live one.
  if (RunSourceFactory()) {
    auto* open = new QPushButton(QString::fromUtf8("O&pen\xE2\x80\xA6"), this);
    open->setObjectName("OpenButton");
    controls->addWidget(open);
    connect(open, &QPushButton::clicked, this, [this] { OpenAskedRun(this, RunSourceFactory()); });
  }
  column->addLayout(controls);
  FPlot = new QCustomPlot(this);
  FPlot->setObjectName("Plot");
  column->addWidget(FPlot, 1);
  // What the cursor points at, as in a run's window.
  FPlot->setMouseTracking(true);
  FPlot->installEventFilter(this);
  FReadout = new QLabel(this);
  FReadout->setObjectName("Readout");
  FReadout->setTextFormat(Qt::PlainText);
  FReadout->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  // A line tall while empty too: the plot does not jump as the cursor comes and goes.
  FReadout->setMinimumHeight(FReadout->fontMetrics().height());
  column->addWidget(FReadout);
  // As many lines as the width it gets needs: the figures' digits never
  // widen the window, and no figure is cut short.
  FFigures = new TFigureLines("Figures", this);
  column->addWidget(FFigures);
  FLogFileLine = new QLabel(this);
  FLogFileLine->setObjectName("LogFile");
  FLogFileLine->setTextFormat(Qt::PlainText);
  FLogFileLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  FLogFileLine->hide();
  column->addWidget(FLogFileLine);

  connect(FSpan, &QComboBox::activated, this, [this](int index) {
    Raise([this, index] {
      if (FChart.OnSpanChange) FChart.OnSpanChange(index);
    });
  });
  connect(FAutoScale, &QCheckBox::clicked, this, [this](bool on) {
    Raise([this, on] {
      if (FChart.OnScaleChange) FChart.OnScaleChange(on);
    });
  });
  connect(FPlot, &QCustomPlot::mouseWheel, this, [this](QWheelEvent* event) { WheelTurned(event->angleDelta().y()); });
  connect(FPlot, &QCustomPlot::mouseMove, this, [this](QMouseEvent* event) {
    FCursorX = event->pos().x();
    ShowReadout();
  });
}

void TQtChartWindow::BuildPlot() { FStrips = std::make_unique<TStripPlot>(*FPlot); }

// ---- Drawing ----

void TQtChartWindow::Draw(const TChartFrame& frame) {
  FStrips->Draw(frame);
  FFrame = frame;
  ShowFigures(frame.Figures, frame.LogFile);
  // Now rather than from the event loop: a frame's whole cost falls within
  // Draw(), where the program can measure and bound it.
  FPlot->replot(QCustomPlot::rpImmediateRefresh);
  // The trace moves under a cursor that stays.
  ShowReadout();
}

void TQtChartWindow::ShowReadout() {
  if (FCursorX < 0) return;
  FReadout->setText(::ReadoutText(FFrame, FStrips->Strip(1).axis(QCPAxis::atBottom)->pixelToCoord(FCursorX)));
}

QString TQtChartWindow::ReadoutText() const { return FReadout->text(); }

void TQtChartWindow::ShowFigures(const std::vector<std::string>& figures, const std::string& logFile) {
  std::vector<QString> texts;
  for (const std::string& figure : figures) texts.push_back(FromModelText(figure));
  if (texts != FFigures->Figures()) FFigures->SetFigures(std::move(texts));
  FLogFile = FromModelText(logFile);
  FitLogFileLine();
}

void TQtChartWindow::FitLogFileLine() {
  // The label is as wide as the window lets it be, never wider.
  const int width = contentsRect().width() - layout()->contentsMargins().left() - layout()->contentsMargins().right();
  FLogFileLine->setText(FLogFile.isEmpty() ? QString() : LogFileLine(FLogFile, FLogFileLine->fontMetrics(), width));
  FLogFileLine->setToolTip(FLogFile);
  FLogFileLine->setVisible(!FLogFile.isEmpty());
}

const std::vector<QString>& TQtChartWindow::FigureTexts() const { return FFigures->Figures(); }
QString TQtChartWindow::FiguresLineText() const { return FFigures->Text(); }
QString TQtChartWindow::LogFileLineText() const { return FLogFileLine->isHidden() ? QString() : FLogFileLine->text(); }

int TQtChartWindow::PlotWidth() const {
  const int laidOut = FStrips->Strip(0).rect().width();
  return laidOut > 0 ? laidOut : std::max(FPlot->width() - 80, 100);
}

void TQtChartWindow::SetSpans(const std::vector<std::string>& captions, int selected) {
  const QSignalBlocker blocker(FSpan);
  FSpan->clear();
  for (const std::string& caption : captions) FSpan->addItem(FromModelText(caption));
  FSpan->setCurrentIndex(selected);
}

void TQtChartWindow::SetWindowSize(int width, int height) {
  resize(width, height);
  FSizeGiven = true;
}

void TQtChartWindow::SetAutoScale(bool autoScale) {
  const QSignalBlocker blocker(FAutoScale);
  FAutoScale->setChecked(autoScale);
}

// ---- The operator's input ----

void TQtChartWindow::WheelTurned(int angleDelta) {
  FWheelDelta += angleDelta;
  const int notches = FWheelDelta / kNotch;
  if (notches == 0) return;
  FWheelDelta -= notches * kNotch;
  // Away from the operator shows less time, closer up; towards shows more.
  const int index = std::clamp(FSpan->currentIndex() - notches, 0, FSpan->count() - 1);
  if (index == FSpan->currentIndex()) return;
  Raise([this, index] {
    if (FChart.OnSpanChange) FChart.OnSpanChange(index);
  });
}

void TQtChartWindow::Raise(const std::function<void()>& call) {
  // Qt's event handling must not be left by an exception.
  if (Application != nullptr) Application->RunHandler(nullptr, call);
}

void TQtChartWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  QTimer::singleShot(0, this, [this] { FitLogFileLine(); });
  // The plot's layout follows on its next replot; the columns follow it.
  QTimer::singleShot(0, this, [this] {
    FPlot->replot(QCustomPlot::rpImmediateRefresh);
    if (PlotWidth() != FLastPlotWidth) {
      FLastPlotWidth = PlotWidth();
      Raise([this] {
        if (FChart.OnResize) FChart.OnResize();
      });
    }
  });
}

// ---- Beside the form ----

void TQtChartWindow::ShowBesideForm() {
  if (FFormWindow.isNull()) {
    FFormWindow = QtWindowOf(FForm);
    if (!FFormWindow.isNull()) WatchForm();
  }
  if (FFormWindow.isNull() && FShowTries < kShowTries) {
    // The form has no window until it is first shown.
    ++FShowTries;
    QTimer::singleShot(kShowRetry, this, [this] { ShowBesideForm(); });
    return;
  }
  if (!FFormWindow.isNull() && !FFormWindow->isVisible()) return;  // shown with the form
  if (!FPlaced && !FFormWindow.isNull()) {
    FPlaced = true;
    FWanted = size();
    PlaceBesideForm();
    QTimer::singleShot(kShowRetry, this, [this] { PlaceAgainOnceFramed(); });
  }
  const bool first = !isVisible() && !FShownOnce;
  const bool formActive = !FFormWindow.isNull() && FFormWindow->isActiveWindow();
  show();
  FShownOnce = true;
  // The keyboard stays with the form: not every platform leaves the
  // activation alone when asked to.
  if (!FFormWindow.isNull() && (first || formActive)) FFormWindow->activateWindow();
}

void TQtChartWindow::WatchForm() {
  FFormWindow->installEventFilter(this);
  // The form's own controls keep every key they have; this one is new to it.
  auto* reopen = new QShortcut(kReopenKey, FFormWindow);
  reopen->setObjectName("ReopenChart");
  connect(reopen, &QShortcut::activated, this, [this] {
    show();
    raise();
  });
}

QSize TQtChartWindow::FrameExtra() const {
  // Before it is first shown the window has no frame yet; the form's, from
  // the same window manager, is the best guess.
  if (isVisible() || FFormWindow.isNull()) return frameGeometry().size() - size();
  return FFormWindow->frameGeometry().size() - FFormWindow->size();
}

void TQtChartWindow::PlaceBesideForm() {
  const QScreen* screen = FFormWindow->screen();
  if (screen == nullptr) return;
  const QSize extra = FrameExtra();
  FExtraGuess = extra;
  TChartPlacementRequest request;
  request.Area = FreeArea(*screen);
  request.Form = FFormWindow->frameGeometry();
  // Placed only as both first show: the form stands where the program put
  // it, and may make room for the chart beside it.
  request.FormMovable = true;
  request.Wanted = FWanted + extra;
  request.Smallest = minimumSizeHint().expandedTo(minimumSize()) + extra;
  // A size the operator chose goes left of the form whole, rather than
  // narrowed on the right, where it can.
  request.Narrowest = FSizeGiven ? request.Wanted.width() : kNarrowest + extra.width();
  request.Gap = kGap;
  const TChartPlacement placement = PlaceChart(request);
  if (placement.Form != request.Form) FFormWindow->move(placement.Form.topLeft());
  FSide = placement.Side;
  resize(placement.Frame.size() - extra);
  MoveFrameTo(placement.Frame.topLeft());
  FDocked = placement.Frame.topLeft();
}

void TQtChartWindow::PlaceAgainOnceFramed() {
  if (!isVisible() || FFormWindow.isNull()) return;
  // The window manager frames both windows a little after they show; only
  // then are the frames' sizes, and so the room beside the form, known.
  if (frameGeometry().size() - size() != FExtraGuess) {
    PlaceBesideForm();
  } else if (++FFrameChecks < kFrameChecks) {
    QTimer::singleShot(kShowRetry, this, [this] { PlaceAgainOnceFramed(); });
  }
}

void TQtChartWindow::MoveFrameTo(const QPoint& topLeft) {
  // A window made already but never shown has no frame yet: its move() would
  // put its inside there, and the title bar above it.
  if (windowHandle() != nullptr && !isVisible()) {
    windowHandle()->setFramePosition(topLeft);
  } else {
    move(topLeft);
  }
}

QPoint TQtChartWindow::DockedPosition(const QRect& formFrame) const {
  const int width = frameGeometry().width();
  switch (FSide) {
    case TSide::Right: return {formFrame.right() + 1 + kGap, formFrame.top()};
    case TSide::Left: return {formFrame.left() - kGap - width, formFrame.top()};
    case TSide::None: break;
  }
  return {pos().x(), formFrame.top()};
}

void TQtChartWindow::FollowForm() {
  // Beside the form it follows it, off the screen's edge if need be, as the
  // operator made the form larger; put elsewhere, it stays there.
  if (!FPlaced || FSide == TSide::None || FFormWindow.isNull() || pos() != FDocked) return;
  FDocked = DockedPosition(FFormWindow->frameGeometry());
  move(FDocked);
}

bool TQtChartWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FPlot && event->type() == QEvent::Leave) {
    FCursorX = -1;
    FReadout->clear();
  }
  if (watched == FFormWindow.data()) {
    switch (event->type()) {
      case QEvent::Show:
        if (!FPlaced) QTimer::singleShot(0, this, [this] { ShowBesideForm(); });
        break;
      case QEvent::Move:
      case QEvent::Resize: FollowForm(); break;
      default: break;
    }
  }
  return false;
}
