/*
 * Shows a recorded run in a window of its own, where the operator can zoom, pan, read values out
 * and export. A timer polls the source while it is read; FFrom and FTo hold the span shown, and
 * Redraw() turns them into FFrame, which the strips, the figures and the readout share. Zooming,
 * panning and boxes all end in ShowSpan(), which clears FWhole so that later polls leave the view
 * alone. One export at a time runs on a second thread, and a timer of its own collects its result.
 * The window is placed before it shows, and checked again once its frame is known.
 */
#include "platform/qtchart/qt_run_window.h"

#include <qcustomplot.h>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRubberBand>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/framework/error_display.h"
#include "platform/qt/qt_form_window.h"
#include "platform/qt/qt_style.h"
#include "platform/qt/window_area.h"
#include "platform/qtchart/chart_placement.h"
#include "platform/qtchart/close_keys.h"
#include "platform/qtchart/figures_line.h"
#include "platform/qtchart/mnemonic_keys.h"
#include "platform/qtchart/readout.h"
#include "platform/qtchart/run_window.h"
#include "platform/qtchart/strip_plot.h"

namespace {

constexpr int kPollMilliseconds = 100;
/// The size it asks for, frame aside, and its distance from the main window.
constexpr QSize kWantedSize(900, 560);
constexpr int kGap = 8;
/// How often, as far apart, the window looks whether it has its frame yet.
constexpr int kFrameChecks = 20;
// 20 checks 50 ms apart give the window manager about one second.
constexpr int kFrameCheckMilliseconds = 50;
// Qt counts wheel turns in eighths of a degree, and a usual notch is 15 degrees: 15 * 8 = 120.
constexpr int kNotch = 120;
/// Each notch of the wheel shows this much of the span.
constexpr double kZoomStep = 0.8;
/// A box narrower than this is a click.
constexpr int kSmallestBox = 4;

}  // namespace

TQtRunWindow::TQtRunWindow(TRunSourceFactory open, std::unique_ptr<TRunSource> source)
    : QWidget(nullptr), FOpen(std::move(open)), FSource(std::move(source)) {
  setObjectName("RunWindow");
  // OpenRunWindow() keeps no pointer to the window, so closing it must also delete it.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(FromModelText(FSource->Title()) + QString::fromUtf8(" \xE2\x80\x93 Tarnwick"));
  BuildControls();
  KeepMnemonics(*this);
  AddCloseKeys(*this);
  resize(kWantedSize);
  FWanted = kWantedSize;
  FPoll = new QTimer(this);
  connect(FPoll, &QTimer::timeout, this, [this] { Poll(); });
  FPoll->start(kPollMilliseconds);
  // The first poll fills the view without waiting for the timer. It comes after start(), because
  // with a source that has already finished it stops the timer again.
  Poll();
}

TQtRunWindow::~TQtRunWindow() {
  // The export reads the source: it stops, leaving nothing, before it goes.
  if (FExport.valid()) {
    FCancelExport = true;
    // Blocks until the worker returns, since it uses FSource and FCancelExport, which die with
    // this window.
    FExport.wait();
  }
}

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
  FExportButton = new QPushButton(QString::fromUtf8("E&xport\xE2\x80\xA6"), this);
  FExportButton->setObjectName("ExportButton");
  FExportButton->setToolTip("Write the records shown to a sigrok session (.sr) or a log (.csv)");
  // The span is read back through the scan's index, complete once it ends.
  FExportButton->setEnabled(false);
  FExportState = new QLabel(this);
  FExportState->setObjectName("ExportState");
  FExportState->setTextFormat(Qt::PlainText);
  FExportPoll = new QTimer(this);
  connect(FExportPoll, &QTimer::timeout, this, [this] { PollExport(); });
  controls->addWidget(openButton);
  controls->addWidget(wholeButton);
  controls->addWidget(FExportButton);
  controls->addWidget(FExportState);
  controls->addSpacing(12);
  controls->addWidget(FProgress, 1);
  controls->addStretch(0);
  column->addLayout(controls);
  FPlot = new QCustomPlot(this);
  FPlot->setObjectName("Plot");
  // Without tracking, Qt reports moves only while a button is down, and the readout would not
  // follow the bare cursor.
  FPlot->setMouseTracking(true);
  column->addWidget(FPlot, 1);
  FStrips = std::make_unique<TStripPlot>(*FPlot);
  FReadout = new QLabel(this);
  FReadout->setObjectName("Readout");
  FReadout->setTextFormat(Qt::PlainText);
  column->addWidget(FReadout);
  FFigures = new TFigureLines("Figures", this);
  column->addWidget(FFigures);
  // As the plot's child the band takes its geometry in the plot's coordinates, the same as the
  // mouse events' positions.
  FBand = new QRubberBand(QRubberBand::Rectangle, FPlot);

  connect(openButton, &QPushButton::clicked, this, [this] { OpenFiles(); });
  connect(wholeButton, &QPushButton::clicked, this, [this] { ShowWholeRun(); });
  connect(FExportButton, &QPushButton::clicked, this, [this] { AskForExport(); });
  connect(FPlot, &QCustomPlot::mousePress, this, [this](QMouseEvent* event) { MousePressed(event); });
  connect(FPlot, &QCustomPlot::mouseMove, this, [this](QMouseEvent* event) { MouseMoved(event); });
  connect(FPlot, &QCustomPlot::mouseRelease, this, [this](QMouseEvent* event) { MouseReleased(event); });
  connect(FPlot, &QCustomPlot::mouseWheel, this, [this](QWheelEvent* event) {
    // Touchpads send small steps, so they add up to whole notches and the rest is kept: three
    // steps of 50 make 150, which is one notch with 30 left over. Turning back gives negative
    // notches, and 0.8 to the power of -1 widens the span by 1.25.
    FWheelDelta += event->angleDelta().y();
    const int notches = FWheelDelta / kNotch;
    if (notches == 0) return;
    FWheelDelta -= notches * kNotch;
    Zoom(std::pow(kZoomStep, notches), SecondsAt(static_cast<int>(event->position().x())));
  });
  // The window filters its own events, so a Home key that the focused child leaves unhandled
  // reaches eventFilter() on its way up.
  installEventFilter(this);
}

bool TQtRunWindow::ProgressShown() const { return !FProgress->isHidden(); }

QString TQtRunWindow::ReadoutText() const { return FReadout->text(); }

QString TQtRunWindow::FiguresText() const { return FFigures->Text(); }

void TQtRunWindow::Poll() {
  FProgress->setValue(FSource->Percent());
  // Asked before the span and the frame are fetched: if the source finished between a redraw and a
  // later check, the timer would stop on an incomplete view.
  const bool finished = FSource->Finished();
  if (FWhole) {
    double from, to;
    FSource->Span(from, to);
    // A run shorter than the shortest span (one record) shows in its middle.
    const double middle = (from + to) / 2, half = std::max(to - from, ShortestSpan) / 2;
    // With one record at 3 s, from and to are both 3, half is 10 microseconds, and the view runs
    // from 2.99999 to 3.00001 s.
    FFrom = middle - half;
    FTo = middle + half;
  }
  Redraw();
  if (finished) {
    FPoll->stop();
    FProgress->hide();
    // ShowWholeRun() can poll again during an export; the button then stays off until PollExport()
    // has the result.
    FExportButton->setEnabled(!FExport.valid());
  }
}

void TQtRunWindow::ShowSpan(double from, double to) {
  if (to - from < ShortestSpan) {
    const double middle = (from + to) / 2;
    from = middle - ShortestSpan / 2;
    to = middle + ShortestSpan / 2;
  }
  // Otherwise the next poll would set the view back to the whole run.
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
  // The strip's pixel width goes along with the span, but at least 100, as the plot may not be
  // laid out yet when the constructor polls.
  FFrame = FSource->Frame(FFrom, FTo, std::max(FStrips->Strip(0).rect().width(), 100));
  FStrips->Draw(FFrame);
  std::vector<QString> figures;
  for (const std::string& figure : FFrame.Figures) figures.push_back(FromModelText(figure));
  // Redraw() runs on every poll and every step of a pan, so unchanged figures are not set again.
  if (figures != FFigures->Figures()) FFigures->SetFigures(std::move(figures));
  FPlot->replot(QCustomPlot::rpImmediateRefresh);
}

// Converts with the axis as it stands now, so the answer fits the span drawn last.
double TQtRunWindow::SecondsAt(int x) const { return FStrips->Strip(1).axis(QCPAxis::atBottom)->pixelToCoord(x); }

double TQtRunWindow::SecondsPerPixel() const { return (FTo - FFrom) / std::max(FStrips->Strip(1).rect().width(), 1); }

// Scales both sides of `at` alike, so the time under the cursor stays where it is: 0 to 10 s at 4
// s with factor 0.8 becomes 0.8 to 8.8 s, with 4 s still 40% across. The clamp covers a cursor
// beside the strips, whose time lies outside the span.
void TQtRunWindow::Zoom(double factor, double at) {
  at = std::clamp(at, FFrom, FTo);
  ShowSpan(at - (at - FFrom) * factor, at + (FTo - at) * factor);
}

void TQtRunWindow::MousePressed(QMouseEvent* event) {
  FDragStart = event->pos();
  // A pan is worked out from the span at the press, because ShowSpan() changes FFrom and FTo at
  // every step.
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
    // Dragging right shows earlier times: 50 pixels on a 500 pixel strip showing 0 to 10 s shift
    // it by -1 s, to -1 to 9 s.
    const double shift =
        (FDragStart.x() - event->pos().x()) * (FDragTo - FDragFrom) / std::max(FStrips->Strip(1).rect().width(), 1);
    ShowSpan(FDragFrom + shift, FDragTo + shift);
  } else if (FDrag == TDrag::Box) {
    // Dragging left or up gives a negative size, which normalized() turns round.
    FBand->setGeometry(QRect(FDragStart, event->pos()).normalized());
  }
}

void TQtRunWindow::MouseReleased(QMouseEvent* event) {
  if (FDrag == TDrag::Box) {
    FBand->hide();
    const int left = std::min(FDragStart.x(), event->pos().x()), right = std::max(FDragStart.x(), event->pos().x());
    // Only the box's left and right edges count. A box under 4 pixels wide leaves the view as it
    // was.
    if (right - left >= kSmallestBox) ShowSpan(SecondsAt(left), SecondsAt(right));
  }
  FDrag = TDrag::None;
}

// The :: picks the free function; the member of the same name takes no arguments and would hide
// it.
void TQtRunWindow::ShowReadout(double seconds) { FReadout->setText(::ReadoutText(FFrame, seconds)); }

void TQtRunWindow::OpenFiles() { OpenAskedRun(this, FOpen); }

// ---- Export ----

void TQtRunWindow::AskForExport() {
  QString format;
  QString name = QFileDialog::getSaveFileName(this, "Export the span shown", QString(),
                                              "sigrok session (*.sr);;Log (*.csv)", &format);
  if (name.isEmpty()) return;
  const QString suffix = QFileInfo(name).suffix().toLower();
  // A name without a known suffix gets the chosen filter's: "run1" becomes "run1.csv" under the
  // log filter, else "run1.sr".
  if (suffix != "sr" && suffix != "csv") name += format.startsWith("Log") ? ".csv" : ".sr";
  ExportShown(name);
}

void TQtRunWindow::ExportShown(const QString& file) {
  // The future is valid from the start of an export until PollExport() takes its result, so a
  // second call meanwhile does nothing.
  if (FExport.valid()) return;
  FExportFile = QFileInfo(file).fileName();
  FExportState->setText(QString::fromUtf8("Exporting %1\xE2\x80\xA6").arg(FExportFile));
  FExportButton->setEnabled(false);
  FCancelExport = false;
  TRunSource* source = FSource.get();
  // The worker gets copies, since the operator may zoom or pan while it runs.
  const double from = FFrom, to = FTo;
  const std::string name = ToModelText(file);
  // launch::async forces a thread of its own; a deferred call would never become ready for
  // PollExport(). The window goes on asking the source for frames meanwhile, so a source must
  // allow both at once.
  FExport = std::async(std::launch::async,
                       [source, from, to, name, this] { return source->Export(from, to, name, FCancelExport); });
  FExportPoll->start(kPollMilliseconds);
}

bool TQtRunWindow::Exporting() const { return FExport.valid(); }

QString TQtRunWindow::ExportText() const { return FExportState->text(); }

void TQtRunWindow::PollExport() {
  if (FExport.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
  // Stopped before get() empties the future, on which wait_for() may no longer be called.
  FExportPoll->stop();
  const std::string problem = FExport.get();
  // ExportShown() can also be called from outside while the run is still being read, so the button
  // waits for the source too.
  FExportButton->setEnabled(FSource->Finished());
  if (problem.empty()) {
    FExportState->setText("Exported " + FExportFile);
    return;
  }
  FExportState->setText("Not exported");
  // Not modal: the window, and an acquisition beside it, go on.
  auto* box = new QMessageBox(QMessageBox::Warning, "Tarnwick", FromModelText(problem), QMessageBox::Ok, this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

// ---- Where it stands ----

namespace {

/// The program's main window, which a run's window keeps clear of.
const QWidget* MainWindowShown() {
  for (const QWidget* window : QApplication::topLevelWidgets()) {
    // The first visible form window is taken; with none, as under RunViewer(), the caller falls
    // back to the primary screen.
    if (window->isVisible() && dynamic_cast<const TQtFormWindow*>(window) != nullptr) return window;
  }
  return nullptr;
}

}  // namespace

void TQtRunWindow::ShowPlaced() {
  Place();
  show();
  QTimer::singleShot(kFrameCheckMilliseconds, this, [this] { PlaceAgainOnceFramed(); });
}

void TQtRunWindow::Place() {
  const QWidget* keepClear = MainWindowShown();
  const QScreen* screen = keepClear != nullptr ? keepClear->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  // Before it first shows, the window has no frame: the main window's, from
  // the same window manager, is the best guess.
  FFrameExtra = isVisible() || keepClear == nullptr ? frameGeometry().size() - size()
                                                    : keepClear->frameGeometry().size() - keepClear->size();
  TChartPlacementRequest request;
  request.Area = FreeArea(*screen);
  if (keepClear != nullptr) request.Form = keepClear->frameGeometry();
  // The request counts in whole frames: 900 by 560 with a frame adding 2 by 30 asks for 902 by
  // 590, and the resize below takes the extra off again.
  request.Wanted = FWanted + FFrameExtra;
  request.Smallest = minimumSizeHint().expandedTo(minimumSize()) + FFrameExtra;
  request.Narrowest = request.Smallest.width();
  request.Gap = kGap;
  const QRect frame = PlaceRunWindow(request);
  // Kept so that PlaceAgainOnceFramed() can tell whether the window ended up elsewhere.
  FPlanned = frame;
  resize(frame.size() - FFrameExtra);
  if (!isVisible()) {
    // Not yet framed: move() would put its inside there, its title bar above.
    create();
    // windowHandle() is null until create() has made the native window.
    windowHandle()->setFramePosition(frame.topLeft());
  } else {
    move(frame.topLeft());
  }
}

void TQtRunWindow::PlaceAgainOnceFramed() {
  if (!isVisible()) return;
  // The window manager frames it a little after it shows; only then is the
  // frame's size, and so the room for it, known, and only a framed window
  // is moved by its frame (before, its inside may land where the frame
  // should have).
  const bool framed = frameGeometry().size() != size();
  // After the last check a window still without a frame is treated as it is, and placed again only
  // if it is not where it was planned.
  if (!framed && ++FFrameChecks < kFrameChecks) {
    QTimer::singleShot(kFrameCheckMilliseconds, this, [this] { PlaceAgainOnceFramed(); });
  } else if (frameGeometry() != FPlanned) {
    Place();
  }
}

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
    // This replot gives the strips their new width, which Redraw() then passes to the source.
    FPlot->replot(QCustomPlot::rpImmediateRefresh);
    Redraw();
  });
}

namespace {

// Built on first use, so it exists whichever of the setter and the getter is called first.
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
    // Shorter names go first: "run.csv" comes before "run-0002.csv", though "-" sorts before "."
    // in plain order. Names of equal length sort by their number.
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
  } catch (const std::exception& error) {
    // A log that cannot be read says why, as the log writer's failures do.
    QMessageBox::warning(parent, "Tarnwick", FromModelText(WithCause(ExceptionMessage(error), ExceptionCause(error))));
  }
}

void OpenRunWindow(const TRunSourceFactory& open, const std::vector<std::string>& files) {
  // The files are opened before the window is constructed, so when `open` raises, no window is
  // left behind and the caller gets the exception.
  auto* window = new TQtRunWindow(open, open(files));
  window->ShowPlaced();
}

int RunViewer(const TRunSourceFactory& open, const std::vector<std::string>& files) {
  // QApplication keeps references to argc and argv, so they must outlive it.
  static int argc = 1;
  static char name[] = "tarnwick";
  static char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  QApplication::setStyle(new TQtStyle);
  OpenRunWindow(open, files);
  return QApplication::exec();
}
