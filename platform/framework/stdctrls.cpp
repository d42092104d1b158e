/*
 * Gives the standard controls their reactions to accelerator letters, selection and text changes.
 * The setters here return early when nothing changes; otherwise they store the new state and then
 * call Changed(). The memo and the combo box hook their string lists, so an edit made through
 * Lines() or Items() comes back to the control and updates its text.
 */
#include "platform/framework/stdctrls.h"

#include "platform/framework/forms.h"

// ---- TGroupBox ----

TGroupBox::TGroupBox(TComponent* AOwner) : TWinControl(AOwner) {}

bool TGroupBox::DialogChar(char letter) {
  if (IsAccel(letter, Caption()) && CanFocus()) {
    SelectFirst();
    return true;
  }
  return TWinControl::DialogChar(letter);
}

// ---- TButton ----

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner) { SetTabStop(true); }

bool TButton::DialogChar(char letter) {
  if (IsAccel(letter, Caption()) && CanFocus()) {
    Click();
    return true;
  }
  return false;
}

// ---- TRadioButton ----

TRadioButton::TRadioButton(TComponent* AOwner) : TWinControl(AOwner) {}

void TRadioButton::SetChecked(bool checked) {
  if (checked == FChecked) return;
  FChecked = checked;
  SetTabStop(checked);
  Changed(TControlChange::State);
  if (!checked) return;
  // Siblings go first, so a handler run by Click() finds the group settled. Their
  // SetChecked(false) returns before this step, which ends the recursion.
  UncheckSiblings();
  Click();
}

void TRadioButton::UncheckSiblings() {
  if (Parent() == nullptr) return;
  for (int i = 0; i < Parent()->ControlCount(); ++i) {
    auto* sibling = dynamic_cast<TRadioButton*>(Parent()->Controls(i));
    if (sibling != nullptr && sibling != this) sibling->SetChecked(false);
  }
}

bool TRadioButton::DialogChar(char letter) {
  if (IsAccel(letter, Caption()) && CanFocus()) {
    SetFocus();
    SetChecked(true);
    return true;
  }
  return false;
}

// ---- TCustomEdit, TMemo ----

TCustomEdit::TCustomEdit(TComponent* AOwner) : TWinControl(AOwner) { SetTabStop(true); }

void TCustomEdit::TextChanged() {
  // Called through a copy, so a handler that reassigns OnChange does not replace the callable
  // being run.
  TNotifyEvent handler = OnChange;
  if (handler) handler(this);
}

TMemo::TMemo(TComponent* AOwner) : TCustomEdit(AOwner) {
  FLines.SetChangeHook([this] { LinesChanged(); });
}

void TMemo::SetScrollBars(TScrollStyle scrollBars) {
  if (scrollBars == FScrollBars) return;
  FScrollBars = scrollBars;
  Changed(TControlChange::Appearance);
}

void TMemo::LinesChanged() {
  if (FSyncing) return;
  std::string text;
  for (int i = 0; i < FLines.Count(); ++i) {
    if (i > 0) text += "\r\n";
    text += FLines[i];
  }
  // While this is set, TextChanged() leaves FLines alone instead of rebuilding the list this text
  // was just made from.
  FSyncing = true;
  SetText(std::move(text));
  FSyncing = false;
  Changed(TControlChange::Items);
}

void TMemo::TextChanged() {
  if (!FSyncing) {
    // Filling FLines runs its change hook; the flag makes LinesChanged() return at once.
    FSyncing = true;
    FLines.SetText(Text());
    FSyncing = false;
    Changed(TControlChange::Items);
  }
  // Outside the condition, so OnChange is raised whether the text or the lines were edited.
  TCustomEdit::TextChanged();
}

// ---- TComboBox ----

TComboBox::TComboBox(TComponent* AOwner) : TWinControl(AOwner) {
  SetTabStop(true);
  FItems.SetChangeHook([this] { ItemsChanged(); });
}

void TComboBox::SetItemIndex(int index) {
  // With three items, 3 and -2 both become -1.
  if (index < -1 || index >= FItems.Count()) index = -1;
  if (index == FItemIndex) return;
  FItemIndex = index;
  FText = index < 0 ? std::string() : FItems[index];
  Changed(TControlChange::State);
}

void TComboBox::SetItemHeight(int height) {
  if (height == FItemHeight) return;
  FItemHeight = height;
  Changed(TControlChange::Appearance);
}

void TComboBox::Change() {
  TNotifyEvent handler = OnChange;
  if (handler) handler(this);
}

void TComboBox::ItemsChanged() {
  // The list lost or changed its selected entry: keep the index only while
  // it still names an entry, and always show that entry's text.
  if (FItemIndex >= FItems.Count()) FItemIndex = -1;
  // The selection is a position: with a, b, c and index 1, deleting a keeps index 1 and the text
  // turns from b to c.
  FText = FItemIndex < 0 ? std::string() : FItems[FItemIndex];
  Changed(TControlChange::Items);
}

// ---- TLabel ----

TLabel::TLabel(TComponent* AOwner) : TGraphicControl(AOwner) {}
