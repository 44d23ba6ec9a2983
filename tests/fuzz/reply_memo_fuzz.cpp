// Leaves arbitrary bytes in the memos of one host name's "IP" folder (hold,
// refusal and "_sent") and reads them back as a run does: whatever the disk
// holds, no run is held for more than a day, nor longer than a provider's
// interval after its last request, and a damaged refusal memo matches no
// configuration.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>

#include "core/config.h"
#include "core/work_files.h"
#include "update/provider_presets.h"
#include "update/reply_memos.h"
#include "update/update_cycle.h"

namespace {

constexpr std::int64_t kDay = 24 * 60 * 60;
// 2026-01-01, and a clock past the end of 32-bit time.
constexpr std::int64_t kTimes[] = {1767225600, 4102444800};

const pelorus::WorkPaths& Paths() {
    static const pelorus::WorkPaths paths = [] {
        std::string folder =
            (std::filesystem::temp_directory_path() / "pelorus-memo-fuzz-XXXXXX").string();
        if (::mkdtemp(folder.data()) == nullptr) std::abort();
        const std::string appDir = folder + "/";
        if (::mkdir((appDir + "IP").c_str(), 0700) != 0) std::abort();
        pelorus::Config config;
        config.name = "fuzz";
        config.host = "h.example";
        return pelorus::WorkPathsFor(appDir, config);
    }();
    // Gone when the fuzzer ends; a crash leaves it for a look.
    static const bool cleanup =
        std::atexit([] {
            for (const std::string* file : {&paths.hold, &paths.refusal, &paths.lastRequest}) {
                ::unlink(file->c_str());
            }
            const std::string ip = paths.hold.substr(0, paths.hold.rfind('/'));
            ::rmdir(ip.c_str());
            ::rmdir(ip.substr(0, ip.rfind('/')).c_str());
        }) == 0;
    (void)cleanup;
    return paths;
}

// The hold memo alone, read back as a run reads it.
std::optional<std::int64_t> RunningHold(const pelorus::WorkPaths& paths,
                                        const std::string& provider, std::int64_t now) {
    return pelorus::RequestsHeldUntil(pelorus::ReadReplyMemo(paths, pelorus::ReplyMemo::Hold), {},
                                      provider, 0, now);
}

void CheckHold(const pelorus::WorkPaths& paths, const std::string& provider, std::int64_t now) {
    if (const auto until = RunningHold(paths, provider, now)) {
        if (*until <= now || *until > now + kDay) std::abort();
    }
    const std::string hold = pelorus::ReadReplyMemo(paths, pelorus::ReplyMemo::Hold);
    const std::string sent = pelorus::ReadReplyMemo(paths, pelorus::ReplyMemo::LastRequest);
    for (const pelorus::ProviderPreset& preset : pelorus::ProviderPresets()) {
        if (preset.minIntervalSeconds <= 0) continue;
        if (const auto next =
                pelorus::RequestsHeldUntil({}, sent, provider, preset.minIntervalSeconds, now)) {
            if (*next <= now || *next > now + std::min(preset.minIntervalSeconds, kDay)) {
                std::abort();
            }
        }
        // Both memos together: never past a day either.
        if (const auto until =
                pelorus::RequestsHeldUntil(hold, sent, provider, preset.minIntervalSeconds, now)) {
            if (*until <= now || *until > now + kDay) std::abort();
        }
    }
}

void CheckRefusal(const pelorus::WorkPaths& paths) {
    const auto refusal = pelorus::ReadRefusal(paths);
    if (!refusal) return;
    for (const std::string* field : {&refusal->addresses, &refusal->salt, &refusal->digest}) {
        if (field->find('\n') != std::string::npos) std::abort();
    }
    if (refusal->digest.empty()) std::abort();
    // A salt that is not 16 bytes in hex gives no digest to compare: such a
    // memo refuses nothing. (A well-formed salt costs the slow digest; an
    // empty one makes a fresh salt: neither is tried here.)
    if (!refusal->salt.empty() && refusal->salt.size() != 32) {
        pelorus::Config config;
        config.host = "h.example";
        if (pelorus::RefusedThisConfiguration(*refusal, config)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const pelorus::WorkPaths& paths = Paths();
    const std::string memo(reinterpret_cast<const char*>(data), size);
    for (const auto which :
         {pelorus::ReplyMemo::Hold, pelorus::ReplyMemo::Refusal, pelorus::ReplyMemo::LastRequest}) {
        pelorus::StoreReplyMemo(paths, which, memo);
    }
    // The provider the memo names, so that its time counts, and another one.
    const std::size_t first = memo.find('\n');
    const std::size_t second = first == std::string::npos ? first : memo.find('\n', first + 1);
    const std::string named =
        second == std::string::npos ? std::string() : memo.substr(first + 1, second - first - 1);
    for (const std::int64_t now : kTimes) {
        CheckHold(paths, named, now);
        CheckHold(paths, "members.dyndns.org", now);
    }
    CheckRefusal(paths);

    // What a run stores, the next reads back as it was, also for the
    // provider this memo names.
    if (named.find_first_of("\r\n") == std::string::npos) {
        for (const std::int64_t now : kTimes) {
            const std::int64_t until = now + 1 + static_cast<std::int64_t>(size % kDay);
            pelorus::StoreReplyMemo(paths, pelorus::ReplyMemo::Hold,
                                    pelorus::TimeMemo(until, named));
            if (RunningHold(paths, named, now) != until) std::abort();
        }
    }
    return 0;
}
