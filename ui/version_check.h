#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/app_state.h"
#include "ui/dialogs.h"
#include "ui/run_queue.h"
#include "update/version_check.h"

class QWidget;

namespace pelorus::ui {

/// One version check at a time on a thread of its own, so that the windows
/// answer while it waits on the network. It belongs to the window it was
/// asked from: hiding or deleting that window cancels it, and so does
/// quitting; the runs' cancel does not.
class VersionCheck final : public QObject {
    Q_OBJECT

public:
    using Done = std::function<void(VersionVerdict)>;

    explicit VersionCheck(QWidget* window);
    ~VersionCheck() override;
    VersionCheck(const VersionCheck&) = delete;
    VersionCheck& operator=(const VersionCheck&) = delete;

    /// Starts a check unless one is going; `done` gets its verdict on the GUI
    /// thread, unless the check is cancelled first.
    void Start(std::string versionFileUrl, std::string buildStamp, Done done);
    /// Ends the fetch (within about a second) and drops its verdict.
    void Cancel();
    bool Busy() const { return worker_.joinable(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    RunInbox inbox_;
    std::thread worker_;
    std::atomic<bool> cancel_{false};
    // Replaced by each cancel: a verdict whose token expired is dropped.
    std::shared_ptr<const int> live_ = std::make_shared<const int>(0);
};

/// How a verdict reaches the status bar.
using ShowStatus = std::function<void(const std::string&)>;

/// What the user sees of a verdict: the status text and its message, and the
/// download page when the user asks for it.
void ShowVersionVerdict(const Options& options, Dialogs& dialogs, const ShowStatus& showStatus,
                        VersionVerdict verdict);

/// Asks from `window` whether a newer build is published; the verdict is
/// shown when it comes.
void CheckForNewVersion(const Options& options, Dialogs& dialogs, ShowStatus showStatus,
                        QWidget* window);

}  // namespace pelorus::ui
