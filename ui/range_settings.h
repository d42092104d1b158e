#pragma once
// The window's two range choices, kept between runs in the per-user
// settings (stored_settings.h). Failures are never reported: an unusable
// stored value restores item 1, and a range that cannot be stored is simply
// not stored.

#include "ui/stored_settings.h"

class TRadioGroup;

/// Selects the stored choices in both groups; writes nothing, creates no key.
void RestoreRangeSettings(TRadioGroup& ad0RangeRadios, TRadioGroup& ad1RangeRadios);

/// Stores both groups' selected indexes, AD0Range first.
void StoreRangeSettings(const TRadioGroup& ad0RangeRadios, const TRadioGroup& ad1RangeRadios);
