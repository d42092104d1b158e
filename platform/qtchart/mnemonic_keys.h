#pragma once
// Alt with the underlined letter of a button or label, in the chart's windows.
// The Qt backend turns Qt's own mnemonics off (the main window's form handles
// its accelerators itself), which would leave the letters these windows
// underline doing nothing.

class QWidget;

/// Gives each button of `window` with an underlined letter, and each label
/// with a buddy, an Alt+letter shortcut of the window, as Qt's own
/// mnemonics would: a button is clicked, a label's buddy takes the focus.
/// Does nothing while Qt's own mnemonics are on.
void KeepMnemonics(QWidget& window);
