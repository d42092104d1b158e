#pragma once
// The standard controls: group box, button, radio button, one-line and
// multi-line text boxes, drop-down list and label.

#include <string>

#include "platform/framework/controls.h"

/// A framed container with a caption; its accelerator moves the focus to the
/// first control inside that takes the Tab key.
class TGroupBox : public TWinControl {
 public:
  explicit TGroupBox(TComponent* AOwner);
  bool DialogChar(char letter) override;
};

class TButton : public TWinControl {
 public:
  explicit TButton(TComponent* AOwner);
  /// Alt with the caption's accelerator clicks the button when it is enabled.
  bool DialogChar(char letter) override;
};

/// Checking a radio button unchecks the radio buttons that share its parent.
/// Only the checked one takes the Tab key, as in any radio button group.
class TRadioButton : public TWinControl {
 public:
  explicit TRadioButton(TComponent* AOwner);

  bool Checked() const { return FChecked; }
  /// Checking raises OnClick; unchecking raises nothing.
  void SetChecked(bool checked);
  bool DialogChar(char letter) override;

 private:
  void UncheckSiblings();

  bool FChecked = false;
};

/// A text box; every change of its text raises OnChange.
class TCustomEdit : public TWinControl {
 public:
  explicit TCustomEdit(TComponent* AOwner);

  TNotifyEvent OnChange;

 protected:
  void TextChanged() override;
};

/// One line of text.
class TEdit : public TCustomEdit {
 public:
  using TCustomEdit::TCustomEdit;
};

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

/// Lines of text; the text is the lines joined by CR LF.
class TMemo : public TCustomEdit {
 public:
  explicit TMemo(TComponent* AOwner);

  TStrings& Lines() { return FLines; }
  const TStrings& Lines() const { return FLines; }
  TScrollStyle ScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle scrollBars);

 protected:
  void TextChanged() override;

 private:
  void LinesChanged();

  TStrings FLines;
  TScrollStyle FScrollBars = ssNone;
  bool FSyncing = false;
};

enum TComboBoxStyle { csDropDown, csDropDownList };

/// A drop-down list. Selecting from code raises no event; the operator's pick
/// (operator_input.h) raises OnChange. Its text is the selected item's.
class TComboBox : public TWinControl {
 public:
  explicit TComboBox(TComponent* AOwner);

  TStrings& Items() { return FItems; }
  const TStrings& Items() const { return FItems; }
  /// -1 when no item is selected.
  int ItemIndex() const { return FItemIndex; }
  /// Out-of-range values select nothing. Raises no event.
  void SetItemIndex(int index);
  TComboBoxStyle Style() const { return FStyle; }
  void SetStyle(TComboBoxStyle style) { FStyle = style; }
  int ItemHeight() const { return FItemHeight; }
  void SetItemHeight(int height);

  TNotifyEvent OnChange;
  /// Runs OnChange.
  virtual void Change();

 private:
  void ItemsChanged();

  TStrings FItems;
  int FItemIndex = -1;
  TComboBoxStyle FStyle = csDropDown;
  int FItemHeight = 13;
};

/// A caption that takes no focus.
class TLabel : public TGraphicControl {
 public:
  explicit TLabel(TComponent* AOwner);

  void SetAutoSize(bool autoSize) { FAutoSize = autoSize; }

 private:
  bool FAutoSize = true;
};
