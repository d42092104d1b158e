#pragma once
// The Qt widgets the backend draws the model's group boxes, radio groups and
// radio buttons with. They hold no state of the model's: a radio button does
// not check itself when clicked, it asks the model, whose change is drawn.
//
// Supports: captioned frames with underlined accelerators, radio items laid
// out in columns filled from top to bottom, drop-down lists that tell the
// width their widest entry needs and whose list is at least that wide.
// Not yet: check boxes, radio groups with more columns than items.

#include <QComboBox>
#include <QRadioButton>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

/// A radio button whose click goes to onOperatorCheck instead of checking it.
class TQtRadioButton : public QRadioButton {
 public:
  explicit TQtRadioButton(QWidget* parent);
  std::function<void()> onOperatorCheck;

 protected:
  void nextCheckState() override;
};

/// A group box's etched frame with its caption over the top edge.
class TQtGroupFrame : public QWidget {
 public:
  explicit TQtGroupFrame(QWidget* parent);
  /// The caption with "&" before its accelerator.
  void SetTitle(const QString& title);
  const QString& Title() const { return FTitle; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString FTitle;
};

/// A radio group: a group frame whose items fill the columns from top to bottom.
class TQtRadioGroupFrame : public TQtGroupFrame {
 public:
  explicit TQtRadioGroupFrame(QWidget* parent);

  /// Replaces the items; onOperatorPick(index) is called for the operator's click.
  void SetItems(const QStringList& captions, const std::function<void(int)>& onOperatorPick);
  void SetColumns(int columns);
  /// -1 checks none.
  void SetCheckedIndex(int index);
  int ItemCount() const { return static_cast<int>(FItems.size()); }
  TQtRadioButton* Item(int index) const { return FItems.at(static_cast<std::size_t>(index)); }
  /// The index of a widget among the items, -1 if it is not one.
  int IndexOf(const QWidget* widget) const;
  /// The item the focus goes to: the checked one, else the first; nullptr when empty.
  TQtRadioButton* FocusItem() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void ArrangeItems();

  std::vector<TQtRadioButton*> FItems;
  int FColumns = 1;
  int FChecked = -1;
};

/// A drop-down list that knows the width its entries need, and whose list
/// opens at least as wide as its widest entry.
class TQtDropDownList : public QComboBox {
 public:
  explicit TQtDropDownList(QWidget* parent);
  /// The box's width that shows its widest entry whole, arrow included; 0 when empty.
  int EntriesWidth() const;
  void showPopup() override;
};
