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

  bool Checked() const { return checked_; }
  /// Checking raises OnClick; unchecking raises nothing.
  void SetChecked(bool checked);
  bool DialogChar(char letter) override;

 private:
  void UncheckSiblings();

  bool checked_ = false;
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

  TStrings& Lines() { return lines_; }
  const TStrings& Lines() const { return lines_; }
  TScrollStyle ScrollBars() const { return scrollBars_; }
  void SetScrollBars(TScrollStyle scrollBars);

 protected:
  void TextChanged() override;

 private:
  void LinesChanged();

  TStrings lines_;
  TScrollStyle scrollBars_ = ssNone;
  bool syncing_ = false;
};

enum TComboBoxStyle { csDropDown, csDropDownList };

/// A drop-down list. Selecting from code raises no event; the operator's pick
/// (operator_input.h) raises OnChange. Its text is the selected item's.
class TComboBox : public TWinControl {
 public:
  explicit TComboBox(TComponent* AOwner);

  TStrings& Items() { return items_; }
  const TStrings& Items() const { return items_; }
  /// -1 when no item is selected.
  int ItemIndex() const { return itemIndex_; }
  /// Out-of-range values select nothing. Raises no event.
  void SetItemIndex(int index);
  TComboBoxStyle Style() const { return style_; }
  void SetStyle(TComboBoxStyle style) { style_ = style; }
  int ItemHeight() const { return itemHeight_; }
  void SetItemHeight(int height);

  TNotifyEvent OnChange;
  /// Runs OnChange.
  virtual void Change();

 private:
  void ItemsChanged();

  TStrings items_;
  int itemIndex_ = -1;
  TComboBoxStyle style_ = csDropDown;
  int itemHeight_ = 13;
};

/// A caption that takes no focus.
class TLabel : public TGraphicControl {
 public:
  explicit TLabel(TComponent* AOwner);

  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool autoSize) { autoSize_ = autoSize; }

 private:
  bool autoSize_ = true;
};
