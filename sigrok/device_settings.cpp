/*
 * Checks configured group settings against one device and words the first objection.
 * CheckGroupSettings passes the settings in order to CheckOne, which finds the group, builds the
 * typed value, asks whether the key can be set there and, if the key can be listed, compares the
 * value with the listing. An empty optional means no objection throughout. Nothing is set on the
 * device.
 */
#include "sigrok/device_settings.h"

#include <libsigrok/libsigrok.h>

#include "sigrok/config_values.h"

namespace sigrok {

namespace {

// Puts the statement together from its parts for the error: group CH1, key k and value 1 give
// `CH1: k=1`.
std::string Statement(const TGroupSetting& setting) {
  return setting.FGroup + ": " + setting.FKey + "=" + setting.FValue;
}

std::string GroupNames(const sr_dev_inst* sdi) {
  std::string names;
  for (GSList* g = sr_dev_inst_channel_groups_get(sdi); g; g = g->next)
    names += (names.empty() ? "" : ", ") + std::string(static_cast<sr_channel_group*>(g->data)->name);
  return names.empty() ? "none" : names;
}

/// The key's capabilities for `group` (SR_CONF_GET, SET, LIST), 0 when the
/// device does not offer the key there.
std::uint32_t Capabilities(const sr_dev_inst* sdi, const sr_channel_group* group, std::uint32_t key) {
  return static_cast<std::uint32_t>(sr_dev_config_capabilities_list(sdi, group, static_cast<int>(key)));
}

/// The values listed, when the list is a plain array of the value's own
/// type; other listings (ranges, steps) are left to libsigrok at Start.
std::optional<std::vector<GVariant*>> ListedValues(GVariant* list, GVariant* value) {
  // A value of type (tt) can be compared with a listing of type a(tt), but not with a dictionary
  // or a tuple of limits.
  if (!g_variant_is_container(list) || !g_variant_type_is_array(g_variant_get_type(list)) ||
      !g_variant_type_equal(g_variant_type_element(g_variant_get_type(list)), g_variant_get_type(value)))
    return std::nullopt;
  std::vector<GVariant*> values;
  // Each child comes with a reference of its own, which the caller has to release.
  for (gsize i = 0; i < g_variant_n_children(list); ++i) values.push_back(g_variant_get_child_value(list, i));
  return values;
}

std::string Joined(const std::vector<GVariant*>& values) {
  std::string text;
  for (GVariant* v : values) {
    // Strings are copied as they are, because g_variant_print would put quotes round them. Copying
    // also lets g_free release either result.
    gchar* printed = g_variant_is_of_type(v, G_VARIANT_TYPE_STRING) ? g_strdup(g_variant_get_string(v, nullptr))
                                                                    : g_variant_print(v, FALSE);
    text += (text.empty() ? "" : ", ") + std::string(printed);
    g_free(printed);
  }
  return text;
}

/// The reason `value` is not among the values the key lists, or none.
std::optional<std::string> CheckListed(const sr_dev_inst* sdi, sr_channel_group* group, std::uint32_t key,
                                       GVariant* value) {
  GVariant* list = nullptr;
  // A listing that cannot be had is no objection to the value.
  if (sr_config_list(sr_dev_inst_driver_get(sdi), sdi, group, key, &list) != SR_OK || !list) return std::nullopt;
  g_variant_ref_sink(list);
  std::optional<std::string> reason;
  if (auto values = ListedValues(list, value)) {
    bool found = false;
    for (GVariant* v : *values) found = found || g_variant_equal(v, value);
    // Joined reads the values, so the message is built before their references are released.
    if (!found) reason = "no such value; it takes " + Joined(*values);
    for (GVariant* v : *values) g_variant_unref(v);
  }
  g_variant_unref(list);
  return reason;
}

std::optional<std::string> CheckOne(const sr_dev_inst* sdi, const std::string& deviceName,
                                    const TGroupSetting& setting) {
  sr_channel_group* group = GroupNamed(sdi, setting.FGroup);
  if (!group) return deviceName + " has no channel group " + setting.FGroup + " (its groups: " + GroupNames(sdi) + ")";
  const auto made = MakeConfigValue(setting.FKey, setting.FValue);
  if (!made) return "no such setting, or no value of its type";
  // Holds the value through both checks; the unref at the end matches this.
  GVariant* value = g_variant_ref_sink(made->FData);
  std::optional<std::string> reason;
  // Settability is judged first, so a key that can be listed but not set is refused whatever its
  // value. A key that can be set but not listed passes with its value unchecked.
  const std::uint32_t capabilities = Capabilities(sdi, group, made->FKey);
  if (!(capabilities & SR_CONF_SET))
    reason = "the channel group " + setting.FGroup + " of " + deviceName + " has no setting " + setting.FKey;
  else if (capabilities & SR_CONF_LIST)
    reason = CheckListed(sdi, group, made->FKey, value);
  g_variant_unref(value);
  return reason;
}

}  // namespace

// Names must match exactly, including case; the first match wins.
sr_channel_group* GroupNamed(const sr_dev_inst* sdi, const std::string& name) {
  for (GSList* g = sr_dev_inst_channel_groups_get(sdi); g; g = g->next)
    if (name == static_cast<sr_channel_group*>(g->data)->name) return static_cast<sr_channel_group*>(g->data);
  return nullptr;
}

std::optional<TConfigurationError> CheckGroupSettings(const sr_dev_inst* sdi, const std::string& deviceName,
                                                      const std::vector<TGroupSetting>& settings) {
  for (const TGroupSetting& setting : settings)
    if (auto reason = CheckOne(sdi, deviceName, setting)) return TConfigurationError{Statement(setting), *reason};
  return std::nullopt;
}

}  // namespace sigrok
