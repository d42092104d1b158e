/*
 * Runs one timed acquisition on libsigrok's demo driver and returns the sample count with the wall
 * and processor time it took. The setup calls go from context to device to session; the session
 * then feeds each packet to a callback that adds to the result's counter. Both clocks are read
 * just around the run, so setup and teardown are not counted.
 */
#include "bench/sigrok/demo_alone.h"

#include <libsigrok/libsigrok.h>
#include <sys/resource.h>

#include <chrono>
#include <cstring>

namespace {

// User plus system time of the whole process, so only a difference between two calls is
// meaningful: 1.5 s user and 0.25 s system give 1.75.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void Count(const sr_dev_inst*, const sr_datafeed_packet* packet, void* data) {
  if (packet->type != SR_DF_ANALOG) return;
  const auto* analog = static_cast<const sr_datafeed_analog*>(packet->payload);
  // Counting A0 alone keeps the total per channel; adding the second channel's packets would
  // double it.
  if (std::strcmp(static_cast<const sr_channel*>(analog->meaning->channels->data)->name, "A0") == 0)
    *static_cast<std::uint64_t*>(data) += analog->num_samples;
}

}  // namespace

TDemoAlone RunDemoAlone(std::uint64_t rate, double seconds) {
  TDemoAlone result;
  sr_context* context = nullptr;
  sr_log_loglevel_set(SR_LOG_ERR);
  if (sr_init(&context) != SR_OK) return result;
  sr_dev_driver* demo = nullptr;
  for (sr_dev_driver** d = sr_driver_list(context); *d; ++d)
    if (std::strcmp((*d)->name, "demo") == 0) demo = *d;
  sr_driver_init(context, demo);
  // ref_sink takes ownership of the floating value, which the unref after the run gives back.
  sr_config analog{SR_CONF_NUM_ANALOG_CHANNELS, g_variant_ref_sink(g_variant_new_int32(2))};
  sr_config logic{SR_CONF_NUM_LOGIC_CHANNELS, g_variant_ref_sink(g_variant_new_int32(0))};
  GSList* options = g_slist_append(g_slist_append(nullptr, &analog), &logic);
  GSList* devices = sr_driver_scan(demo, options);
  auto* sdi = static_cast<sr_dev_inst*>(devices->data);
  sr_dev_open(sdi);
  sr_config_set(sdi, nullptr, SR_CONF_SAMPLERATE, g_variant_new_uint64(rate));
  // Whole milliseconds, fraction cut off: 2.5 s gives 2500. This limit is what lets sr_session_run
  // return.
  sr_config_set(sdi, nullptr, SR_CONF_LIMIT_MSEC, g_variant_new_uint64(static_cast<std::uint64_t>(seconds * 1000)));
  sr_session* session = nullptr;
  sr_session_new(context, &session);
  sr_session_dev_add(session, sdi);
  sr_session_datafeed_callback_add(session, Count, &result.samples);
  const double cpu = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  sr_session_start(session);
  sr_session_run(session);
  result.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.cpuSeconds = CpuSeconds() - cpu;
  sr_session_destroy(session);
  g_slist_free(options);
  g_slist_free(devices);
  g_variant_unref(analog.data);
  g_variant_unref(logic.data);
  sr_exit(context);
  return result;
}
