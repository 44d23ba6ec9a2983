#include "ui/run_queue.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "update/fetch_url.h"

namespace pelorus::ui {

void RunInbox::Post(std::function<void()> call) {
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    QMetaObject::invokeMethod(this, "Deliver", Qt::QueuedConnection);
}

void RunInbox::Clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

void RunInbox::Deliver() {
    // One at a time: a call may clear the rest (quitting) or add more.
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard lock(mutex_);
            if (calls_.empty()) return;
            call = std::move(calls_.front());
            calls_.pop_front();
        }
        call();
    }
}

RunQueue::RunQueue(const Options& options, const Config& config, const RunMemory& memory,
                   ShowOutcome show)
    : options_(options), config_(config), memory_(memory), show_(std::move(show)) {}

RunQueue::~RunQueue() { Cancel(); }

void RunQueue::Request(RunKind kind) {
    RunInput input = RunInputFor(options_, config_, memory_, kind == RunKind::Force);
    if (!running_) {
        Start(kind, std::move(input));
        return;
    }
    // A timer that falls behind ticks once, as a late timer does; a network
    // change waiting already covers the next one too.
    const bool automatic = kind == RunKind::Tick || kind == RunKind::Network;
    if (automatic && std::any_of(waiting_.begin(), waiting_.end(),
                                 [kind](const Asked& a) { return a.kind == kind; }))
        return;
    waiting_.push_back({kind, std::move(input)});
}

void RunQueue::Start(RunKind kind, RunInput input) {
    running_ = true;
    cancelled_ = false;
    // What the run before left goes on, though it may have ended after this
    // run was asked for.
    input.nsLookupCounter = memory_.nsLookupCounter;
    input.earlierOnlineIp = memory_.onlineIp;
    auto shared = std::make_shared<const RunInput>(std::move(input));
    RunThenCallback(
        [this, shared] {
            // A run the user quit during leaves no record and no address.
            return RunAndRecord(*shared, &cancelled_).outcome;
        },
        [this, kind, shared](const RunOutcome& outcome) {
            show_(kind, *shared, outcome);
            Finished();
        });
}

void RunQueue::RunThenCallback(std::function<RunOutcome()> task,
                               std::function<void(const RunOutcome&)> callback) {
    if (!worker_.joinable()) worker_ = std::thread(&RunQueue::WorkerLoop, this);
    {
        std::lock_guard lock(mutex_);
        job_ = [this, task = std::move(task), callback = std::move(callback)]() mutable {
            auto outcome = std::make_shared<const RunOutcome>(task());
            inbox_.Post([callback = std::move(callback), outcome] { callback(*outcome); });
        };
    }
    wake_.notify_one();
}

void RunQueue::Finished() {
    running_ = false;
    if (waiting_.empty()) return;
    Asked next = std::move(waiting_.front());
    waiting_.pop_front();
    Start(next.kind, std::move(next.input));
}

void RunQueue::Cancel() {
    waiting_.clear();
    if (worker_.joinable()) {
        cancelled_ = true;
        SetTransfersCancelled(true);
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        worker_.join();
        stop_ = false;
        job_ = nullptr;
        SetTransfersCancelled(false);  // the version check may still ask
    }
    // What the cancelled run sent is not shown any more.
    inbox_.Clear();
    running_ = false;
}

void RunQueue::WorkerLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || job_ != nullptr; });
        if (stop_) return;
        std::function<void()> job = std::move(job_);
        job_ = nullptr;
        lock.unlock();
        job();
        lock.lock();
    }
}

}  // namespace pelorus::ui
