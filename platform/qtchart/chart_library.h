#pragma once
// The plotting library the charts are drawn with, for the About box.

#include <string>

/// "QCustomPlot 2.1.0": its name and the version built against.
std::string ChartLibraryName();
