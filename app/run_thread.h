#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include "app/run_application.h"
#include "core/app_state.h"
#include "platform/wait.h"
#include "platform/wake_event.h"
#include "update/fetch_url.h"
#include "update/update_cycle.h"

namespace pelorus {

// One run on a thread of its own, so that the main loop stays free to answer
// a stop signal while the run waits on the network.
class RunThread {
public:
    RunThread() = default;
    RunThread(const RunThread&) = delete;
    RunThread& operator=(const RunThread&) = delete;
    ~RunThread() {
        if (thread_.joinable()) thread_.join();
    }

    int DoneFd() const { return done_.Fd(); }
    bool Running() const { return thread_.joinable(); }

    void Start(const Options& options, RunInput input) {
        thread_ = std::thread([this, &options, input = std::move(input)]() mutable {
            RecordedRun run = RunAndRecord(std::move(input), &stopping_, &writing_);
            {
                // Told under the same lock, so that a stop lets a line begun finish.
                std::lock_guard lock(writing_);
                if (!stopping_) ReportBatchRun(options, run);
            }
            outcome_ = std::move(run.outcome);
            done_.Signal();
        });
    }

    /// After DoneFd() turned readable: the run's outcome.
    RunOutcome Finish() {
        done_.Clear();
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
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            const auto ready = platform::WaitReadable({done_.Fd()}, static_cast<int>(left.count()));
            if (ready && (*ready)[0]) {
                thread_.join();
                return true;
            }
            if (!ready) break;
        }
        // Left behind: a write it began before the stop is let finish, so
        // that the process leaves no record half written; it starts no other.
        const std::lock_guard finished(writing_);
        return false;
    }

private:
    platform::WakeEvent done_;
    std::thread thread_;
    std::optional<RunOutcome> outcome_;  // the thread's until it has signalled done_
    std::mutex writing_;
    std::atomic<bool> stopping_{false};
};

}  // namespace pelorus
