#pragma once
// The radio group and the panel.

#include "platform/framework/stdctrls.h"

/// A framed group of radio items, one of which (or none) is selected. The
/// items are not controls of their own: the group is enabled, disabled and
/// focused as a whole, and the backend draws the items inside it, filling
/// the columns from top to bottom.
class TRadioGroup : public TWinControl {
 public:
  explicit TRadioGroup(TComponent* AOwner);

  TStrings& Items() { return FItems; }
  const TStrings& Items() const { return FItems; }
  int Columns() const { return FColumns; }
  /// At least 1.
  void SetColumns(int columns);

  /// -1 when no item is selected.
  int ItemIndex() const { return FItemIndex; }
  /// Values below -1 select nothing, values past the last item select the
  /// last. A change to another item raises OnClick, from code as from the
  /// operator; selecting nothing or the item already selected raises none.
  void SetItemIndex(int index);

  /// Alt with the caption's accelerator focuses the group (its selected item).
  bool DialogChar(char letter) override;

 private:
  void ItemsChanged();

  TStrings FItems;
  int FColumns = 1;
  int FItemIndex = -1;
};

enum TBevelCut { bvNone, bvLowered, bvRaised };

class TPanel : public TWinControl {
 public:
  explicit TPanel(TComponent* AOwner);

  TBevelCut BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TBevelCut bevel);

 private:
  TBevelCut FBevelOuter = bvRaised;
};
