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
/// Forgets both last addresses, IPv4 and IPv6, and deletes their files.
void ClearLastIp(AppState& state);
/// The IPv6 forms, in the file beside the IPv4 one ("_ip6").
void ReadLastIp6(AppState& state);
void StoreLastIp6(AppState& state);
/// What the provider said of this host name that outlives the process, in
/// files beside the last-IP file.
enum class ReplyMemo { Hold, Refusal };
/// The memo's text; "" when there is none.
std::string ReadReplyMemo(AppState& state, ReplyMemo which);
void StoreReplyMemo(AppState& state, ReplyMemo which, const std::string& content);
void ClearReplyMemo(AppState& state, ReplyMemo which);
void PruneOldLogs(const std::string& directory, const std::string& pattern, std::int64_t days);
/// The "-del" step of a run, good or failed: prunes this configuration's logs
/// when the option holds a valid number of days, else deletes nothing.
void PruneConfigLogs(const AppState& state);

}  // namespace pelorus
