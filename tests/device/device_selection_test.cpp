// The device scan and selection over scripted simulator configurations. The
// three library functions the scan calls are recorded here on their way to
// libkelvus.so: the fixture puts these in the program's table of the library.

#include "device/device_selection.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "device/device_library.h"
#include "platform/framework/exceptions.h"
#include "platform/framework/stdctrls.h"
#include "ui/device_list_box.h"

namespace {

// What the recorders saw, and what they should distort. It is shared by the whole file because
// they are plain functions with the library's signatures and have no object to keep state in.
struct Recording {
  std::vector<std::string> calls;
  std::uint32_t mask = 0;  // as GetDevices last returned it
  /// Replaces the name length the library reports, as a faulty library might.
  std::optional<std::int32_t> nameLength;
};

Recording recording;

uint32_t RecordedGetDevices(void) {
  recording.calls.push_back("GetDevices");
  // Forwards to the linked library and not through Kelvus, whose entry is this very function and
  // would call itself without end. The mask is kept so that a test can work out which queries must
  // follow.
  return recording.mask = LinkedDeviceLibrary().GetDevices();
}

uint32_t RecordedQueryDeviceInfo(int32_t index, uint32_t* productId, int32_t* nameLength, char* name, void* reserved1,
                                 void* reserved2) {
  // Written down before the call, while the length still holds the buffer size passed in by the
  // scan. Afterwards it may hold the length of the name.
  recording.calls.push_back("QueryDeviceInfo " + std::to_string(index) + " " + std::to_string(*nameLength) +
                            (reserved1 || reserved2 ? " not null" : ""));
  const uint32_t status =
      LinkedDeviceLibrary().QueryDeviceInfo(index, productId, nameLength, name, reserved1, reserved2);
  // Overrides the length after the real call, so the scan gets a genuine name with a wrong length
  // beside it.
  if (recording.nameLength) *nameLength = *recording.nameLength;
  return status;
}

uint32_t RecordedCloseDevice(int32_t index) {
  recording.calls.push_back("KELVUS_CloseDevice " + std::to_string(index));
  return LinkedDeviceLibrary().KELVUS_CloseDevice(index);
}

// Routes the scan through the recorders for the length of one test. The device list, the combo box
// and the selected index are kept here, so a test can scan repeatedly and watch them change.
class DeviceScan : public testing::Test {
 protected:
  void SetUp() override {
    // Drops the calls and any false name length left by the test before.
    recording = Recording{};
    Kelvus.GetDevices = &RecordedGetDevices;
    Kelvus.QueryDeviceInfo = &RecordedQueryDeviceInfo;
    Kelvus.KELVUS_CloseDevice = &RecordedCloseDevice;
  }
  void TearDown() override {
    // Kelvus and the environment belong to the whole process, so both are put back for later
    // tests.
    Kelvus = LinkedDeviceLibrary();
    unsetenv("KELVUS_SIM");
  }

  // Takes effect at the next scan, and a test may call it again between two scans to change the
  // devices present.
  static void Configure(const std::string& text) { setenv("KELVUS_SIM", text.c_str(), 1); }

  std::vector<std::string> Entries() const { return combo.Items().Items(); }

  /// Scans, and shows the devices as the main window does.
  void Scan() {
    devices = ScanDevices();
    ShowDevices(combo, devices, deviceIndex);
  }

  TComboBox combo{nullptr};
  std::vector<TDeviceEntry> devices;
  // No case expects 99, so a scan that fails to set the index is noticed.
  std::int32_t deviceIndex = 99;
};

// The calls a scan must make: every slot closed in ascending order, one
// GetDevices, then a query of each present index in ascending order.
std::vector<std::string> ScanCalls(std::uint32_t mask) {
  std::vector<std::string> calls;
  for (int i = 0; i < 32; ++i) calls.push_back("KELVUS_CloseDevice " + std::to_string(i));
  calls.push_back("GetDevices");
  // Mask 0b100100 adds queries for 2 and 5, giving 35 calls in all. The 1u keeps the shift to bit
  // 31 unsigned.
  for (int i = 0; i < 32; ++i)
    if (mask & (1u << i)) calls.push_back("QueryDeviceInfo " + std::to_string(i) + " 256");
  return calls;
}

struct ScanCase {
  std::string name;
  std::string configuration;
  // Empty leaves the length as the library reports it.
  std::optional<std::int32_t> reportedNameLength;
  std::vector<std::string> entries;
  // The library's index of the first listed device, not its position in the list; -1 when nothing
  // is listed.
  std::int32_t deviceIndex;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class DeviceScanCase : public DeviceScan, public testing::WithParamInterface<ScanCase> {};

TEST_P(DeviceScanCase, lists_the_supported_devices_and_selects_the_first) {
  const ScanCase& c = GetParam();
  // A leftover entry, selected, shows that a scan replaces the list instead of adding to it.
  combo.Items().Add("[9] stale(8180)");
  combo.SetItemIndex(0);
  Configure(c.configuration);
  recording.nameLength = c.reportedNameLength;

  Scan();

  // The expected queries come from the mask the library returned. Devices of another product must
  // therefore be queried too, although they are not listed.
  EXPECT_EQ(recording.calls, ScanCalls(recording.mask));
  EXPECT_EQ(Entries(), c.entries);
  EXPECT_EQ(combo.ItemIndex(), c.entries.empty() ? -1 : 0);
  EXPECT_EQ(deviceIndex, c.deviceIndex);
  // The data beside the entries: index, name bytes and product.
  ASSERT_EQ(devices.size(), c.entries.size());
  for (const TDeviceEntry& device : devices) {
    // Ties the shown text to the data kept beside it, so the index and name in an entry cannot
    // drift from what the user sees.
    EXPECT_EQ(device.Text, "[" + std::to_string(device.Index) + "] " + device.Name + "(8180)");
    EXPECT_EQ(device.Product, 0x8180u);
  }
}

// Longer than the 256 bytes the scan offers for a name, so only the first 256 characters may
// appear.
const std::string k300(300, 'x');

// An empty configuration still yields one device at index 0. A failed query leaves its device out,
// and a reported length of -1 must give an empty name, not a huge one. The lambda turns each
// case's name into the test's name, so names are limited to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Configurations, DeviceScanCase,
    testing::Values(ScanCase{"default_device", "", {}, {"[0] Simulated DAQ(8180)"}, 0},
                    ScanCase{"mask_of_0", "nodevice", {}, {}, -1},
                    ScanCase{"devices_at_5_and_2_in_ascending_order",
                             "device 5; device 2",
                             {},
                             {"[2] Simulated DAQ(8180)", "[5] Simulated DAQ(8180)"},
                             2},
                    ScanCase{"only_bit_31", "device 31 name=Last", {}, {"[31] Last(8180)"}, 31},
                    ScanCase{"another_product_alone", "device 0 product=8181", {}, {}, -1},
                    ScanCase{"another_product_beside_a_supported_one",
                             "device 1 product=180; device 3 name=ABC",
                             {},
                             {"[3] ABC(8180)"},
                             3},
                    ScanCase{"failed_query", "device 1; fail QueryDeviceInfo 9", {}, {}, -1},
                    ScanCase{"name_of_length_0", "device 0 name=", {}, {"[0] (8180)"}, 0},
                    ScanCase{
                        "name_holding_a_bracket", "device 7 name=Rack ]2[ left", {}, {"[7] Rack ]2[ left(8180)"}, 7},
                    ScanCase{"name_length_300_clamped_to_the_buffer",
                             "device 4 name=" + k300,
                             {},
                             {"[4] " + k300.substr(0, 256) + "(8180)"},
                             4},
                    ScanCase{"name_length_minus_1_clamped_to_0", "device 6 name=Six", -1, {"[6] (8180)"}, 6},
                    ScanCase{"malformed_configuration", "device 1; rate fast", {}, {}, -1}),
    [](const auto& paramInfo) { return paramInfo.param.name; });

TEST_F(DeviceScan, picking_the_second_entry_selects_its_device) {
  Configure("device 5; device 2");
  Scan();
  // Entry 1 is device 5, since the list holds 2 and then 5. This tells the position in the list
  // apart from the device's index.
  combo.SetItemIndex(1);
  ApplyDeviceSelection(combo, devices, deviceIndex);
  EXPECT_EQ(deviceIndex, 5);
}

TEST_F(DeviceScan, rescan_while_the_second_entry_is_selected_selects_the_first) {
  Configure("device 5; device 2");
  Scan();
  combo.SetItemIndex(1);
  ApplyDeviceSelection(combo, devices, deviceIndex);
  // Forgets the first scan's calls, so the comparison below covers the second scan alone.
  recording.calls.clear();

  Scan();

  EXPECT_EQ(recording.calls, ScanCalls(0b100100));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"[2] Simulated DAQ(8180)", "[5] Simulated DAQ(8180)"}));
  EXPECT_EQ(combo.ItemIndex(), 0);
  EXPECT_EQ(deviceIndex, 2);
}

TEST_F(DeviceScan, rescan_finds_devices_that_came_and_went) {
  Configure("device 3");
  Scan();
  // The device from the first scan is now gone, so both the entries and the old index 3 must be
  // dropped.
  Configure("nodevice");
  Scan();
  EXPECT_TRUE(Entries().empty());
  EXPECT_EQ(deviceIndex, -1);
}

TEST_F(DeviceScan, scan_stops_a_running_acquisition) {
  Configure("device 2; rate max");
  Scan();
  // The acquisition has to start for the test to mean anything, hence ASSERT.
  ASSERT_EQ(ADC_BulkContinuousCallbackStart(2, 0x100000, 64, 0, nullptr), 0u);
  Scan();
  std::uint32_t io = 0;
  // The second scan closes every slot, device 2 included, so ending the acquisition by hand must
  // report an error.
  EXPECT_NE(ADC_BulkContinuousEnd(2, &io), 0u);  // nothing left to end
}

TEST_F(DeviceScan, applying_without_a_selection_gives_minus_1) {
  Configure("device 4");
  Scan();
  // The scan selected the first entry, so the selection is removed to reach the case where the
  // index falls back from 4 to -1.
  combo.SetItemIndex(-1);
  ApplyDeviceSelection(combo, devices, deviceIndex);
  EXPECT_EQ(deviceIndex, -1);
}

}  // namespace
