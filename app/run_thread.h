#pragma once

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <sys/eventfd.h>
#include <thread>

#include "app/run_application.h"
#include "core/app_state.h"
#include "platform/descriptor.h"
#include "update/fetch_url.h"
#include "update/update_cycle.h"

namespace pelorus {

// One run on a thread of its own, so that the main loop stays free to answer
// a stop signal while the run waits on the network.
class RunThread {
public:
    RunThread() : done_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    RunThread(const RunThread&) = delete;
    RunThread& operator=(const RunThread&) = delete;
    ~RunThread() {
        if (thread_.joinable()) thread_.join();
    }

    int DoneFd() const { return done_.get(); }
    bool Running() const { return thread_.joinable(); }

    void Start(const Options& options, RunInput input) {
        thread_ = std::thread([this, &options, input = std::move(input)]() mutable {
            input.last = ReadLastAddresses(input);
            outcome_ = RunUpdate(input);
            {
                std::lock_guard lock(writing_);
                if (!stopping_) ReportBatchRun(options, input, *outcome_, &stopping_);
            }
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write(done_.get(), &one, sizeof one);
        });
    }

    /// After DoneFd() turned readable: the run's outcome.
    RunOutcome Finish() {
        std::uint64_t count = 0;
        [[maybe_unused]] const auto read = ::read(done_.get(), &count, sizeof count);
        thread_.join();
        RunOutcome outcome = std::move(*outcome_);
        outcome_.reset();
        return outcome;
    }

    /// Ends the run early: its transfers abort, and once a file write under
    /// way is over, no more are made. Whether the thread ended within `wait`.
    bool Stop(std::chrono::milliseconds wait) {
        stopping_ = true;
        SetTransfersCancelled(true);
        if (!thread_.joinable()) return true;
        // The thread writes nothing once it sees stopping_, and reports done
        // when it ends: the lock is not held meanwhile, or it could not end.
        pollfd done{done_.get(), POLLIN, 0};
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            const int ready = ::poll(&done, 1, static_cast<int>(left.count()));
            if (ready > 0) {
                thread_.join();
                return true;
            }
            if (ready < 0 && errno != EINTR) break;
        }
        // Left behind: a write it began before the stop is let finish, so
        // that the process leaves no record half written; it starts no other.
        const std::lock_guard finished(writing_);
        return false;
    }

private:
    platform::Fd done_;
    std::thread thread_;
    std::optional<RunOutcome> outcome_;  // the thread's until it has signalled done_
    std::mutex writing_;
    std::atomic<bool> stopping_{false};
};

}  // namespace pelorus
