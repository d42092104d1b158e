/*
 * Adapts the framework's chart interface to a Qt window, passing calls straight on except Show(),
 * which waits for the event loop. The window gets a reference to the chart so that it can call the
 * chart's handlers.
 */
#include "platform/qtchart/qt_chart.h"

#include <QPointer>
#include <QTimer>

#include "platform/qtchart/qt_chart_window.h"

namespace {

class TQtChart final : public TChart {
 public:
  explicit TQtChart(TForm& form) : FWindow(new TQtChartWindow(form, *this)) {}
  // The QPointer turns null if the window was deleted elsewhere, and deleting null does nothing.
  ~TQtChart() override { delete FWindow.data(); }

  void Show() override {
    // Once the loop runs: by then the form has its window and shows.
    QTimer::singleShot(0, FWindow.data(), [window = FWindow] {
      if (!window.isNull()) window->ShowBesideForm();
    });
  }
  void Draw(const TChartFrame& frame) override { FWindow->Draw(frame); }
  int PlotWidth() const override { return FWindow->PlotWidth(); }
  void SetSpans(const std::vector<std::string>& captions, int selected) override {
    FWindow->SetSpans(captions, selected);
  }
  void SetAutoScale(bool autoScale) override { FWindow->SetAutoScale(autoScale); }
  void Size(int& width, int& height) const override {
    width = FWindow->width();
    height = FWindow->height();
  }
  void SetSize(int width, int height) override { FWindow->SetWindowSize(width, height); }

  TQtChartWindow* Window() const { return FWindow.data(); }

 private:
  QPointer<TQtChartWindow> FWindow;
};

}  // namespace

std::unique_ptr<TChart> CreateQtChart(TForm& form) { return std::make_unique<TQtChart>(form); }

TQtChartWindow* QtChartWindowOf(const TChart& chart) {
  // A chart of another class fails the cast and gives nullptr.
  const auto* qtChart = dynamic_cast<const TQtChart*>(&chart);
  return qtChart != nullptr ? qtChart->Window() : nullptr;
}
