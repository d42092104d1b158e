#include "ui/main_form.h"

#include <string>

#include "core/number_text.h"
#include "device/device_selection.h"
#include "platform/framework/application.h"
#include "platform/os/regional.h"
#include "ui/range_settings.h"

TMainForm* MainForm = nullptr;

namespace {

// Anchors of the window's description: "stays" keeps the place at the left,
// "stretches" widens with the window, "moves" keeps the distance to the right.
constexpr TAnchors Stays = akLeft | akTop;
constexpr TAnchors Stretches = akLeft | akTop | akRight;
constexpr TAnchors Moves = akTop | akRight;

struct TPlace {
  int Left, Top, Width, Height;
};

/// Creates a control owned by the form, inside parent, at place.
template <class TControlClass>
TControlClass* Place(TForm* form, TWinControl* parent, const char* name, TPlace place, const std::string& caption,
                     TAnchors anchors = Stays) {
  auto* control = new TControlClass(form);
  control->SetName(name);
  control->SetParent(parent);
  control->SetBounds(place.Left, place.Top, place.Width, place.Height);
  control->SetAnchors(anchors);
  control->SetCaption(caption);
  return control;
}

void FillRanges(TRadioGroup& group) {
  // Item index = range code; "±" is 0xB1.
  for (const char* range : {"0-10V", "\xB1" "10V", "0-5V", "\xB1" "5V", "0-2V", "\xB1" "2V", "0-1V", "\xB1" "1V"}) {
    group.Items().Add(range);
  }
  group.SetColumns(4);
  group.SetItemIndex(1);
}

}  // namespace

TMainForm::TMainForm(TComponent* AOwner) : TForm(AOwner) {
  SetName("MainForm");
  SetCaption("Tarnwick");
  SetBounds(0, 0, 224, 507);  // client area 216 x 480
  SetPosition(poScreenCenter);
  SetBorderStyle(bsSizeable);
  SetColor(clBtnFace);
  SetFont(TFont{"Tahoma", 8, -11, clWindowText, DEFAULT_CHARSET, 0});
  // Stacked by their tops once all are there, not as each arrives.
  DisableAlign();
  CreateControls();
  EnableAlign();
  SetActiveControl(StartButton);
  WireEvents();
}

void TMainForm::CreateControls() {
  // In the order of the fields: the order of creation decides which group
  // an accelerator shared by two captions reaches.
  DeviceGroup = Place<TGroupBox>(this, this, "DeviceGroup", {0, 0, 216, 49}, "Device");
  DeviceGroup->SetAlign(alTop);
  DeviceCombo = Place<TComboBox>(this, DeviceGroup, "DeviceCombo", {8, 16, 112, 21}, "", Stretches);
  DeviceCombo->SetStyle(csDropDownList);
  DeviceCombo->SetItemHeight(13);
  DeviceDetectButton = Place<TButton>(this, DeviceGroup, "DeviceDetectButton", {128, 16, 80, 21}, "Redetect", Moves);

  LogGroup = Place<TGroupBox>(this, this, "LogGroup", {0, 49, 216, 96}, "Log &File");
  LogGroup->SetAlign(alTop);
  TimestampRadio = Place<TRadioButton>(this, LogGroup, "TimestampRadio", {8, 16, 200, 17}, "Timestamped Unique Names",
                                       Stretches);
  // Only the round button shows; GivenNameEdit stands right of it.
  GivenNameRadio = Place<TRadioButton>(this, LogGroup, "GivenNameRadio", {8, 48, 16, 24}, "This Name");
  GivenNameEdit = Place<TEdit>(this, LogGroup, "GivenNameEdit", {24, 48, 184, 21}, "Log.csv", Stretches);

  AD0RangeRadios = Place<TRadioGroup>(this, this, "AD0RangeRadios", {0, 145, 216, 64}, "A/D 0 &Range");
  AD0RangeRadios->SetAlign(alTop);
  FillRanges(*AD0RangeRadios);

  Panel1 = Place<TPanel>(this, this, "Panel1", {0, 273, 216, 96}, "");
  Panel1->SetAlign(alTop);
  Panel1->SetBevelOuter(bvNone);
  StartButton = Place<TButton>(this, Panel1, "StartButton", {8, 8, 96, 24}, "St&art");
  StopButton = Place<TButton>(this, Panel1, "StopButton", {112, 8, 96, 24}, "St&op", Moves);
  StopButton->SetEnabled(false);

  LogMemo = Place<TMemo>(this, this, "LogMemo", {0, 369, 216, 111}, "");
  LogMemo->SetAlign(alClient);
  LogMemo->SetScrollBars(ssVertical);

  Label1 = Place<TLabel>(this, LogGroup, "Label1", {24, 32, 184, 16}, "(Log YYYYMMDD_HHMMSS.csv)");
  Label1->SetAutoSize(false);

  AD1RangeRadios = Place<TRadioGroup>(this, this, "AD1RangeRadios", {0, 209, 216, 64}, "A/D 1 &Range");
  AD1RangeRadios->SetAlign(alTop);
  FillRanges(*AD1RangeRadios);

  NoLogRadio = Place<TRadioButton>(this, LogGroup, "NoLogRadio", {8, 72, 200, 17}, "Don't Log", Stretches);
  NoLogRadio->SetChecked(true);

  TimestampLabel = Place<TLabel>(this, Panel1, "TimestampLabel", {8, 40, 200, 16}, "", Stretches);
  ADCLabel0 = Place<TLabel>(this, Panel1, "ADCLabel0", {8, 56, 200, 16}, "", Stretches);
  ADCLabel1 = Place<TLabel>(this, Panel1, "ADCLabel1", {8, 72, 200, 16}, "", Stretches);
  for (TLabel* label : {TimestampLabel, ADCLabel0, ADCLabel1}) label->SetAutoSize(false);

  DeviceGroup->SetTabOrder(0);
  LogGroup->SetTabOrder(1);
  AD0RangeRadios->SetTabOrder(2);
  Panel1->SetTabOrder(3);
  LogMemo->SetTabOrder(4);
  AD1RangeRadios->SetTabOrder(5);
  DeviceCombo->SetTabOrder(0);
  DeviceDetectButton->SetTabOrder(1);
  TimestampRadio->SetTabOrder(0);
  GivenNameRadio->SetTabOrder(1);
  GivenNameEdit->SetTabOrder(2);
  NoLogRadio->SetTabOrder(3);
  StartButton->SetTabOrder(0);
  StopButton->SetTabOrder(1);
}

void TMainForm::WireEvents() {
  // Attached once every control holds its first state, so that setting it
  // raised nothing. ADRangeRadiosClick is attached by FormCreate; Start and
  // Stop belong to acquisition control.
  OnCreate = [this](TObject* sender) { FormCreate(sender); };
  DeviceCombo->OnChange = [this](TObject* sender) { DeviceComboChange(sender); };
  DeviceDetectButton->OnClick = [this](TObject* sender) { DeviceDetectButtonClick(sender); };
  GivenNameEdit->OnChange = [this](TObject* sender) { GivenNameEditChange(sender); };
  SetMessageHandler(WM_READINGS, [this](TMessage& message) { UpdateReadings(message); });
  Acquisition = std::make_unique<TAcquisitionControl>(
      TAcquisitionControls{*DeviceGroup, *LogGroup, *TimestampRadio, *GivenNameRadio, *GivenNameEdit, *AD0RangeRadios,
                           *AD1RangeRadios, *StartButton, *StopButton, *LogMemo, DeviceIndex});
  if (Application != nullptr) {
    if (auto chart = Application->Backend().CreateChart(*this)) {
      Chart = std::make_unique<TLiveChart>(std::move(chart),
                                           TLiveChartSources{*Acquisition, *AD0RangeRadios, *AD1RangeRadios});
    }
  }
  StartButton->OnClick = [this](TObject* sender) {
    Acquisition->StartButtonClick(sender);
    if (Chart) Chart->AcquisitionChanged();
  };
  StopButton->OnClick = [this](TObject* sender) {
    Acquisition->StopButtonClick(sender);
    if (Chart) Chart->AcquisitionChanged();
  };
  OnClose = [this](TObject* sender, TCloseAction&) {
    Acquisition->FormClose(sender);
    if (Chart) Chart->Closing();
  };
}

void TMainForm::FormCreate(TObject* Sender) {
  // The allocator is thread-safe from the start here: the log writer's
  // thread needs nothing marked.
  RestoreRangeSettings(*AD0RangeRadios, *AD1RangeRadios);
  // Only now: restoring must not store the choices again.
  const TNotifyEvent rangeClick = [this](TObject* sender) { ADRangeRadiosClick(sender); };
  AD0RangeRadios->OnClick = rangeClick;
  AD1RangeRadios->OnClick = rangeClick;
  DeviceDetectButton->Click();
  if (Chart) Chart->Restore();
}

void TMainForm::DeviceComboChange(TObject* Sender) { ApplyDeviceSelection(*DeviceCombo, DeviceIndex); }

void TMainForm::DeviceDetectButtonClick(TObject* Sender) { ScanDevices(*DeviceCombo, DeviceIndex); }

void TMainForm::GivenNameEditChange(TObject* Sender) { GivenNameRadio->SetChecked(true); }

void TMainForm::ADRangeRadiosClick(TObject* Sender) {
  StoreRangeSettings(*AD0RangeRadios, *AD1RangeRadios);
  if (Chart) Chart->DrawFrame();  // before a run, the chart's axes are the groups' ranges
}

void TMainForm::UpdateReadings(TMessage& Message) {
  Message.Result = 0;
  const char separator = DecimalSymbol();
  const TSampleState& samples = Acquisition->Samples();
  TimestampLabel->SetCaption("Timestamp: " + std::to_string(samples.LastTimestamp) + "\xB5s");
  ADCLabel0->SetCaption("ADC 0: " + FixedVoltsText(samples.LastVolts0, separator) + "V");
  ADCLabel1->SetCaption("ADC 1: " + FixedVoltsText(samples.LastVolts1, separator) + "V");
}
