/*
 * Answers calls on devices by index over a list of slots. GetDevices scans and fills the slots,
 * SetConfig stores two range codes in one, Start applies them to the device and hands a new
 * session to a TSigrokAcquisition, and End stops that and reports its status. A slot with a null
 * FSdi stands for the session file, which has no device to open or set up. A new scan and the
 * destructor close the slots first, which ends running acquisitions too.
 */
#include "sigrok/sigrok_backend.h"

#include <libsigrok/libsigrok.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "sigrok/config_values.h"
#include "sigrok/device_settings.h"
#include "sigrok/log_messages.h"
#include "sigrok/printable.h"
#include "sigrok/status.h"

namespace sigrok {

namespace {

constexpr std::uint32_t kProductId = 0x8180;

// libsigrok sinks the floating `value` and releases it.
bool SetValue(sr_dev_inst* sdi, sr_channel_group* group, std::uint32_t key, GVariant* value) {
  return sr_config_set(sdi, group, key, value) == SR_OK;
}

// Zero must not pass: TRecordAssembler divides by the rate.
bool RateAccepted(std::uint64_t rate) { return rate >= 1 && rate <= kMaxRate; }

}  // namespace

TSigrokBackend::TSigrokBackend(TConfiguration config, TLibraryThread& thread)
    : FConfig(std::move(config)), FThread(thread) {
  RouteLibsigrokLog();
  if (sr_init(&FContext) != SR_OK) throw std::runtime_error("libsigrok could not be set up");
}

TSigrokBackend::~TSigrokBackend() {
  // Sessions and open devices belong to the context, so they go before sr_exit.
  CloseAll();
  sr_exit(FContext);
}

std::optional<TConfigurationError> TSigrokBackend::Check() const {
  for (const TScanDriver& driver : FConfig.FDrivers) {
    bool known = false;
    for (sr_dev_driver** d = sr_driver_list(FContext); d && *d; ++d) known = known || driver.FName == (*d)->name;
    if (!known) return TConfigurationError{"driver " + driver.FName, "libsigrok has no such driver"};
    for (const auto& [key, value] : driver.FOptions) {
      auto made = MakeConfigValue(key, value);
      if (!made) return TConfigurationError{key + "=" + value, "no such option, or no value of its type"};
      // The value was made just to see that it can be. It is floating and nothing else takes it,
      // so sinking and then releasing it frees it.
      g_variant_unref(g_variant_ref_sink(made->FData));
    }
  }
  for (const TGroupSetting& setting : FConfig.FGroupSettings) {
    auto made = MakeConfigValue(setting.FKey, setting.FValue);
    if (!made)
      return TConfigurationError{setting.FGroup + ": " + setting.FKey + "=" + setting.FValue,
                                 "no such setting, or no value of its type"};
    g_variant_unref(g_variant_ref_sink(made->FData));
  }
  return std::nullopt;
}

void TSigrokBackend::CloseAll() {
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(FSlots.size()); ++i) CloseDevice(i);
  FSlots.clear();
}

std::uint32_t TSigrokBackend::GetDevices() {
  // Indexes refer to the new scan from here on; acquisitions, open devices and codes of the old
  // one are gone.
  CloseAll();
  for (TFoundDevice& device : ScanDevices(FContext, FConfig, FInitializedDrivers))
    FSlots.push_back(TSlot{std::move(device)});
  for (const TSlot& slot : FSlots) {
    if (!slot.FDevice.FSdi) {
      ReportFileRate(slot.FDevice);
    } else if (auto problem = CheckGroupSettings(slot.FDevice.FSdi, slot.FDevice.FName, FConfig.FGroupSettings)) {
      FScanProblem = std::move(problem);
      // Empties the slots as well, so after a 0 no index is valid.
      CloseAll();
      return 0;
    }
  }
  std::uint32_t mask = 0;
  // Bit i stands for index i: three slots give 1 | 2 | 4 = 7.
  for (std::size_t i = 0; i < FSlots.size(); ++i) mask |= std::uint32_t{1} << i;
  return mask;
}

bool TSigrokBackend::HasDevice(std::int32_t index) const {
  return index >= 0 && static_cast<std::size_t>(index) < FSlots.size();
}

std::uint32_t TSigrokBackend::QueryDeviceInfo(std::int32_t index, std::uint32_t* productId, std::int32_t* nameLength,
                                              char* name) {
  if (!HasDevice(index)) return kNoDevice;
  if (!productId || !nameLength || !name || *nameLength < 0) return kInvalidArgument;
  const std::string& full = FSlots[index].FDevice.FName;
  // Copies no terminating zero. The length goes in as the room and comes out as the full length,
  // so a caller can tell a cut name: with room for 8 and a name of 12, 8 bytes are copied and 12
  // is returned.
  std::memcpy(name, full.data(), std::min<std::size_t>(full.size(), *nameLength));
  *productId = kProductId;
  *nameLength = static_cast<std::int32_t>(full.size());
  return kOk;
}

std::uint32_t TSigrokBackend::CloseDevice(std::int32_t index) {
  if (!HasDevice(index)) return kNoDevice;
  TSlot& slot = FSlots[index];
  // Goes first: its destructor stops and destroys the session, which still uses the device closed
  // next.
  slot.FAcquisition.reset();
  if (slot.FOpen) sr_dev_close(slot.FDevice.FSdi);
  slot.FOpen = false;
  slot.FCodes = {};
  return kOk;
}

std::uint32_t TSigrokBackend::SetConfig(std::int32_t index, const std::uint8_t* config, const std::uint32_t* size) {
  if (!HasDevice(index)) return kNoDevice;
  if (!config || !size || *size != 2) return kInvalidArgument;
  TSlot& slot = FSlots[index];
  // A running acquisition has its own copy of the codes, and the device was set up from them at
  // Start.
  if (slot.FAcquisition) return kAlreadyRunning;
  for (int ours = 0; ours < 2; ++ours) {
    const auto& windows = slot.FDevice.FWindows[ours];
    // No windows means that any code is accepted. Both channels are checked before either code is
    // stored, so a refused call changes nothing.
    if (!windows.empty() && !ChooseWindow(windows, config[ours])) return kRangeNotCovered;
  }
  slot.FCodes = {config[0], config[1]};
  return kOk;
}

void TSigrokBackend::ReportFileRate(const TFoundDevice& device) {
  if (RateAccepted(device.FFileRate) || FFileRateReported) return;
  FFileRateReported = true;
  std::fprintf(stderr,
               "%ssession file \"%s\": its sample rate (%llu per second as libsigrok reads it) is not one from 1 to "
               "%llu; Start fails with status %u\n",
               kMessagePrefix, Printable(*FConfig.FSessionFile).c_str(),
               static_cast<unsigned long long>(device.FFileRate), static_cast<unsigned long long>(kMaxRate),
               kFileRateOutOfRange);
}

std::optional<TConfigurationError> TSigrokBackend::TakeScanProblem() {
  auto problem = std::move(FScanProblem);
  // A moved-from optional still holds a value; the reset is what makes the next call return none.
  FScanProblem.reset();
  return problem;
}

std::uint64_t TSigrokBackend::RateOf(std::int32_t index) const {
  if (!HasDevice(index)) return FConfig.FRate;
  const TFoundDevice& device = FSlots[index].FDevice;
  return device.FSdi ? FConfig.FRate : device.FFileRate;
}

std::uint32_t TSigrokBackend::OpenAndSetUp(TSlot& slot) {
  sr_dev_inst* sdi = slot.FDevice.FSdi;
  // The device stays open between runs, and also when a later step fails, until CloseDevice; the
  // settings are applied again at each Start.
  if (!slot.FOpen && sr_dev_open(sdi) != SR_OK) return kDeviceRefused;
  slot.FOpen = true;
  if (!SetValue(sdi, nullptr, SR_CONF_SAMPLERATE, g_variant_new_uint64(FConfig.FRate))) return kDeviceRefused;
  // Set just where the driver offers it, and a refusal is let pass, unlike those of the other
  // settings.
  if (sr_dev_config_capabilities_list(sdi, nullptr, SR_CONF_CONTINUOUS) & SR_CONF_SET)
    SetValue(sdi, nullptr, SR_CONF_CONTINUOUS, g_variant_new_boolean(TRUE));
  for (GSList* l = sr_dev_inst_channels_get(sdi); l; l = l->next) {
    auto* channel = static_cast<sr_channel*>(l->data);
    const auto& ours = slot.FDevice.FChannels;
    sr_dev_channel_enable(channel, channel->name == ours[0] || channel->name == ours[1]);
  }
  // Applied before the ranges below, so where both set the same key of a group, the range from the
  // codes wins.
  for (const TGroupSetting& setting : FConfig.FGroupSettings) {
    sr_channel_group* group = GroupNamed(sdi, setting.FGroup);
    auto made = MakeConfigValue(setting.FKey, setting.FValue);
    if (!group || !made || !SetValue(sdi, group, made->FKey, made->FData)) return kDeviceRefused;
  }
  for (int ours = 0; ours < 2; ++ours) {
    const auto& windows = slot.FDevice.FWindows[ours];
    if (windows.empty()) continue;
    const std::size_t chosen = *ChooseWindow(windows, slot.FCodes[ours]);
    const auto& names = slot.FDevice.FRangeNames[ours];
    GVariant* value = nullptr;
    // The chosen index counts alike in the windows, the range names and the volts per division.
    // Devices with named ranges take the name; the others take a pair of 64-bit numbers, numerator
    // and denominator.
    if (!names.empty()) {
      value = g_variant_new_string(names[chosen].c_str());
    } else {
      const auto [p, q] = slot.FDevice.FVoltsPerDivision[ours][chosen];
      value = g_variant_new("(tt)", p, q);
    }
    const std::uint32_t key = names.empty() ? SR_CONF_VDIV : SR_CONF_RANGE;
    if (!SetValue(sdi, slot.FDevice.FGroups[ours], key, value)) return kDeviceRefused;
  }
  return kOk;
}

sr_session* TSigrokBackend::MakeSession(TSlot& slot) {
  sr_session* session = nullptr;
  if (!slot.FDevice.FSdi) {
    // Loaded afresh for each run, since the acquisition destroys its session when it goes.
    if (sr_session_load(FContext, FConfig.FSessionFile->c_str(), &session) != SR_OK) return nullptr;
    return session;
  }
  // The device is set up before the session is made, so a refused setting leaves no session to
  // destroy.
  if (OpenAndSetUp(slot) != kOk || sr_session_new(FContext, &session) != SR_OK) return nullptr;
  if (sr_session_dev_add(session, slot.FDevice.FSdi) != SR_OK) {
    sr_session_destroy(session);
    return nullptr;
  }
  return session;
}

std::uint32_t TSigrokBackend::Start(std::int32_t index, std::shared_ptr<TRecordRing> ring) {
  if (!HasDevice(index)) return kNoDevice;
  TSlot& slot = FSlots[index];
  if (slot.FAcquisition) return kAlreadyRunning;
  if (!RateAccepted(RateOf(index))) return kFileRateOutOfRange;
  sr_session* session = MakeSession(slot);
  if (!session) return kDeviceRefused;
  const TAcquisitionSetup setup{slot.FDevice.FChannels, RateOf(index), slot.FCodes, !slot.FDevice.FSdi};
  auto acquisition = std::make_unique<TSigrokAcquisition>(session, setup, std::move(ring), FThread);
  // On failure the local pointer destroys the acquisition and its session with it, and the slot
  // stays free for another Start. This relies on kOk being 0.
  if (const auto status = acquisition->Start()) return status;
  slot.FAcquisition = std::move(acquisition);
  return kOk;
}

std::uint32_t TSigrokBackend::End(std::int32_t index, std::uint32_t* ioStatus) {
  if (!HasDevice(index)) return kNoDevice;
  TSlot& slot = FSlots[index];
  if (!slot.FAcquisition) return kNotRunning;
  // Waits until the session has stopped, so no packet callback can reach the acquisition destroyed
  // next.
  const std::uint32_t status = slot.FAcquisition->End();
  slot.FAcquisition.reset();
  if (ioStatus) *ioStatus = status;
  // A null ioStatus is reported after the fact: the acquisition has ended all the same, and a
  // second End returns kNotRunning.
  return ioStatus ? kOk : kInvalidArgument;
}

}  // namespace sigrok
