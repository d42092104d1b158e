#include "ui/main_form.h"

#include <stdexcept>
#include <string>
#include <string_view>

#include "core/number_text.h"
#include "core/range_codes.h"
#include "platform/framework/application.h"
#include "platform/framework/operator_input.h"
#include "platform/os/regional.h"
#include "ui/device_list_box.h"
#include "ui/main_form_layout.h"
#include "ui/main_window_readings.h"
#include "ui/range_settings.h"
#include "ui/run_device.h"

TMainForm* MainForm = nullptr;

namespace {

TControl& ControlNamed(TForm& form, std::string_view name) {
  if (TComponent* component = form.FindComponent(name)) return dynamic_cast<TControl&>(*component);
  throw std::logic_error("The main form's layout names " + std::string(name) + " before creating it");
}

TWinControl& ContainerNamed(TForm& form, std::string_view name) {
  if (form.Name() == name) return form;
  return dynamic_cast<TWinControl&>(ControlNamed(form, name));
}

/// Creates the row's control, owned by the form, inside its parent, at its place.
void Place(TMainForm& form, const TControlLayout& row) {
  TControl* control = row.Create(form);
  control->SetName(row.Name);
  control->SetParent(&ContainerNamed(form, row.Parent));
  control->SetBounds(row.Left, row.Top, row.Width, row.Height);
  control->SetAnchors(row.Anchors);
  control->SetCaption(row.Caption);
  control->SetAlign(row.Align);
}

/// Once all are there: an order is a place among every windowed sibling.
void SetTabOrders(TForm& form) {
  for (const TControlLayout& row : MainFormLayout()) {
    if (row.TabOrder >= 0) dynamic_cast<TWinControl&>(ControlNamed(form, row.Name)).SetTabOrder(row.TabOrder);
  }
}

void FillRanges(TRadioGroup& group) {
  // Item index = range code.
  for (const char* range : kRangeCaptions) {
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
  for (const TControlLayout& row : MainFormLayout()) Place(*this, row);
  SetFirstStates();
  SetTabOrders(*this);
}

void TMainForm::SetFirstStates() {
  DeviceCombo->SetStyle(csDropDownList);
  DeviceCombo->SetItemHeight(13);
  FillRanges(*AD0RangeRadios);
  Panel1->SetBevelOuter(bvNone);
  StopButton->SetEnabled(false);
  LogMemo->SetScrollBars(ssVertical);
  FillRanges(*AD1RangeRadios);
  NoLogRadio->SetChecked(true);
  for (TLabel* label : {Label1, TimestampLabel, ADCLabel0, ADCLabel1}) label->SetAutoSize(false);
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
  Acquisition->Session().SetRunDeviceSource([this](std::int32_t index) { return RunDeviceOf(Devices, index); });
  // From a message, not the idle poll: the box's own loop goes on polling.
  SetMessageHandler(WM_LOG_FAILURE, [this](TMessage& message) {
    message.Result = 0;
    Acquisition->ShowLogFailures();
  });
  if (Application != nullptr) {
    if (auto chart = Application->Backend().CreateChart(*this)) {
      Chart = std::make_unique<TLiveChart>(std::move(chart),
                                           TLiveChartSources{Acquisition->Session(), *AD0RangeRadios, *AD1RangeRadios});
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
  // An acquisition that ended by itself has stopped as Stop stops it.
  Acquisition->OnEnded = [this] {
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

void TMainForm::DeviceComboChange(TObject* Sender) { ApplyDeviceSelection(*DeviceCombo, Devices, DeviceIndex); }

void TMainForm::DeviceDetectButtonClick(TObject* Sender) {
  Devices = ScanDevices();
  ShowDevices(*DeviceCombo, Devices, DeviceIndex);
}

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

void TMainForm::PickDevice(int entry) { OperatorPickItem(*DeviceCombo, entry); }

void TMainForm::PickRange(int channel, int item) {
  OperatorPickItem(channel == 0 ? *AD0RangeRadios : *AD1RangeRadios, item);
}

void TMainForm::ChooseLog(TLogKind kind, const std::string& fileName) {
  switch (kind) {
    case TLogKind::GivenName:
      OperatorEditText(*GivenNameEdit, fileName);
      OperatorClick(*GivenNameRadio);  // the text may not have changed
      break;
    case TLogKind::Timestamped: OperatorClick(*TimestampRadio); break;
    case TLogKind::None: OperatorClick(*NoLogRadio); break;
  }
}

void TMainForm::PressStart() { OperatorClick(*StartButton); }

void TMainForm::PressStop() { OperatorClick(*StopButton); }
