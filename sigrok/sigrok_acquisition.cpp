#include "sigrok/sigrok_acquisition.h"

#include <libsigrok/libsigrok.h>

#include <cstring>

#include "sigrok/analog_decoding.h"
#include "sigrok/device_scan.h"
#include "sigrok/status.h"

namespace sigrok {

namespace {

TAnalogEncoding EncodingOf(const sr_analog_encoding& e) {
  return {e.unitsize, e.is_float != 0, e.is_signed != 0, e.is_bigendian != 0,
          e.scale.p,  e.scale.q,       e.offset.p,       e.offset.q};
}

}  // namespace

TSigrokAcquisition::TSigrokAcquisition(sr_session* session, TAcquisitionSetup setup, std::shared_ptr<TRecordRing> ring,
                                       TLibraryThread& thread)
    : FSession(session),
      FSetup(std::move(setup)),
      FRing(std::move(ring)),
      FThread(thread),
      FAssembler(FSetup.FRate, FSetup.FCodes) {}

TSigrokAcquisition::~TSigrokAcquisition() {
  StopAndWait();
  if (FSetup.FLoadedFromFile)
    DestroyLoadedSession(FSession);
  else
    sr_session_destroy(FSession);
}

std::uint32_t TSigrokAcquisition::Start() {
  sr_session_datafeed_callback_add(FSession, OnPacket, this);
  sr_session_stopped_callback_set(FSession, OnStopped, this);
  if (sr_session_start(FSession) != SR_OK) return kDeviceRefused;
  FStarted = true;
  return kOk;
}

void TSigrokAcquisition::StopAndWait() {
  if (!FStarted || FStopped) return;
  FStopAsked = true;
  sr_session_stop(FSession);
  FThread.IterateUntil([this] { return FStopped; });
}

std::uint32_t TSigrokAcquisition::End() {
  const bool endedByDevice = FStopped && !FStopAsked;
  StopAndWait();
  if (FRing->Overrun()) return kOverrun;
  return endedByDevice ? kStreamEnded : kOk;
}

void TSigrokAcquisition::OnStopped(void* self) { static_cast<TSigrokAcquisition*>(self)->FStopped = true; }

void TSigrokAcquisition::OnPacket(const sr_dev_inst*, const sr_datafeed_packet* packet, void* self) {
  if (packet->type == SR_DF_ANALOG)
    static_cast<TSigrokAcquisition*>(self)->Analog(*static_cast<const sr_datafeed_analog*>(packet->payload));
}

// A packet of several channels holds their values interleaved, sample by
// sample, as libsigrok's own conversion reads it.
void TSigrokAcquisition::Analog(const sr_datafeed_analog& analog) {
  if (FRing->Overrun() || !analog.meaning || !analog.encoding) return;
  const TAnalogEncoding encoding = EncodingOf(*analog.encoding);
  if (!CanDecode(encoding)) return;
  const guint channelCount = g_slist_length(analog.meaning->channels);
  const std::size_t bytes = std::size_t{analog.num_samples} * channelCount * encoding.FUnitSize;
  FVolts.clear();
  DecodeAnalog({static_cast<const std::uint8_t*>(analog.data), bytes}, encoding, FVolts);
  guint position = 0;
  for (GSList* l = analog.meaning->channels; l; l = l->next, ++position) {
    const auto* channel = static_cast<const sr_channel*>(l->data);
    for (int ours = 0; ours < 2; ++ours) {
      if (FSetup.FChannels[ours] != channel->name) continue;
      if (channelCount == 1) {
        FAssembler.Add(ours, FVolts, FRecords);
        continue;
      }
      std::vector<double> values;
      for (std::size_t i = position; i < FVolts.size(); i += channelCount) values.push_back(FVolts[i]);
      FAssembler.Add(ours, values, FRecords);
    }
  }
  if (FRecords.empty()) return;
  if (!FRing->Write(FRecords)) {  // overrun: the device stops, as a full ring stops a device
    FStopAsked = true;
    sr_session_stop(FSession);
  }
  FRecords.clear();
}

}  // namespace sigrok
