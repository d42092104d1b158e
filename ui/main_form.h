#pragma once
// TMainForm: the program's one window. The constructor builds its controls
// from their layout (main_form_layout.h) and sets their first states; its
// creation handler restores the range choices and runs the device scan.
// Where the backend draws charts, the live chart stands in a window of its
// own beside it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/device_selection.h"
#include "platform/framework/extctrls.h"
#include "platform/framework/forms.h"
#include "platform/framework/stdctrls.h"
#include "ui/acquisition_control.h"
#include "ui/live_chart.h"

class TMainForm : public TForm {
 public:
  /// Builds every control; the application runs FormCreate afterwards
  /// (Application->CreateForm).
  explicit TMainForm(TComponent* AOwner);

  TGroupBox* DeviceGroup;
  TComboBox* DeviceCombo;
  TButton* DeviceDetectButton;
  TGroupBox* LogGroup;
  TRadioButton* TimestampRadio;
  TRadioButton* GivenNameRadio;
  TEdit* GivenNameEdit;
  TRadioGroup* AD0RangeRadios;
  TPanel* Panel1;
  TButton* StartButton;
  TButton* StopButton;
  TMemo* LogMemo;
  TLabel* Label1;
  TRadioGroup* AD1RangeRadios;
  TRadioButton* NoLogRadio;
  TLabel* TimestampLabel;
  TLabel* ADCLabel0;
  TLabel* ADCLabel1;
  /// The devices of DeviceCombo's entries, entry by entry.
  std::vector<TDeviceEntry> Devices;
  /// The library index of the selected device, -1 for none.
  std::int32_t DeviceIndex = -1;
  /// Start, the idle poll and Stop: StartButton's and StopButton's clicks,
  /// and the window's closing, which stops a running acquisition first.
  std::unique_ptr<TAcquisitionControl> Acquisition;
  /// The live chart beside the window; none when the backend draws none.
  std::unique_ptr<TLiveChart> Chart;

  void FormCreate(TObject* Sender);
  void DeviceComboChange(TObject* Sender);
  void DeviceDetectButtonClick(TObject* Sender);
  void GivenNameEditChange(TObject* Sender);
  void ADRangeRadiosClick(TObject* Sender);
  /// The handler of WM_READINGS: shows the latest reading.
  void UpdateReadings(TMessage& Message);

  // The operator's input for the command line's options in the window: each
  // a pick or click, with the handlers it runs.
  void PickDevice(int entry);
  void PickRange(int channel, int item);
  void ChooseLog(TLogKind kind, const std::string& fileName);
  void PressStart();
  void PressStop();

 private:
  void CreateControls();
  void SetFirstStates();
  void WireEvents();
};

/// The main window, set when the application creates it.
extern TMainForm* MainForm;
