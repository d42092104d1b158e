/*
 * Holds the tree of controls on a form: who is whose parent, where each control lies, which one
 * can take the focus, and which one a message handle belongs to. A change to a control is stored
 * first, then reported to the form at the root of its parent chain, and where it affects the
 * layout the parent places its children again. Parenthood is separate from ownership: a parent
 * only links to its children and does not delete them. Layout moves take their own path, so that
 * they neither alter the anchor distances nor start the parent's layout again.
 */
#include "platform/framework/controls.h"

#include <algorithm>

#include "platform/framework/exceptions.h"
#include "platform/framework/forms.h"

namespace {

/// Live windowed controls by handle: posted messages find their control here,
/// and a message for a control that is gone finds nothing.
std::unordered_map<HWND, TWinControl*>& HandleTable() {
  // Built on first use, so a control constructed during static initialisation finds the table
  // ready.
  static std::unordered_map<HWND, TWinControl*> table;
  return table;
}

/// Upper case of a Windows-1252 letter; anything else unchanged.
char UpperCase1252(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 'a' && u <= 'z') return static_cast<char>(u - 0x20);
  // Accented letters lie 0x20 above their capitals, so 0xE4 becomes 0xC4. 0xF7 is the division
  // sign, and the capital of 0xFF is at 0x9F, outside this pattern.
  if (u >= 0xE0 && u != 0xF7 && u != 0xFF) return static_cast<char>(u - 0x20);
  if (u == 0x9A || u == 0x9C || u == 0x9E) return static_cast<char>(u - 0x10);
  if (u == 0xFF) return static_cast<char>(0x9F);
  return c;
}

}  // namespace

bool IsAccel(char letter, const std::string& caption) {
  // The first single "&" decides, even when its letter does not match. In "Cut && &Paste" the pair
  // is skipped and "P" or "p" matches. An "&" at the very end marks nothing.
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] == '&') {
      ++i;  // "&&" is a plain "&"
      continue;
    }
    return UpperCase1252(caption[i + 1]) == UpperCase1252(letter);
  }
  return false;
}

TForm* GetParentForm(const TControl* control) {
  if (control == nullptr) return nullptr;
  while (control->Parent() != nullptr) control = control->Parent();
  // The topmost control need not be a form; the result is then nullptr.
  return dynamic_cast<TForm*>(const_cast<TControl*>(control));
}

// ---- TControl ----

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

// A windowed control has already left its parent in its own destructor, and this call then returns
// at once.
TControl::~TControl() { SetParent(nullptr); }

void TControl::SetParent(TWinControl* parent) {
  if (parent == FParent) return;
  if (FParent != nullptr) {
    TWinControl* old = FParent;
    // The form must be looked up while the parent link still stands, since it is reached through
    // that chain.
    TForm* form = GetParentForm(old);
    old->RemoveControl(this);
    FParent = nullptr;
    if (form != nullptr) form->ControlRemoved(this);
    if (FAlign != alNone) old->Realign();
  }
  if (parent != nullptr) {
    FParent = parent;
    parent->InsertControl(this);
    // The distance is measured against the new parent before its layout runs, because that layout
    // already uses it.
    UpdateAnchorRules();
    if (FAlign != alNone) parent->Realign();
  }
}

void TControl::SetBounds(int left, int top, int width, int height) { SetBoundsImpl(left, top, width, height, false); }

void TControl::SetBoundsFromLayout(int left, int top, int width, int height) {
  SetBoundsImpl(left, top, width, height, true);
}

void TControl::SetBoundsImpl(int left, int top, int width, int height, bool fromLayout) {
  // Clamping comes before the comparison, so asking for a negative width on a control of width 0
  // counts as no change.
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (left == FLeft && top == FTop && width == FWidth && height == FHeight) return;
  const bool sizeChanged = width != FWidth || height != FHeight;
  FLeft = left;
  FTop = top;
  FWidth = width;
  FHeight = height;
  // A place the program sets is the one anchoring keeps; the layout's own
  // moves must not wear the distances away when a parent shrinks and grows.
  if (!fromLayout) UpdateAnchorRules();
  Changed(TControlChange::Bounds);
  BoundsChanged(sizeChanged);
  // An aligned control cannot keep a place of its own choosing: the parent's layout puts it back
  // in line, though a new height, or a new top among alTop siblings, does count there.
  if (!fromLayout && FParent != nullptr && FAlign != alNone) FParent->Realign();
}

void TControl::UpdateAnchorRules() {
  if (FParent == nullptr) return;
  // With a client width of 400, a control at left 300 and 80 wide gets a distance of 20. Without a
  // parent the old value stays until SetParent measures again.
  FAnchorRight = FParent->ClientWidth() - (FLeft + FWidth);
}

void TControl::SetAlign(TAlign align) {
  if (align == FAlign) return;
  FAlign = align;
  if (FParent != nullptr) FParent->Realign();
}

void TControl::SetAnchors(TAnchors anchors) {
  FAnchors = anchors;
  UpdateAnchorRules();
}

void TControl::SetEnabled(bool enabled) {
  if (enabled == FEnabled) return;
  FEnabled = enabled;
  Changed(TControlChange::Enabled);
  if (TForm* form = GetParentForm(this)) form->CheckActiveControl();
}

bool TControl::EnabledInTree() const {
  for (const TControl* c = this; c != nullptr; c = c->FParent) {
    if (!c->FEnabled) return false;
  }
  return true;
}

void TControl::SetVisible(bool visible) {
  if (visible == FVisible) return;
  FVisible = visible;
  Changed(TControlChange::Visible);
  // Hidden controls take no part in alignment, so their siblings must close or reopen the gap.
  if (FParent != nullptr && FAlign != alNone) FParent->Realign();
  if (TForm* form = GetParentForm(this)) form->CheckActiveControl();
}

void TControl::SetText(std::string text) {
  if (text == FText) return;
  FText = std::move(text);
  Changed(TControlChange::Text);
  TextChanged();
}

void TControl::Click() {
  // A copy, so that a handler may replace the event it runs from.
  TNotifyEvent handler = OnClick;
  if (handler) handler(this);
}

bool TControl::DialogChar(char letter) { return false; }

void TControl::Changed(TControlChange change) {
  // A control whose chain does not end at a form reports to nobody.
  if (TForm* form = GetParentForm(this)) form->Notify(*this, change);
}

// ---- TWinControl ----

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) { HandleTable()[&FHandle] = this; }

TWinControl::~TWinControl() {
  // The handle goes first, so that a message can no longer find a control that is being destroyed.
  // Children are only unlinked, as their lifetime belongs to their owner, and a later destructor
  // of theirs must not reach back into this object.
  HandleTable().erase(&FHandle);
  SetParent(nullptr);
  for (TControl* child : FGraphics) child->FParent = nullptr;
  for (TWinControl* child : FWindows) child->FParent = nullptr;
}

int TWinControl::ControlCount() const { return static_cast<int>(FGraphics.size() + FWindows.size()); }

TControl* TWinControl::Controls(int index) const {
  const auto i = static_cast<std::size_t>(index);
  if (index < 0 || i >= FGraphics.size() + FWindows.size()) {
    throw std::out_of_range("Control index out of bounds (" + std::to_string(index) + ")");
  }
  // Graphic controls come first, then windowed ones: with two graphic controls, index 3 is the
  // second windowed control.
  return i < FGraphics.size() ? FGraphics[i] : FWindows[i - FGraphics.size()];
}

int TWinControl::ClientWidth() const { return ClientWidthImpl(); }
int TWinControl::ClientHeight() const { return ClientHeightImpl(); }

int TWinControl::TabOrder() const {
  if (Parent() == nullptr) return -1;
  const auto& list = Parent()->FTabList;
  return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

void TWinControl::SetTabOrder(int order) {
  if (Parent() == nullptr) return;
  auto& list = Parent()->FTabList;
  list.erase(std::find(list.begin(), list.end(), this));
  // The limit is taken after the control has left the list. With three siblings in all, an order
  // of 5 becomes 2, which is the end.
  order = std::clamp(order, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + order, this);
}

void TWinControl::SetTabStop(bool tabStop) { FTabStop = tabStop; }

bool TWinControl::CanFocus() const {
  const TForm* form = GetParentForm(this);
  if (form == nullptr) return false;
  for (const TControl* c = this; c != nullptr; c = c->Parent()) {
    if (!c->Enabled()) return false;
    // A form is hidden until shown; it still remembers its focused control.
    if (!c->Visible() && c != form) return false;
  }
  return true;
}

bool TWinControl::Focused() const {
  const TForm* form = GetParentForm(this);
  return form != nullptr && form->ActiveControl() == this;
}

void TWinControl::SetFocus() {
  TForm* form = GetParentForm(this);
  if (form == nullptr) throw Exception("Cannot focus a control that is not on a form");
  form->SetActiveControl(this);
}

HWND TWinControl::Handle() const { return &FHandle; }

TWinControl* TWinControl::FindControl(HWND handle) {
  auto found = HandleTable().find(handle);
  return found == HandleTable().end() ? nullptr : found->second;
}

void TWinControl::SetMessageHandler(UINT msg, TMessageHandler handler) {
  if (handler) {
    FHandlers[msg] = std::move(handler);
  } else {
    FHandlers.erase(msg);
  }
}

void TWinControl::Dispatch(TMessage& message) { WndProc(message); }

void TWinControl::WndProc(TMessage& message) {
  auto found = FHandlers.find(message.Msg);
  if (found == FHandlers.end()) {
    DefaultHandler(message);
    return;
  }
  // Run from a copy, since the handler may replace or remove its own entry through
  // SetMessageHandler.
  TMessageHandler handler = found->second;
  handler(message);
}

bool TWinControl::DialogChar(char letter) {
  for (int i = 0; i < ControlCount(); ++i) {
    if (Controls(i)->DialogChar(letter)) return true;
  }
  return false;
}

bool TWinControl::SelectFirst() {
  for (TWinControl* child : FTabList) {
    // The search goes depth first in tab order: a child that takes the tab itself wins, otherwise
    // its own children are tried. Disabled or hidden children are passed over with everything
    // inside them.
    if (child->TakesTab()) {
      child->SetFocus();
      return true;
    }
    if (child->CanFocus() && child->SelectFirst()) return true;
  }
  return false;
}

void TWinControl::BoundsChanged(bool sizeChanged) {
  if (sizeChanged) Realign();
}

void TWinControl::InsertControl(TControl* control) {
  if (auto* window = dynamic_cast<TWinControl*>(control)) {
    // Windowed controls stand in two lists, so changing the tab order leaves the indexes of
    // Controls() as they were.
    FWindows.push_back(window);
    FTabList.push_back(window);
  } else {
    FGraphics.push_back(control);
  }
}

void TWinControl::RemoveControl(TControl* control) {
  // Compared as TControl*: the control may be part way through destruction.
  const auto same = [control](const TControl* c) { return c == control; };
  std::erase_if(FGraphics, same);
  std::erase_if(FWindows, same);
  std::erase_if(FTabList, same);
}

void TWinControl::EnableAlign() {
  // Calls are counted: only the one that brings the count to zero lays out, and a surplus call
  // does nothing.
  if (FAlignDisabled > 0 && --FAlignDisabled == 0) Realign();
}

void TWinControl::Realign() {
  // Placing a child can lead back here through the notifications it sends; such a nested call is
  // dropped while this pass runs.
  if (FAligning || FAlignDisabled > 0) return;
  FAligning = true;
  int left = 0, top = 0, right = ClientWidth(), bottom = ClientHeight();
  // The order matters: alTop children use up the area from above, and alClient gets what is left.
  for (TAlign align : {alTop, alClient}) AlignControls(align, left, top, right, bottom);
  const int width = ClientWidth();
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (c->FAlign != alNone) continue;
    int l = c->FLeft, t = c->FTop, w = c->FWidth, h = c->FHeight;
    // Take a distance of 20, left 300 and width 80, with the parent now 500 wide. Anchored right
    // only, the control moves to left 400; anchored on both sides, it stays at 300 and becomes 180
    // wide.
    if (c->FAnchors & akRight) {
      if (c->FAnchors & akLeft) {
        w = width - c->FAnchorRight - l;
      } else {
        l = width - c->FAnchorRight - w;
      }
    }
    // A width that comes out negative is clamped to 0. The stored distance is untouched, so the
    // control regains its size when the parent grows.
    c->SetBoundsFromLayout(l, t, w, h);
  }
  FAligning = false;
}

void TWinControl::AlignControls(TAlign align, int& left, int& top, int& right, int& bottom) {
  // Children in creation order, then by their place along the aligned edge.
  std::vector<TControl*> aligned;
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (c->FAlign == align && c->FVisible) aligned.push_back(c);
  }
  if (align == alTop) {
    // The current top decides the stacking order, and equal tops keep the order of Controls().
    std::stable_sort(aligned.begin(), aligned.end(),
                     [](const TControl* a, const TControl* b) { return a->FTop < b->FTop; });
  }
  for (TControl* c : aligned) {
    switch (align) {
      case alTop:
        c->SetBoundsFromLayout(left, top, right - left, c->FHeight);
        // Children 30 and 20 high land at 0 and 30, leaving a client area of 100 with 50 from top
        // 50.
        top += c->FHeight;
        break;
      // The area is not reduced here, so several visible alClient children get the same rectangle
      // and overlap.
      case alClient: c->SetBoundsFromLayout(left, top, right - left, bottom - top); break;
      case alNone: break;
    }
  }
}
