/*
 * Keeps the state of radio groups and panels and reports real changes through Changed. In a radio
 * group, edits to the item list come back through a change hook, which keeps the selected index
 * valid.
 */
#include "platform/framework/extctrls.h"

#include <algorithm>

// ---- TRadioGroup ----

TRadioGroup::TRadioGroup(TComponent* AOwner) : TWinControl(AOwner) {
  SetTabStop(true);
  FItems.SetChangeHook([this] { ItemsChanged(); });
}

void TRadioGroup::SetColumns(int columns) {
  columns = std::max(columns, 1);
  if (columns == FColumns) return;
  FColumns = columns;
  Changed(TControlChange::Appearance);
}

void TRadioGroup::SetItemIndex(int index) {
  // With three items, 7 becomes 2 and -5 becomes -1; an empty list leaves only -1.
  index = std::clamp(index, -1, FItems.Count() - 1);
  if (index == FItemIndex) return;
  // Stored before Changed and Click, so their handlers already read the new index.
  FItemIndex = index;
  Changed(TControlChange::State);
  // Only an item becoming selected clicks; selecting nothing is silent.
  if (index >= 0) Click();
}

bool TRadioGroup::DialogChar(char letter) {
  if (IsAccel(letter, Caption()) && CanFocus()) {
    SetFocus();
    return true;
  }
  return false;
}

void TRadioGroup::ItemsChanged() {
  // An index past a shortened list is dropped directly, without a click.
  if (FItemIndex >= FItems.Count()) FItemIndex = -1;
  Changed(TControlChange::Items);
}

// ---- TPanel ----

TPanel::TPanel(TComponent* AOwner) : TWinControl(AOwner) {}

void TPanel::SetBevelOuter(TBevelCut bevel) {
  if (bevel == FBevelOuter) return;
  FBevelOuter = bevel;
  Changed(TControlChange::Appearance);
}
