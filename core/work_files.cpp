#include "core/work_files.h"

#include <limits>
#include <optional>

#include "core/text.h"
#include "platform/platform.h"

namespace pelorus {

namespace {

// Another instance holds the log only for the moment of one append; waiting
// this long means a record is lost only when something is truly stuck.
constexpr int kLogLockWaitMs = 3000;
// A last-IP file holds one address; more is not ours and is not read.
constexpr std::size_t kLastIpFileMaxBytes = 4096;

}  // namespace

std::string SafeFileStem(const std::string& name) {
    // Configurations are shared as examples, so HOST = ../../x is outside input.
    // Neither character can be part of a Windows file name, so no stored file
    // relies on them.
    if (!name.empty() && name.find_first_not_of('.') == std::string::npos) {
        return std::string(name.size(), '_');
    }
    std::string stem = name;
    for (char& c : stem) {
        if (c == '/') c = '_';
    }
    return stem;
}

WorkPaths WorkPathsFor(const std::string& appDir, const Config& config) {
    WorkPaths paths;
    paths.logsDir = appDir + "Logs/";
    paths.logFile = paths.logsDir + SafeFileStem(config.name) + "_" + DateStamp() + ".txt";
    const std::string stem = appDir + "IP/" + SafeFileStem(config.host);
    paths.lastIp = stem + "_ip";
    paths.lastIp6 = stem + "_ip6";
    paths.hold = stem + "_hold";
    paths.refusal = stem + "_refused";
    paths.lastRequest = stem + "_sent";
    paths.apiIdsPrefix = stem + "_";
    paths.proofMemo = stem + "_dns";
    return paths;
}

bool AppendLogLine(const std::string& logFile, const std::string& text) {
    // The stamp is the time of the write, taken once the lock is held.
    return platform::AppendWorkFile(
        logFile,
        [&text] {
            std::string record;
            if (text.find("Modus") != std::string::npos) record = "[" + LogTimestamp() + "] ";
            return record + text + "\r\n";
        },
        kLogLockWaitMs);
}

std::string ReadLastAddress(const std::string& file) {
    const auto content = platform::ReadWorkFile(file, kLastIpFileMaxBytes);
    if (!content) return {};
    return SanitizeUtf8(content->substr(0, content->find_first_of("\r\n")));
}

void StoreLastAddress(const std::string& file, const std::string& address) {
    // In place, not through a rename: the "IP" folder may be one the user cannot
    // write. A torn write costs one extra update at most, as the next run then
    // finds no address it knows and sends again.
    platform::WriteWorkFile(file, address);
}

void DeleteLastAddress(const std::string& file) {
    if (platform::PathExists(file)) platform::DeleteWorkFile(file);
}

namespace {

const std::string& MemoPath(const WorkPaths& paths, ReplyMemo which) {
    switch (which) {
        case ReplyMemo::Hold:
            return paths.hold;
        case ReplyMemo::Refusal:
            return paths.refusal;
        case ReplyMemo::LastRequest:
            break;
    }
    return paths.lastRequest;
}

}  // namespace

std::string ReadReplyMemo(const WorkPaths& paths, ReplyMemo which) {
    // A memo is a few lines: more than a last-IP file may hold is none of ours.
    const auto content = platform::ReadWorkFile(MemoPath(paths, which), kLastIpFileMaxBytes);
    return content ? *content : std::string();
}

void StoreReplyMemo(const WorkPaths& paths, ReplyMemo which, const std::string& content) {
    platform::WriteWorkFile(MemoPath(paths, which), content);
}

void ClearReplyMemo(const WorkPaths& paths, ReplyMemo which) {
    DeleteLastAddress(MemoPath(paths, which));
}

void PruneOldLogs(const std::string& directory, const std::string& pattern, std::int64_t days) {
    std::string folder = directory;
    if (folder.empty() || folder.back() != '/') folder += '/';
    // A folder another user controls may hold links into ours; leave it be.
    if (!platform::IsPrivateFolder(folder)) return;
    const std::int64_t now = platform::Now();
    // Beyond this many days no file can be old enough; the product would overflow.
    constexpr std::int64_t kMaxDays = std::numeric_limits<std::int64_t>::max() / 86400;
    if (days > kMaxDays) return;
    const std::int64_t limit =
        days < -kMaxDays ? std::numeric_limits<std::int64_t>::min() : days * 86400;
    for (const auto& entry : platform::ListDirectory(folder)) {
        if (entry.isDirectory || !platform::WildcardMatch(pattern, entry.name)) continue;
        if (now - entry.lastWriteTime <= limit) continue;
        const std::string path = folder + entry.name;
        // Deleting on Linux ignores the file's own write bit; keep read-only logs.
        if (platform::IsReadOnly(path)) continue;
        platform::DeleteFile(path);
    }
}

void PruneConfigLogs(const std::string& retentionDays, const WorkPaths& paths,
                     const std::string& configName) {
    if (retentionDays.empty()) return;
    const std::optional<std::int64_t> days = ParseRetentionDays(retentionDays);
    if (!days) return;  // told once at start-up
    PruneOldLogs(paths.logsDir, SafeFileStem(configName) + "_*.txt", *days);
}

}  // namespace pelorus
