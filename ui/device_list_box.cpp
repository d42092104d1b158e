/*
 * Entry n of the combo box stands for devices[n], so the selected position leads to the library's
 * device index.
 */
#include "ui/device_list_box.h"

#include "platform/framework/stdctrls.h"

void ShowDevices(TComboBox& combo, const std::vector<TDeviceEntry>& devices, std::int32_t& deviceIndex) {
  deviceIndex = -1;
  combo.Items().Clear();
  for (const TDeviceEntry& device : devices) combo.Items().Add(device.Text);
  if (devices.empty()) return;
  combo.SetItemIndex(0);  // raises no change event, so apply it here
  ApplyDeviceSelection(combo, devices, deviceIndex);
}

void ApplyDeviceSelection(const TComboBox& combo, const std::vector<TDeviceEntry>& devices, std::int32_t& deviceIndex) {
  const int item = combo.ItemIndex();
  // Tests for no selection and for a position past the list, so either gives -1.
  deviceIndex =
      item >= 0 && item < static_cast<int>(devices.size()) ? devices[static_cast<std::size_t>(item)].Index : -1;
}
