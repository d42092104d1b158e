#pragma once
// How the main window learns of a new reading: a message posted after every
// processed buffer, so that the labels are set from the window's own loop.

#include "core/block_processor.h"
#include "platform/framework/messages.h"

/// Posted to the main window after every processed buffer; wParam and lParam 0.
constexpr UINT WM_READINGS = WM_USER + 153;

/// The program's notice: posts WM_READINGS (wParam and lParam 0) to the main
/// window, whose handler shows the latest reading.
TReadingsNotice& MainWindowReadings();
