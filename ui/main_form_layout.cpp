#include "ui/main_form_layout.h"

#include "ui/main_form.h"

namespace {

template <class TField>
struct TControlClassOf;
template <class TControlClass>
struct TControlClassOf<TControlClass * TMainForm::*> {
  using Type = TControlClass;
};

/// Creates the control that the form's Field holds, owned by the form.
template <auto Field>
TControl* New(TMainForm& form) {
  auto* control = new typename TControlClassOf<decltype(Field)>::Type(&form);
  form.*Field = control;
  return control;
}

using F = TMainForm;  // the form whose fields the rows set

// In the order of the form's fields. Aligned at the top, the groups stack by
// their tops; the status log takes the rest of the height.
// clang-format off
constexpr TControlLayout Layout[] = {
//   creates, sets the field      name                  parent        left  top width height  align     anchors   tab  caption
    {New<&F::DeviceGroup>,        "DeviceGroup",        "MainForm",      0,   0,  216,    49, alTop,    Stays,      0, "Device"},
    {New<&F::DeviceCombo>,        "DeviceCombo",        "DeviceGroup",   8,  16,  112,    21, alNone,   Stretches,  0, ""},
    {New<&F::DeviceDetectButton>, "DeviceDetectButton", "DeviceGroup", 128,  16,   80,    21, alNone,   Moves,      1, "Redetect"},
    {New<&F::LogGroup>,           "LogGroup",           "MainForm",      0,  49,  216,    96, alTop,    Stays,      1, "Log &File"},
    {New<&F::TimestampRadio>,     "TimestampRadio",     "LogGroup",      8,  16,  200,    17, alNone,   Stretches,  0, "Timestamped Unique Names"},
    // Only the round button shows; GivenNameEdit stands right of it.
    {New<&F::GivenNameRadio>,     "GivenNameRadio",     "LogGroup",      8,  48,   16,    24, alNone,   Stays,      1, "This Name"},
    {New<&F::GivenNameEdit>,      "GivenNameEdit",      "LogGroup",     24,  48,  184,    21, alNone,   Stretches,  2, "Log.csv"},
    {New<&F::AD0RangeRadios>,     "AD0RangeRadios",     "MainForm",      0, 145,  216,    64, alTop,    Stays,      2, "A/D 0 &Range"},
    {New<&F::Panel1>,             "Panel1",             "MainForm",      0, 273,  216,    96, alTop,    Stays,      3, ""},
    {New<&F::StartButton>,        "StartButton",        "Panel1",        8,   8,   96,    24, alNone,   Stays,      0, "St&art"},
    {New<&F::StopButton>,         "StopButton",         "Panel1",      112,   8,   96,    24, alNone,   Moves,      1, "St&op"},
    {New<&F::LogMemo>,            "LogMemo",            "MainForm",      0, 369,  216,   111, alClient, Stays,      4, ""},
    {New<&F::Label1>,             "Label1",             "LogGroup",     24,  32,  184,    16, alNone,   Stays,     -1, "(Log YYYYMMDD_HHMMSS.csv)"},
    {New<&F::AD1RangeRadios>,     "AD1RangeRadios",     "MainForm",      0, 209,  216,    64, alTop,    Stays,      5, "A/D 1 &Range"},
    {New<&F::NoLogRadio>,         "NoLogRadio",         "LogGroup",      8,  72,  200,    17, alNone,   Stretches,  3, "Don't Log"},
    {New<&F::TimestampLabel>,     "TimestampLabel",     "Panel1",        8,  40,  200,    16, alNone,   Stretches, -1, ""},
    {New<&F::ADCLabel0>,          "ADCLabel0",          "Panel1",        8,  56,  200,    16, alNone,   Stretches, -1, ""},
    {New<&F::ADCLabel1>,          "ADCLabel1",          "Panel1",        8,  72,  200,    16, alNone,   Stretches, -1, ""},
};
// clang-format on

}  // namespace

std::span<const TControlLayout> MainFormLayout() { return Layout; }
