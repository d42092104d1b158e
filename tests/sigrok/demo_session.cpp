/*
 * Runs libsigrok's demo driver from sr_init to sr_exit within one call and returns the values it
 * sends for two analog channels. DemoValues scans for the device, applies the settings and a
 * sample limit, then runs a session. While that session runs, libsigrok calls Collect for each
 * packet, and Collect appends to the vectors reached through its data pointer.
 */
#include "tests/sigrok/demo_session.h"

#include <libsigrok/libsigrok.h>

#include <cstring>
#include <stdexcept>

namespace {

struct TCollected {
  std::size_t FCount;
  std::array<std::vector<float>, 2> FValues;
};

void Collect(const sr_dev_inst*, const sr_datafeed_packet* packet, void* data) {
  // Other packets, such as the header and the end marker, carry a different payload, so the cast
  // below would misread them.
  if (packet->type != SR_DF_ANALOG) return;
  auto* collected = static_cast<TCollected*>(data);
  const auto* analog = static_cast<const sr_datafeed_analog*>(packet->payload);
  // Only the first channel of the packet is looked at: its num_samples values are taken to belong
  // to that one channel.
  const auto* channel = static_cast<const sr_channel*>(analog->meaning->channels->data);
  auto& values = collected->FValues[std::strcmp(channel->name, "A0") == 0 ? 0 : 1];
  const auto* floats = static_cast<const float*>(analog->data);  // the demo's payload
  // Stops at FCount even in the middle of a packet, so neither vector grows past the requested
  // count.
  for (std::uint32_t i = 0; i < analog->num_samples && values.size() < collected->FCount; ++i)
    values.push_back(floats[i]);
}

sr_channel_group* Group(const sr_dev_inst* sdi, const std::string& name) {
  for (GSList* g = sr_dev_inst_channel_groups_get(sdi); g; g = g->next)
    if (name == static_cast<sr_channel_group*>(g->data)->name) return static_cast<sr_channel_group*>(g->data);
  throw std::runtime_error("no channel group " + name);
}

void Check(int status, const char* what) {
  if (status != SR_OK) throw std::runtime_error(what);
}

}  // namespace

std::array<std::vector<float>, 2> DemoValues(std::size_t count,
                                             const std::vector<std::array<std::string, 3>>& settings) {
  sr_context* context = nullptr;
  Check(sr_init(&context), "sr_init");
  sr_dev_driver* demo = nullptr;
  for (sr_dev_driver** d = sr_driver_list(context); *d; ++d)
    if (std::strcmp((*d)->name, "demo") == 0) demo = *d;
  Check(sr_driver_init(context, demo), "sr_driver_init");
  // A new GVariant has a floating reference. Sinking it makes this function an owner, so the value
  // outlasts the scan and is released by the g_variant_unref near the end.
  sr_config analog{SR_CONF_NUM_ANALOG_CHANNELS, g_variant_ref_sink(g_variant_new_int32(2))};
  sr_config logic{SR_CONF_NUM_LOGIC_CHANNELS, g_variant_ref_sink(g_variant_new_int32(0))};
  // The list nodes point at the two locals above, so g_slist_free later frees the nodes and not
  // the options.
  GSList* options = g_slist_append(g_slist_append(nullptr, &analog), &logic);
  GSList* devices = sr_driver_scan(demo, options);
  auto* sdi = static_cast<sr_dev_inst*>(devices->data);
  Check(sr_dev_open(sdi), "sr_dev_open");
  for (const auto& [group, key, value] : settings)
    Check(sr_config_set(sdi, Group(sdi, group), sr_key_info_name_get(SR_KEY_CONFIG, key.c_str())->key,
                        g_variant_new_double(std::stod(value))),
          "sr_config_set");
  // The limit makes the acquisition finish by itself; without it sr_session_run would not return.
  Check(sr_config_set(sdi, nullptr, SR_CONF_LIMIT_SAMPLES, g_variant_new_uint64(count)), "limit");
  sr_session* session = nullptr;
  Check(sr_session_new(context, &session), "sr_session_new");
  sr_session_dev_add(session, sdi);
  // Collect writes here through a raw pointer, so this must stay in place until the session has
  // run.
  TCollected collected{count, {}};
  sr_session_datafeed_callback_add(session, Collect, &collected);
  Check(sr_session_start(session), "sr_session_start");
  sr_session_run(session);
  sr_session_destroy(session);
  g_slist_free(options);
  g_slist_free(devices);
  g_variant_unref(analog.data);
  g_variant_unref(logic.data);
  sr_exit(context);
  return collected.FValues;
}
