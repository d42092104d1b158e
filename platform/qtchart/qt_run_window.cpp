#include "platform/qtchart/qt_run_window.h"

#include <qcustomplot.h>
#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRubberBand>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "platform/framework/exceptions.h"
#include "platform/qt/qt_style.h"
#include "platform/qtchart/close_keys.h"
#include "platform/qtchart/mnemonic_keys.h"
#include "platform/qtchart/run_window.h"
#include "platform/qtchart/strip_plot.h"

namespace {

constexpr int kPollMilliseconds = 100;
constexpr int kNotch = 120;
/// Each notch of the wheel shows this much of the span.
constexpr double kZoomStep = 0.8;
/// A box narrower than this is a click.
constexpr int kSmallestBox = 4;

QString SecondsText(double seconds) { return QString::number(seconds, 'f', 6) + " s"; }

QString VoltsText(double low, double high) {
  if (std::abs(high - low) < 5e-4) return QString::number(low, 'f', 3) + " V";
  return QString::number(low, 'f', 3) + " to " + QString::number(high, 'f', 3) + " V";
}

}  // namespace

TQtRunWindow::TQtRunWindow(TRunSourceFactory open, std::unique_ptr<TRunSource> source)
    : QWidget(nullptr), FOpen(std::move(open)), FSource(std::move(source)) {
  setObjectName("RunWindow");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(FromModelText(FSource->Title()) + QString::fromUtf8(" \xE2\x80\x93 Tarnwick"));
  BuildControls();
  KeepMnemonics(*this);
  AddCloseKeys(*this);
  resize(900, 560);
  FPoll = new QTimer(this);
  connect(FPoll, &QTimer::timeout, this, [this] { Poll(); });
  FPoll->start(kPollMilliseconds);
  Poll();
}

TQtRunWindow::~TQtRunWindow() = default;

void TQtRunWindow::BuildControls() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(6, 6, 6, 4);
  column->setSpacing(2);
  auto* controls = new QHBoxLayout;
  auto* openButton = new QPushButton(QString::fromUtf8("O&pen\xE2\x80\xA6"), this);
  openButton->setObjectName("OpenButton");
  auto* wholeButton = new QPushButton("&Whole run", this);
  wholeButton->setObjectName("WholeRunButton");
  FProgress = new QProgressBar(this);
  FProgress->setObjectName("Progress");
  FProgress->setRange(0, 100);
  FProgress->setFormat("Reading %p%");
  controls->addWidget(openButton);
  controls->addWidget(wholeButton);
  controls->addSpacing(12);
  controls->addWidget(FProgress, 1);
  controls->addStretch(0);
  column->addLayout(controls);
  FPlot = new QCustomPlot(this);
  FPlot->setObjectName("Plot");
  FPlot->setMouseTracking(true);
  column->addWidget(FPlot, 1);
  FStrips = std::make_unique<TStripPlot>(*FPlot);
  FReadout = new QLabel(this);
  FReadout->setObjectName("Readout");
  FReadout->setTextFormat(Qt::PlainText);
  column->addWidget(FReadout);
  FFigures = new QLabel(this);
  FFigures->setObjectName("Figures");
  FFigures->setTextFormat(Qt::PlainText);
  FFigures->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  column->addWidget(FFigures);
  FBand = new QRubberBand(QRubberBand::Rectangle, FPlot);

  connect(openButton, &QPushButton::clicked, this, [this] { OpenFiles(); });
  connect(wholeButton, &QPushButton::clicked, this, [this] { ShowWholeRun(); });
  connect(FPlot, &QCustomPlot::mousePress, this, [this](QMouseEvent* event) { MousePressed(event); });
  connect(FPlot, &QCustomPlot::mouseMove, this, [this](QMouseEvent* event) { MouseMoved(event); });
  connect(FPlot, &QCustomPlot::mouseRelease, this, [this](QMouseEvent* event) { MouseReleased(event); });
  connect(FPlot, &QCustomPlot::mouseWheel, this, [this](QWheelEvent* event) {
    FWheelDelta += event->angleDelta().y();
    const int notches = FWheelDelta / kNotch;
    if (notches == 0) return;
    FWheelDelta -= notches * kNotch;
    Zoom(std::pow(kZoomStep, notches), SecondsAt(static_cast<int>(event->position().x())));
  });
  installEventFilter(this);
}

bool TQtRunWindow::ProgressShown() const { return !FProgress->isHidden(); }

QString TQtRunWindow::ReadoutText() const { return FReadout->text(); }

void TQtRunWindow::Poll() {
  FProgress->setValue(FSource->Percent());
  const bool finished = FSource->Finished();
  if (FWhole) {
    double from, to;
    FSource->Span(from, to);
    // A run shorter than the shortest span (one record) shows in its middle.
    const double middle = (from + to) / 2, half = std::max(to - from, ShortestSpan) / 2;
    FFrom = middle - half;
    FTo = middle + half;
  }
  Redraw();
  if (finished) {
    FPoll->stop();
    FProgress->hide();
  }
}

void TQtRunWindow::ShowSpan(double from, double to) {
  if (to - from < ShortestSpan) {
    const double middle = (from + to) / 2;
    from = middle - ShortestSpan / 2;
    to = middle + ShortestSpan / 2;
  }
  FWhole = false;
  FFrom = from;
  FTo = to;
  Redraw();
}

void TQtRunWindow::ShowWholeRun() {
  FWhole = true;
  Poll();
}

void TQtRunWindow::Redraw() {
  FFrame = FSource->Frame(FFrom, FTo, std::max(FStrips->Strip(0).rect().width(), 100));
  FStrips->Draw(FFrame);
  QString figures;
  for (const std::string& figure : FFrame.Figures) figures += (figures.isEmpty() ? "" : "    ") + FromModelText(figure);
  FFigures->setText(figures);
  FFigures->setToolTip(figures);
  FPlot->replot(QCustomPlot::rpImmediateRefresh);
}

double TQtRunWindow::SecondsAt(int x) const { return FStrips->Strip(1).axis(QCPAxis::atBottom)->pixelToCoord(x); }

double TQtRunWindow::SecondsPerPixel() const { return (FTo - FFrom) / std::max(FStrips->Strip(1).rect().width(), 1); }

void TQtRunWindow::Zoom(double factor, double at) {
  at = std::clamp(at, FFrom, FTo);
  ShowSpan(at - (at - FFrom) * factor, at + (FTo - at) * factor);
}

void TQtRunWindow::MousePressed(QMouseEvent* event) {
  FDragStart = event->pos();
  FDragFrom = FFrom;
  FDragTo = FTo;
  const bool box = event->button() == Qt::RightButton ||
                   (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier));
  if (box) {
    FDrag = TDrag::Box;
    FBand->setGeometry(QRect(FDragStart, QSize()));
    FBand->show();
  } else if (event->button() == Qt::LeftButton) {
    FDrag = TDrag::Pan;
  }
}

void TQtRunWindow::MouseMoved(QMouseEvent* event) {
  ShowReadout(SecondsAt(event->pos().x()));
  if (FDrag == TDrag::Pan) {
    const double shift =
        (FDragStart.x() - event->pos().x()) * (FDragTo - FDragFrom) / std::max(FStrips->Strip(1).rect().width(), 1);
    ShowSpan(FDragFrom + shift, FDragTo + shift);
  } else if (FDrag == TDrag::Box) {
    FBand->setGeometry(QRect(FDragStart, event->pos()).normalized());
  }
}

void TQtRunWindow::MouseReleased(QMouseEvent* event) {
  if (FDrag == TDrag::Box) {
    FBand->hide();
    const int left = std::min(FDragStart.x(), event->pos().x()), right = std::max(FDragStart.x(), event->pos().x());
    if (right - left >= kSmallestBox) ShowSpan(SecondsAt(left), SecondsAt(right));
  }
  FDrag = TDrag::None;
}

void TQtRunWindow::ShowReadout(double seconds) {
  const std::vector<double>& times = FFrame.Times;
  if (times.empty()) {
    FReadout->setText(SecondsText(seconds));
    return;
  }
  // The column nearest the cursor.
  auto at = std::lower_bound(times.begin(), times.end(), seconds);
  if (at == times.end() || (at != times.begin() && seconds - *(at - 1) < *at - seconds)) --at;
  const auto c = static_cast<std::size_t>(at - times.begin());
  const TChartTrace* traces = FFrame.Traces;
  FReadout->setText(SecondsText(seconds) + "    A/D 0: " + VoltsText(traces[0].Lows[c], traces[0].Highs[c]) +
                    "    A/D 1: " + VoltsText(traces[1].Lows[c], traces[1].Highs[c]));
}

void TQtRunWindow::OpenFiles() { OpenAskedRun(this, FOpen); }

bool TQtRunWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Home) {
    ShowWholeRun();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TQtRunWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The plot's layout follows on its next replot; the columns follow it.
  QTimer::singleShot(0, this, [this] {
    FPlot->replot(QCustomPlot::rpImmediateRefresh);
    Redraw();
  });
}

namespace {

TRunSourceFactory& Factory() {
  static TRunSourceFactory factory;
  return factory;
}

/// Asks for a log's files; none when the operator cancels.
std::vector<std::string> AskForLogFiles(QWidget* parent) {
  const QStringList names = QFileDialog::getOpenFileNames(parent, "Open a log (a split log: all its files)", QString(),
                                                          "Logs (*.csv);;All files (*)");
  std::vector<std::string> files;
  for (const QString& name : names) files.push_back(ToModelText(name));
  // NAME.EXT sorts before NAME-0002.EXT only by chance: put the first first.
  std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  return files;
}

}  // namespace

void SetRunSourceFactory(TRunSourceFactory open) { Factory() = std::move(open); }

const TRunSourceFactory& RunSourceFactory() { return Factory(); }

void OpenAskedRun(QWidget* parent, const TRunSourceFactory& open) {
  const std::vector<std::string> files = AskForLogFiles(parent);
  if (files.empty()) return;
  try {
    OpenRunWindow(open, files);
  } catch (const Exception& error) {
    QMessageBox::warning(parent, "Tarnwick", FromModelText(error.Message()));
  }
}

void OpenRunWindow(const TRunSourceFactory& open, const std::vector<std::string>& files) {
  auto* window = new TQtRunWindow(open, open(files));
  window->show();
}

int RunViewer(const TRunSourceFactory& open, const std::vector<std::string>& files) {
  static int argc = 1;
  static char name[] = "tarnwick";
  static char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  QApplication::setStyle(new TQtStyle);
  OpenRunWindow(open, files);
  return QApplication::exec();
}
