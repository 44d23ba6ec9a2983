#include "app/watch_mode.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/run_thread.h"
#include "core/run_pacing.h"
#include "core/status.h"
#include "core/user_language.h"
#include "platform/address_watch.h"
#include "platform/signals.h"
#include "platform/wait.h"
#include "update/dns_check.h"
#include "update/fetch_url.h"
#include "update/update_cycle.h"

namespace pelorus {

namespace {

using Clock = RunPacing::Clock;

int MillisecondsUntil(Clock::time_point when) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
    return static_cast<int>(std::clamp<std::int64_t>(left, 0, 24 * 3600 * 1000));
}

}  // namespace

std::optional<int> WatchMinutes(const std::string& text) {
    if (text.empty()) return 10;
    if (text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const int minutes = std::stoi(text);
    if (minutes < 1 || minutes > 1440) return std::nullopt;
    return minutes;
}

int RunWatchMode(const Options& options, const Config& config) {
    // Before the runs' threads start, so that they inherit the mask.
    const platform::StopSignals signals;
    std::optional<int> minutes = WatchMinutes(options.watchMinutes);
    if (!minutes) {
        TellBatchUser(options,
                      "-interval " + options.watchMinutes +
                          (UserLanguageIsGerman()
                               ? ": keine Zahl von Minuten von 1 bis 1440; stattdessen ein Lauf "
                                 "alle 10 Minuten"
                               : ": not a number of minutes from 1 to 1440; a run every 10 "
                                 "minutes instead"));
        minutes = 10;
    }
    const auto period = std::chrono::minutes(*minutes);
    // Subscribed before the first run: a change during it is not missed.
    platform::AddressWatch watch;
    if (watch.Fd() < 0) {
        TellBatchUser(options,
                      "the kernel's word of address changes cannot be read (netlink); a "
                      "run every " +
                          std::to_string(*minutes) + " minutes only");
    }
    RunPacing pacing(period);
    RunThread run;
    bool forced = options.forceRequested;  // -f: the first run alone
    RunMemory memory;
    // The proofs run in the background; a failed one is told on stderr, once,
    // as a refused update is. The jobs' record heads, by host, for that line.
    std::mutex headsMutex;
    std::map<std::string, std::pair<std::string, std::string>> heads;
    auto proofs = std::make_unique<ProofWorker>([&](const ProofReport& report) {
        if (!report.showNotice) return;
        std::lock_guard lock(headsMutex);
        const auto it = heads.find(report.host);
        if (it == heads.end()) return;
        const std::string record = it->second.first + report.status + report.ipv6Note;
        TellBatchUser(options, report.logged ? record : NotLogged(it->second.second, record));
    });

    const auto start = [&](Clock::time_point now, RunCause cause) {
        pacing.Started(now, cause);
        // What a new run finds supersedes what the proofs of the last one ask.
        proofs->Cancel();
        run.Start(options, RunInputFor(options, config, memory, forced));
        forced = false;
    };
    // The first run begins the period, as a timer run does.
    start(Clock::now(), RunCause::Timer);
    for (;;) {
        int timeout = -1;
        if (!run.Running()) {
            if (const auto next = pacing.NextDue()) timeout = MillisecondsUntil(*next);
        }
        const auto ready =
            platform::WaitReadable({signals.Fd(), run.DoneFd(), watch.Fd()}, timeout);
        if (!ready) break;
        if ((*ready)[0]) break;
        if ((*ready)[2] && watch.Drain()) pacing.Event(Clock::now());
        if ((*ready)[1]) {
            const RunOutcome outcome = run.Finish();
            // What this run found goes on to the next, as in the GUI.
            memory.onlineIp = outcome.onlineIp;
            memory.nsLookupCounter = outcome.nsLookupCounter;
            std::vector<ProofJob> jobs = ProofJobsOf(outcome);
            {
                std::lock_guard lock(headsMutex);
                for (const ProofJob& job : jobs) {
                    heads[job.target.host] = {job.recordHead, job.logFile};
                }
            }
            proofs->Start(std::move(jobs));
        }
        if (run.Running()) continue;
        const auto now = Clock::now();
        if (const auto cause = pacing.RunDue(now)) start(now, *cause);
    }
    // A stop asked for: leave at once, not after the run's network waits.
    if (!run.Stop(std::chrono::milliseconds(500))) {
        std::fflush(nullptr);
        std::_Exit(0);  // the run's thread still holds the network layer
    }
    // A proof sees the cancel within a query, but finding a zone's servers
    // asks the resolver, which it cannot cut short: it is not waited for
    // longer than a query limit.
    proofs->Cancel();
    std::promise<void> gone;
    std::future<void> proofsGone = gone.get_future();
    std::thread([worker = std::move(proofs), gone = std::move(gone)]() mutable {
        worker.reset();
        gone.set_value();
    }).detach();
    if (proofsGone.wait_for(ProofSettings{}.queryLimit + std::chrono::milliseconds(500)) !=
        std::future_status::ready) {
        std::fflush(nullptr);
        std::_Exit(0);
    }
    ShutdownNetwork();
    std::fflush(nullptr);
    return 0;
}

}  // namespace pelorus
