/*
 * Turns each notice into a queued window message, so its sender never waits for the labels.
 */
#include "ui/main_window_readings.h"

namespace {

class TMainWindowReadings final : public TReadingsNotice {
 public:
  void PostReadings() override { PostMessage(MainWindowHandle(), WM_READINGS, 0, 0); }
};

}  // namespace

TReadingsNotice& MainWindowReadings() {
  static TMainWindowReadings notice;
  return notice;
}
