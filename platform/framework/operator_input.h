#pragma once
// The operator's input, as a drawing backend (or a command line driving the
// form) hands it to the model. Each call acts only where the operator could
// (an enabled, visible control), raises the events the control raises, and
// shows an exception leaving a handler in the application's error display.

#include <string>

class TControl;
class TComboBox;
class TCustomEdit;
class TForm;
class TRadioGroup;
class TWinControl;

/// A mouse click or the space bar: focuses the control if it takes the focus,
/// then clicks a button, checks a radio button. False when it could not act.
bool OperatorClick(TControl& control);
/// Picks item `index` of a radio group (focusing it).
bool OperatorPickItem(TRadioGroup& group, int index);
/// Picks item `index` of a drop-down list: selects it and raises OnChange.
bool OperatorPickItem(TComboBox& combo, int index);
/// The text box's text after the operator's edit (Windows-1252).
bool OperatorEditText(TCustomEdit& edit, const std::string& text);
/// Moves the focus to the control.
bool OperatorFocus(TWinControl& control);
/// Alt with letter.
bool OperatorAccelerator(TForm& form, char letter);
/// Tab (forward) or Shift+Tab.
bool OperatorTab(TForm& form, bool forward);
/// The menu bar's item of that name (a click or its shortcut key), while
/// the form is enabled. False when there is no such item.
bool OperatorChooseMenuItem(TForm& form, const std::string& name);
/// The window's close button.
void OperatorClose(TForm& form);
/// The window's client area was resized.
void OperatorResize(TForm& form, int clientWidth, int clientHeight);
