#pragma once
// Where the chart's window goes beside its form's window: whole on the
// screen's free area, its title bar inside it, and beside the form rather
// than over it whenever the screen has room for the smallest usable chart.
// Rectangles are frames (the window with its title bar and borders), in the
// screen's logical pixels, so scaling changes nothing here.

#include <QRect>
#include <QSize>

enum class TChartSide { Right, Left, None };

struct TChartPlacement {
  QRect Frame;
  /// Beside which side of the form; None: over part of it, at the area's right.
  TChartSide Side = TChartSide::Right;
  /// The form's frame: moved sideways when it may be and that made room.
  QRect Form;
};

struct TChartPlacementRequest {
  /// The screen's area free for windows, and the form's frame on it.
  QRect Area, Form;
  /// The frame the chart asks for, and the smallest it can be.
  QSize Wanted, Smallest;
  /// Narrower than this, the chart goes left of the form at its full width
  /// instead, where there is room.
  int Narrowest = 0;
  int Gap = 0;
  /// The form may move sideways to make room (it was just put in the
  /// middle by the program, not placed by the operator).
  bool FormMovable = false;
};

/// Right of the form at the wanted width; else right of it down to Narrowest;
/// else left of it at full width; else on the roomier side down to Smallest;
/// else at the area's right edge. Never taller or wider than the area, and
/// its top at the form's top or as near as the area allows. When the form
/// may move and the chart would be narrower than wanted (or over the form)
/// where the form stands, the form and the chart right of it stand side by
/// side in the middle of the area instead, the chart as wide as that leaves
/// room for, if that is wider.
TChartPlacement PlaceChart(const TChartPlacementRequest& request);

/// Where a run's window goes: beside `Form` (a window to keep clear, such
/// as the main window with its Start and Stop) as PlaceChart() puts a chart
/// beside a form that stays; with no such window (an empty Form), in the
/// middle of the area. Whole on the area, no larger than it.
QRect PlaceRunWindow(const TChartPlacementRequest& request);
