#include "ui/notices.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include "ui/translation.h"

namespace pelorus::ui {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// The installed icon and desktop entry (dist/pelorus.desktop), by which the
// desktop groups the notices under the program and its settings.
const QString kIconName = QStringLiteral("pelorus");
const QString kDesktopEntry = QStringLiteral("pelorus");

// A server that is started on demand gets this long; the answer comes back
// as an event, so the windows go on meanwhile.
constexpr int kCallTimeoutMs = 10000;

QString Summary(const char* text, const std::string& host) {
    QString summary = Tr(text);
    if (!host.empty()) summary += QStringLiteral(": ") + QString::fromStdString(host);
    return summary;
}

}  // namespace

NoticeStep NextNotice(NoticeState state, OutcomeKind kind, bool enabled, bool seenInWindow) {
    const bool tell = enabled && !seenInWindow;
    // An incomplete form tried nothing: the outage, if any, goes on.
    if (kind == OutcomeKind::FormIncomplete) return {NoticeKind::None, state};
    if (RunWentWrong(kind)) {
        if (state.failing) return {NoticeKind::None, state};  // the same outage
        return {tell ? NoticeKind::Failure : NoticeKind::None, {true, tell}};
    }
    if (!state.failureShown) return {NoticeKind::None, {}};
    // A failure notice left standing would tell of an outage that is over.
    return {kind == OutcomeKind::Accepted && tell ? NoticeKind::Recovery : NoticeKind::Withdraw,
            {}};
}

Notices::Notices(Balloon balloon, QObject* parent)
    : QObject(parent), balloon_(std::move(balloon)) {}

void Notices::RunEnded(const RunOutcome& outcome, const std::string& host, bool enabled,
                       bool seenInWindow) {
    if (!outcome.hosts.empty()) {
        for (const RunOutcome& name : outcome.hosts) {
            std::unique_ptr<Notices>& notices = names_[name.host];
            if (notices == nullptr) notices = std::make_unique<Notices>(balloon_);
            notices->RunEnded(name, name.host, enabled, seenInWindow);
        }
        return;
    }
    const NoticeStep step = NextNotice(state_, outcome.kind, enabled, seenInWindow);
    state_ = step.next;
    // A run's notice takes the place of a failed proof's.
    if (step.notice != NoticeKind::None) proofShown_ = false;
    const std::string reason = outcome.tooltip.value_or(outcome.statusText);
    switch (step.notice) {
        case NoticeKind::None:
            return;
        case NoticeKind::Failure:
            Send({step.notice, Summary(QT_TRANSLATE_NOOP("Pelorus", "Update fehlgeschlagen"), host),
                  Localized(reason)});
            return;
        case NoticeKind::Recovery:
            Send({step.notice,
                  Summary(QT_TRANSLATE_NOOP("Pelorus", "Update wieder erfolgreich"), host),
                  Localized(reason)});
            return;
        case NoticeKind::Withdraw:
            Send({step.notice, {}, {}});
            return;
    }
}

void Notices::ProofEnded(const ProofReport& report, bool enabled) {
    if (const auto name = names_.find(report.host); name != names_.end()) {
        name->second->ProofEnded(report, enabled);
        return;
    }
    if (report.state == ProofState::Confirmed && proofShown_) {
        // The name answers now: the notice would tell of a failure that is over.
        proofShown_ = false;
        Send({NoticeKind::Withdraw, {}, {}});
        return;
    }
    if (report.state != ProofState::NotConfirmed || !report.showNotice || !enabled) return;
    proofShown_ = true;
    Send({NoticeKind::Failure,
          Summary(QT_TRANSLATE_NOOP("Pelorus", "Update nicht bestätigt"), report.host),
          Localized(report.status + report.ipv6Note)});
}

void Notices::Send(const Notice& notice) {
    if (waiting_) {
        queued_ = notice;  // only the newest news counts
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (notice.kind == NoticeKind::Withdraw) {
        if (shownId_ != 0 && bus.isConnected()) {
            QDBusMessage close =
                QDBusMessage::createMethodCall(kService, kPath, kService, "CloseNotification");
            close << shownId_;
            close.setAutoStartService(false);
            bus.send(close);  // no answer is needed: a closed notice is gone either way
        }
        shownId_ = 0;
        return;
    }
    if (!bus.isConnected()) {
        Replied(notice, std::nullopt);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, "Notify");
    // The body may hold markup, which servers render: the provider's reply
    // shows as the text it is.
    call << QStringLiteral("Pelorus") << shownId_ << kIconName << notice.summary
         << notice.body.toHtmlEscaped() << QStringList()
         << QVariantMap{{QStringLiteral("desktop-entry"), kDesktopEntry}} << qint32(-1);
    waiting_ = true;
    auto* pending = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs), this);
    QObject::connect(pending, &QDBusPendingCallWatcher::finished, this,
                     [this, notice](QDBusPendingCallWatcher* answered) {
                         answered->deleteLater();
                         const QDBusPendingReply<std::uint32_t> reply = *answered;
                         Replied(notice,
                                 reply.isValid() ? std::optional(reply.value()) : std::nullopt);
                     });
}

void Notices::Replied(const Notice& notice, std::optional<std::uint32_t> id) {
    waiting_ = false;
    shownId_ = id.value_or(0);
    // No notification server (a bare XEmbed tray): the tray tells it instead.
    if (!id && balloon_) balloon_(notice.summary, notice.body, notice.kind == NoticeKind::Failure);
    if (queued_) {
        const Notice next = *queued_;
        queued_.reset();
        Send(next);
    }
}

}  // namespace pelorus::ui
