#pragma once

#include <optional>
#include <string>

#include "core/app_state.h"

namespace pelorus {

/// Batch mode's watch (-b -w): a run at start, then one a little after each
/// change of the machine's addresses or routes and one every few minutes as
/// the safety net, each reported as a batch run is. Ends with status 0 on
/// SIGTERM or SIGINT within a second, also during a run, whose files are then
/// not written. The status the process ends with (0), the network released.
int RunWatchMode(const Options& options, const Config& config);

/// The safety net's period in minutes for the "-interval" value `text`: 10
/// when empty, nothing when it is no whole number from 1 to 1440.
std::optional<int> WatchMinutes(const std::string& text);

}  // namespace pelorus
