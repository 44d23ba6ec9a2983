#include "core/work_files.h"

#include <limits>
#include <optional>

#include "core/frontend.h"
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

void ComputeWorkPaths(AppState& state) {
    state.logsDir = state.appDir + "Logs/";
    state.logFilePath = state.logsDir + SafeFileStem(state.configName) + "_" + DateStamp() + ".txt";
    state.lastIpFilePath = state.appDir + "IP/" + SafeFileStem(state.hostName) + "_ip";
    state.lastIp6FilePath = state.lastIpFilePath + "6";
    const std::string stem = state.appDir + "IP/" + SafeFileStem(state.hostName);
    state.holdFilePath = stem + "_hold";
    state.refusalFilePath = stem + "_refused";
}

bool AppendLogLine(AppState& state, const std::string& text) {
    if (RunCancelled(state)) return true;  // quitting: the run leaves no record
    if (state.runMode == RunMode::Gui) state.configName = Ui(state).FieldText(FormField::Name);
    // The stamp is the time of the write, taken once the lock is held.
    return platform::AppendWorkFile(
        state.logFilePath,
        [&text] {
            std::string record;
            if (text.find("Modus") != std::string::npos) record = "[" + LogTimestamp() + "] ";
            return record + text + "\r\n";
        },
        kLogLockWaitMs);
}

namespace {

std::string FirstLineOf(const std::string& path) {
    const auto content = platform::ReadWorkFile(path, kLastIpFileMaxBytes);
    if (!content) return {};
    return SanitizeUtf8(content->substr(0, content->find_first_of("\r\n")));
}

void DeleteLastIpFile(const std::string& path) {
    if (platform::PathExists(path)) platform::DeleteWorkFile(path);
}

}  // namespace

void ReadLastIp(AppState& state) {
    ComputeWorkPaths(state);
    state.lastIp = FirstLineOf(state.lastIpFilePath);
}

void ReadLastIp6(AppState& state) {
    ComputeWorkPaths(state);
    state.lastIp6 = FirstLineOf(state.lastIp6FilePath);
}

void StoreLastIp(AppState& state) {
    // In place, not through a rename: the "IP" folder may be one the user cannot
    // write. A torn write costs one extra update at most, as the next run then
    // finds no address it knows and sends again.
    if (RunCancelled(state)) return;
    platform::WriteWorkFile(state.lastIpFilePath, state.onlineIp);
}

void StoreLastIp6(AppState& state) {
    if (RunCancelled(state)) return;
    platform::WriteWorkFile(state.lastIp6FilePath, state.onlineIp6);
}

void ClearLastIp(AppState& state) {
    state.lastIp.clear();
    state.lastIp6.clear();
    if (RunCancelled(state)) return;
    DeleteLastIpFile(state.lastIpFilePath);
    DeleteLastIpFile(state.lastIp6FilePath);
}

namespace {

const std::string& MemoPath(const AppState& state, ReplyMemo which) {
    return which == ReplyMemo::Hold ? state.holdFilePath : state.refusalFilePath;
}

}  // namespace

std::string ReadReplyMemo(AppState& state, ReplyMemo which) {
    ComputeWorkPaths(state);
    // A memo is a few lines: more than a last-IP file may hold is none of ours.
    const auto content = platform::ReadWorkFile(MemoPath(state, which), kLastIpFileMaxBytes);
    return content ? *content : std::string();
}

void StoreReplyMemo(AppState& state, ReplyMemo which, const std::string& content) {
    if (RunCancelled(state)) return;
    ComputeWorkPaths(state);
    platform::WriteWorkFile(MemoPath(state, which), content);
}

void ClearReplyMemo(AppState& state, ReplyMemo which) {
    if (RunCancelled(state)) return;
    ComputeWorkPaths(state);
    DeleteLastIpFile(MemoPath(state, which));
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

void PruneConfigLogs(const AppState& state) {
    if (state.logRetentionDays.empty()) return;
    const std::optional<std::int64_t> days = ParseRetentionDays(state.logRetentionDays);
    if (!days) return;  // told once at start-up
    PruneOldLogs(state.logsDir, SafeFileStem(state.configName) + "_*.txt", *days);
}

}  // namespace pelorus
