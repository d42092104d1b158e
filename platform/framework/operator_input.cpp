#include "platform/framework/operator_input.h"

#include <functional>

#include "platform/framework/application.h"
#include "platform/framework/extctrls.h"
#include "platform/framework/forms.h"
#include "platform/framework/stdctrls.h"

namespace {

/// Runs the input's effects; an exception leaving a handler goes to the
/// error display, as for any event the loop delivers.
void Deliver(TObject* sender, const std::function<void()>& effects) {
  if (Application != nullptr) {
    Application->RunHandler(sender, effects);
  } else {
    effects();
  }
}

/// Whether the operator can reach the control: it and its parents are
/// enabled and visible (the form's own visibility aside: a form is driven
/// before it is shown when there is no screen).
bool Reachable(const TControl& control) {
  for (const TControl* c = &control; c != nullptr; c = c->Parent()) {
    if (!c->Enabled()) return false;
    if (!c->Visible() && c->Parent() != nullptr) return false;
  }
  return GetParentForm(&control) != nullptr;
}

void FocusIfPossible(TWinControl& control) {
  if (control.CanFocus()) control.SetFocus();
}

}  // namespace

bool OperatorClick(TControl& control) {
  if (!Reachable(control)) return false;
  Deliver(&control, [&control] {
    if (auto* button = dynamic_cast<TButton*>(&control)) {
      FocusIfPossible(*button);
      button->Click();
    } else if (auto* radio = dynamic_cast<TRadioButton*>(&control)) {
      FocusIfPossible(*radio);
      radio->SetChecked(true);
    } else if (auto* window = dynamic_cast<TWinControl*>(&control); window != nullptr && window->TabStop()) {
      FocusIfPossible(*window);
    } else {
      control.Click();
    }
  });
  return true;
}

bool OperatorPickItem(TRadioGroup& group, int index) {
  if (!Reachable(group) || index < 0 || index >= group.Items().Count()) return false;
  Deliver(&group, [&group, index] {
    FocusIfPossible(group);
    group.SetItemIndex(index);
  });
  return true;
}

bool OperatorPickItem(TComboBox& combo, int index) {
  if (!Reachable(combo) || index < 0 || index >= combo.Items().Count()) return false;
  Deliver(&combo, [&combo, index] {
    FocusIfPossible(combo);
    combo.SetItemIndex(index);
    combo.Change();
  });
  return true;
}

bool OperatorEditText(TCustomEdit& edit, const std::string& text) {
  if (!Reachable(edit)) return false;
  Deliver(&edit, [&edit, &text] {
    FocusIfPossible(edit);
    edit.SetText(text);
  });
  return true;
}

bool OperatorFocus(TWinControl& control) {
  if (!control.CanFocus()) return false;
  control.SetFocus();
  return true;
}

bool OperatorAccelerator(TForm& form, char letter) {
  if (!form.Enabled()) return false;
  // Only a control that took the accelerator runs a handler that can raise.
  bool taken = true;
  Deliver(&form, [&] { taken = form.Accelerator(letter); });
  return taken;
}

bool OperatorTab(TForm& form, bool forward) { return form.SelectNext(forward); }

bool OperatorChooseMenuItem(TForm& form, const std::string& name) {
  const TMenuItem* item = FindMenuItem(form.Menu(), name);
  if (item == nullptr || !form.Enabled()) return false;
  // A copy: the handler may change the menu.
  const TNotifyEvent click = item->OnClick;
  if (click) Deliver(&form, [&form, &click] { click(&form); });
  return true;
}

void OperatorClose(TForm& form) {
  Deliver(&form, [&form] { form.Close(); });
}

void OperatorResize(TForm& form, int clientWidth, int clientHeight) { form.SetClientSize(clientWidth, clientHeight); }
