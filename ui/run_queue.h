#pragma once

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "core/app_state.h"

namespace pelorus::ui {

class Gui;
class RunFrontend;

// Where a run's thread sends calls for the GUI thread. The calls wait in a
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
    Update,  // Update, Ctrl+R, the timer's first run
    Force,   // Force-Update, Ctrl+F
    Tick,    // the update timer
};

/// The update runs of GUI mode. A run works on a copy of the state taken when
/// it starts (the form as it then stands) on a thread of its own, so that the
/// windows and the tray answer while it waits on the network; what it shows
/// comes to the GUI thread, and its results go into the process state when it
/// ends. Runs never overlap: one asked for meanwhile waits its turn.
class RunQueue {
public:
    RunQueue(Gui& gui, AppState& state);
    ~RunQueue();
    RunQueue(const RunQueue&) = delete;
    RunQueue& operator=(const RunQueue&) = delete;

    /// Starts a run now, or after those before it.
    void Request(RunKind kind);
    /// Whether a run is going on or waiting.
    bool Busy() const { return run_ != nullptr || !waiting_.empty(); }
    /// For quitting: ends the current run at once (it writes nothing more),
    /// drops the waiting ones and stops the thread.
    void Cancel();

private:
    void Start(RunKind kind);
    void Finish();
    void WorkerLoop();

    Gui& gui_;
    AppState& state_;
    RunInbox inbox_;
    std::deque<RunKind> waiting_;

    // The current run: its copy of the state, the state as it stood when the
    // copy was taken, and the frontend it talks to.
    std::unique_ptr<AppState> run_;
    std::unique_ptr<AppState> before_;
    std::unique_ptr<RunFrontend> frontend_;
    std::atomic<bool> cancelled_{false};

    // One thread for all runs, so that its libcurl handle keeps connections
    // and TLS sessions from one run to the next; it sleeps between runs.
    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::function<void()> job_;  // guarded by mutex_
    bool stop_ = false;          // guarded by mutex_
};

}  // namespace pelorus::ui
