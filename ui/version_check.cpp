#include "ui/version_check.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <memory>
#include <utility>

#include "desktop/launch.h"
#include "ui/build_urls.h"
#include "ui/translation.h"

namespace pelorus::ui {

VersionCheck::VersionCheck(QWidget* window) : QObject(window) {
    window->installEventFilter(this);
    // Before the network layer shuts down, also where quitting leaves the windows as they are.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            &VersionCheck::Cancel);
}

VersionCheck::~VersionCheck() { Cancel(); }

void VersionCheck::Start(std::string versionFileUrl, std::string buildStamp, Done done) {
    if (Busy()) return;
    cancel_ = false;
    worker_ =
        std::thread([this, live = std::weak_ptr<const int>(live_), url = std::move(versionFileUrl),
                     stamp = std::move(buildStamp), done = std::move(done)] {
            const VersionVerdict verdict = CheckPublishedVersion(url, stamp, &cancel_);
            inbox_.Post([this, live, verdict, done] {
                worker_.join();
                // Shown from the application's queue, not the inbox's: the message
                // box's own event loop may delete the window, and this with it.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [live, verdict, done] {
                        if (!live.expired()) done(verdict);
                    },
                    Qt::QueuedConnection);
            });
        });
}

void VersionCheck::Cancel() {
    live_ = std::make_shared<const int>(0);
    if (worker_.joinable()) {
        cancel_ = true;
        worker_.join();
    }
    inbox_.Clear();
}

bool VersionCheck::eventFilter(QObject* watched, QEvent* event) {
    // Closing hides the window; a minimised one is hidden by the system.
    if (event->type() == QEvent::Hide && !event->spontaneous()) Cancel();
    return QObject::eventFilter(watched, event);
}

void ShowVersionVerdict(const Options& options, Dialogs& dialogs, const ShowStatus& showStatus,
                        VersionVerdict verdict) {
    switch (verdict) {
        case VersionVerdict::Unreachable: {
            const std::string text =
                QT_TRANSLATE_NOOP("Pelorus", "Updateserver ist nicht erreichbar    :-(");
            showStatus(text);
            dialogs.Ask("Pelorus", Localized(text).toStdString(), MessageIcon::Information,
                        MessageButtons::Ok);
            return;
        }
        case VersionVerdict::Unreadable: {
            const std::string text =
                QT_TRANSLATE_NOOP("Pelorus", "Updateserver liefert keine gültige Version    :-(");
            showStatus(text);
            dialogs.Ask("Pelorus", Localized(text).toStdString(), MessageIcon::Information,
                        MessageButtons::Ok);
            return;
        }
        case VersionVerdict::Newer: {
            const std::string question =
                QT_TRANSLATE_NOOP("Pelorus", "Neue Version ist Online, Downloadseite öffnen?");
            showStatus(question);
            if (dialogs.Ask("Pelorus", Localized(question).toStdString(), MessageIcon::None,
                            MessageButtons::YesNo) == MessageAnswer::Yes) {
                // A web address brings no text to show; a browser that does not start is
                // silent, as elsewhere.
                static_cast<void>(LaunchExternal("Internet", kSupportPageUrl));
            }
            return;
        }
        case VersionVerdict::Current:
            showStatus(FillText(QT_TRANSLATE_NOOP("Pelorus", "Pelorus %1 (%2) ist aktuell"),
                                {options.version, options.buildLabel}));
            dialogs.Ask("Pelorus",
                        Tr(QT_TRANSLATE_NOOP("Pelorus", "Version %1 (%2) ist aktuell"))
                            .arg(QString::fromStdString(options.version),
                                 QString::fromStdString(options.buildLabel))
                            .toStdString(),
                        MessageIcon::Information, MessageButtons::Ok);
            return;
    }
}

void CheckForNewVersion(const Options& options, Dialogs& dialogs, ShowStatus showStatus,
                        QWidget* window) {
    if (window == nullptr) return;
    auto* check = window->findChild<VersionCheck*>(QString(), Qt::FindDirectChildrenOnly);
    if (check == nullptr) check = new VersionCheck(window);
    check->Start(kVersionFileUrl, options.buildStamp,
                 [&options, &dialogs, showStatus = std::move(showStatus)](VersionVerdict verdict) {
                     ShowVersionVerdict(options, dialogs, showStatus, verdict);
                 });
}

}  // namespace pelorus::ui
