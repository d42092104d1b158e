#include "platform/qt/window_area.h"

#include <QScreen>
#include <algorithm>
#include <cmath>

QRect FreeArea(const QScreen& screen) {
  QRect area = screen.availableGeometry();
  // A window as large as a rounded-up area would reach a pixel past the edge.
  if (screen.devicePixelRatio() != std::floor(screen.devicePixelRatio())) area.adjust(0, 0, -1, -1);
  return area;
}

QRect FitOnArea(const QRect& frame, const QRect& area) {
  const QSize size = frame.size().boundedTo(area.size());
  const int left = std::clamp(frame.left(), area.left(), area.right() + 1 - size.width());
  const int top = std::clamp(frame.top(), area.top(), area.bottom() + 1 - size.height());
  return {QPoint(left, top), size};
}
