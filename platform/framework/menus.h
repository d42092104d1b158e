#pragma once
// A form's menu bar: menus of items, each with a caption, an optional
// shortcut key and a click event. The model raises the clicks
// (OperatorChooseMenuItem); a drawing backend shows the bar above the form's
// client area, which keeps its size. The bar takes no Alt+letter: those
// stay the accelerators of the form's controls.

#include <string>
#include <vector>

#include "platform/framework/classes.h"

struct TMenuItem {
  /// How the program and its tests find the item.
  std::string Name;
  /// Windows-1252, without an accelerator.
  std::string Caption;
  /// The key that chooses it from anywhere in the program's windows, in the
  /// portable text of a key sequence ("Ctrl+Q", "F1"); empty for none.
  std::string ShortCut;
  TNotifyEvent OnClick;
};

struct TMenu {
  std::string Caption;
  std::vector<TMenuItem> Items;
};

using TMainMenu = std::vector<TMenu>;

/// The item of that name, or nullptr.
const TMenuItem* FindMenuItem(const TMainMenu& menu, const std::string& name);
