// The live chart beside the main window, as the program shows it, on the
// offscreen platform with a 1920 x 1080 screen: where it stands, what it
// draws of the simulated device's signals, its figures, and its settings.
// Screenshots go to build/test-output/qt.
#include <gtest/gtest.h>

#include <qcustomplot.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/number_text.h"
#include "core/range_codes.h"
#include "device/device_library.h"
#include "device/library_loader.h"
#include "platform/framework/application.h"
#include "platform/framework/operator_input.h"
#include "platform/framework/registry.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_form_window.h"
#include "platform/qtchart/figures_line.h"
#include "platform/qtchart/qt_chart.h"
#include "platform/qtchart/qt_chart_window.h"
#include "platform/qtchart/run_window.h"
#include "tests/qt/qt_test_support.h"
#include "tests/support/program_settings.h"
#include "tests/support/temp_folder.h"
#include "ui/chart_settings.h"
#include "ui/main_form.h"
#include "ui/range_settings.h"

namespace {

/// The application with the Qt backend and its chart, the main form shown,
/// as the program makes them, with the simulator configured by `sim`.
class TShownWithChart {
 public:
  explicit TShownWithChart(const std::string& sim) {
    setenv("KELVUS_SIM", sim.c_str(), 1);
    FApplication = std::make_unique<TApplication>();
    Application->SetBackend(std::make_unique<TQtBackend>(&CreateQtChart));
    Application->Initialize();
    Application->CreateForm(MainForm);
    MainForm->Show();
    Settle();
  }
  ~TShownWithChart() {
    FApplication.reset();
    MainForm = nullptr;
    unsetenv("KELVUS_SIM");
  }
  static void Settle() {
    for (int i = 0; i < 5; ++i) Application->ProcessMessages();
  }
  TQtFormWindow& Window() const { return *QtWindowOf(*MainForm); }
  TQtChartWindow& Chart() const { return *QtChartWindowOf(MainForm->Chart->Chart()); }

 private:
  std::unique_ptr<TApplication> FApplication;
};

/// Both windows as they stand on the screen, on a plain desktop.
void SaveScreen(const TShownWithChart& shown, const std::string& name) {
  shown.Chart().Plot().replot(QCustomPlot::rpImmediateRefresh);
  const QRect main = shown.Window().frameGeometry(), chart = shown.Chart().frameGeometry();
  const QRect both = main.united(chart).adjusted(-12, -12, 12, 12);
  QImage screen(both.size(), QImage::Format_RGB32);
  screen.fill(QColor(0x5A, 0x6E, 0x7F));
  QPainter painter(&screen);
  painter.drawPixmap(main.topLeft() - both.topLeft(), shown.Window().grab());
  painter.drawPixmap(chart.topLeft() - both.topLeft(), shown.Chart().grab());
  painter.end();
  ASSERT_TRUE(screen.save(QString::fromStdString((TestOutputFolder() / name).string())));
}

/// A record stream file for the simulator's replay: counts from `counts(k)`,
/// the time field at `rate` records per second.
void WriteReplay(const std::string& path, int records, double rate,
                 const std::function<std::pair<std::uint16_t, std::uint16_t>(int)>& counts) {
  std::ofstream out(path, std::ios::binary);
  for (int k = 0; k < records; ++k) {
    const auto [c0, c1] = counts(k);
    const auto time = static_cast<std::uint32_t>(static_cast<double>(k) * 32e6 / rate);
    const std::uint8_t bytes[8] = {static_cast<std::uint8_t>(c0),         static_cast<std::uint8_t>(c0 >> 8),
                                   static_cast<std::uint8_t>(c1),         static_cast<std::uint8_t>(c1 >> 8),
                                   static_cast<std::uint8_t>(time),       static_cast<std::uint8_t>(time >> 8),
                                   static_cast<std::uint8_t>(time >> 16), static_cast<std::uint8_t>(time >> 24)};
    out.write(reinterpret_cast<const char*>(bytes), 8);
  }
}

/// The count nearest to volts under a range code.
std::uint16_t CountOf(double volts, RangeCode code) {
  const double low = CountsToVolts(0, code), step = CountsToVolts(1, code) - low;
  return static_cast<std::uint16_t>(std::lround((volts - low) / step));
}

/// Rows of the plot's image, inside the right half of strip `index`, where
/// the trace's colour shows.
std::vector<int> TraceRows(TQtChartWindow& chart, int index) {
  QCustomPlot& plot = chart.Plot();
  plot.replot(QCustomPlot::rpImmediateRefresh);
  const QImage image = plot.grab().toImage();
  const QRect strip = plot.axisRect(index)->rect();
  const QRgb colour = plot.graph(index)->pen().color().rgb();
  std::vector<int> rows;
  // The right half: the caption stands at the left, in the trace's colour.
  for (int y = strip.top() + 1; y < strip.bottom(); ++y) {
    for (int x = strip.center().x(); x < strip.right(); ++x) {
      if (image.pixel(x, y) == colour) {
        rows.push_back(y);
        break;
      }
    }
  }
  return rows;
}

int PixelRowOf(TQtChartWindow& chart, int index, double volts) {
  return static_cast<int>(std::lround(chart.Plot().axisRect(index)->axis(QCPAxis::atLeft)->coordToPixel(volts)));
}

QWidget& WidgetNamed(const TShownWithChart& shown, const std::string& name) {
  if (TComponent* component = MainForm->FindComponent(name)) {
    return *shown.Window().WidgetOf(dynamic_cast<TControl&>(*component));
  }
  throw std::runtime_error("no control " + name);
}

/// The figures' line names the log file, its folder shortened to fit, the
/// whole path in its tooltip.
void ExpectLogFileShown(TQtChartWindow& chart, const std::string& path) {
  const QString name = QString::fromStdString(std::filesystem::path(path).filename().string());
  const QString line = chart.LogFileLineText();
  EXPECT_TRUE(line.startsWith("Log file: ")) << line.toStdString();
  EXPECT_TRUE(line.endsWith("/" + name)) << line.toStdString();
  EXPECT_EQ(chart.findChild<QLabel*>("LogFile")->toolTip(), QString::fromStdString(path));
}

/// Starts, acquires a whole replay of `records` and stops, the span showing
/// all of it (500 ms at 1 M records/s).
void AcquireWholeReplay(std::uint64_t records) {
  MainForm->StartButton->Click();
  ASSERT_TRUE(RunLoopUntil([records] { return MainForm->Chart->Envelope().Records() == records; }));
  MainForm->Chart->SpanChanged(5);
  MainForm->StopButton->Click();
}

class ChartWindow : public testing::Test {
 protected:
  TTemporaryConfig FConfig;
  TTempFolder FTemp{"tarnwick-chart"};
};

// ---- Beside the window ----

TEST_F(ChartWindow, opens_beside_the_main_window_which_keeps_every_control_in_place) {
  // An entry that fits the device box: the window keeps its designed size.
  TShownWithChart shown("device 0 name=Short");
  TQtFormWindow& window = shown.Window();
  EXPECT_EQ(window.size(), QSize(216, 480));
  ASSERT_TRUE(shown.Chart().isVisible());
  EXPECT_EQ(shown.Chart().pos(), QPoint(window.frameGeometry().right() + 1 + 8, window.frameGeometry().top()));
  EXPECT_EQ(shown.Chart().height(), 480);
  EXPECT_EQ(shown.Chart().SpanBox().currentText(), "10 s");
  EXPECT_FALSE(shown.Chart().AutoScaleBox().isChecked());
  EXPECT_NE(QApplication::activeWindow(), &shown.Chart()) << "the chart must not take the keyboard from the window";
  for (const TControlLayout& row : MainFormLayout()) {
    EXPECT_EQ(WidgetNamed(shown, row.Name).geometry(), LaidOutPlace(row)) << row.Name;
  }
  SaveScreen(shown, "chart_beside_window_at_start.png");
}

TEST_F(ChartWindow, stands_beside_a_main_window_widened_for_its_device_entry) {
  TShownWithChart shown("device 0 name=Short");
  setenv("KELVUS_SIM", "device 0 name=Bench supply and scope, second shelf", 1);
  OperatorClick(*MainForm->DeviceDetectButton);
  TShownWithChart::Settle();
  TQtFormWindow& window = shown.Window();
  EXPECT_GT(window.width(), 216);
  EXPECT_EQ(shown.Chart().pos(), QPoint(window.frameGeometry().right() + 1 + 8, window.frameGeometry().top()));
}

TEST_F(ChartWindow, resizing_the_window_moves_the_chart_and_the_controls_keep_their_anchors) {
  // From the designed size: an entry that fits the device box.
  TShownWithChart shown("device 0 name=Short");
  const QPoint before = shown.Chart().pos();
  shown.Window().resize(316, 580);
  TShownWithChart::Settle();
  EXPECT_EQ(shown.Chart().pos(), before + QPoint(100, 0));
  for (const TControlLayout& row : MainFormLayout()) {
    QRect expected = WidenedPlace(row, 100);
    if (std::string(row.Name) == "LogMemo") expected.setHeight(211);
    EXPECT_EQ(WidgetNamed(shown, row.Name).geometry(), expected) << row.Name;
  }
  SaveScreen(shown, "chart_beside_window_resized.png");
  // Moved away by the operator, the chart stays where it was put.
  shown.Chart().move(shown.Chart().pos() + QPoint(0, 40));
  const QPoint away = shown.Chart().pos();
  shown.Window().resize(216, 480);
  TShownWithChart::Settle();
  EXPECT_EQ(shown.Chart().pos(), away);
}

TEST_F(ChartWindow, a_stored_size_larger_than_the_screen_opens_fitted_beside_the_window) {
  StoreChartSettings({.SpanMilliseconds = 10'000, .AutoScale = false, .Width = 3000, .Height = 2000});
  TShownWithChart shown("device 0");
  const QRect screen = shown.Chart().screen()->availableGeometry();
  const QRect chart = shown.Chart().frameGeometry(), window = shown.Window().frameGeometry();
  EXPECT_TRUE(screen.contains(chart)) << "chart at " << chart.x() << "," << chart.y() << " " << chart.width() << "x"
                                      << chart.height();
  EXPECT_FALSE(chart.intersects(window));
  EXPECT_EQ(chart.left(), window.right() + 1 + 8);
  EXPECT_EQ(chart.height(), screen.height());
  SaveScreen(shown, "chart_fitted_from_a_larger_stored_size.png");
}

TEST_F(ChartWindow, ctrl_g_in_the_window_reopens_a_closed_chart_and_changes_no_control) {
  TShownWithChart shown("device 0");
  const auto states = [] {
    std::vector<std::string> all;
    for (const TControlLayout& row : MainFormLayout()) {
      auto& control = dynamic_cast<TControl&>(*MainForm->FindComponent(row.Name));
      all.push_back(std::string(row.Name) + (control.Enabled() ? " on " : " off ") + control.Caption());
    }
    return all;
  };
  const auto before = states();
  shown.Chart().close();
  ASSERT_FALSE(shown.Chart().isVisible());
  QTest::keyClick(&shown.Window(), Qt::Key_G, Qt::ControlModifier);
  EXPECT_TRUE(shown.Chart().isVisible());
  EXPECT_EQ(states(), before);
  EXPECT_EQ(MainForm->LogMemo->Lines().Count(), 0) << "nothing pressed";
}

TEST_F(ChartWindow, escape_and_ctrl_w_close_the_chart_as_its_close_button_does) {
  TShownWithChart shown("device 0");
  for (const QKeyCombination key : {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::CTRL | Qt::Key_W)}) {
    ASSERT_TRUE(shown.Chart().isVisible());
    shown.Chart().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown.Chart()));
    QTest::keyClick(&shown.Chart(), key.key(), key.keyboardModifiers());
    EXPECT_FALSE(shown.Chart().isVisible()) << QKeySequence(key).toString().toStdString();
    shown.Chart().show();
  }
  EXPECT_FALSE(Application->Terminated()) << "only the chart closed";
}

TEST_F(ChartWindow, alt_with_an_underlined_letter_works_in_the_chart_as_in_the_window) {
  // As the program sets it: Open… shows only with something to open runs.
  SetRunSourceFactory([](const std::vector<std::string>&) -> std::unique_ptr<TRunSource> { return nullptr; });
  TShownWithChart shown("device 0");
  TQtChartWindow& chart = shown.Chart();
  chart.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&chart));
  QTest::keyClick(&chart, Qt::Key_U, Qt::AltModifier);
  // Clicked as a mouse would, after the button has shown itself pressed.
  for (int i = 0; i < 100 && !chart.AutoScaleBox().isChecked(); ++i) QTest::qWait(20);
  EXPECT_TRUE(chart.AutoScaleBox().isChecked());
  EXPECT_EQ(MainForm->Chart->Settings().AutoScale, true);
  chart.AutoScaleBox().setFocus();
  QTest::keyClick(&chart, Qt::Key_S, Qt::AltModifier);
  EXPECT_EQ(QApplication::focusWidget(), &chart.SpanBox());
  // Alt+P asks for a log (Alt+O is the main window's Stop); the dialog, once it shows, is closed.
  QString asked;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&asked, &answer] {
    if (QWidget* dialog = QApplication::activeModalWidget()) {
      asked = dialog->windowTitle();
      answer.stop();
      dialog->close();
    }
  });
  answer.start(20);
  QTest::keyClick(&chart, Qt::Key_P, Qt::AltModifier);
  for (int i = 0; i < 250 && asked.isEmpty(); ++i) QTest::qWait(20);
  EXPECT_EQ(asked.toStdString(), "Open a log (a split log: all its files)");
  SetRunSourceFactory(nullptr);
}

// ---- What it draws ----

TEST_F(ChartWindow, dc_inputs_draw_flat_lines_at_their_volts_against_each_channels_range) {
  TShownWithChart shown("rate 1000000; signal0 dc 1.25; signal1 dc -2.5");
  MainForm->AD0RangeRadios->SetItemIndex(2);  // 0-5V
  MainForm->AD1RangeRadios->SetItemIndex(3);  // ±5V
  MainForm->StartButton->Click();
  ASSERT_TRUE(MainForm->Acquisition->Acquiring());
  ASSERT_TRUE(RunLoopUntil([] { return MainForm->Chart->Envelope().Records() >= 300'000; }));
  MainForm->Chart->SpanChanged(4);  // 200 ms: the whole width
  MainForm->StopButton->Click();
  TQtChartWindow& chart = shown.Chart();
  SaveScreen(shown, "chart_dc_inputs.png");
  const double expected[2] = {1.25, -2.5};
  const double axes[2][2] = {{0.0, 5.0}, {-5.0, 5.0}};
  for (int i = 0; i < 2; ++i) {
    QCPAxis& volts = *chart.Plot().axisRect(i)->axis(QCPAxis::atLeft);
    EXPECT_DOUBLE_EQ(volts.range().lower, axes[i][0]);
    EXPECT_DOUBLE_EQ(volts.range().upper, axes[i][1]);
    const auto data = chart.Plot().graph(i)->data();
    ASSERT_GT(data->size(), 2 * chart.PlotWidth() / 2);
    for (const QCPGraphData& point : *data) EXPECT_NEAR(point.value, expected[i], 2e-4) << "strip " << i;
    // On the screen: one line, at the pixel row of those volts.
    const std::vector<int> rows = TraceRows(chart, i);
    ASSERT_FALSE(rows.empty()) << "strip " << i;
    EXPECT_LE(rows.back() - rows.front(), 1) << "strip " << i;
    EXPECT_NEAR(rows.front(), PixelRowOf(chart, i, expected[i]), 1) << "strip " << i;
    // The strip's caption stands above it, off the traces.
    auto* caption = dynamic_cast<QCPItemText*>(chart.Plot().item(i));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text().toStdString(), i == 0 ? "A/D 0  0-5V" : "A/D 1  \u00B15V");
    EXPECT_LE(caption->bottom->pixelPosition().y(), chart.Plot().axisRect(i)->rect().top()) << "strip " << i;
  }
}

TEST_F(ChartWindow, a_replayed_square_wave_shows_its_edges_and_a_single_record_spike) {
  // 0.5 s at 1 M records/s: channel 0 a 10 Hz square wave between 1 V and
  // 4 V, channel 1 at 0 V but for one record at +9 V.
  const std::string replay = FTemp.PathOf("square.bin");
  constexpr int kRecords = 500'000;
  WriteReplay(replay, kRecords, 1e6, [](int k) {
    const bool high = (k / 50'000) % 2 == 1;
    return std::pair{CountOf(high ? 4.0 : 1.0, 1), CountOf(k == 333'333 ? 9.0 : 0.0, 1)};
  });
  TShownWithChart shown("rate 1000000; replay " + replay);
  AcquireWholeReplay(kRecords);
  if (HasFatalFailure()) return;
  TQtChartWindow& chart = shown.Chart();
  SaveScreen(shown, "chart_square_wave.png");

  // The columns an edge falls in span both levels; the others hold one.
  const TChartFrame frame = MainForm->Chart->Frame(chart.PlotWidth());
  const TChartTrace& square = frame.Traces[0];
  int edges = 0, flat = 0;
  for (std::size_t c = 0; c < frame.Times.size(); ++c) {
    const bool low = std::abs(square.Lows[c] - 1.0) < 1e-3, high = std::abs(square.Highs[c] - 4.0) < 1e-3;
    if (low && high)
      ++edges;
    else if (std::abs(square.Highs[c] - square.Lows[c]) < 1e-3)
      ++flat;
  }
  EXPECT_EQ(edges, 9) << "ten half periods, nine edges between them";
  EXPECT_EQ(flat + edges, static_cast<int>(frame.Times.size()));
  // On the screen the trace reaches from the 1 V row to the 4 V row.
  const std::vector<int> rows = TraceRows(chart, 0);
  ASSERT_FALSE(rows.empty());
  EXPECT_NEAR(rows.front(), PixelRowOf(chart, 0, 4.0), 1);
  EXPECT_NEAR(rows.back(), PixelRowOf(chart, 0, 1.0), 1);
  // One record in half a million, shown in a single column.
  const TChartTrace& spike = frame.Traces[1];
  EXPECT_EQ(std::count_if(spike.Highs.begin(), spike.Highs.end(), [](double v) { return v > 8.99; }), 1);
  const std::vector<int> spikeRows = TraceRows(chart, 1);
  ASSERT_FALSE(spikeRows.empty());
  EXPECT_NEAR(spikeRows.front(), PixelRowOf(chart, 1, 9.0), 1);
}

// ---- A real device library ----

TEST_F(ChartWindow, draws_the_sigrok_demo_devices_level_and_sine_through_the_sigrok_library) {
  struct TSigrokLoaded {
    TSigrokLoaded() {
      setenv("KELVUS_SIGROK",
             "driver demo:analog_channels=2:logic_channels=0; rate 1000000; A0: amplitude=0; A0: offset=1.25", 1);
      Problem = LoadDeviceLibrary(TARNWICK_SIGROK_LIBRARY);
    }
    ~TSigrokLoaded() {
      Kelvus = LinkedDeviceLibrary();
      unsetenv("KELVUS_SIGROK");
    }
    std::optional<std::string> Problem;
  } sigrok;
  ASSERT_EQ(sigrok.Problem, std::nullopt);
  TShownWithChart shown("");
  MainForm->AD0RangeRadios->SetItemIndex(2);  // 0-5V
  MainForm->AD1RangeRadios->SetItemIndex(1);  // ±10V
  // Logged, so that every record reaches the chart, not one per buffer: the
  // demo's sine repeats every 20 records.
  MainForm->GivenNameEdit->SetText(FTemp.PathOf("demo.csv"));
  MainForm->StartButton->Click();
  ASSERT_TRUE(MainForm->Acquisition->Acquiring());
  ASSERT_TRUE(RunLoopUntil([] { return MainForm->Chart->Envelope().Records() >= 300'000; }));
  MainForm->Chart->SpanChanged(4);  // 200 ms: the whole width
  MainForm->StopButton->Click();
  TQtChartWindow& chart = shown.Chart();
  SaveScreen(shown, "chart_sigrok_demo.png");
  // The level: one line at 1.25 V. The demo's 10 V sine, many periods to a
  // pixel column: a band over the whole range.
  const std::vector<int> level = TraceRows(chart, 0);
  ASSERT_FALSE(level.empty());
  EXPECT_LE(level.back() - level.front(), 1);
  EXPECT_NEAR(level.front(), PixelRowOf(chart, 0, 1.25), 1);
  const std::vector<int> sine = TraceRows(chart, 1);
  ASSERT_FALSE(sine.empty());
  EXPECT_NEAR(sine.front(), PixelRowOf(chart, 1, 10.0), 2);
  EXPECT_NEAR(sine.back(), PixelRowOf(chart, 1, -10.0), 2);
}

// ---- The figures ----

TEST_F(ChartWindow, the_figures_show_the_records_the_rate_while_acquiring_the_device_time_and_the_log_file) {
  TShownWithChart shown("rate 1000000; signal0 dc 1; signal1 dc 2");
  const std::string log = FTemp.PathOf("Log.csv");
  MainForm->GivenNameEdit->SetText(log);
  MainForm->StartButton->Click();
  ASSERT_TRUE(RunLoopUntil([&] {
    const auto figures = shown.Chart().FigureTexts();
    return MainForm->Chart->Envelope().Records() >= 1'500'000 && figures.size() >= 2 &&
           figures[1] == "Rate: 1.00 M records/s";
  }));
  ExpectLogFileShown(shown.Chart(), log);
  SaveScreen(shown, "chart_figures_while_acquiring.png");
  MainForm->StopButton->Click();
  const auto records = MainForm->Chart->Envelope().Records();
  const std::vector<QString> figures = shown.Chart().FigureTexts();
  ASSERT_EQ(figures.size(), 3u) << "no rate once stopped, nothing queued";
  EXPECT_EQ(figures[0], QString::fromStdString("Records: " + CountText(records)));
  EXPECT_TRUE(figures[1].startsWith("Device time: ")) << figures[1].toStdString();
  const double seconds = static_cast<double>(records - 1) / 1e6;
  EXPECT_NEAR(figures[1].mid(13).chopped(2).toDouble(), seconds, 0.0011);
  const double mib = static_cast<double>(std::filesystem::file_size(log)) / (1 << 20);
  EXPECT_EQ(figures[2], QString("Log: %1 MiB").arg(mib, 0, 'f', 1));
  ExpectLogFileShown(shown.Chart(), log);  // the run's file stays named after Stop
}

TEST_F(ChartWindow, an_acquisition_that_the_device_ended_shows_no_rate_any_more) {
  const std::string replay = FTemp.PathOf("short.bin");
  constexpr int kRecords = 20'000;  // 0.2 s
  WriteReplay(replay, kRecords, 1e5, [](int k) {
    return std::pair{static_cast<std::uint16_t>(k), std::uint16_t{0x8000}};
  });
  TShownWithChart shown("rate 100000; replay " + replay);
  MainForm->StartButton->Click();
  ASSERT_TRUE(RunLoopUntil([] { return !MainForm->Acquisition->Acquiring(); }));
  TShownWithChart::Settle();
  const std::vector<QString> figures = shown.Chart().FigureTexts();
  ASSERT_EQ(figures.size(), 3u) << "no rate once the device ended the run";
  EXPECT_EQ(figures[0], QString::fromStdString("Records: " + CountText(kRecords)));
  EXPECT_TRUE(figures[1].startsWith("Device time: ")) << figures[1].toStdString();
  EXPECT_TRUE(TShownMainForm::Widget(*MainForm->StartButton).isEnabled());
  EXPECT_FALSE(TShownMainForm::Widget(*MainForm->StopButton).isEnabled());
}

TEST_F(ChartWindow, long_figures_and_a_deep_log_folder_never_widen_the_window) {
  TShownWithChart shown("device 0");
  TQtChartWindow& chart = shown.Chart();
  const int smallest = chart.minimumSizeHint().width();
  TChartFrame frame = MainForm->Chart->Frame(chart.PlotWidth());
  frame.Figures = {"Records: 12 345 678 901 234", "Rate: 32.00 M records/s", "Device time: 123456.789 s",
                   "Log: 987654.3 MiB", "Queued: 4096.0 MiB"};
  frame.LogFile = "/home/operator/measurements/2026/december/bench three/Log 20261216_190000-0002.csv";
  for (const char* name : {"Figures", "LogFile"}) {
    const QLabel& line = *chart.findChild<QLabel*>(name);
    for (const int width : {1300, 420}) {
      chart.resize(width, chart.height());
      TShownWithChart::Settle();
      chart.Draw(frame);
      EXPECT_EQ(chart.width(), width);
      EXPECT_EQ(chart.minimumSizeHint().width(), smallest);
      EXPECT_LE(line.fontMetrics().horizontalAdvance(line.text()), line.width()) << line.text().toStdString();
      // The file's name stays whole; its folders give way.
      EXPECT_TRUE(chart.LogFileLineText().endsWith("/Log 20261216_190000-0002.csv"))
          << chart.LogFileLineText().toStdString();
      EXPECT_TRUE(chart.FiguresLineText().startsWith("Records: 12")) << chart.FiguresLineText().toStdString();
    }
  }
}

TEST_F(ChartWindow, figures_wrap_onto_lines_as_the_width_needs_and_none_is_cut) {
  TShownWithChart shown("device 0");
  TQtChartWindow& chart = shown.Chart();
  TChartFrame frame = MainForm->Chart->Frame(chart.PlotWidth());
  frame.Figures = {"Records: 12345678901234", "Rate: 32.00 M records/s", "Device time: 123456.789 s",
                   "Log: 987654.3 MiB", "Queued: 4096.0 MiB"};
  struct TCase {
    int Width;
    int LeastLines, MostLines;
  };
  for (const TCase& c : {TCase{1600, 1, 1}, TCase{700, 2, 3}, TCase{420, 3, 5}}) {
    chart.resize(c.Width, chart.height());
    TShownWithChart::Settle();
    chart.Draw(frame);
    TShownWithChart::Settle();
    const QString text = chart.FiguresLineText();
    const QStringList lines = text.split('\n');
    EXPECT_GE(lines.size(), c.LeastLines) << c.Width << ": " << text.toStdString();
    EXPECT_LE(lines.size(), c.MostLines) << c.Width << ": " << text.toStdString();
    EXPECT_FALSE(text.contains(QChar(0x2026))) << text.toStdString();
    // Every figure whole, on one line, in order.
    QString joined = lines.join("     ");
    for (const std::string& figure : frame.Figures) EXPECT_TRUE(joined.contains(QString::fromStdString(figure)));
    // Each line's label is as wide as the window lets it be, and its line fits.
    const auto labels = chart.findChildren<QLabel*>(QRegularExpression("^Figures[0-9]*$"));
    for (const QLabel* label : labels) {
      if (label->isHidden()) continue;
      EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width()) << label->text().toStdString();
    }
    EXPECT_EQ(chart.width(), c.Width);
  }
}

TEST_F(ChartWindow, figure_lines_break_between_figures_and_a_figure_alone_too_wide_at_its_spaces) {
  TShownWithChart shown("device 0");
  const QFontMetrics metrics = shown.Chart().fontMetrics();
  const int a = metrics.horizontalAdvance("Records: 1"), gap = metrics.horizontalAdvance("     ");
  const std::vector<QString> figures = {"Records: 1", "Records: 2", "Records: 3"};
  EXPECT_EQ(FigureLines(figures, metrics, 3 * a + 2 * gap + 2),
            std::vector<QString>({"Records: 1     Records: 2     Records: 3"}));
  EXPECT_EQ(FigureLines(figures, metrics, 2 * a + 2 * gap),
            std::vector<QString>({"Records: 1     Records: 2", "Records: 3"}));
  EXPECT_EQ(FigureLines(figures, metrics, a), std::vector<QString>({"Records: 1", "Records: 2", "Records: 3"}));
  // Narrower than a figure: its words on lines of their own, never cut.
  EXPECT_EQ(FigureLines({"Records: 1"}, metrics, a - 1), std::vector<QString>({"Records:", "1"}));
  EXPECT_EQ(FigureLines({"Unbreakable"}, metrics, 1), std::vector<QString>({"Unbreakable"}));
  EXPECT_TRUE(FigureLines({}, metrics, 100).empty());
}

TEST_F(ChartWindow, a_clipped_input_is_marked_at_the_range_ends_and_read_out_as_clipped) {
  // 0.2 s at 1 M records/s: channel 0 a sine too large for its range, cut
  // at counts 0 and 0xFFFF for part of each period; channel 1 steady.
  const std::string replay = FTemp.PathOf("clipped.bin");
  constexpr int kRecords = 200'000;
  WriteReplay(replay, kRecords, 1e6, [](int k) {
    const double count = 32768.0 + 60000.0 * std::sin(2 * M_PI * k / 50'000.0);
    return std::pair{static_cast<std::uint16_t>(std::clamp(count, 0.0, 65535.0)), std::uint16_t{0x9000}};
  });
  TShownWithChart shown("rate 1000000; replay " + replay);
  AcquireWholeReplay(kRecords);
  if (HasFatalFailure()) return;
  TQtChartWindow& chart = shown.Chart();
  SaveScreen(shown, "chart_clipped.png");

  const TChartFrame frame = MainForm->Chart->Frame(chart.PlotWidth());
  const TChartTrace& sine = frame.Traces[0];
  ASSERT_EQ(sine.Clipped.size(), frame.Times.size());
  std::size_t high = 0, low = 0, highAt = 0, plainAt = 0;
  for (std::size_t c = 0; c < frame.Times.size(); ++c) {
    if ((sine.Clipped[c] & TChartTrace::ClippedHigh) != 0) high += 1, highAt = c;
    if ((sine.Clipped[c] & TChartTrace::ClippedLow) != 0) low += 1;
    if (sine.Clipped[c] == 0) plainAt = c;
  }
  // Four periods, cut at each end for a little over a third of each.
  EXPECT_GT(high, frame.Times.size() / 8);
  EXPECT_GT(low, frame.Times.size() / 8);
  EXPECT_LT(high + low, frame.Times.size());
  for (std::uint8_t clipped : frame.Traces[1].Clipped) EXPECT_EQ(clipped, 0);
  // The marks stand in the first strip only (its graphs after the two
  // traces): a stroke (two points and a gap) each time the sine is cut, at
  // the top four times, at the bottom four times.
  QCustomPlot& plot = chart.Plot();
  EXPECT_EQ(plot.graph(2)->dataCount(), 4 * 3);
  EXPECT_EQ(plot.graph(3)->dataCount(), 4 * 3);
  EXPECT_EQ(plot.graph(4)->dataCount() + plot.graph(5)->dataCount(), 0);
  // Drawn in their own colour along the range's ends.
  const QImage image = plot.grab().toImage();
  const QRect strip = plot.axisRect(0)->rect();
  int marked = 0;
  for (int x = strip.left(); x <= strip.right(); ++x) {
    for (int y = strip.top(); y <= strip.top() + 2; ++y) marked += image.pixel(x, y) == QColor(0xE6, 0x8A, 0x00).rgb();
  }
  EXPECT_GT(marked, strip.width() / 10);

  // The cursor over a clipped column, then over one that is not.
  QCPAxis& time = *plot.axisRect(1)->axis(QCPAxis::atBottom);
  const int y = plot.axisRect(0)->rect().center().y();
  EXPECT_TRUE(chart.ReadoutText().isEmpty());
  QTest::mouseMove(&plot, QPoint(static_cast<int>(std::lround(time.coordToPixel(frame.Times[highAt]))), y));
  EXPECT_TRUE(chart.ReadoutText().contains("A/D 0: ")) << chart.ReadoutText().toStdString();
  EXPECT_TRUE(chart.ReadoutText().contains(" V (clipped)    A/D 1: ")) << chart.ReadoutText().toStdString();
  EXPECT_FALSE(chart.ReadoutText().section("A/D 1: ", 1).contains("clipped")) << chart.ReadoutText().toStdString();
  QTest::mouseMove(&plot, QPoint(static_cast<int>(std::lround(time.coordToPixel(frame.Times[plainAt]))), y));
  EXPECT_FALSE(chart.ReadoutText().contains("clipped")) << chart.ReadoutText().toStdString();
}

// ---- Stop, Start and the settings ----

TEST_F(ChartWindow, keeps_the_last_view_at_stop_and_clears_it_at_the_next_start) {
  TShownWithChart shown("rate 1000000; signal0 dc 3; signal1 dc 3");
  MainForm->StartButton->Click();
  ASSERT_TRUE(RunLoopUntil([] { return MainForm->Chart->Envelope().Records() >= 200'000; }));
  MainForm->StopButton->Click();
  const auto kept = shown.Chart().Plot().graph(0)->data()->size();
  ASSERT_GT(kept, 0);
  for (int i = 0; i < 20; ++i) Application->ProcessMessages();
  EXPECT_EQ(shown.Chart().Plot().graph(0)->data()->size(), kept);
  setenv("KELVUS_SIM", "rate 1000000; signal0 dc 3; signal1 dc 3; start 0x40000000", 1);
  MainForm->StartButton->Click();
  EXPECT_EQ(MainForm->Chart->Envelope().Records(), 0u);
  EXPECT_EQ(shown.Chart().Plot().graph(0)->data()->size(), 0);
  ASSERT_TRUE(RunLoopUntil([] { return MainForm->Chart->Envelope().Records() >= 1000; }));
  MainForm->StopButton->Click();
  // The new run's time axis starts at its own first record.
  EXPECT_NEAR(shown.Chart().Plot().axisRect(1)->axis(QCPAxis::atBottom)->range().lower, 0x40000000 / 32e6, 1e-3);
}

TEST_F(ChartWindow, the_wheel_and_the_controls_set_the_span_and_scale_which_the_next_start_restores) {
  {
    TShownWithChart shown("device 0");
    EXPECT_EQ(StoredSetting("ChartSpan"), -99) << "opening stores nothing";
    QCustomPlot& plot = shown.Chart().Plot();
    const QPointF middle(plot.width() / 2.0, plot.height() / 2.0);
    // Two notches away from the operator: a shorter span, closer up.
    QWheelEvent wheel(middle, plot.mapToGlobal(middle), {}, {0, 240}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(&plot, &wheel);
    EXPECT_EQ(shown.Chart().SpanBox().currentText(), "2 s");
    EXPECT_EQ(StoredSetting("ChartSpan"), 2000);
    QTest::mouseClick(&shown.Chart().AutoScaleBox(), Qt::LeftButton, {}, QPoint(6, 6));
    EXPECT_EQ(MainForm->Chart->Settings().AutoScale, true);
    EXPECT_EQ(StoredSetting("ChartAutoScale"), 1);
    shown.Chart().resize(800, 600);
    TShownWithChart::Settle();
    MainForm->Close();
    EXPECT_EQ(StoredSetting("ChartWidth"), 800);
    EXPECT_EQ(StoredSetting("ChartHeight"), 600);
    EXPECT_EQ(StoredSetting("AD0Range"), -99) << "the range choices are stored only when changed";
  }
  TShownWithChart again("device 0");
  EXPECT_EQ(again.Chart().SpanBox().currentText(), "2 s");
  EXPECT_TRUE(again.Chart().AutoScaleBox().isChecked());
  EXPECT_EQ(again.Chart().size(), QSize(800, 600));
  EXPECT_EQ(MainForm->AD0RangeRadios->ItemIndex(), 1);
}

TEST_F(ChartWindow, auto_scale_fits_the_axis_around_the_signal) {
  TShownWithChart shown("rate 1000000; signal0 dc 1; signal1 dc -0.5");
  MainForm->Chart->ScaleChanged(true);
  MainForm->StartButton->Click();
  MainForm->Chart->SpanChanged(4);  // 200 ms
  ASSERT_TRUE(RunLoopUntil([] { return MainForm->Chart->Envelope().Records() >= 300'000; }));
  MainForm->StopButton->Click();
  SaveScreen(shown, "chart_auto_scale.png");
  // ±10V: a steady input gets half a percent of the range either side.
  const QCPRange range = shown.Chart().Plot().axisRect(0)->axis(QCPAxis::atLeft)->range();
  EXPECT_NEAR(range.lower, 1.0 - 0.1, 1e-3);
  EXPECT_NEAR(range.upper, 1.0 + 0.1, 1e-3);
  const std::vector<int> rows = TraceRows(shown.Chart(), 0);
  ASSERT_FALSE(rows.empty());
  EXPECT_NEAR(PixelRowOf(shown.Chart(), 0, 1.0), rows.front(), 1);
}

}  // namespace
