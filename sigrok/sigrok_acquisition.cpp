#include "sigrok/sigrok_acquisition.h"

#include <libsigrok/libsigrok.h>

#include <cstring>

#include "sigrok/analog_decoding.h"
#include "sigrok/device_scan.h"
#include "sigrok/status.h"

namespace sigrok {

namespace {

// How often a session file's due records are handed over.
constexpr guint kPaceMilliseconds = 10;
// The share of a second spent on packets that shows this thread falling behind.
constexpr double kBusiest = 0.95;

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
  RemovePacer();
  if (FSetup.FLoadedFromFile)
    DestroyLoadedSession(FSession);
  else
    sr_session_destroy(FSession);
}

std::uint32_t TSigrokAcquisition::Start() {
  sr_session_datafeed_callback_add(FSession, OnPacket, this);
  sr_session_stopped_callback_set(FSession, OnStopped, this);
  FStartTime = std::chrono::steady_clock::now();
  FBusySince = FStartTime;
  if (sr_session_start(FSession) != SR_OK) return kDeviceRefused;
  FStarted = true;
  if (FSetup.FLoadedFromFile) {
    // On the context that the session's own sources use: this thread's.
    FPacer = g_timeout_source_new(kPaceMilliseconds);
    g_source_set_callback(FPacer, OnPaceTimer, this, nullptr);
    g_source_attach(FPacer, g_main_context_get_thread_default());
  }
  return kOk;
}

void TSigrokAcquisition::StopAndWait() {
  if (!FStarted || FStopped) return;
  FStopAsked = true;
  sr_session_stop(FSession);
  FThread.IterateUntil([this] { return FStopped; });
}

void TSigrokAcquisition::RemovePacer() {
  if (!FPacer) return;
  g_source_destroy(FPacer);
  g_source_unref(FPacer);
  FPacer = nullptr;
}

std::uint32_t TSigrokAcquisition::End() {
  StopAndWait();
  RemovePacer();
  if (FRing->Overrun()) return kOverrun;
  return FEndedStatus.value_or(kOk);  // kOverrun too when this thread fell behind
}

void TSigrokAcquisition::EndedByItself(std::uint32_t status) {
  if (FEndedStatus) return;
  FEndedStatus = status;
  FRing->MarkEnded();
}

void TSigrokAcquisition::Fail() noexcept {
  FRecords.clear();
  EndedByItself(kNoResources);
  if (!FStopped && !FStopAsked) {
    FStopAsked = true;
    sr_session_stop(FSession);
  }
}

void TSigrokAcquisition::OnStopped(void* self) {
  auto& acquisition = *static_cast<TSigrokAcquisition*>(self);
  acquisition.FStopped = true;
  if (acquisition.FStopAsked) return;
  // A file's end is a whole run, once its held values have been paced out;
  // a device's is an error.
  if (!acquisition.FSetup.FLoadedFromFile)
    acquisition.EndedByItself(kStreamEnded);
  else
    OnPaceTimer(self);
}

int TSigrokAcquisition::OnPaceTimer(void* self) {
  auto& acquisition = *static_cast<TSigrokAcquisition*>(self);
  try {
    return acquisition.Pace() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
  } catch (...) {  // nothing may leave a callback of C code; only memory can run out here
    acquisition.Fail();
    return G_SOURCE_REMOVE;
  }
}

std::uint64_t TSigrokAcquisition::RecordsDue() const {
  const auto elapsed = std::chrono::steady_clock::now() - FStartTime;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  const auto rest = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - seconds);
  const std::uint64_t rate = FSetup.FRate;  // at most 10^9, so no product below overflows
  return static_cast<std::uint64_t>(seconds.count()) * rate +
         static_cast<std::uint64_t>(rest.count()) * rate / 1'000'000'000;
}

std::chrono::nanoseconds TSigrokAcquisition::TimeOf(std::uint64_t records) const {
  const std::uint64_t rate = FSetup.FRate;
  return std::chrono::seconds(records / rate) + std::chrono::nanoseconds(records % rate * 1'000'000'000 / rate);
}

bool TSigrokAcquisition::Pace() {
  if (FEndedStatus || FRing->StopAsked()) return false;
  std::uint64_t due = RecordsDue();
  // Values that come late (libsigrok reads a file's first channel whole
  // before the second) pause the replay for what is over half the ring, as
  // a late device would: catching up at once could overrun the ring.
  const std::uint64_t most = FAssembler.Records() + FRing->Capacity() / 8 / 2;
  if (due > most) {
    FStartTime += TimeOf(due - most);
    due = most;
  }
  if (due > FAssembler.Records()) FAssembler.Pair(due - FAssembler.Records(), FRecords);
  Deliver();
  if (FEndedStatus) return false;
  if (FStopped && !FStopAsked && FAssembler.Pairable() == 0) {
    EndedByItself(kOk);
    return false;
  }
  return true;
}

void TSigrokAcquisition::Deliver() {
  if (FRecords.empty()) return;
  if (!FRing->Write(FRecords) && !FStopAsked) {  // overrun: the device stops, as a full ring stops a device
    FStopAsked = true;
    EndedByItself(kOverrun);
    if (!FStopped) sr_session_stop(FSession);
  }
  FRecords.clear();
}

void TSigrokAcquisition::OnPacket(const sr_dev_inst*, const sr_datafeed_packet* packet, void* self) {
  if (packet->type != SR_DF_ANALOG) return;
  auto& acquisition = *static_cast<TSigrokAcquisition*>(self);
  const auto start = std::chrono::steady_clock::now();
  try {
    acquisition.Analog(*static_cast<const sr_datafeed_analog*>(packet->payload));
  } catch (...) {  // nothing may leave a callback of C code; only memory can run out here
    acquisition.Fail();
  }
  // A file is read ahead as fast as it can be: its pace is the clock's.
  if (!acquisition.FSetup.FLoadedFromFile) acquisition.CheckKeepingUp(std::chrono::steady_clock::now() - start);
}

void TSigrokAcquisition::CheckKeepingUp(std::chrono::steady_clock::duration busy) {
  FBusy += busy;
  const auto now = std::chrono::steady_clock::now();
  const auto measured = now - FBusySince;
  if (measured < std::chrono::seconds(1)) return;
  // Both: busy alone is a slow machine that still keeps up; late alone, a
  // device whose clock runs slow.
  const std::uint64_t due = RecordsDue();
  const bool late = due > FAssembler.Records() && due - FAssembler.Records() > FRing->Capacity() / 8;
  const bool behind = FBusy > kBusiest * measured && late;
  FBusySince = now;
  FBusy = {};
  if (!behind || FEndedStatus || FStopAsked) return;
  FStopAsked = true;
  EndedByItself(kOverrun);
  if (!FStopped) sr_session_stop(FSession);
}

void TSigrokAcquisition::Take(int ours, std::span<const double> volts) {
  if (FSetup.FLoadedFromFile)
    FAssembler.Hold(ours, volts);
  else
    FAssembler.Add(ours, volts, FRecords);
}

// A packet of several channels holds their values interleaved, sample by
// sample, as libsigrok's own conversion reads it. Once Stop is asked for,
// or the acquisition has ended, the rest of a large delivery is skipped.
void TSigrokAcquisition::Analog(const sr_datafeed_analog& analog) {
  if (FEndedStatus || FRing->StopAsked() || !analog.meaning || !analog.encoding) return;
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
        Take(ours, FVolts);
        continue;
      }
      std::vector<double> values;
      for (std::size_t i = position; i < FVolts.size(); i += channelCount) values.push_back(FVolts[i]);
      Take(ours, values);
    }
  }
  if (FSetup.FLoadedFromFile)
    Pace();
  else
    Deliver();
}

}  // namespace sigrok
