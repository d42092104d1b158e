/*
 * Joins the plotting library's name to its header's version string.
 */
#include "platform/qtchart/chart_library.h"

#include <qcustomplot.h>

std::string ChartLibraryName() { return std::string("QCustomPlot ") + QCUSTOMPLOT_VERSION_STR; }
