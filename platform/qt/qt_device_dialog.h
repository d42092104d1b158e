#pragma once
// The device settings dialog drawn with Qt: the device library (the
// simulator, the sigrok library, a library file chosen with a file dialog)
// and the sigrok library's drivers, rate and channels. Alt with a label's
// underlined letter reaches its field (Qt's own mnemonics are off).
// Not yet: the sigrok library's per-channel settings and session files
// (KELVUS_SIGROK still states those).

#include <functional>
#include <optional>

#include "platform/framework/device_settings_dialog.h"

class QWidget;

/// Shows the dialog modally over owner until OK applies the fields, the
/// operator cancels or ended() holds; step() runs the program's loop once
/// meanwhile (so that its messages, timers and signals are served while the
/// dialog is up, as in any other pass of the loop).
std::optional<TDeviceSettingsFields> RunQtDeviceSettingsDialog(QWidget* owner, const TDeviceSettingsRequest& request,
                                                               const std::function<void()>& step,
                                                               const std::function<bool()>& ended);
