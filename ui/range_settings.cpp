#include "ui/range_settings.h"

#include "platform/framework/exceptions.h"
#include "platform/framework/extctrls.h"
#include "platform/framework/registry.h"

namespace {

// The stored values' names.
constexpr const char* kAD0RangeValue = "AD0Range";
constexpr const char* kAD1RangeValue = "AD1Range";

/// The group bounds the stored value itself (below -1: none; past the last
/// item: the last); an unusable value selects the window's default.
void RestoreRange(const TRegistry& registry, const char* name, TRadioGroup& group) {
  try {
    group.SetItemIndex(registry.ReadInteger(name));
  } catch (const Exception&) {
    group.SetItemIndex(1);
  }
}

/// Each step on its own: a failed delete or write leaves the next to run.
void StoreRange(TRegistry& registry, const char* name, int itemIndex) {
  registry.DeleteValue(name);
  try {
    registry.WriteInteger(name, itemIndex);
  } catch (const Exception&) {
    // Not stored: the next start selects item 1 for this channel.
  }
}

}  // namespace

void RestoreRangeSettings(TRadioGroup& ad0RangeRadios, TRadioGroup& ad1RangeRadios) {
  TRegistry registry(KEY_READ);
  registry.SetRootKey(HKEY_CURRENT_USER);
  if (!registry.OpenKey(RangeSettingsKey, false)) return;
  RestoreRange(registry, kAD0RangeValue, ad0RangeRadios);
  RestoreRange(registry, kAD1RangeValue, ad1RangeRadios);
  registry.CloseKey();
}

void StoreRangeSettings(const TRadioGroup& ad0RangeRadios, const TRadioGroup& ad1RangeRadios) {
  StoreRangeSettings(ad0RangeRadios.ItemIndex(), ad1RangeRadios.ItemIndex());
}

void StoreRangeSettings(int ad0Item, int ad1Item) {
  TRegistry registry(KEY_READ | KEY_WRITE);
  registry.SetRootKey(HKEY_CURRENT_USER);
  if (!registry.OpenKey(RangeSettingsKey, true)) return;
  StoreRange(registry, kAD0RangeValue, ad0Item);
  StoreRange(registry, kAD1RangeValue, ad1Item);
  registry.CloseKey();
}
