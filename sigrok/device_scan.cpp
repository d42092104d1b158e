/*
 * Turns the configuration into the list of devices that can be logged. A session file, when
 * configured, is loaded once to read its channels and rate and then closed again; otherwise each
 * chosen driver is initialised, cleared and scanned, and every instance it returns is examined.
 * Examining drops devices without a continuous stream or the wanted channels, and fills the
 * windows for both channels of the rest. A channel's windows run parallel to its volts per
 * division or its range names, so one index serves both lists. Names are made distinct last, once
 * the whole list is known.
 */
#include "sigrok/device_scan.h"

#include <libsigrok/libsigrok.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "files/plain_file.h"
#include "sigrok/config_values.h"
#include "sigrok/log_messages.h"
#include "sigrok/printable.h"

namespace sigrok {

namespace {

// Devices past this count are still scanned and examined, but ScanDevices does not keep them.
constexpr std::size_t kDeviceSlots = 32;
// A key's capability bits, which some listings carry along.
constexpr std::uint32_t kCapabilities = SR_CONF_GET | SR_CONF_SET | SR_CONF_LIST;

// Takes over `keys` and frees it, so a caller passes a fresh listing and must not use it
// afterwards. A null listing counts as one without the key.
bool HasKey(GArray* keys, std::uint32_t key) {
  if (!keys) return false;
  bool found = false;
  for (guint i = 0; i < keys->len; ++i)
    found = found || (g_array_index(keys, std::uint32_t, i) & ~kCapabilities) == key;
  g_array_free(keys, TRUE);
  return found;
}

// Gives the drivers in the library's order, not the configuration's, and each one once even when
// several entries name it. A configured name that matches no driver adds nothing here.
std::vector<sr_dev_driver*> DriversToScan(sr_context* context, const TConfiguration& config) {
  std::vector<sr_dev_driver*> drivers;
  for (sr_dev_driver** d = sr_driver_list(context); d && *d; ++d) {
    const bool named = std::any_of(config.FDrivers.begin(), config.FDrivers.end(),
                                   [d](const TScanDriver& driver) { return driver.FName == (*d)->name; });
    // Without a list: those that find their devices with no connection given.
    const bool byDefault = config.FDrivers.empty() && !HasKey(sr_driver_scan_options_list(*d), SR_CONF_CONN);
    if (named || byDefault) drivers.push_back(*d);
  }
  return drivers;
}

// Merges the options of every entry that names the driver: `demo:a=1` and `demo:b=2` would end up
// in one list, in that order. The caller frees the list with FreeOption; it is null when there are
// no options.
GSList* ScanOptions(const TConfiguration& config, const char* driverName) {
  GSList* options = nullptr;
  for (const TScanDriver& driver : config.FDrivers) {
    if (driver.FName != driverName) continue;
    for (const auto& [key, value] : driver.FOptions) {
      // Checked when the configuration was loaded.
      if (auto made = MakeConfigValue(key, value)) {
        auto* option = g_new(sr_config, 1);
        option->key = made->FKey;
        // The list holds a reference of its own to the value, which FreeOption gives back.
        option->data = g_variant_ref_sink(made->FData);
        options = g_slist_append(options, option);
      }
    }
  }
  return options;
}

void FreeOption(gpointer data) {
  auto* option = static_cast<sr_config*>(data);
  g_variant_unref(option->data);
  g_free(option);
}

// A driver that fails to initialise gives no devices and is not entered in `initialized`, so the
// next scan tries it again.
std::vector<sr_dev_inst*> ScanDriver(sr_context* context, sr_dev_driver* driver, const TConfiguration& config,
                                     std::set<sr_dev_driver*>& initialized) {
  std::vector<sr_dev_inst*> found;
  if (!initialized.contains(driver) && sr_driver_init(context, driver) != SR_OK) return found;
  initialized.insert(driver);
  // Frees the instances of an earlier scan: every `sr_dev_inst` pointer kept from it is invalid
  // from here on.
  sr_dev_clear(driver);
  GSList* options = ScanOptions(config, driver->name);
  GSList* devices = sr_driver_scan(driver, options);
  g_slist_free_full(options, FreeOption);
  for (GSList* l = devices; l; l = l->next) found.push_back(static_cast<sr_dev_inst*>(l->data));
  // Frees the list's nodes only; the instances stay with the driver.
  g_slist_free(devices);
  return found;
}

// Keeps the device's own order, on which the default choice of channels rests. The channel list
// belongs to the device and is not freed here.
std::vector<std::string> AnalogChannels(const sr_dev_inst* sdi) {
  std::vector<std::string> names;
  for (GSList* l = sr_dev_inst_channels_get(sdi); l; l = l->next) {
    const auto* channel = static_cast<const sr_channel*>(l->data);
    if (channel->type == SR_CHANNEL_ANALOG) names.emplace_back(channel->name);
  }
  return names;
}

/// The two channels to log: the configured ones when the device has both.
std::optional<std::array<std::string, 2>> ChooseChannels(const std::vector<std::string>& analog,
                                                         const TConfiguration& config) {
  if (!config.FChannels) {
    if (analog.size() < 2) return std::nullopt;
    return std::array{analog[0], analog[1]};
  }
  // One missing name is enough to reject the device: there is no falling back to its first two
  // channels.
  for (const std::string& wanted : *config.FChannels)
    if (std::find(analog.begin(), analog.end(), wanted) == analog.end()) return std::nullopt;
  return config.FChannels;
}

/// The smallest channel group that holds the channel called `name`.
sr_channel_group* GroupOf(const sr_dev_inst* sdi, const std::string& name) {
  // Only a strictly smaller group replaces the best so far, so the first of equal ones wins. A
  // channel in a group of four and in one of its own gets the latter. Null means that no group
  // holds it, and later queries then address the device as a whole.
  sr_channel_group* best = nullptr;
  for (GSList* g = sr_dev_inst_channel_groups_get(sdi); g; g = g->next) {
    auto* group = static_cast<sr_channel_group*>(g->data);
    for (GSList* c = group->channels; c; c = c->next)
      if (name == static_cast<const sr_channel*>(c->data)->name &&
          (!best || g_slist_length(group->channels) < g_slist_length(best->channels)))
        best = group;
  }
  return best;
}

// Returns 0 when the count cannot be read or is no 32-bit integer; ReadScopeWindows then adds no
// window.
int DivisionCount(const sr_dev_inst* sdi, sr_channel_group* group) {
  GVariant* value = nullptr;
  // Scopes state it for the device or for each channel group.
  if (!(sr_dev_config_capabilities_list(sdi, group, SR_CONF_NUM_VDIV) & SR_CONF_GET)) group = nullptr;
  if (sr_config_get(sr_dev_inst_driver_get(sdi), sdi, group, SR_CONF_NUM_VDIV, &value) != SR_OK) return 0;
  const int divisions = g_variant_is_of_type(value, G_VARIANT_TYPE_INT32) ? g_variant_get_int32(value) : 0;
  g_variant_unref(value);
  return divisions;
}

// Each listed entry is a fraction p/q in volts: 20/1000 with 10 divisions is 0.02 V × 10, a window
// from -0.1 to 0.1 V. The fraction itself is kept too, since converting back from a double need
// not give the same pair.
void ReadScopeWindows(const sr_dev_inst* sdi, sr_channel_group* group, TFoundDevice& device, int ours) {
  GVariant* list = nullptr;
  if (sr_config_list(sr_dev_inst_driver_get(sdi), sdi, group, SR_CONF_VDIV, &list) != SR_OK) return;
  const int divisions = DivisionCount(sdi, group);
  GVariantIter iter;
  g_variant_iter_init(&iter, list);
  guint64 p = 0;
  guint64 q = 0;
  while (divisions > 0 && g_variant_iter_next(&iter, "(tt)", &p, &q)) {
    // Skipped before either list grows, which keeps the two in step.
    if (q == 0) continue;
    device.FVoltsPerDivision[ours].emplace_back(p, q);
    device.FWindows[ours].push_back(ScopeWindow(static_cast<double>(p) / static_cast<double>(q), divisions));
  }
  g_variant_unref(list);
}

// Only the ranges in volts: a meter that also measures current or
// resistance keeps those for other settings.
void ReadMeterWindows(const sr_dev_inst* sdi, sr_channel_group* group, TFoundDevice& device, int ours) {
  GVariant* list = nullptr;
  if (sr_config_list(sr_dev_inst_driver_get(sdi), sdi, group, SR_CONF_RANGE, &list) != SR_OK) return;
  if (g_variant_is_of_type(list, G_VARIANT_TYPE_STRING_ARRAY)) {
    gsize count = 0;
    // Only the array is ours; the strings still belong to `list`. Hence the names are copied, the
    // array alone is freed, and `list` is released after the last use.
    const gchar** names = g_variant_get_strv(list, &count);
    for (gsize i = 0; i < count; ++i) {
      // Ranges that are not in volts are left out, so an index into FRangeNames is not an index
      // into the device's own listing.
      if (const auto window = MeterWindow(names[i])) {
        device.FRangeNames[ours].emplace_back(names[i]);
        device.FWindows[ours].push_back(*window);
      }
    }
    g_free(names);
  }
  g_variant_unref(list);
}

// Volts per division take precedence; ranges are asked for only when the former cannot be listed.
// With neither, the channel's windows stay empty.
void ReadWindows(const sr_dev_inst* sdi, TFoundDevice& device, int ours) {
  sr_channel_group* group = GroupOf(sdi, device.FChannels[ours]);
  device.FGroups[ours] = group;
  if (sr_dev_config_capabilities_list(sdi, group, SR_CONF_VDIV) & SR_CONF_LIST)
    ReadScopeWindows(sdi, group, device, ours);
  else if (sr_dev_config_capabilities_list(sdi, group, SR_CONF_RANGE) & SR_CONF_LIST)
    ReadMeterWindows(sdi, group, device, ours);
}

// Joins vendor and model with a space, leaving out a part that is null or empty, so the name can
// itself be empty.
std::string NameOf(const sr_dev_inst* sdi) {
  std::string name;
  for (const char* part : {sr_dev_inst_vendor_get(sdi), sr_dev_inst_model_get(sdi)}) {
    if (!part || !*part) continue;
    if (!name.empty()) name += ' ';
    name += part;
  }
  return name;
}

std::optional<TFoundDevice> Examine(sr_dev_inst* sdi, const TConfiguration& config) {
  // Listed with no capability at all by some drivers: its presence says it.
  const bool continuous = HasKey(sr_dev_options(sr_dev_inst_driver_get(sdi), sdi, nullptr), SR_CONF_CONTINUOUS);
  const auto channels = ChooseChannels(AnalogChannels(sdi), config);
  if (!continuous || !channels) return std::nullopt;
  TFoundDevice device{sdi, NameOf(sdi), *channels};
  // ReadWindows looks the channel's name up in `device`, so the channels have to be stored first.
  for (int ours = 0; ours < 2; ++ours) ReadWindows(sdi, device, ours);
  return device;
}

/// Devices alike by name get their connection (or their place) added.
void TellApart(std::vector<TFoundDevice>& devices) {
  std::map<std::string, int> seen;
  // Counted in full before any name changes; otherwise the first of two like devices would look
  // unique.
  for (const TFoundDevice& d : devices) ++seen[d.FName];
  for (std::size_t i = 0; i < devices.size(); ++i) {
    if (seen[devices[i].FName] < 2) continue;
    const char* conn = devices[i].FSdi ? sr_dev_inst_connid_get(devices[i].FSdi) : nullptr;
    // The number is the place in the whole list, not among the like ones: A, B, B without
    // connections become A, B #2, B #3.
    devices[i].FName += conn && *conn ? " (" + std::string(conn) + ")" : " #" + std::to_string(i + 1);
  }
}

/// Whether the session file can be read; else standard error says why, and
/// which file: libsigrok's own message names neither. Only a regular file:
/// a FIFO would hold the scan up until something wrote to it.
bool SessionFileReadable(const std::string& path) {
  try {
    TPlainFile::OpenRegular(path, Printable(path));
    return true;
  } catch (const EPlainFileError& error) {
    std::fprintf(stderr, "%ssession: %s\n", kMessagePrefix, error.Line().c_str());
    return false;
  }
}

// Only the first device of the file is considered. An unreadable file, a failed load or missing
// channels all give an empty list.
std::vector<TFoundDevice> LoadSessionFile(sr_context* context, const TConfiguration& config) {
  if (!SessionFileReadable(*config.FSessionFile)) return {};
  sr_session* session = nullptr;
  if (sr_session_load(context, config.FSessionFile->c_str(), &session) != SR_OK) return {};
  GSList* devices = nullptr;
  sr_session_dev_list(session, &devices);
  std::optional<std::array<std::string, 2>> channels;
  std::uint64_t rate = 0;  // none read: out of range, so Start says so
  if (devices) {
    auto* sdi = static_cast<sr_dev_inst*>(devices->data);
    channels = ChooseChannels(AnalogChannels(sdi), config);
    GVariant* value = nullptr;
    if (sr_config_get(sr_dev_inst_driver_get(sdi), sdi, nullptr, SR_CONF_SAMPLERATE, &value) == SR_OK) {
      rate = g_variant_get_uint64(value);
      g_variant_unref(value);
    }
  }
  g_slist_free(devices);
  // Done before the channels are checked, so that both ways out release the session. The names and
  // the rate are copies and outlive it.
  DestroyLoadedSession(session);
  if (!channels) return {};
  // Started afresh from the file each time: the loaded session owns its device.
  TFoundDevice device{nullptr, "Session file " + *config.FSessionFile, *channels};
  device.FFileRate = rate;
  return {device};
}

}  // namespace

void DestroyLoadedSession(sr_session* session) {
  GSList* devices = nullptr;
  sr_session_dev_list(session, &devices);
  // Closing needs the instances, so it comes before the session that owns them is destroyed.
  for (GSList* l = devices; l; l = l->next) sr_dev_close(static_cast<sr_dev_inst*>(l->data));
  g_slist_free(devices);
  sr_session_destroy(session);
}

// A session file takes precedence over configured drivers, and then `initialized` stays untouched.
std::vector<TFoundDevice> ScanDevices(sr_context* context, const TConfiguration& config,
                                      std::set<sr_dev_driver*>& initialized) {
  if (config.FSessionFile) return LoadSessionFile(context, config);
  std::vector<TFoundDevice> found;
  for (sr_dev_driver* driver : DriversToScan(context, config))
    for (sr_dev_inst* sdi : ScanDriver(context, driver, config, initialized))
      if (auto device = Examine(sdi, config); device && found.size() < kDeviceSlots) found.push_back(*device);
  TellApart(found);
  return found;
}

}  // namespace sigrok
