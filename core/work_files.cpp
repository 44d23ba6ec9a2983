#include "core/work_files.h"

#include <limits>

#include "core/frontend.h"
#include "core/text.h"
#include "platform/platform.h"

namespace pelorus {

namespace {

// Another instance holds the log only for the moment of one append; waiting
// this long means a record is lost only when something is truly stuck.
constexpr int kLogLockWaitMs = 3000;

}  // namespace

void ComputeWorkPaths(AppState& state) {
    state.logsDir = state.appDir + "Logs/";
    state.logFilePath = state.logsDir + state.configName + "_" + DateStamp() + ".txt";
    state.lastIpFilePath = state.appDir + "IP/" + state.hostName + "_ip";
}

void AppendLogLine(AppState& state, const std::string& text) {
    if (state.runMode == RunMode::Gui) state.configName = Ui(state).FieldText(FormField::Name);
    // The stamp is the time of the write, taken once the lock is held.
    platform::AppendExclusive(
        state.logFilePath,
        [&text] {
            std::string record;
            if (text.find("Modus") != std::string::npos) record = "[" + LogTimestamp() + "] ";
            return record + text + "\r\n";
        },
        kLogLockWaitMs);
}

void ReadLastIp(AppState& state) {
    ComputeWorkPaths(state);
    const auto content = platform::ReadWholeFile(state.lastIpFilePath);
    if (!content) {
        state.lastIp.clear();
        return;
    }
    state.lastIp = SanitizeUtf8(content->substr(0, content->find_first_of("\r\n")));
}

void StoreLastIp(AppState& state) {
    // A failed write leaves the old address, and the next run simply sends again.
    platform::ReplaceFileAtomically(state.lastIpFilePath, state.onlineIp);
}

void ClearLastIp(AppState& state) {
    state.lastIp.clear();
    if (!platform::PathExists(state.lastIpFilePath)) return;
    platform::ClearReadOnly(state.lastIpFilePath);
    platform::DeleteFile(state.lastIpFilePath);
}

void PruneOldLogs(const std::string& directory, const std::string& pattern, std::int64_t days) {
    std::string folder = directory;
    if (folder.empty() || folder.back() != '/') folder += '/';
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

}  // namespace pelorus
