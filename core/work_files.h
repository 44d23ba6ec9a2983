#pragma once

#include <cstdint>
#include <string>

#include "core/app_state.h"

namespace pelorus {

/// `name` as it may stand in a working file's name: a "/" or a name of only
/// dots would lead out of "Logs/" and "IP/", so they become "_".
std::string SafeFileStem(const std::string& name);

void ComputeWorkPaths(AppState& state);
/// Appends one record to the day's log; waits a few seconds at most for the
/// lock another process holds, then drops the record. False when the record
/// was not written.
bool AppendLogLine(AppState& state, const std::string& text);
void ReadLastIp(AppState& state);
void StoreLastIp(AppState& state);
void ClearLastIp(AppState& state);
void PruneOldLogs(const std::string& directory, const std::string& pattern, std::int64_t days);

}  // namespace pelorus
