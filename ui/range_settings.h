#pragma once
// The two range choices, kept between runs in the per-user registry.
// Failures are never reported: an unusable stored value restores item 1,
// and a range that cannot be stored is simply not stored.

class TRadioGroup;

/// Under HKEY_CURRENT_USER; REG_DWORD values AD0Range and AD1Range hold the
/// selected item indexes (-1 for none).
inline constexpr const char* RangeSettingsKey = "Software\\Orvanne\\Tarnwick\\";

/// Selects the stored choices in both groups; writes nothing, creates no key.
void RestoreRangeSettings(TRadioGroup& ad0RangeRadios, TRadioGroup& ad1RangeRadios);

/// Stores both groups' selected indexes, AD0Range first.
void StoreRangeSettings(const TRadioGroup& ad0RangeRadios, const TRadioGroup& ad1RangeRadios);
/// Stores both item indexes, AD0Range first.
void StoreRangeSettings(int ad0Item, int ad1Item);
