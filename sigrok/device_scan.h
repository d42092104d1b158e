#pragma once
// The devices that the configured drivers (or a session file) offer, with
// at least two analog channels and a continuous stream: a logger must not
// hide the gaps between the frames of a device that only captures frames.

#include <set>
#include <string>
#include <vector>

#include "sigrok/configuration.h"
#include "sigrok/range_chooser.h"

struct sr_context;
struct sr_dev_inst;
struct sr_channel_group;
struct sr_dev_driver;
struct sr_session;

namespace sigrok {

struct TFoundDevice {
  sr_dev_inst* FSdi;  // owned by its driver; null for a session file
  std::string FName;
  std::array<std::string, 2> FChannels;
  /// Per channel: its channel group, and what each window is set with: a
  /// scope's volts per division, or a meter's range name (empty: no range
  /// setting).
  std::array<sr_channel_group*, 2> FGroups{};
  std::array<std::vector<std::pair<std::uint64_t, std::uint64_t>>, 2> FVoltsPerDivision{};
  std::array<std::vector<std::string>, 2> FRangeNames{};
  std::array<std::vector<TVoltWindow>, 2> FWindows{};
  std::uint64_t FFileRate = 0;  // a session file's own rate, as its metadata gives it (unchecked)
};

/// Scans the configured drivers after clearing their earlier devices.
/// Keeps at most 32 devices. `initialized` holds the drivers initialised in
/// `context` so far (once each: each initialisation takes memory anew).
std::vector<TFoundDevice> ScanDevices(sr_context* context, const TConfiguration& config,
                                      std::set<sr_dev_driver*>& initialized);

/// Closes the devices of a session loaded from a file, then destroys it:
/// loading opened them.
void DestroyLoadedSession(sr_session* session);

}  // namespace sigrok
