#include "platform/qtchart/chart_placement.h"

#include <algorithm>

namespace {

/// Where a frame `width` wide stands on that side.
int LeftEdge(const TChartPlacementRequest& request, TChartSide side, int width) {
  switch (side) {
    case TChartSide::Right: return request.Form.right() + 1 + request.Gap;
    case TChartSide::Left: return request.Form.left() - request.Gap - width;
    case TChartSide::None: break;
  }
  return request.Area.right() + 1 - width;
}

}  // namespace

TChartPlacement PlaceChart(const TChartPlacementRequest& request) {
  const QRect& area = request.Area;
  const int roomRight = area.right() - request.Form.right() - request.Gap;
  const int roomLeft = request.Form.left() - request.Gap - area.left();
  const int wanted = std::min(request.Wanted.width(), area.width());
  const int narrowest = std::max(request.Narrowest, request.Smallest.width());
  TChartSide side = TChartSide::None;
  int width = wanted;
  if (wanted <= roomRight) {
    side = TChartSide::Right;
  } else if (roomRight >= narrowest) {
    side = TChartSide::Right, width = roomRight;
  } else if (wanted <= roomLeft) {
    side = TChartSide::Left;
  } else if (std::max(roomLeft, roomRight) >= request.Smallest.width()) {
    side = roomRight >= roomLeft ? TChartSide::Right : TChartSide::Left;
    width = std::max(roomLeft, roomRight);
  }
  const int height = std::min(request.Wanted.height(), area.height());
  const int top = std::clamp(request.Form.top(), area.top(), area.bottom() + 1 - height);
  return {QRect(LeftEdge(request, side, width), top, width, height), side};
}
