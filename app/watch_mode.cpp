#include "app/watch_mode.h"

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sys/signalfd.h>

#include "app/run_thread.h"
#include "core/run_pacing.h"
#include "core/status.h"
#include "platform/address_watch.h"
#include "update/fetch_url.h"
#include "update/update_cycle.h"

namespace pelorus {

namespace {

using Clock = RunPacing::Clock;

// Blocked in every thread (the runs' threads inherit the mask) and read from
// a descriptor, so that the main loop sees them between its waits.
int StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    return ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
}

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
    const platform::Fd signals(StopSignals());
    std::optional<int> minutes = WatchMinutes(options.watchMinutes);
    if (!minutes) {
        TellBatchUser(options, "-interval " + options.watchMinutes +
                                   ": not a number of minutes from 1 to 1440; a run every 10 "
                                   "minutes instead");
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
    RunPacing pacing;
    RunThread run;
    Clock::time_point nextSafetyRun;
    bool forced = options.forceRequested;  // -f: the first run alone
    RunMemory memory;

    const auto start = [&] {
        nextSafetyRun = Clock::now() + period;
        run.Start(options, RunInputFor(options, config, memory, forced));
        forced = false;
    };
    start();
    for (;;) {
        pollfd waits[3] = {
            {signals.get(), POLLIN, 0}, {run.DoneFd(), POLLIN, 0}, {watch.Fd(), POLLIN, 0}};
        int timeout = -1;
        if (!run.Running()) {
            Clock::time_point next = nextSafetyRun;
            if (const auto due = pacing.Due()) next = std::min(next, *due);
            timeout = MillisecondsUntil(next);
        }
        const int ready = ::poll(waits, watch.Fd() >= 0 ? 3 : 2, timeout);
        if (ready < 0 && errno != EINTR) break;
        if ((waits[0].revents & POLLIN) != 0) break;
        if ((waits[2].revents & POLLIN) != 0 && watch.Drain()) pacing.Event(Clock::now());
        if ((waits[1].revents & POLLIN) != 0) {
            const RunOutcome outcome = run.Finish();
            // What this run found goes on to the next, as in the GUI.
            memory.onlineIp = outcome.onlineIp;
            memory.nsLookupCounter = outcome.nsLookupCounter;
        }
        if (run.Running()) continue;
        const auto now = Clock::now();
        if (const auto due = pacing.Due(); due && *due <= now) {
            pacing.Started(now);
            start();
        } else if (now >= nextSafetyRun) {
            start();
        }
    }
    // A stop asked for: leave at once, not after the run's network waits.
    if (!run.Stop(std::chrono::milliseconds(500))) {
        std::fflush(nullptr);
        std::_Exit(0);  // the run's thread still holds the network layer
    }
    ShutdownNetwork();
    std::fflush(nullptr);
    return 0;
}

}  // namespace pelorus
