/*
 * Carries the two range selections between the radio groups and the stored settings; when
 * Restore() gives none, both groups keep the selection they have.
 */
#include "ui/range_settings.h"

#include "platform/framework/extctrls.h"

void RestoreRangeSettings(TRadioGroup& ad0RangeRadios, TRadioGroup& ad1RangeRadios) {
  const std::optional<std::array<int, 2>> items = TStoredRanges::Restore();
  if (!items) return;
  ad0RangeRadios.SetItemIndex((*items)[0]);
  ad1RangeRadios.SetItemIndex((*items)[1]);
}

void StoreRangeSettings(const TRadioGroup& ad0RangeRadios, const TRadioGroup& ad1RangeRadios) {
  TStoredRanges::Store({ad0RangeRadios.ItemIndex(), ad1RangeRadios.ItemIndex()});
}
