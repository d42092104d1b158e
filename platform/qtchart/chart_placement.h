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
};

/// Right of the form at the wanted width; else right of it down to Narrowest;
/// else left of it at full width; else on the roomier side down to Smallest;
/// else at the area's right edge. Never taller or wider than the area, and
/// its top at the form's top or as near as the area allows.
TChartPlacement PlaceChart(const TChartPlacementRequest& request);
