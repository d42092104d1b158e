/*
 * Runs a form's focus, size, closing and teardown. Tabbing, direct selection, and controls that
 * leave or can no longer take the focus all end in ActiveControlChanged, which stores the new
 * control and tells the observer only if it differs. Messages that reach DefaultHandler with
 * WM_CLOSE go on to Close, which either ends the application or hides the form. Without an
 * observer, notifications are dropped.
 */
#include "platform/framework/forms.h"

#include "platform/framework/application.h"
#include "platform/framework/exceptions.h"

namespace {

/// Every windowed control inside `container`, depth first in tab order.
void CollectTabOrder(const TWinControl& container, std::vector<TWinControl*>& out) {
  for (TWinControl* child : container.TabList()) {
    // A container comes before its own children, so tabbing reaches it first.
    out.push_back(child);
    CollectTabOrder(*child, out);
  }
}

bool IsInside(const TControl* control, const TControl* container) {
  for (; control != nullptr; control = control->Parent()) {
    if (control == container) return true;
  }
  return false;
}

/// The next control after `from` (which need not take the Tab key itself)
/// that takes the Tab key, wrapping around; nullptr if there is none.
TWinControl* FindNextTab(const TForm& form, const TWinControl* from, bool forward) {
  std::vector<TWinControl*> all;
  CollectTabOrder(form, all);
  const int count = static_cast<int>(all.size());
  // If from is null or not on the form, these starts make the first step land on index 0 going
  // forward, or on the last index going back.
  int start = forward ? -1 : count;
  for (int i = 0; i < count; ++i) {
    if (all[i] == from) start = i;
  }
  for (int step = 1; step <= count; ++step) {
    // Adding count keeps the index from going negative: of 3 controls, one step back from 0 gives
    // -1, then 2. The last step returns to from itself, so a sole tab stop finds itself.
    const int i = ((start + (forward ? step : -step)) % count + count) % count;
    if (all[i]->TakesTab()) return all[i];
  }
  return nullptr;
}

}  // namespace

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner) { SetVisible(false); }

TForm::~TForm() {
  if (FObserver != nullptr) FObserver->ControlChanged(*this, TControlChange::Destroying);
  // Cleared before the controls go, so that a focus lost during teardown no longer reaches the
  // observer.
  FObserver = nullptr;
  if (Application != nullptr) Application->FormDestroying(*this);
  // The controls go while the form is still whole: they leave it one by one.
  DestroyComponents();
}

void TForm::SetClientSize(int width, int height) {
  SetBounds(Left(), Top(), width + FFrameWidth, height + FFrameHeight);
}

void TForm::SetFrameSize(int width, int height) {
  // Read before the frame fields change, because the client size is computed from them: a
  // 400-pixel client width with a frame of 8 becomes an outer width of 410 with a frame of 10.
  const int clientWidth = ClientWidth(), clientHeight = ClientHeight();
  FFrameWidth = width;
  FFrameHeight = height;
  SetBounds(Left(), Top(), clientWidth + width, clientHeight + height);
}

void TForm::SetColor(TColor color) {
  if (color == FColor) return;
  FColor = color;
  Notify(*this, TControlChange::Appearance);
}

void TForm::SetFont(const TFont& font) {
  FFont = font;
  Notify(*this, TControlChange::Appearance);
}

void TForm::SetActiveControl(TWinControl* control) {
  // A null control passes the check and clears the focus.
  if (control != nullptr && (GetParentForm(control) != this || !control->CanFocus())) {
    throw Exception("Cannot focus a disabled or invisible window");
  }
  ActiveControlChanged(control);
}

bool TForm::SelectNext(bool forward) {
  TWinControl* next = FindNextTab(*this, FActiveControl, forward);
  if (next == nullptr) return false;
  ActiveControlChanged(next);
  return true;
}

bool TForm::Accelerator(char letter) { return TWinControl::DialogChar(letter); }

std::vector<TWinControl*> TForm::TabSequence() const {
  std::vector<TWinControl*> all;
  CollectTabOrder(*this, all);
  std::erase_if(all, [](const TWinControl* c) { return !c->TakesTab(); });
  return all;
}

void TForm::Show() {
  SetVisible(true);
  if (Application != nullptr) Application->Backend().ShowForm(*this);
}

void TForm::Close() {
  TCloseAction action = caHide;
  // Calling a copy lets the handler replace OnClose while it runs. Without a handler, the action
  // stays caHide.
  TCloseEvent handler = OnClose;
  if (handler) handler(this, action);
  if (action == caNone) return;
  if (Application != nullptr && Application->MainForm() == this) {
    Application->Terminate();
  } else {
    Hide();
  }
}

void TForm::DoCreate() {
  if (FCreated) return;
  // Set before the handler runs, so a nested call does not raise OnCreate again; it also stays set
  // if the handler throws.
  FCreated = true;
  TNotifyEvent handler = OnCreate;
  if (handler) handler(this);
}

void TForm::DefaultHandler(TMessage& message) {
  message.Result = 0;
  if (message.Msg == WM_CLOSE) Close();
}

void TForm::Notify(TControl& control, TControlChange change) {
  if (FObserver != nullptr) FObserver->ControlChanged(control, change);
}

void TForm::CheckActiveControl() {
  if (FActiveControl == nullptr || FActiveControl->CanFocus()) return;
  // The search starts from the control that lost its eligibility, so the focus goes to its
  // successor in tab order, or to nothing if no control qualifies.
  ActiveControlChanged(FindNextTab(*this, FActiveControl, true));
}

void TForm::ControlRemoved(TControl* control) {
  // Removing a container also clears a focus held deep inside it.
  if (IsInside(FActiveControl, control)) ActiveControlChanged(nullptr);
}

void TForm::ActiveControlChanged(TWinControl* control) {
  if (control == FActiveControl) return;
  FActiveControl = control;
  Notify(*this, TControlChange::Focus);
}
