// --plot end to end: the real program logs a replayed square wave, draws the
// log to a picture without a display, and the picture's pixels show the
// wave's edges at their times.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/range_codes.h"
#include "tests/e2e/program_process.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr double kRate = 100'000;
/// 0.5 s; channel 0 a 10 Hz square wave from 1 V to 4 V, starting low.
constexpr int kRecords = 50'000;
constexpr int kHalfPeriod = 5'000;

std::uint16_t CountOf(double volts, RangeCode code) {
  const double low = CountsToVolts(0, code), step = CountsToVolts(1, code) - low;
  return static_cast<std::uint16_t>(std::lround((volts - low) / step));
}

void WriteSquareWave(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  for (int k = 0; k < kRecords; ++k) {
    const std::uint16_t c0 = CountOf((k / kHalfPeriod) % 2 == 1 ? 4.0 : 1.0, 1), c1 = CountOf(0.5, 1);
    const auto time = static_cast<std::uint32_t>(static_cast<double>(k) * 32e6 / kRate);
    const std::uint8_t bytes[8] = {static_cast<std::uint8_t>(c0),         static_cast<std::uint8_t>(c0 >> 8),
                                   static_cast<std::uint8_t>(c1),         static_cast<std::uint8_t>(c1 >> 8),
                                   static_cast<std::uint8_t>(time),       static_cast<std::uint8_t>(time >> 8),
                                   static_cast<std::uint8_t>(time >> 16), static_cast<std::uint8_t>(time >> 24)};
    out.write(reinterpret_cast<const char*>(bytes), 8);
  }
}

class PlotPicture : public testing::Test {
 protected:
  e2e::TExit Run(const std::vector<std::string>& arguments, const std::string& simulation = "") {
    const std::map<std::string, std::string> environment = {{"KELVUS_SIM", simulation},
                                                            {"XDG_CONFIG_HOME", FFolder.PathOf("config")}};
    return e2e::TProgramProcess(TARNWICK_PROGRAM, arguments, FFolder.Path(), environment).Wait();
  }
  /// The square wave logged by the program; without a run record, so that
  /// the strips fit the trace as they do for any log without one.
  void LogSquareWave() {
    WriteSquareWave(FFolder.PathOf("square.bin"));
    const e2e::TExit logged = Run({"--headless", "--quiet", "--seconds", "1", "--range0", "1", "--range1", "1", "--log",
                                   "run.csv", "--no-run-record"},
                                  "rate 100000; replay " + FFolder.PathOf("square.bin"));
    ASSERT_EQ(logged.status, 0) << logged.err;
  }

  TTempFolder FFolder{"tarnwick-plot"};
};

bool IsBlack(QRgb pixel) { return qRed(pixel) < 40 && qGreen(pixel) < 40 && qBlue(pixel) < 40; }

/// The axis box lines: rows more than half black.
std::vector<int> AxisRows(const QImage& image) {
  std::vector<int> rows;
  for (int y = 0; y < image.height(); ++y) {
    int black = 0;
    for (int x = 0; x < image.width(); ++x) black += IsBlack(image.pixel(x, y)) ? 1 : 0;
    if (black > image.width() / 2) rows.push_back(y);
  }
  return rows;
}

TEST_F(PlotPicture, a_logged_square_wave_shows_its_edges_at_their_times) {
  LogSquareWave();
  const e2e::TExit plotted = Run({"--plot", "run.csv", "-o", "run.png", "--from", "0", "--to", "0.5"});
  ASSERT_EQ(plotted.status, 0) << plotted.err;
  const QImage image(QString::fromStdString(FFolder.PathOf("run.png")));
  ASSERT_FALSE(image.isNull());
  std::filesystem::create_directories(TARNWICK_TEST_OUTPUT_DIR);
  image.save(QString::fromStdString(std::string(TARNWICK_TEST_OUTPUT_DIR) + "/plot_square_wave.png"));

  // The upper strip's box: its top line, and where that line runs.
  const std::vector<int> rows = AxisRows(image);
  ASSERT_GE(rows.size(), 2u);
  const int top = rows.front();
  int left = 0, right = image.width() - 1;
  while (!IsBlack(image.pixel(left, top))) ++left;
  while (!IsBlack(image.pixel(right, top))) --right;
  int bottom = top + 1;
  while (bottom < image.height() && !IsBlack(image.pixel((left + right) / 2, bottom))) ++bottom;

  // The trace's columns: an edge is a vertical run from the low to the high level.
  const QRgb trace = QColor(0x1F, 0x4E, 0xA8).rgb();
  std::vector<int> heights;
  int highest = bottom, lowest = top;
  for (int x = left + 1; x < right; ++x) {
    int height = 0;
    for (int y = top + 1; y < bottom; ++y) {
      if (image.pixel(x, y) != trace) continue;
      ++height;
      highest = std::min(highest, y);
      lowest = std::max(lowest, y);
    }
    heights.push_back(height);
  }
  ASSERT_GT(lowest - highest, (bottom - top) / 2) << "the wave spans most of its strip";
  // A vertical run may fall into two neighbouring pixel columns.
  std::vector<double> edges;
  const int span = lowest - highest;
  for (std::size_t i = 0; i < heights.size();) {
    if (heights[i] <= 2) {
      ++i;
      continue;
    }
    double sum = 0, weighted = 0;
    std::size_t end = i;
    for (; end < heights.size() && (heights[end] > 2 || (end + 1 < heights.size() && heights[end + 1] > 2)); ++end) {
      sum += heights[end];
      weighted += heights[end] * static_cast<double>(end);
    }
    if (sum >= span * 0.8) edges.push_back(left + 1 + weighted / sum);
    i = end;
  }
  ASSERT_EQ(edges.size(), 9u) << "ten half periods, nine edges between them";
  for (std::size_t k = 0; k < edges.size(); ++k) {
    const double seconds = 0.05 * static_cast<double>(k + 1);
    EXPECT_NEAR(edges[k], left + seconds / 0.5 * (right - left), 2.0) << "edge " << k + 1;
  }
}

TEST_F(PlotPicture, svg_and_pdf_by_the_extension_and_a_cut_off_log_is_drawn_and_told) {
  LogSquareWave();
  for (const std::string name : {"run.svg", "run.pdf"}) {
    const e2e::TExit plotted = Run({"--plot", "run.csv", "--output", name});
    ASSERT_EQ(plotted.status, 0) << plotted.err;
    std::ifstream in(FFolder.PathOf(name), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(text.find(name == "run.svg" ? "<svg" : "%PDF"), std::string::npos) << name;
  }
  std::ofstream(FFolder.PathOf("run.csv"), std::ios::binary | std::ios::app) << "499990,1.0";
  const e2e::TExit cut = Run({"--plot", "run.csv", "-o", "cut.png"});
  EXPECT_EQ(cut.status, 3);
  EXPECT_EQ(cut.err, "tarnwick: run.csv, line " + std::to_string(kRecords + 2) +
                         ": the last line is cut off: the run is shown up to the line before\n");
  EXPECT_FALSE(QImage(QString::fromStdString(FFolder.PathOf("cut.png"))).isNull());
  // An unknown picture type is a usage error, found before anything is read.
  const e2e::TExit wrong = Run({"--plot", "run.csv", "-o", "run.gif"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_NE(wrong.err.find("run.gif"), std::string::npos);
}

}  // namespace
