#pragma once
// The control model: controls with their state, their parents and children,
// their places and the events they raise. It works with no display; a drawing
// backend watches a form through TControlObserver and feeds the operator's
// input back through operator_input.h, so the model stays the one owner of
// state and events.
//
// Everything here belongs to the main thread.

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/framework/classes.h"
#include "platform/framework/messages.h"

class TControl;
class TWinControl;
class TForm;

/// The window stacks its groups at the top and gives the rest to the status
/// log; no other alignment is used.
enum TAlign { alNone, alTop, alClient };

/// Edges of the parent a control keeps its distance to when the parent is
/// resized: left and right together stretch it, right alone moves it. The
/// window grows downwards only through its status log, so no control keeps
/// its distance to the bottom.
using TAnchors = std::uint8_t;
constexpr TAnchors akLeft = 1;
constexpr TAnchors akTop = 2;
constexpr TAnchors akRight = 4;

/// What changed, as the drawing backend learns it.
enum class TControlChange {
  Bounds,   // position or size
  Enabled,  // the control's own enabled state (children show it too)
  Visible,
  Text,        // caption or text
  State,       // checked state, selected item
  Items,       // item list or lines
  Appearance,  // how it is drawn: columns, bevel, scroll bars, colour, font
  Focus,       // sent for the form: its active control changed
  Destroying   // sent for the form before its controls go
};

/// Watches one form and every control on it (the drawing backend).
class TControlObserver {
 public:
  virtual ~TControlObserver() = default;
  virtual void ControlChanged(TControl& control, TControlChange change) = 0;
};

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;

  TWinControl* Parent() const { return FParent; }
  /// Appends the control to the parent's children (nullptr removes it).
  void SetParent(TWinControl* parent);

  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetBounds(int left, int top, int width, int height);

  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign align);
  TAnchors Anchors() const { return FAnchors; }
  void SetAnchors(TAnchors anchors);

  /// The control's own enabled state.
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool enabled);
  /// Enabled here and in every parent: what the operator can use.
  bool EnabledInTree() const;
  bool Visible() const { return FVisible; }
  void SetVisible(bool visible);

  /// Caption and text are one 8-bit Windows-1252 string.
  const std::string& Caption() const { return FText; }
  void SetCaption(std::string caption) { SetText(std::move(caption)); }
  const std::string& Text() const { return FText; }
  void SetText(std::string text);

  /// Runs OnClick. From code it runs whatever the enabled state.
  virtual void Click();
  TNotifyEvent OnClick;

  /// Whether Alt with `letter` is this control's accelerator and it took it.
  virtual bool DialogChar(char letter);

 protected:
  void Changed(TControlChange change);
  virtual void TextChanged() {}
  /// Called by the parent's layout; does not realign the parent again.
  void SetBoundsFromLayout(int left, int top, int width, int height);
  virtual void BoundsChanged(bool sizeChanged) {}

  std::string FText;

 private:
  friend class TWinControl;
  void SetBoundsImpl(int left, int top, int width, int height, bool fromLayout);
  void UpdateAnchorRules();

  TWinControl* FParent = nullptr;
  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  // Distance to the parent's right edge, kept by anchoring.
  int FAnchorRight = 0;
  TAlign FAlign = alNone;
  TAnchors FAnchors = akLeft | akTop;
  bool FEnabled = true;
  bool FVisible = true;
};

/// A control without a window of its own: it takes no focus.
class TGraphicControl : public TControl {
 public:
  using TControl::TControl;
};

/// A control with a window: it can hold children, take the focus, sit in a
/// tab order and receive posted messages.
class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* AOwner);
  ~TWinControl() override;

  /// Children without a window first, then windowed ones, each in creation order.
  int ControlCount() const;
  TControl* Controls(int index) const;

  int ClientWidth() const;
  int ClientHeight() const;

  /// Position among the parent's windowed children when tabbing.
  int TabOrder() const;
  void SetTabOrder(int order);
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool tabStop);
  /// Windowed children in tab order.
  const std::vector<TWinControl*>& TabList() const { return FTabList; }

  /// Visible and enabled here and in every parent.
  bool CanFocus() const;
  bool Focused() const;
  /// Raises Exception when the control cannot take the focus.
  void SetFocus();

  /// The window handle that messages can be posted to.
  HWND Handle() const;
  /// The live control that owns handle, or nullptr.
  static TWinControl* FindControl(HWND handle);

  using TMessageHandler = std::function<void(TMessage&)>;
  /// Selects the handler of a message number.
  void SetMessageHandler(UINT msg, TMessageHandler handler);
  void Dispatch(TMessage& message);

  /// While a container is being built its children keep the places they
  /// are given; EnableAlign() lays them out once all are there.
  void DisableAlign() { ++FAlignDisabled; }
  void EnableAlign();

  bool DialogChar(char letter) override;
  /// Whether the operator's Tab stops here.
  virtual bool TakesTab() const { return FTabStop && CanFocus(); }
  /// Focuses the first control inside that takes the Tab key; false if none.
  bool SelectFirst();

 protected:
  /// Runs the handler selected for the message number, else DefaultHandler.
  virtual void WndProc(TMessage& message);
  /// A message without a handler: its result is 0.
  virtual void DefaultHandler(TMessage& message) { message.Result = 0; }
  void BoundsChanged(bool sizeChanged) override;
  /// Lays the children out again: aligned ones first, then anchored ones.
  void Realign();
  virtual int ClientWidthImpl() const { return Width(); }
  virtual int ClientHeightImpl() const { return Height(); }

 private:
  friend class TControl;
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);
  void AlignControls(TAlign align, int& left, int& top, int& right, int& bottom);

  std::vector<TControl*> FGraphics;
  std::vector<TWinControl*> FWindows;
  std::vector<TWinControl*> FTabList;
  std::unordered_map<UINT, TMessageHandler> FHandlers;
  mutable TWindowHandle FHandle;
  bool FTabStop = false;
  bool FAligning = false;
  int FAlignDisabled = 0;
};

/// The form a control sits on, or nullptr.
TForm* GetParentForm(const TControl* control);

/// Whether caption marks `letter` as its accelerator ("&" before it, "&&"
/// being a plain "&"); letters compare without case.
bool IsAccel(char letter, const std::string& caption);
