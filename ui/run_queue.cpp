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
                   ShowOutcome show, ShowProof showProof, ProofSettings proofSettings)
    : options_(options),
      config_(config),
      memory_(memory),
      show_(std::move(show)),
      showProof_(std::move(showProof)),
      proofSettings_(std::move(proofSettings)) {}

RunQueue::~RunQueue() {
    Cancel();
    // Its thread may still post a report; the inbox is there until it has gone.
    proofs_.reset();
}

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
    // What the proofs of the run before would still find is about addresses
    // this run may change: they end, and the run's outcome starts its own.
    EndProofs();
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
            StartProofs(ProofJobsOf(outcome));
            Finished();
        });
}

void RunQueue::EndProofs() {
    ++proofRound_;
    proving_.clear();
    if (proofs_ != nullptr) proofs_->Cancel();
}

void RunQueue::StartProofs(std::vector<ProofJob> jobs) {
    if (jobs.empty() || !showProof_) return;
    for (const ProofJob& job : jobs) proving_.insert(job.target.host);
    if (proofs_ == nullptr) {
        proofs_ = std::make_unique<ProofWorker>(
            [this](const ProofReport& report) {
                // The count as the report leaves: a run started since makes it stale.
                const std::uint64_t round = proofRound_.load();
                inbox_.Post([this, round, report] { ProofMade(round, report); });
            },
            proofSettings_);
    }
    proofs_->Start(std::move(jobs));
}

void RunQueue::ProofMade(std::uint64_t round, const ProofReport& report) {
    if (round != proofRound_.load() || !proving_.contains(report.host)) return;
    // Asking goes on after a pending report; any other is the proof's end.
    if (report.state != ProofState::Pending) proving_.erase(report.host);
    showProof_(report);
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
    EndProofs();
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
