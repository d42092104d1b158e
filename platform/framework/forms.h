#pragma once
// Forms: top-level windows with a caption, a font, a colour, a focused
// control, a creation event and handlers selected by message number.

#include <functional>
#include <string>
#include <utility>

#include "platform/framework/controls.h"
#include "platform/framework/graphics.h"
#include "platform/framework/menus.h"

enum TPosition { poDesigned, poScreenCenter };
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog };
enum TCloseAction { caNone, caHide };

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* AOwner);
  ~TForm() override;

  /// Width() and Height() are the outer size; children fill the client area,
  /// which is smaller by the window's frame.
  void SetClientSize(int width, int height);
  /// The frame's total width and height (borders and caption bar).
  void SetFrameSize(int width, int height);
  int FrameWidth() const { return FFrameWidth; }

  int PixelsPerInch() const { return FPixelsPerInch; }
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition position) { FPosition = position; }
  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle style) { FBorderStyle = style; }
  TColor Color() const { return FColor; }
  void SetColor(TColor color);
  const TFont& Font() const { return FFont; }
  /// Every control of the form uses the form's font.
  void SetFont(const TFont& font);

  /// The focused control (the one focused first until the form is shown);
  /// nullptr when none.
  TWinControl* ActiveControl() const { return FActiveControl; }
  /// Raises Exception when control cannot take the focus.
  void SetActiveControl(TWinControl* control);
  /// Moves the focus to the next (or previous) control that takes the Tab
  /// key, wrapping around; false if there is none.
  bool SelectNext(bool forward);
  /// Alt with letter: the first control in creation order, depth first, whose
  /// accelerator it is and that can take it acts on it. False if none did.
  bool Accelerator(char letter);
  /// Every control of the form that takes the Tab key, in tab order.
  std::vector<TWinControl*> TabSequence() const;

  /// Makes the form visible; with a drawing backend it appears on screen.
  void Show();
  void Hide() { SetVisible(false); }
  /// Runs OnClose; unless it answers caNone, the main form ends the
  /// application and any other form hides.
  void Close();

  /// Runs OnCreate, once; the application calls it when all controls exist
  /// and before the form is first shown.
  void DoCreate();
  TNotifyEvent OnCreate;
  /// The menu bar; set before the form is first shown (the backend builds
  /// the bar then). Empty: no bar.
  const TMainMenu& Menu() const { return FMenu; }
  void SetMenu(TMainMenu menu) { FMenu = std::move(menu); }
  TCloseEvent OnClose;

  /// The drawing backend that keeps this form on screen, or nullptr.
  TControlObserver* Observer() const { return FObserver; }
  void SetObserver(TControlObserver* observer) { FObserver = observer; }

 protected:
  /// WM_CLOSE closes the form.
  void DefaultHandler(TMessage& message) override;
  int ClientWidthImpl() const override { return Width() - FFrameWidth; }
  int ClientHeightImpl() const override { return Height() - FFrameHeight; }

 private:
  friend class TControl;
  friend class TWinControl;
  void Notify(TControl& control, TControlChange change);
  /// Moves the focus on when the focused control can no longer take it.
  void CheckActiveControl();
  void ControlRemoved(TControl* control);
  void ActiveControlChanged(TWinControl* control);

  TWinControl* FActiveControl = nullptr;
  TMainMenu FMenu;
  TControlObserver* FObserver = nullptr;
  TColor FColor = clBtnFace;
  TFont FFont;
  TPosition FPosition = poDesigned;
  TFormBorderStyle FBorderStyle = bsSizeable;
  int FPixelsPerInch = 96;
  // A sizeable frame: 4-pixel borders and a 19-pixel caption bar.
  int FFrameWidth = 8;
  int FFrameHeight = 27;
  bool FCreated = false;
};
