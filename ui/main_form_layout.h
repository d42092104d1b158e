#pragma once
// The main window's controls as data: one row a control, in the order the
// form creates them. The form is built from these rows, and the tests check
// the window against them.

#include <span>

#include "platform/framework/controls.h"

class TMainForm;

// Anchors: "stays" keeps the place at the left, "stretches" widens with the
// window, "moves" keeps the distance to the right.
constexpr TAnchors Stays = akLeft | akTop;
constexpr TAnchors Stretches = akLeft | akTop | akRight;
constexpr TAnchors Moves = akTop | akRight;

struct TControlLayout {
  /// Creates the control, owned by the form, and sets the form's field.
  TControl* (*Create)(TMainForm& form);
  const char* Name;
  /// The form's name or a container's, created in an earlier row.
  const char* Parent;
  int Left, Top, Width, Height;
  TAlign Align;
  TAnchors Anchors;
  /// Among the parent's windowed children; -1 for a control without a window.
  int TabOrder;
  /// Windows-1252; "&" marks the accelerator.
  const char* Caption;
};

/// Every control of the main window, in creation order: that order decides
/// which group an accelerator shared by two captions reaches.
std::span<const TControlLayout> MainFormLayout();
