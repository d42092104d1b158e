#include "platform/framework/controls.h"

#include <algorithm>

#include "platform/framework/exceptions.h"
#include "platform/framework/forms.h"

namespace {

/// Live windowed controls by handle: posted messages find their control here,
/// and a message for a control that is gone finds nothing.
std::unordered_map<HWND, TWinControl*>& HandleTable() {
  static std::unordered_map<HWND, TWinControl*> table;
  return table;
}

/// Upper case of a Windows-1252 letter; anything else unchanged.
char UpperCase1252(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 'a' && u <= 'z') return static_cast<char>(u - 0x20);
  if (u >= 0xE0 && u != 0xF7 && u != 0xFF) return static_cast<char>(u - 0x20);
  if (u == 0x9A || u == 0x9C || u == 0x9E) return static_cast<char>(u - 0x10);
  if (u == 0xFF) return static_cast<char>(0x9F);
  return c;
}

}  // namespace

bool IsAccel(char letter, const std::string& caption) {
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
  return dynamic_cast<TForm*>(const_cast<TControl*>(control));
}

// ---- TControl ----

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

TControl::~TControl() { SetParent(nullptr); }

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  if (parent_ != nullptr) {
    TWinControl* old = parent_;
    TForm* form = GetParentForm(old);
    old->RemoveControl(this);
    parent_ = nullptr;
    if (form != nullptr) form->ControlRemoved(this);
    if (align_ != alNone) old->Realign();
  }
  if (parent != nullptr) {
    parent_ = parent;
    parent->InsertControl(this);
    UpdateAnchorRules();
    if (align_ != alNone) parent->Realign();
  }
}

void TControl::SetBounds(int left, int top, int width, int height) {
  SetBoundsImpl(left, top, width, height, false);
}

void TControl::SetBoundsFromLayout(int left, int top, int width, int height) {
  SetBoundsImpl(left, top, width, height, true);
}

void TControl::SetBoundsImpl(int left, int top, int width, int height, bool fromLayout) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  const bool sizeChanged = width != width_ || height != height_;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  // A place the program sets is the one anchoring keeps; the layout's own
  // moves must not wear the distances away when a parent shrinks and grows.
  if (!fromLayout) UpdateAnchorRules();
  Changed(TControlChange::Bounds);
  BoundsChanged(sizeChanged);
  if (!fromLayout && parent_ != nullptr && align_ != alNone) parent_->Realign();
}

void TControl::UpdateAnchorRules() {
  if (parent_ == nullptr) return;
  anchorRight_ = parent_->ClientWidth() - (left_ + width_);
}

void TControl::SetAlign(TAlign align) {
  if (align == align_) return;
  align_ = align;
  if (parent_ != nullptr) parent_->Realign();
}

void TControl::SetAnchors(TAnchors anchors) {
  anchors_ = anchors;
  UpdateAnchorRules();
}

void TControl::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Changed(TControlChange::Enabled);
  if (TForm* form = GetParentForm(this)) form->CheckActiveControl();
}

bool TControl::EnabledInTree() const {
  for (const TControl* c = this; c != nullptr; c = c->parent_) {
    if (!c->enabled_) return false;
  }
  return true;
}

void TControl::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  Changed(TControlChange::Visible);
  if (parent_ != nullptr && align_ != alNone) parent_->Realign();
  if (TForm* form = GetParentForm(this)) form->CheckActiveControl();
}

void TControl::SetText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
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
  if (TForm* form = GetParentForm(this)) form->Notify(*this, change);
}

// ---- TWinControl ----

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) { HandleTable()[&handle_] = this; }

TWinControl::~TWinControl() {
  HandleTable().erase(&handle_);
  SetParent(nullptr);
  for (TControl* child : graphics_) child->parent_ = nullptr;
  for (TWinControl* child : windows_) child->parent_ = nullptr;
}

int TWinControl::ControlCount() const { return static_cast<int>(graphics_.size() + windows_.size()); }

TControl* TWinControl::Controls(int index) const {
  const auto i = static_cast<std::size_t>(index);
  if (index < 0 || i >= graphics_.size() + windows_.size()) {
    throw std::out_of_range("Control index out of bounds (" + std::to_string(index) + ")");
  }
  return i < graphics_.size() ? graphics_[i] : windows_[i - graphics_.size()];
}

int TWinControl::ClientWidth() const { return ClientWidthImpl(); }
int TWinControl::ClientHeight() const { return ClientHeightImpl(); }

int TWinControl::TabOrder() const {
  if (Parent() == nullptr) return -1;
  const auto& list = Parent()->tabList_;
  return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

void TWinControl::SetTabOrder(int order) {
  if (Parent() == nullptr) return;
  auto& list = Parent()->tabList_;
  list.erase(std::find(list.begin(), list.end(), this));
  order = std::clamp(order, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + order, this);
}

void TWinControl::SetTabStop(bool tabStop) { tabStop_ = tabStop; }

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

HWND TWinControl::Handle() const { return &handle_; }

TWinControl* TWinControl::FindControl(HWND handle) {
  auto found = HandleTable().find(handle);
  return found == HandleTable().end() ? nullptr : found->second;
}

void TWinControl::SetMessageHandler(UINT msg, TMessageHandler handler) {
  if (handler) {
    handlers_[msg] = std::move(handler);
  } else {
    handlers_.erase(msg);
  }
}

void TWinControl::Dispatch(TMessage& message) { WndProc(message); }

void TWinControl::WndProc(TMessage& message) {
  auto found = handlers_.find(message.Msg);
  if (found == handlers_.end()) {
    DefaultHandler(message);
    return;
  }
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
  for (TWinControl* child : tabList_) {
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
    windows_.push_back(window);
    tabList_.push_back(window);
  } else {
    graphics_.push_back(control);
  }
}

void TWinControl::RemoveControl(TControl* control) {
  // Compared as TControl*: the control may be part way through destruction.
  const auto same = [control](const TControl* c) { return c == control; };
  std::erase_if(graphics_, same);
  std::erase_if(windows_, same);
  std::erase_if(tabList_, same);
}

void TWinControl::EnableAlign() {
  if (alignDisabled_ > 0 && --alignDisabled_ == 0) Realign();
}

void TWinControl::Realign() {
  if (aligning_ || alignDisabled_ > 0) return;
  aligning_ = true;
  int left = 0, top = 0, right = ClientWidth(), bottom = ClientHeight();
  for (TAlign align : {alTop, alClient}) AlignControls(align, left, top, right, bottom);
  const int width = ClientWidth();
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (c->align_ != alNone) continue;
    int l = c->left_, t = c->top_, w = c->width_, h = c->height_;
    if (c->anchors_ & akRight) {
      if (c->anchors_ & akLeft) {
        w = width - c->anchorRight_ - l;
      } else {
        l = width - c->anchorRight_ - w;
      }
    }
    c->SetBoundsFromLayout(l, t, w, h);
  }
  aligning_ = false;
}

void TWinControl::AlignControls(TAlign align, int& left, int& top, int& right, int& bottom) {
  // Children in creation order, then by their place along the aligned edge.
  std::vector<TControl*> aligned;
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (c->align_ == align && c->visible_) aligned.push_back(c);
  }
  if (align == alTop) {
    std::stable_sort(aligned.begin(), aligned.end(), [](const TControl* a, const TControl* b) { return a->top_ < b->top_; });
  }
  for (TControl* c : aligned) {
    switch (align) {
      case alTop:
        c->SetBoundsFromLayout(left, top, right - left, c->height_);
        top += c->height_;
        break;
      case alClient:
        c->SetBoundsFromLayout(left, top, right - left, bottom - top);
        break;
      case alNone:
        break;
    }
  }
}
