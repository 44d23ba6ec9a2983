#pragma once

#include <cstdint>
#include <string>

#include "core/config.h"

namespace pelorus {

/// `name` as it may stand in a working file's name: a "/" or a name of only
/// dots would lead out of "Logs/" and "IP/", so they become "_".
std::string SafeFileStem(const std::string& name);

/// Where the working files of one configuration are.
struct WorkPaths {
    std::string logsDir;  // ends with "/"
    std::string logFile;  // today's log of the configuration's name
    std::string lastIp;   // beside it the IPv6 file ("_ip6") and the memos
    std::string lastIp6;
    std::string hold;
    std::string refusal;
    std::string lastRequest;
    /// With an API provider's name after it ("cloudflare"), the file of the
    /// ids that provider's exchange keeps.
    std::string apiIdsPrefix;
    /// What the proof at the name servers keeps between runs (update/dns_check.h).
    std::string proofMemo;
};
/// The files of `config` under `appDir`: the log by its name, the rest by its host.
WorkPaths WorkPathsFor(const std::string& appDir, const Config& config);

/// Appends one record to the log `logFile`; waits a few seconds at most for
/// the lock another process holds, then drops the record. False when the
/// record was not written.
bool AppendLogLine(const std::string& logFile, const std::string& text);
/// The first line of a last-address file; "" when there is none.
std::string ReadLastAddress(const std::string& file);
void StoreLastAddress(const std::string& file, const std::string& address);
/// Deletes a last-address file, even a read-only one.
void DeleteLastAddress(const std::string& file);
/// What the provider said of this host name, and when it was last asked, that
/// outlives the process, in files beside the last-IP file.
enum class ReplyMemo { Hold, Refusal, LastRequest };
/// The memo's text; "" when there is none.
std::string ReadReplyMemo(const WorkPaths& paths, ReplyMemo which);
void StoreReplyMemo(const WorkPaths& paths, ReplyMemo which, const std::string& content);
void ClearReplyMemo(const WorkPaths& paths, ReplyMemo which);
void PruneOldLogs(const std::string& directory, const std::string& pattern, std::int64_t days);
/// The "-del" step of a run, good or failed: prunes this configuration's logs
/// when the option holds a valid number of days, else deletes nothing.
void PruneConfigLogs(const std::string& retentionDays, const WorkPaths& paths,
                     const std::string& configName);

}  // namespace pelorus
