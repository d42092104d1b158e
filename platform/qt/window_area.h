#pragma once
// Where a window may stand: a screen's area free for windows, and a frame
// (the window with its title bar and borders) brought whole onto it. In the
// screen's logical pixels, so that any scaling is a smaller screen here.

#include <QRect>

class QScreen;

/// The screen's area free for windows; at a fractional scale a pixel less
/// each way, since the logical size is rounded, maybe up.
QRect FreeArea(const QScreen& screen);

/// `frame` no larger than `area` and moved the least that puts it whole on it.
QRect FitOnArea(const QRect& frame, const QRect& area);
