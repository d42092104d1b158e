#pragma once
// KELVUS_SIGROK's channel group settings checked against a device found:
// libsigrok lists a device's channel groups, the keys each one can set and,
// for some keys, the values they take. A setting that cannot apply is
// reported when the device is scanned, not first at Start.

#include <optional>
#include <string>
#include <vector>

#include "sigrok/configuration.h"

struct sr_dev_inst;
struct sr_channel_group;

namespace sigrok {

/// The channel group of `sdi` called `name`, or null.
sr_channel_group* GroupNamed(const sr_dev_inst* sdi, const std::string& name);

/// The first of `settings` that the device `sdi`, called `deviceName`,
/// cannot take (a group it lacks, a key that group cannot set, a value
/// outside those it lists), with the reason; none when all can apply.
std::optional<TConfigurationError> CheckGroupSettings(const sr_dev_inst* sdi, const std::string& deviceName,
                                                      const std::vector<TGroupSetting>& settings);

}  // namespace sigrok
