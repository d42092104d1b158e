#include "platform/qtchart/qt_chart.h"

#include <QPointer>
#include <QTimer>

#include "platform/qtchart/qt_chart_window.h"

namespace {

class TQtChart final : public TChart {
 public:
  explicit TQtChart(TForm& form) : window_(new TQtChartWindow(form, *this)) {}
  ~TQtChart() override { delete window_.data(); }

  void Show() override {
    // Once the loop runs: by then the form has its window and shows.
    QTimer::singleShot(0, window_.data(), [window = window_] {
      if (!window.isNull()) window->ShowBesideForm();
    });
  }
  void Draw(const TChartFrame& frame) override { window_->Draw(frame); }
  int PlotWidth() const override { return window_->PlotWidth(); }
  void SetSpans(const std::vector<std::string>& captions, int selected) override {
    window_->SetSpans(captions, selected);
  }
  void SetAutoScale(bool autoScale) override { window_->SetAutoScale(autoScale); }
  void Size(int& width, int& height) const override {
    width = window_->width();
    height = window_->height();
  }
  void SetSize(int width, int height) override { window_->SetWindowSize(width, height); }

  TQtChartWindow* Window() const { return window_.data(); }

 private:
  QPointer<TQtChartWindow> window_;
};

}  // namespace

std::unique_ptr<TChart> CreateQtChart(TForm& form) { return std::make_unique<TQtChart>(form); }

TQtChartWindow* QtChartWindowOf(const TChart& chart) {
  const auto* qtChart = dynamic_cast<const TQtChart*>(&chart);
  return qtChart != nullptr ? qtChart->Window() : nullptr;
}
