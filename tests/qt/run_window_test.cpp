// The run window on Qt's offscreen platform: a logged square wave shown
// whole while it is read, then zoomed to a few hundred records, panned and
// read out. Screenshots go to build/test-output/qt.

#include <gtest/gtest.h>

#include <qcustomplot.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/block_processor.h"
#include "core/csv_lines.h"
#include "platform/qtchart/qt_run_window.h"
#include "tests/support/temp_folder.h"
#include "ui/log_run_source.h"
#include "viewer/run_frame.h"

namespace {

constexpr double kRate = 100'000;
/// 2 s: channel 0 a 10 Hz square wave from 1 V to 4 V (range code 1),
/// starting low; channel 1 a slow ramp.
constexpr int kRecords = 200'000;
constexpr int kHalfPeriod = 5'000;

std::uint16_t CountOf(double volts) {
  const double low = CountsToVolts(0, 1), step = CountsToVolts(1, 1) - low;
  return static_cast<std::uint16_t>(std::lround((volts - low) / step));
}

/// The log as the program writes it, split into two files.
std::vector<std::string> WriteLog(const TTempFolder& folder) {
  std::vector<std::uint8_t> records(8 * kRecords);
  for (int k = 0; k < kRecords; ++k) {
    const std::uint16_t c0 = CountOf((k / kHalfPeriod) % 2 == 1 ? 4.0 : 1.0);
    const auto c1 = static_cast<std::uint16_t>(32768 + k / 20);
    const auto time = static_cast<std::uint32_t>(static_cast<double>(k) * 32e6 / kRate);
    std::uint8_t* r = &records[8 * static_cast<std::size_t>(k)];
    const std::uint8_t bytes[8] = {static_cast<std::uint8_t>(c0),         static_cast<std::uint8_t>(c0 >> 8),
                                   static_cast<std::uint8_t>(c1),         static_cast<std::uint8_t>(c1 >> 8),
                                   static_cast<std::uint8_t>(time),       static_cast<std::uint8_t>(time >> 8),
                                   static_cast<std::uint8_t>(time >> 16), static_cast<std::uint8_t>(time >> 24)};
    std::copy(bytes, bytes + 8, r);
  }
  TCsvLineEncoder encoder;
  encoder.Prepare(1, 1, '.');
  std::vector<std::string> paths;
  for (int f = 0; f < 2; ++f) {
    const std::size_t count = kRecords / 2;
    std::string text(TCsvLineEncoder::BufferSize(count), '\0');
    char* end = encoder.Encode(&records[8 * count * static_cast<std::size_t>(f)], count, text.data());
    text.resize(static_cast<std::size_t>(end - text.data()));
    paths.push_back(folder.PathOf(f == 0 ? "run.csv" : "run-0002.csv"));
    std::ofstream(paths.back(), std::ios::binary) << CsvHeader << text;
  }
  return paths;
}

QApplication& App() {
  static int argc = 1;
  static char name[] = "run_window_test";
  static char* argv[] = {name, nullptr};
  // Never destroyed: Qt's own objects would go after it at exit.
  static auto* application = new QApplication(argc, argv);
  return *application;
}

void Save(TQtRunWindow& window, const std::string& name) {
  std::filesystem::create_directories(TARNWICK_TEST_OUTPUT_DIR);
  window.grab().save(QString::fromStdString(std::string(TARNWICK_TEST_OUTPUT_DIR) + "/" + name));
}

/// Columns whose extremes reach both levels of the square wave.
int Edges(const TChartFrame& frame) {
  int edges = 0;
  const TChartTrace& square = frame.Traces[0];
  for (std::size_t c = 0; c < frame.Times.size(); ++c) {
    if (std::abs(square.Lows[c] - 1.0) < 1e-3 && std::abs(square.Highs[c] - 4.0) < 1e-3) ++edges;
  }
  return edges;
}

class RunWindow : public testing::Test {
 protected:
  RunWindow() { App(); }
  /// Lets the window poll until the files are read (at most 60 s).
  void WaitUntilRead(TQtRunWindow& window) {
    QElapsedTimer timer;
    timer.start();
    while (window.ProgressShown() && timer.elapsed() < 60'000) QTest::qWait(20);
    ASSERT_FALSE(window.ProgressShown());
  }
  int X(TQtRunWindow& window, double seconds) {
    return static_cast<int>(std::lround(window.Plot().axisRect(1)->axis(QCPAxis::atBottom)->coordToPixel(seconds)));
  }

  TTempFolder FFolder{"tarnwick-run-window"};
};

TEST_F(RunWindow, shows_the_whole_run_then_zooms_to_single_records_pans_and_reads_out) {
  const std::vector<std::string> files = WriteLog(FFolder);
  TQtRunWindow window(&TLogRunSource::Open, TLogRunSource::Open(files));
  window.show();
  WaitUntilRead(window);
  // The whole run, both files: 40 half periods, 39 edges.
  EXPECT_DOUBLE_EQ(window.From(), 0.0);
  EXPECT_NEAR(window.To(), (kRecords - 1) / kRate, 1e-6);
  EXPECT_EQ(Edges(window.Frame()), 39);
  Save(window, "run_window_whole.png");

  // The wheel zooms in about the cursor: the time under it keeps its place
  // in the span.
  const int x = X(window, 0.5);
  const double at = (0.5 - window.From()) / (window.To() - window.From());
  for (int notch = 0; notch < 3; ++notch) {
    QWheelEvent wheel(QPointF(x, window.Plot().height() / 2), window.Plot().mapToGlobal(QPointF(x, 100)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&window.Plot(), &wheel);
  }
  EXPECT_NEAR(window.To() - window.From(), (kRecords - 1) / kRate * 0.512, 1e-6);
  EXPECT_NEAR((0.5 - window.From()) / (window.To() - window.From()), at, 0.01);

  // A box drawn with the right button: a few hundred records across the
  // edge at 0.1 s, each its own column.
  window.ShowSpan(0.0985, 0.1015);
  const TChartFrame& zoomed = window.Frame();
  EXPECT_EQ(zoomed.Times.size(), 301u);
  EXPECT_EQ(Edges(zoomed), 0) << "no column holds two records";
  Save(window, "run_window_zoom.png");
  const int left = X(window, 0.0995), right = X(window, 0.1005);
  const int y = window.Plot().height() / 2;
  QTest::mousePress(&window.Plot(), Qt::RightButton, Qt::NoModifier, QPoint(left, y));
  QTest::mouseMove(&window.Plot(), QPoint(right, y));
  QTest::mouseRelease(&window.Plot(), Qt::RightButton, Qt::NoModifier, QPoint(right, y));
  EXPECT_NEAR(window.From(), 0.0995, 2e-5);
  EXPECT_NEAR(window.To(), 0.1005, 2e-5);
  EXPECT_NEAR(static_cast<double>(window.Frame().Times.size()), 100.0, 1.0);

  // Dragging to the right shows earlier records: a tenth of the width, a
  // tenth of the span.
  const double from = window.From(), span = window.To() - window.From();
  const int width = window.Plot().axisRect(1)->rect().width();
  QTest::mousePress(&window.Plot(), Qt::LeftButton, Qt::NoModifier, QPoint(left, y));
  QTest::mouseMove(&window.Plot(), QPoint(left + width / 10, y));
  QTest::mouseRelease(&window.Plot(), Qt::LeftButton, Qt::NoModifier, QPoint(left + width / 10, y));
  EXPECT_NEAR(window.From(), from - span / 10, span / width * 2);

  // Under the cursor: the time and both channels' volts of the record there
  // (the wave is high from 0.05 s to 0.1 s).
  window.ShowSpan(0.0985, 0.1015);
  QTest::mouseMove(&window.Plot(), QPoint(X(window, 0.0990), y));
  const QString readout = window.ReadoutText();
  EXPECT_TRUE(readout.startsWith("0.0990")) << readout.toStdString();
  EXPECT_TRUE(readout.contains("A/D 0: 4.000 V")) << readout.toStdString();
  QTest::mouseMove(&window.Plot(), QPoint(X(window, 0.1010), y));
  EXPECT_TRUE(window.ReadoutText().contains("A/D 0: 1.000 V")) << window.ReadoutText().toStdString();
}

TEST_F(RunWindow, a_run_of_one_record_shows_it_as_a_dot_in_the_middle) {
  const std::string path = FFolder.PathOf("one.csv");
  std::ofstream(path, std::ios::binary) << CsvHeader << "0,2.5,0.5\r\n";
  TQtRunWindow window(&TLogRunSource::Open, TLogRunSource::Open({path}));
  window.show();
  WaitUntilRead(window);
  ASSERT_EQ(window.Frame().Times.size(), 1u);
  EXPECT_NEAR(window.From(), -window.To(), 1e-12) << "the record at 0 s in the middle";
  EXPECT_LT(window.From(), 0.0);
  EXPECT_DOUBLE_EQ(window.Plot().axisRect(0)->axis(QCPAxis::atBottom)->range().lower, window.From());
  EXPECT_EQ(window.Plot().graph(0)->scatterStyle().shape(), QCPScatterStyle::ssDisc);
  Save(window, "run_window_one_record.png");
}

TEST_F(RunWindow, exports_the_box_shown_in_the_background) {
  const std::vector<std::string> files = WriteLog(FFolder);
  TQtRunWindow window(&TLogRunSource::Open, TLogRunSource::Open(files));
  window.show();
  WaitUntilRead(window);
  auto* exportButton = window.findChild<QPushButton*>("ExportButton");
  ASSERT_NE(exportButton, nullptr);
  EXPECT_TRUE(exportButton->isEnabled());

  // A box across the seam of the two files at 1 s.
  window.ShowSpan(0.9, 1.1);
  const int y = window.Plot().height() / 2;
  QTest::mousePress(&window.Plot(), Qt::RightButton, Qt::NoModifier, QPoint(X(window, 0.99), y));
  QTest::mouseMove(&window.Plot(), QPoint(X(window, 1.01), y));
  QTest::mouseRelease(&window.Plot(), Qt::RightButton, Qt::NoModifier, QPoint(X(window, 1.01), y));
  const double from = window.From(), to = window.To();
  ASSERT_NEAR(from, 0.99, 1e-3);
  window.ExportShown(QString::fromStdString(FFolder.PathOf("box.csv")));
  EXPECT_TRUE(window.Exporting());
  EXPECT_FALSE(exportButton->isEnabled()) << "one export at a time";
  QElapsedTimer timer;
  timer.start();
  while (window.Exporting() && timer.elapsed() < 60'000) QTest::qWait(20);
  EXPECT_EQ(window.ExportText().toStdString(), "Exported box.csv");
  EXPECT_TRUE(exportButton->isEnabled());

  // Every record of the box, as the log's files hold them: record k lies
  // at k * 10 µs, 320 ticks.
  std::string lines;
  for (const std::string& file : files) {
    std::ifstream in(file, std::ios::binary);
    lines += std::string(std::istreambuf_iterator<char>(in), {}).substr(CsvHeader.size());
  }
  const std::uint64_t first = (SecondsToTicks(from) + 319) / 320, last = SecondsToTicks(to) / 320;
  std::string expected(CsvHeader);
  std::size_t at = 0;
  for (std::uint64_t k = 0; k <= last; ++k) {
    const std::size_t end = lines.find('\n', at) + 1;
    if (k >= first) expected += lines.substr(at, end - at);
    at = end;
  }
  std::ifstream exported(FFolder.PathOf("box.csv"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(exported), {}), expected);
  EXPECT_TRUE(std::filesystem::exists(FFolder.PathOf("box.run.json")));
}

}  // namespace
