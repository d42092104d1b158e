#pragma once
// One acquisition: a libsigrok session whose analog packets become records
// in the ring. Lives on the library thread and is used only there; the
// program's thread sees only the ring.
//
// A session file is replayed at its own rate: libsigrok's session driver
// reads the file as fast as it can, one channel's whole recording before the
// next, so its values are held here and paired into the ring as the
// monotonic clock makes them due (elapsed time × rate, rounded down; a wait
// for values longer than half the ring holds pauses the replay).
//
// A device delivers faster than this thread can take when the thread spends
// nearly all its time on the packets and the records made lag the clock by
// more than the ring holds: a real device would have lost samples in its own
// buffer by then, so the acquisition ends as an overrun.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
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
  bool FLoadedFromFile;  // the session's devices are its own, to be closed with it; paced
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
  /// status: kOverrun, kStreamEnded when a device had ended it, kNoResources
  /// when this thread could not go on, or kOk (a session file replayed to
  /// its end included).
  std::uint32_t End();

 private:
  static void OnPacket(const sr_dev_inst* sdi, const sr_datafeed_packet* packet, void* self);
  static void OnStopped(void* self);
  static int OnPaceTimer(void* self);
  void Analog(const sr_datafeed_analog& analog);
  void Take(int ours, std::span<const double> volts);
  /// Hands the records made over to the ring; an overrun stops the session.
  void Deliver();
  /// A session file's records that are due; true while more may come.
  bool Pace();
  std::uint64_t RecordsDue() const;
  /// The time that `records` records take at the rate.
  std::chrono::nanoseconds TimeOf(std::uint64_t records) const;
  /// The acquisition has ended by itself with I/O status `status`: nothing
  /// more comes, and the ring says so once it has been drained.
  void EndedByItself(std::uint32_t status);
  /// This thread cannot go on with the acquisition (no memory): it ends
  /// with I/O status kNoResources.
  void Fail() noexcept;
  void StopAndWait();
  void RemovePacer();
  /// Adds `busy` to the time spent on packets; ends the acquisition as an
  /// overrun when that is nearly all of a second and the records lag.
  void CheckKeepingUp(std::chrono::steady_clock::duration busy);

  sr_session* FSession;
  TAcquisitionSetup FSetup;
  std::shared_ptr<TRecordRing> FRing;
  TLibraryThread& FThread;
  TRecordAssembler FAssembler;
  std::vector<double> FVolts;          // scratch, kept between packets
  std::vector<std::uint8_t> FRecords;  // scratch, kept between packets
  std::chrono::steady_clock::time_point FStartTime{};
  std::chrono::steady_clock::time_point FBusySince{};  // the second being measured
  std::chrono::steady_clock::duration FBusy{};         // spent on packets in it
  GSource* FPacer = nullptr;                           // a session file's: hands over what is due
  bool FStarted = false;
  bool FStopped = false;                      // the session has stopped
  bool FStopAsked = false;                    // by End, an overrun or a failure, not by the device
  std::optional<std::uint32_t> FEndedStatus;  // set when it has ended by itself
};

}  // namespace sigrok
