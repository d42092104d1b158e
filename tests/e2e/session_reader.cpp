/*
 * Loads a session file through libsigrok and returns its sample rate, two channel names and their
 * volts. ReadSessionFile reads the rate and names from the first device, then runs the session,
 * during which libsigrok calls Collect for each packet. Collect appends to the same
 * TSessionSamples through the callback's data pointer. Check turns failing statuses into
 * exceptions, and the session is destroyed before its context on success and failure alike.
 */
#include "tests/e2e/session_reader.h"

#include <libsigrok/libsigrok.h>

#include <stdexcept>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

/// libsigrok 0.5.2 keeps a loaded session file's device, and names it makes
/// for it, to the end of the process: what the library allocates while this
/// reader runs is no leak of the program's.
struct TLibraryAllocations {
#if defined(__SANITIZE_ADDRESS__)
  TLibraryAllocations() { __lsan_disable(); }
  ~TLibraryAllocations() { __lsan_enable(); }
  // Each disable needs exactly one enable; a copy would add an enable of its own.
  TLibraryAllocations(const TLibraryAllocations&) = delete;
  TLibraryAllocations& operator=(const TLibraryAllocations&) = delete;
#endif
};

void Check(int status, const char* what) {
  if (status != SR_OK) throw std::runtime_error(std::string(what) + " failed: " + sr_strerror(status));
}

/// The analog packets, by the channel's place among the device's.
void Collect(const sr_dev_inst* sdi, const sr_datafeed_packet* packet, void* data) {
  if (packet->type != SR_DF_ANALOG) return;
  auto* samples = static_cast<TSessionSamples*>(data);
  const auto* analog = static_cast<const sr_datafeed_analog*>(packet->payload);
  const auto* channel = static_cast<const sr_channel*>(analog->meaning->channels->data);
  // Channels are told apart by pointer: the device's first is place 0, any other is place 1.
  const std::size_t place = channel == g_slist_nth_data(sr_dev_inst_channels_get(sdi), 0) ? 0 : 1;
  std::vector<float> floats(analog->num_samples);
  Check(sr_analog_to_float(analog, floats.data()), "sr_analog_to_float");
  samples->Volts[place].insert(samples->Volts[place].end(), floats.begin(), floats.end());
}

}  // namespace

TSessionSamples ReadSessionFile(const std::string& path) {
  // Declared first so that it is destroyed last, after sr_exit has run.
  [[maybe_unused]] const TLibraryAllocations notOurs;
  sr_context* context = nullptr;
  Check(sr_init(&context), "sr_init");
  sr_session* session = nullptr;
  TSessionSamples samples;
  try {
    Check(sr_session_load(context, path.c_str(), &session), "sr_session_load");
    GSList* devices = nullptr;
    Check(sr_session_dev_list(session, &devices), "sr_session_dev_list");
    if (!devices) throw std::runtime_error("the session has no device");
    auto* sdi = static_cast<sr_dev_inst*>(devices->data);
    // Frees only the list's nodes; the device still belongs to the session, so `sdi` stays usable
    // until that is destroyed.
    g_slist_free(devices);
    GVariant* rate = nullptr;
    Check(sr_config_get(sr_dev_inst_driver_get(sdi), sdi, nullptr, SR_CONF_SAMPLERATE, &rate), "sr_config_get");
    samples.Rate = g_variant_get_uint64(rate);
    g_variant_unref(rate);
    for (std::size_t i = 0; i < 2; ++i) {
      const auto* channel =
          static_cast<const sr_channel*>(g_slist_nth_data(sr_dev_inst_channels_get(sdi), static_cast<guint>(i)));
      if (!channel) throw std::runtime_error("the session has fewer than two channels");
      // Copied into a std::string, since the library's text need not outlive the session.
      samples.Channels[i] = channel->name;
    }
    // Added before the start so that no packet is missed; sr_session_run then blocks until the
    // session stops, and `samples` is complete.
    Check(sr_session_datafeed_callback_add(session, Collect, &samples), "sr_session_datafeed_callback_add");
    Check(sr_session_start(session), "sr_session_start");
    Check(sr_session_run(session), "sr_session_run");
  } catch (...) {
    // Still null when the load itself failed.
    if (session) sr_session_destroy(session);
    sr_exit(context);
    throw;
  }
  sr_session_destroy(session);
  sr_exit(context);
  return samples;
}
