/*
 * Works out window positions by arithmetic on rectangles alone and moves no window itself.
 * PlaceChart tries the form where it stands, then, if allowed and worthwhile, applies the same
 * rules to a copy of the request with the form shifted. PlaceRunWindow reuses this for a form that
 * stays.
 */
#include "platform/qtchart/chart_placement.h"

#include <algorithm>

#include "platform/qt/window_area.h"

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

namespace {

TChartPlacement PlaceBesideForm(const TChartPlacementRequest& request) {
  const QRect& area = request.Area;
  // QRect's right() is the last pixel inside: an area ending at 1919, a form at 899 and a gap of 8
  // leave 1012 pixels. A room is negative when the form stands too near that edge.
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
  // The height is already within the area's, so the clamp's upper bound cannot fall below its
  // lower one.
  const int top = std::clamp(request.Form.top(), area.top(), area.bottom() + 1 - height);
  return {QRect(LeftEdge(request, side, width), top, width, height), side, request.Form};
}

}  // namespace

TChartPlacement PlaceChart(const TChartPlacementRequest& request) {
  const TChartPlacement staying = PlaceBesideForm(request);
  const QRect& area = request.Area;
  const int wanted = std::min(request.Wanted.width(), area.width());
  if (!request.FormMovable || (staying.Side != TChartSide::None && staying.Frame.width() >= wanted)) return staying;
  // Side by side in the middle: as wide as the area leaves beside the form.
  const int width = std::min(wanted, area.width() - request.Form.width() - request.Gap);
  if (width < request.Smallest.width()) return staying;
  if (staying.Side != TChartSide::None && width <= staying.Frame.width()) return staying;
  TChartPlacementRequest moved = request;
  // In an area 1920 wide from 0, a form of 800, a gap of 8 and a chart of 760 make a pair of 1568,
  // and the form's left becomes 176.
  const int pair = request.Form.width() + request.Gap + width;
  moved.Form.moveLeft(area.left() + (area.width() - pair) / 2);
  moved.Wanted.setWidth(width);
  moved.Narrowest = width;
  return PlaceBesideForm(moved);
}

QRect PlaceRunWindow(const TChartPlacementRequest& request) {
  if (!request.Form.isEmpty()) {
    TChartPlacementRequest beside = request;
    // Only the frame is returned, so the caller would never learn of a moved form.
    beside.FormMovable = false;
    return PlaceChart(beside).Frame;
  }
  const QSize size = request.Wanted.boundedTo(request.Area.size());
  QRect frame(QPoint(), size);
  frame.moveCenter(request.Area.center());
  return FitOnArea(frame, request.Area);
}
