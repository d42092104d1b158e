#pragma once
// A form of the control model drawn as a Qt top-level window.
//
// The model owns every state and raises every event. The window builds one
// widget per control when the form is first shown, redraws what the model
// reports through TControlObserver, and hands the operator's input to the
// model through operator_input.h: clicks, typing, picks from lists and radio
// groups, Alt with a letter (the model's accelerators; Qt's own mnemonics are
// off), Tab and Shift+Tab in the model's tab order, arrow keys inside radio
// groups and among radio buttons, Return on a button, focus taken with the
// mouse, resizing and the close button.
//
// Supports: group box, button, radio button, one-line and multi-line text
// boxes, drop-down list, label, radio group, panel; positions, sizes,
// alignment and anchors (the model lays out, the window follows), a menu
// bar above the client area (its items' shortcut keys work in every window
// of the program; the client area keeps the model's size), enabled
// and visible states, captions, checked states, selected items, item lists,
// memo lines, the form's caption, font, colour and centring; the window
// kept whole on its screen at its first show, frame included (shortened
// when the screen is too small for it), widened when it is first shown and
// when a list's entries change, so that a drop-down list stretching with it
// shows its widest entry whole (never past the screen's free area).
// Not yet: controls added to or removed from a form after it is first shown
// (the model reports no such change), bsSingle/bsDialog/bsNone borders
// (every form has the ordinary resizable border), editable drop-down lists,
// a memo's read-only state changed after the window is built (the model
// reports none), moving the window reported back to the model.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <unordered_map>

#include "platform/framework/controls.h"

class QAbstractButton;
class QMenuBar;
class QPlainTextEdit;
class TForm;
class TRadioGroup;
class TQtRadioGroupFrame;

class TQtFormWindow : public QWidget, public TControlObserver {
 public:
  /// Builds the widgets of every control on the form and observes it.
  explicit TQtFormWindow(TForm& form);
  ~TQtFormWindow() override;

  /// Shows the window (centred the first time when the form asks for it)
  /// with the form's active control focused.
  void ShowForm();
  /// The form, or nullptr once it is gone.

  /// The widget that draws control (a radio group's frame), or nullptr.
  QWidget* WidgetOf(const TControl& control) const;
  /// The button that draws item index of a radio group, or nullptr.
  QAbstractButton* RadioItemOf(const TRadioGroup& group, int index) const;
  /// The control a widget of this window draws (radio items: their group).
  TControl* ControlOf(const QWidget* widget) const;

  void ControlChanged(TControl& control, TControlChange change) override;

  /// The menu bar, or nullptr when the form has no menu.
  QMenuBar* MenuBar() const { return FMenuBar; }
  /// The widget that holds the form's controls: the window itself, or the
  /// area below the menu bar.
  QWidget* ClientWidget() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildChildren(TWinControl& parent, QWidget* parentWidget);
  void BuildMenuBar();
  /// The menu bar's height; 0 without one.
  int MenuHeight() const;
  void PlaceClient();
  QWidget* CreateWidget(TControl& control, QWidget* parentWidget);
  void Watch(QWidget* widget, TControl& control);
  void ApplyAll(TControl& control);
  void Apply(TControl& control, TControlChange change);
  void ApplyFormBounds();
  void ApplyFormAppearance();
  void ApplyText(TControl& control, QWidget* widget);
  void ApplyState(TControl& control, QWidget* widget);
  void ApplyItems(TControl& control, QWidget* widget);
  void ApplyAppearance(TControl& control, QWidget* widget);
  void ApplyMemoLines(TControl& control, QPlainTextEdit& memo);
  void RedrawText(TControl& control);
  void ApplyFocus();
  QWidget* FocusWidgetOf(TWinControl* control) const;
  void Detach();
  /// Once the window manager has framed the window (or after a while),
  /// brings it whole onto its screen.
  void FitOnceFramed(int checks);
  void FitOnScreen();
  /// How much wider the widest entry of a drop-down list that stretches
  /// with the window needs its box to be; 0 when every one fits.
  int EntriesShortfall() const;
  /// Widens the window so that every such list shows its entries whole.
  void WidenForEntries();
  static constexpr int kFrameChecks = 20;
  static constexpr int kFrameCheckMilliseconds = 50;

  /// Runs the operator's input unless the form is gone; afterwards redraws
  /// the focus in case the model kept it where Qt moved away from.
  void Input(const std::function<void(TForm&)>& feed);
  bool KeyPressed(QWidget* widget, TControl& control, int key, Qt::KeyboardModifiers modifiers);
  bool ArrowInRadios(QWidget* widget, TControl& control, bool forward);

  TForm* FForm;
  QMenuBar* FMenuBar = nullptr;
  QWidget* FClient = nullptr;
  std::unordered_map<const TControl*, QWidget*> FWidgets;
  std::unordered_map<const QWidget*, TControl*> FControls;
  /// Set while the window draws a change of the model: what Qt does to the
  /// widgets meanwhile (moving the focus off a disabled one) is not input.
  int FApplying = 0;
  /// How the focus moves when the model moves it: Tab selects an edit's text.
  Qt::FocusReason FFocusReason = Qt::OtherFocusReason;
  bool FShownOnce = false;
  bool FFitting = false;
  bool FWideningPending = false;
};

/// The window that draws form, or nullptr when it is not drawn by Qt.
TQtFormWindow* QtWindowOf(const TForm& form);
