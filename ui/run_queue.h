#pragma once

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "core/app_state.h"
#include "update/dns_check.h"
#include "update/update_cycle.h"

namespace pelorus::ui {

// Where the run thread sends calls for the GUI thread. The calls wait in a
// queue of its own under a std::mutex, and only a bare wake-up goes through
// Qt's event queue, so that every hand-over is one ThreadSanitizer can follow
// (Qt's own locks are futexes it does not see).
class RunInbox final : public QObject {
    Q_OBJECT

public:
    /// From any thread: `call` runs on the GUI thread, after those sent before.
    void Post(std::function<void()> call);
    /// Drops the calls not yet made.
    void Clear();
    Q_INVOKABLE void Deliver();

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> calls_;  // guarded by mutex_
};

enum class RunKind {
    Update,   // Update, Ctrl+R, the timer's first run
    Force,    // Force-Update, Ctrl+F
    Tick,     // the update timer
    Network,  // a change of the machine's addresses or routes
};

/// The update runs of GUI mode, one after the other on a thread of their own,
/// so that the windows and the tray answer while a run waits on the network.
/// A run takes the configuration as it stood when it was asked for; its files
/// are written on the run thread, and its outcome comes to the GUI thread in
/// one piece once it is over.
///
/// The proofs a run's outcome asks for are made in the background, one run's
/// at a time: the next run's start cancels them, and what they found comes to
/// the GUI thread only while no newer run has started and the queue was not
/// cancelled.
class RunQueue {
public:
    /// Called on the GUI thread with every run that ended (not cancelled).
    using ShowOutcome = std::function<void(RunKind, const RunInput&, const RunOutcome&)>;
    /// Called on the GUI thread with what a proof of the last run came to.
    using ShowProof = std::function<void(const ProofReport&)>;

    /// Runs go by `options`, the configuration `config` as it stands when a
    /// run is asked for, and what the runs before left in `memory`; their
    /// proofs ask as `proofSettings` say.
    RunQueue(const Options& options, const Config& config, const RunMemory& memory,
             ShowOutcome show, ShowProof showProof = {}, ProofSettings proofSettings = {});
    ~RunQueue();
    RunQueue(const RunQueue&) = delete;
    RunQueue& operator=(const RunQueue&) = delete;

    /// Starts a run now, or after those before it.
    void Request(RunKind kind);
    /// Whether a run is going on or waiting.
    bool Busy() const { return running_ || !waiting_.empty(); }
    /// For quitting: ends the current run at once (it writes nothing more),
    /// drops the waiting ones and stops the thread; the proofs under way end
    /// too and tell nothing more.
    void Cancel();

private:
    struct Asked {
        RunKind kind;
        RunInput input;
    };

    void Start(RunKind kind, RunInput input);
    /// Runs `task` on the run thread, then `callback` with its result on the
    /// GUI thread, unless the queue was cancelled meanwhile.
    void RunThenCallback(std::function<RunOutcome()> task,
                         std::function<void(const RunOutcome&)> callback);
    void Finished();
    void WorkerLoop();
    /// Ends the proofs under way: none of them tells anything from now on.
    void EndProofs();
    void StartProofs(std::vector<ProofJob> jobs);
    void ProofMade(std::uint64_t round, const ProofReport& report);

    const Options& options_;
    const Config& config_;
    const RunMemory& memory_;
    ShowOutcome show_;
    RunInbox inbox_;
    std::deque<Asked> waiting_;
    bool running_ = false;
    std::atomic<bool> cancelled_{false};

    // One thread for all runs, so that its libcurl handle keeps connections
    // and TLS sessions from one run to the next; it sleeps between runs.
    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::function<void()> job_;  // guarded by mutex_
    bool stop_ = false;          // guarded by mutex_

    ShowProof showProof_;
    ProofSettings proofSettings_;
    // Counts the runs started and the cancels: a report made under an older
    // count is stale. Read on the proof thread when a report is posted.
    std::atomic<std::uint64_t> proofRound_{0};
    // The names of the last run's proofs that have not told their end yet.
    std::set<std::string> proving_;
    // Made with the first proof, and gone before the inbox its reports go to.
    std::unique_ptr<ProofWorker> proofs_;
};

}  // namespace pelorus::ui
