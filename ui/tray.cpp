#include "ui/tray.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>

#include "desktop/autostart.h"
#include "ui/actions.h"
#include "ui/session.h"
#include "ui/top_window.h"
#include "ui/translation.h"
#include "ui/tray_watch.h"

namespace pelorus::ui {
namespace {

constexpr int kBalloonMs = 10000;

}  // namespace

Tray::Tray(const Actions& actions, const Resources& resources, Session& session, QWidget* owner,
           std::optional<bool> assumeTray)
    : resources_(resources),
      session_(session),
      owner_(owner),
      assumeTray_(assumeTray),
      menu_(new QMenu),
      watch_(new TrayHostWatch(this)) {
    menu_->setObjectName(QStringLiteral("trayMenu"));
    for (const TrayMenuEntry& entry : kTrayMenu) {
        if (entry.command == Command::None) {
            menu_->addSeparator();
            continue;
        }
        QAction* command = actions.Of(entry.command);
        QAction* action = command;
        if (Actions::OnToolbar(entry.command)) {
            action = new QAction(menu_.get());
            QString name = command->objectName();
            name[0] = name[0].toUpper();
            action->setObjectName(QStringLiteral("tray") + name);  // "trayUpdateAction"
            QObject::connect(action, &QAction::triggered, command, &QAction::trigger);
        }
        action->setIcon(resources_.Image(entry.image));
        if (entry.label != nullptr) action->setText(Tr(entry.label));
        menu_->addAction(action);
        entries_[entry.command] = action;
    }
    // Every opening, whoever draws the menu, first shows the state of the moment.
    QObject::connect(menu_.get(), &QMenu::aboutToShow, this, &Tray::MenuAboutToShow);
    // A tray that comes after the start takes the icon with the picture and
    // tooltip of that moment.
    QObject::connect(&session_, &Session::trayPictureChanged, this, &Tray::SetPicture);
    QObject::connect(&session_, &Session::trayTooltipChanged, this, &Tray::SetTooltip);
    QObject::connect(watch_, &TrayHostWatch::appeared, this, [this](bool statusNotifier) {
        if (icon_ == nullptr) CreateIcon(statusNotifier);
    });
}

Tray::~Tray() {
    watch_->Stop();
    if (icon_ != nullptr) icon_->hide();
    delete icon_;
    // Qt 6.4 frees the entries it exported over dbusmenu when actions are
    // removed, not when the menu goes: removed first, they are freed too.
    menu_->clear();
}

void Tray::MenuAboutToShow() {
    // The tray draws the menu; while a modal box waits, its entries wait with
    // everything else, so that no menu is rebuilt under its own running command.
    if (QApplication::activeModalWidget() != nullptr) {
        UpdateMenu(false);
    } else {
        Refresh();
    }
}

void Tray::Refresh() {
    Start();
    if (!session_.config().timer) session_.SetTrayTooltip("");
    UpdateMenu(true);
}

void Tray::Start() {
    if (started_) return;
    started_ = true;
    if (assumeTray_.has_value()) {
        if (*assumeTray_) CreateIcon(false);
        return;
    }
    const TrayHostWatch::Host host = watch_->LookAndWatch();
    if (host != TrayHostWatch::Host::None) CreateIcon(host == TrayHostWatch::Host::StatusNotifier);
}

void Tray::CreateIcon(bool statusNotifier) {
    watch_->Stop();
    statusNotifier_ = statusNotifier;
    icon_ =
        new QSystemTrayIcon(resources_.Image(picture_ == TrayPicture::Normal ? ImageId::TrayNormal
                                                                             : ImageId::TrayError),
                            owner_);
    icon_->setObjectName(QStringLiteral("trayIcon"));
    icon_->setContextMenu(menu_.get());
    QObject::connect(icon_, &QSystemTrayIcon::activated, this,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         // The menu shows by itself; a left click brings the window.
                         if (reason == QSystemTrayIcon::Trigger) session_.ShowMainWindow();
                     });
    SetTooltip(tooltip_);
    icon_->show();
    session_.TrayShown();
}

void Tray::UpdateMenu(bool enabled) {
    const Config& config = session_.config();
    const RunMemory& memory = session_.memory();
    // Looked up now, so an autostart entry deleted from outside shows as inactive.
    const bool autostartActive = IsAutostartActive(config.name);
    for (const TrayMenuEntry& entry : kTrayMenu) {
        if (entry.command == Command::None) continue;
        QAction* action = entries_.at(entry.command);
        action->setEnabled(enabled);
        ImageId image = entry.image;
        QString label = entry.label != nullptr ? Tr(entry.label) : QString();
        switch (entry.kind) {
            case TrayLabel::Fixed:
                break;
            case TrayLabel::LogOfHost:
                label = config.host.empty()
                            ? Tr(QT_TRANSLATE_NOOP("Pelorus", "Keine Konfiguration"))
                            : Tr(QT_TRANSLATE_NOOP("Pelorus", "%1 (Log)")).arg(Q(config.host));
                break;
            case TrayLabel::Autostart:
                label = autostartActive ? Tr(QT_TRANSLATE_NOOP("Pelorus", "Autostart aktiv"))
                                        : Tr(QT_TRANSLATE_NOOP("Pelorus", "Autostart inaktiv"));
                image = autostartActive ? ImageId::Active : ImageId::Inactive;
                break;
            case TrayLabel::Notices:
                label = config.notices ? Tr(QT_TRANSLATE_NOOP("Pelorus", "Hinweise aktiv"))
                                       : Tr(QT_TRANSLATE_NOOP("Pelorus", "Hinweise inaktiv"));
                image = config.notices ? ImageId::Active : ImageId::Inactive;
                break;
            case TrayLabel::Timer:
                if (config.timer) {
                    label = Tr(QT_TRANSLATE_NOOP("Pelorus", "Timer aktiv (%1)"))
                                .arg(Q(memory.nextRunTime));
                    image = ImageId::Active;
                } else {
                    label = Tr(QT_TRANSLATE_NOOP("Pelorus", "Timer inaktiv"));
                    image = ImageId::Inactive;
                }
                break;
        }
        // Only what changed: a panel is told of each change over dbusmenu.
        if (action->text() != label) action->setText(label);
        if (entry.kind != TrayLabel::Fixed) action->setIcon(resources_.Image(image));
    }
}

void Tray::SetPicture(TrayPicture picture) {
    picture_ = picture;
    if (icon_ != nullptr) {
        icon_->setIcon(resources_.Image(picture == TrayPicture::Normal ? ImageId::TrayNormal
                                                                       : ImageId::TrayError));
    }
}

void Tray::SetTooltip(const QString& text) {
    tooltip_ = text;
    if (icon_ == nullptr) return;
    if (statusNotifier_) {
        icon_->setToolTip(text);  // the panel shows it as it stands
    } else {
        // Qt's own tooltip takes a reply that looks like markup for rich
        // text: escaped, it shows as the text it is.
        icon_->setToolTip(QStringLiteral("<html>") +
                          text.toHtmlEscaped().replace('\n', QStringLiteral("<br>")) +
                          QStringLiteral("</html>"));
    }
}

void Tray::ShowBalloon(const QString& title, const QString& text, bool failure) {
    // On a StatusNotifierItem panel Qt sends the message to the same
    // notification server that failed, and only takes over the tooltip.
    if (icon_ == nullptr || statusNotifier_) return;
    // Qt draws it as plain text: no escaping.
    icon_->showMessage(title, text,
                       failure ? QSystemTrayIcon::Critical : QSystemTrayIcon::Information,
                       kBalloonMs);
}

}  // namespace pelorus::ui
