#pragma once
// Escape and Ctrl+W close the chart's and the run's windows, as they close
// a secondary window elsewhere on the desktop.

class QWidget;

/// Gives window the two keys; each closes it as its close button does.
void AddCloseKeys(QWidget& window);
