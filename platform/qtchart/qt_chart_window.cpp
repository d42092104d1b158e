#include "platform/qtchart/qt_chart_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <qcustomplot.h>

#include "platform/framework/application.h"
#include "platform/framework/forms.h"
#include "platform/qt/qt_form_window.h"
#include "platform/qt/qt_style.h"

namespace {

const QColor kTraceColours[2] = {QColor(0x1F, 0x4E, 0xA8), QColor(0xC0, 0x39, 0x2B)};
/// Between the form's window and the chart's.
constexpr int kGap = 8;
constexpr int kDefaultWidth = 760;
constexpr int kNarrowest = 480;
/// How often and how long apart Show() looks for the form's window.
constexpr int kShowTries = 100;
constexpr int kShowRetry = 50;
/// The wheel's notch, in eighths of a degree.
constexpr int kNotch = 120;

/// Decimals for the time axis's tick labels at a span of `seconds`: enough
/// for ticks about an eighth of the span apart.
int TimeDecimals(double seconds) {
  return std::clamp(static_cast<int>(std::ceil(-std::log10(seconds / 8.0))), 0, 6);
}

}  // namespace

TQtChartWindow::TQtChartWindow(TForm& form, TChart& chart) : QWidget(nullptr), form_(form), chart_(chart) {
  setObjectName("ChartWindow");
  setWindowTitle(FromModelText(form.Caption() + " \x96 Chart"));
  // The main window keeps the keyboard when the chart appears beside it.
  setAttribute(Qt::WA_ShowWithoutActivating);
  BuildControls();
  BuildPlot();
  resize(kDefaultWidth, std::max(form.ClientHeight(), 300));
}

TQtChartWindow::~TQtChartWindow() {
  if (!formWindow_.isNull()) formWindow_->removeEventFilter(this);
}

void TQtChartWindow::BuildControls() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(6, 6, 6, 4);
  column->setSpacing(2);
  auto* controls = new QHBoxLayout;
  auto* spanLabel = new QLabel("&Span", this);
  span_ = new QComboBox(this);
  span_->setObjectName("SpanBox");
  span_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  spanLabel->setBuddy(span_);
  autoScale_ = new QCheckBox("A&uto scale", this);
  autoScale_->setObjectName("AutoScaleBox");
  controls->addWidget(spanLabel);
  controls->addWidget(span_);
  controls->addSpacing(12);
  controls->addWidget(autoScale_);
  controls->addStretch(1);
  column->addLayout(controls);
  plot_ = new QCustomPlot(this);
  plot_->setObjectName("Plot");
  column->addWidget(plot_, 1);
  figuresRow_ = new QHBoxLayout;
  figuresRow_->setSpacing(18);
  figuresRow_->addStretch(1);
  column->addLayout(figuresRow_);

  connect(span_, &QComboBox::activated, this, [this](int index) {
    Raise([this, index] {
      if (chart_.OnSpanChange) chart_.OnSpanChange(index);
    });
  });
  connect(autoScale_, &QCheckBox::clicked, this, [this](bool on) {
    Raise([this, on] {
      if (chart_.OnScaleChange) chart_.OnScaleChange(on);
    });
  });
  connect(plot_, &QCustomPlot::mouseWheel, this, [this](QWheelEvent* event) { WheelTurned(event->angleDelta().y()); });
}

void TQtChartWindow::BuildPlot() {
  plot_->plotLayout()->clear();
  // One polyline call a trace, and nothing smoothed: the frame's time is the
  // polling thread's.
  plot_->setPlottingHints(QCP::phFastPolylines | QCP::phCacheLabels);
  plot_->setNotAntialiasedElements(QCP::aeAll);
  plot_->setBackground(palette().color(QPalette::Base));
  auto* margins = new QCPMarginGroup(plot_);
  for (int i = 0; i < 2; ++i) {
    strips_[i] = new QCPAxisRect(plot_);
    plot_->plotLayout()->addElement(i, 0, strips_[i]);
    strips_[i]->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
    SetUpStrip(i);
  }
  plot_->plotLayout()->setRowSpacing(4);
  // Only the lower strip labels the shared time axis.
  strips_[0]->axis(QCPAxis::atBottom)->setTickLabels(false);
  strips_[1]->axis(QCPAxis::atBottom)->setLabel("Device time (s)");
}

void TQtChartWindow::SetUpStrip(int index) {
  QCPAxisRect& strip = *strips_[index];
  const QColor colour = kTraceColours[index];
  strip.setupFullAxesBox(false);
  for (QCPAxis* axis : {strip.axis(QCPAxis::atTop), strip.axis(QCPAxis::atRight)}) {
    axis->setTicks(false);
    axis->setTickLabels(false);
  }
  QCPAxis& volts = *strip.axis(QCPAxis::atLeft);
  volts.setLabel(QString("A/D %1 (V)").arg(index));
  volts.setLabelColor(colour);
  volts.setTickLabelColor(colour);
  volts.setNumberFormat("g");
  traces_[index] = plot_->addGraph(strip.axis(QCPAxis::atBottom), &volts);
  traces_[index]->setPen(QPen(colour, 1));
  // Columns are about a pixel wide: smoothing would only blur the extremes,
  // and sampling them again would lose some.
  traces_[index]->setAntialiased(false);
  traces_[index]->setAdaptiveSampling(false);

  captions_[index] = new QCPItemText(plot_);
  captions_[index]->setClipAxisRect(&strip);
  captions_[index]->position->setType(QCPItemPosition::ptAxisRectRatio);
  captions_[index]->position->setAxisRect(&strip);
  captions_[index]->position->setCoords(0.008, 0.03);
  captions_[index]->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
  captions_[index]->setColor(colour);
  captions_[index]->setBrush(QBrush(QColor(255, 255, 255, 210)));
  QFont bold = font();
  bold.setBold(true);
  captions_[index]->setFont(bold);
}

// ---- Drawing ----

void TQtChartWindow::Draw(const TChartFrame& frame) {
  const int columns = static_cast<int>(frame.Times.size());
  for (int i = 0; i < 2; ++i) {
    const TChartTrace& trace = frame.Traces[i];
    // Down and up through every column: its vertical extent, and a line
    // from each column to the next.
    QVector<double> times(2 * columns), volts(2 * columns);
    for (int c = 0; c < columns; ++c) {
      times[2 * c] = times[2 * c + 1] = frame.Times[c];
      const bool down = c % 2 == 0;
      volts[2 * c] = down ? trace.Highs[c] : trace.Lows[c];
      volts[2 * c + 1] = down ? trace.Lows[c] : trace.Highs[c];
    }
    traces_[i]->setData(times, volts, true);
    strips_[i]->axis(QCPAxis::atBottom)->setRange(frame.From, frame.To);
    SetVoltsAxis(*strips_[i]->axis(QCPAxis::atLeft), trace);
    captions_[i]->setText(FromModelText(trace.Caption));
  }
  QCPAxis& time = *strips_[1]->axis(QCPAxis::atBottom);
  time.setNumberFormat("f");
  time.setNumberPrecision(TimeDecimals(frame.To - frame.From));
  ShowFigures(frame.Figures);
  // Now rather than from the event loop: a frame's whole cost falls within
  // Draw(), where the program can measure and bound it.
  plot_->replot(QCustomPlot::rpImmediateRefresh);
}

void TQtChartWindow::SetVoltsAxis(QCPAxis& axis, const TChartTrace& trace) {
  axis.setRange(trace.Low, trace.High);
  auto fixed = axis.ticker().dynamicCast<QCPAxisTickerFixed>();
  if (trace.TickStep > 0) {
    if (fixed.isNull()) {
      fixed.reset(new QCPAxisTickerFixed);
      fixed->setScaleStrategy(QCPAxisTickerFixed::ssNone);
      axis.setTicker(fixed);
    }
    fixed->setTickStep(trace.TickStep);
  } else if (!fixed.isNull()) {
    axis.setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
  }
}

void TQtChartWindow::ShowFigures(const std::vector<std::string>& figures) {
  while (figures_.size() < figures.size()) {
    auto* label = new QLabel(this);
    label->setObjectName(QString("Figure%1").arg(figures_.size()));
    label->setTextFormat(Qt::PlainText);
    figuresRow_->insertWidget(static_cast<int>(figures_.size()), label);
    figures_.push_back(label);
  }
  for (std::size_t i = 0; i < figures_.size(); ++i) {
    const bool shown = i < figures.size();
    if (shown) figures_[i]->setText(FromModelText(figures[i]));
    figures_[i]->setVisible(shown);
  }
}

std::vector<QString> TQtChartWindow::FigureTexts() const {
  std::vector<QString> texts;
  for (const QLabel* label : figures_) {
    if (!label->isHidden()) texts.push_back(label->text());
  }
  return texts;
}

int TQtChartWindow::PlotWidth() const {
  const int laidOut = strips_[0]->rect().width();
  return laidOut > 0 ? laidOut : std::max(plot_->width() - 80, 100);
}

void TQtChartWindow::SetSpans(const std::vector<std::string>& captions, int selected) {
  const QSignalBlocker blocker(span_);
  span_->clear();
  for (const std::string& caption : captions) span_->addItem(FromModelText(caption));
  span_->setCurrentIndex(selected);
}

void TQtChartWindow::SetWindowSize(int width, int height) {
  resize(width, height);
  sizeGiven_ = true;
}

void TQtChartWindow::SetAutoScale(bool autoScale) {
  const QSignalBlocker blocker(autoScale_);
  autoScale_->setChecked(autoScale);
}

// ---- The operator's input ----

void TQtChartWindow::WheelTurned(int angleDelta) {
  wheelDelta_ += angleDelta;
  const int notches = wheelDelta_ / kNotch;
  if (notches == 0) return;
  wheelDelta_ -= notches * kNotch;
  // Away from the operator shows less time, closer up; towards shows more.
  const int index = std::clamp(span_->currentIndex() - notches, 0, span_->count() - 1);
  if (index == span_->currentIndex()) return;
  Raise([this, index] {
    if (chart_.OnSpanChange) chart_.OnSpanChange(index);
  });
}

void TQtChartWindow::Raise(const std::function<void()>& call) {
  // Qt's event handling must not be left by an exception.
  if (Application != nullptr) Application->RunHandler(nullptr, call);
}

void TQtChartWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The plot's layout follows on its next replot; the columns follow it.
  QTimer::singleShot(0, this, [this] {
    plot_->replot(QCustomPlot::rpImmediateRefresh);
    if (PlotWidth() != lastPlotWidth_) {
      lastPlotWidth_ = PlotWidth();
      Raise([this] {
        if (chart_.OnResize) chart_.OnResize();
      });
    }
  });
}

// ---- Beside the form ----

void TQtChartWindow::ShowBesideForm() {
  if (formWindow_.isNull()) {
    formWindow_ = QtWindowOf(form_);
    if (!formWindow_.isNull()) formWindow_->installEventFilter(this);
  }
  if (formWindow_.isNull() && showTries_ < kShowTries) {
    // The form has no window until it is first shown.
    ++showTries_;
    QTimer::singleShot(kShowRetry, this, [this] { ShowBesideForm(); });
    return;
  }
  if (!formWindow_.isNull() && !formWindow_->isVisible()) return;  // shown with the form
  if (!placed_ && !formWindow_.isNull()) {
    placed_ = true;
    if (!sizeGiven_) FitBesideForm();
    side_ = ChooseSide(formWindow_->frameGeometry());
    docked_ = DockedPosition(formWindow_->frameGeometry());
    move(docked_);
  }
  const bool first = !isVisible() && !shownOnce_;
  const bool formActive = !formWindow_.isNull() && formWindow_->isActiveWindow();
  show();
  shownOnce_ = true;
  // The keyboard stays with the form: not every platform leaves the
  // activation alone when asked to.
  if (!formWindow_.isNull() && (first || formActive)) formWindow_->activateWindow();
}

void TQtChartWindow::FitBesideForm() {
  const QScreen* screen = formWindow_->screen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  const QRect form = formWindow_->frameGeometry();
  const int frame = frameGeometry().width() - width();
  const int room = area.right() - form.right() - kGap - frame;
  // Narrower rather than over the form, down to a usable width.
  if (room < width() && room >= kNarrowest) resize(room, height());
}

TQtChartWindow::TSide TQtChartWindow::ChooseSide(const QRect& formFrame) const {
  const QScreen* screen = formWindow_->screen();
  if (screen == nullptr) return TSide::Right;
  const QRect area = screen->availableGeometry();
  const int width = frameGeometry().width();
  if (formFrame.right() + 1 + kGap + width <= area.right() + 1) return TSide::Right;
  if (formFrame.left() - kGap - width >= area.left()) return TSide::Left;
  return TSide::None;
}

QPoint TQtChartWindow::DockedPosition(const QRect& formFrame) const {
  switch (side_) {
    case TSide::Right: return {formFrame.right() + 1 + kGap, formFrame.top()};
    case TSide::Left: return {formFrame.left() - kGap - frameGeometry().width(), formFrame.top()};
    case TSide::None: break;
  }
  // No room either side: at the screen's right edge, over part of the form.
  const QScreen* screen = formWindow_->screen();
  const int right = screen != nullptr ? screen->availableGeometry().right() : formFrame.right();
  return {right + 1 - frameGeometry().width(), formFrame.top()};
}

void TQtChartWindow::FollowForm() {
  // Beside the form it follows it, off the screen's edge if need be, as the
  // operator made the form larger; put elsewhere, it stays there.
  if (!placed_ || side_ == TSide::None || formWindow_.isNull() || pos() != docked_) return;
  docked_ = DockedPosition(formWindow_->frameGeometry());
  move(docked_);
}

bool TQtChartWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == formWindow_.data()) {
    switch (event->type()) {
      case QEvent::Show:
        if (!placed_) QTimer::singleShot(0, this, [this] { ShowBesideForm(); });
        break;
      case QEvent::Move:
      case QEvent::Resize:
        FollowForm();
        break;
      default:
        break;
    }
  }
  return false;
}
