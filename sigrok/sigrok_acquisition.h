#pragma once
// One acquisition: a libsigrok session whose analog packets become records
// in the ring. Lives on the library thread and is used only there; the
// program's thread sees only the ring.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/range_codes.h"
#include "sigrok/library_thread.h"
#include "sigrok/record_assembler.h"
#include "sigrok/record_ring.h"

struct sr_session;
struct sr_dev_inst;
struct sr_datafeed_packet;
struct sr_datafeed_analog;

namespace sigrok {

struct TAcquisitionSetup {
  std::array<std::string, 2> FChannels;  // names of channel 0 and channel 1
  std::uint64_t FRate;
  std::array<RangeCode, 2> FCodes;
  bool FLoadedFromFile;  // the session's devices are its own, to be closed with it
};

class TSigrokAcquisition {
 public:
  /// Takes `session`, which holds the device, set up to stream.
  TSigrokAcquisition(sr_session* session, TAcquisitionSetup setup, std::shared_ptr<TRecordRing> ring,
                     TLibraryThread& thread);
  /// Stops the session if it runs, and destroys it.
  ~TSigrokAcquisition();
  TSigrokAcquisition(const TSigrokAcquisition&) = delete;
  TSigrokAcquisition& operator=(const TSigrokAcquisition&) = delete;

  /// kOk, or kDeviceRefused when the session does not start.
  std::uint32_t Start();
  /// Stops the session and waits until it has; the acquisition's I/O
  /// status: kOverrun, kStreamEnded when the device had ended it, or kOk.
  std::uint32_t End();

 private:
  static void OnPacket(const sr_dev_inst* sdi, const sr_datafeed_packet* packet, void* self);
  static void OnStopped(void* self);
  void Analog(const sr_datafeed_analog& analog);
  void StopAndWait();

  sr_session* FSession;
  TAcquisitionSetup FSetup;
  std::shared_ptr<TRecordRing> FRing;
  TLibraryThread& FThread;
  TRecordAssembler FAssembler;
  std::vector<double> FVolts;          // scratch, kept between packets
  std::vector<std::uint8_t> FRecords;  // scratch, kept between packets
  bool FStarted = false;
  bool FStopped = false;    // the session has stopped
  bool FStopAsked = false;  // by End or by an overrun, not by the device
};

}  // namespace sigrok
