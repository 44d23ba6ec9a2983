#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "update/dns_check.h"
#include "update/update_cycle.h"

namespace pelorus::ui {

/// Where the notices stand between runs.
struct NoticeState {
    bool failing = false;       // the last run that said anything failed
    bool failureShown = false;  // a notice of this outage went out and stands
    bool operator==(const NoticeState&) const = default;
};

enum class NoticeKind {
    None,
    Failure,   // the first failed run of an outage
    Recovery,  // the first updated run after it, in place of the failure notice
    Withdraw,  // the outage is over without news: its notice goes quietly
};

struct NoticeStep {
    NoticeKind notice;
    NoticeState next;
};

/// The notice a run that came to `kind` gives: a run with the error picture
/// fails, an accepted one ends an outage with news, an unchanged address ends
/// it quietly, and an incomplete form leaves it as it is. `enabled` is the
/// configuration's switch; `seenInWindow` says the user started the run by
/// hand with the main window in view, where its status bar tells the outcome
/// already.
NoticeStep NextNotice(NoticeState state, OutcomeKind kind, bool enabled, bool seenInWindow);

/// The desktop notices of GUI mode: one per outage over the desktop's
/// notification server, replaced in place by the news of its end; the tray's
/// balloon where no server answers. Never waits for the bus.
class Notices final : public QObject {
    Q_OBJECT

public:
    /// Shows a balloon at the tray icon (title, text, whether it tells a failure).
    using Balloon = std::function<void(const QString&, const QString&, bool)>;

    explicit Notices(Balloon balloon, QObject* parent = nullptr);

    /// Tells of a run of `host` that ended with `outcome`, if it is news; of a
    /// list's run, each name's news in a notice of its own.
    void RunEnded(const RunOutcome& outcome, const std::string& host, bool enabled,
                  bool seenInWindow);
    /// Tells of a proof at the name servers that failed, once (as the report
    /// says), and withdraws that notice when a later proof is confirmed.
    void ProofEnded(const ProofReport& report, bool enabled);

private:
    struct Notice {
        NoticeKind kind = NoticeKind::None;
        QString summary;
        QString body;
    };

    void Send(const Notice& notice);
    void Replied(const Notice& notice, std::optional<std::uint32_t> id);

    Balloon balloon_;
    NoticeState state_;
    std::uint32_t shownId_ = 0;
    // The notice standing is a failed proof's.
    bool proofShown_ = false;
    // One call at a time, so that a notice replaces the one before by its id
    // even when it comes before the server has answered for that one.
    bool waiting_ = false;
    std::optional<Notice> queued_;
    // The notices of each name of a list, each with its own outage.
    std::map<std::string, std::unique_ptr<Notices>> names_;
};

}  // namespace pelorus::ui
