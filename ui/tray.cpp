#include "ui/tray.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <functional>
#include <xcb/xcb.h>

#include "ui/numbered_window.h"

namespace pelorus::ui {
namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

QDBusMessage HostRegisteredQuery() {
    QDBusMessage call = QDBusMessage::createMethodCall(
        kWatcherService, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    call << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    call.setAutoStartService(false);  // asks the panel that runs; starts none
    return call;
}

// A panel that holds the watcher's name but hangs must not hold up the start.
constexpr int kBusCallTimeoutMs = 2000;

// Whether a StatusNotifierItem panel is there now, as Qt will judge it: the
// watcher's name is owned and its host is registered.
bool StatusNotifierHostPresent() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(kWatcherService)) return false;
    const QDBusMessage reply = bus.call(HostRegisteredQuery(), QDBus::Block, kBusCallTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toBool();
}

}  // namespace

// On X11, a tray manager owns the selection _NET_SYSTEM_TRAY_Sn and announces
// itself with a MANAGER client message to the root window when it takes it.
class Tray::X11TrayWatch final : public QAbstractNativeEventFilter {
public:
    /// The watch for this display, or nullptr when the program does not run on X11.
    static std::unique_ptr<X11TrayWatch> ForThisDisplay() {
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        if (x11 == nullptr || x11->connection() == nullptr) return nullptr;
        xcb_connection_t* connection = x11->connection();
        // The screen of $DISPLAY, as Qt took it ("host:0.1" names screen 1).
        char* host = nullptr;
        int display = 0;
        int screenNumber = 0;
        if (xcb_parse_display(nullptr, &host, &display, &screenNumber) == 0) screenNumber = 0;
        std::free(host);
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
        if (screens.rem == 0) return nullptr;
        const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber);
        return std::unique_ptr<X11TrayWatch>(new X11TrayWatch(connection, screens.data->root,
                                                              Atom(connection, selection),
                                                              Atom(connection, "MANAGER")));
    }

    bool TrayPresent() const {
        if (selection_ == XCB_NONE) return false;
        auto* reply = xcb_get_selection_owner_reply(
            connection_, xcb_get_selection_owner(connection_, selection_), nullptr);
        const bool owned = reply != nullptr && reply->owner != XCB_NONE;
        std::free(reply);
        return owned;
    }

    /// Calls `appeared` (later, from the event loop) when a tray manager comes.
    void Begin(std::function<void()> appeared) {
        appeared_ = std::move(appeared);
        // The announcement goes to the root window's structure listeners.
        // Qt listens there already; ask for it on top of what it asked for.
        auto* attributes = xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, root_), nullptr);
        if (attributes != nullptr) {
            const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
            xcb_flush(connection_);
            std::free(attributes);
        }
        QAbstractEventDispatcher::instance()->installNativeEventFilter(this);
    }

    ~X11TrayWatch() override {
        if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
            dispatcher->removeNativeEventFilter(this);
        }
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t" || !appeared_) return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
        const auto* client = static_cast<const xcb_client_message_event_t*>(message);
        if (client->type == manager_ && client->format == 32 &&
            client->data.data32[1] == selection_) {
            // Not from inside Qt's event handling: the icon is made afterwards.
            QTimer::singleShot(0, qApp, appeared_);
        }
        return false;  // Qt sees it too
    }

private:
    X11TrayWatch(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t selection,
                 xcb_atom_t manager)
        : connection_(connection), root_(root), selection_(selection), manager_(manager) {}

    static xcb_atom_t Atom(xcb_connection_t* connection, const std::string& name) {
        auto* reply = xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.c_str()),
            nullptr);
        const xcb_atom_t atom = reply != nullptr ? reply->atom : XCB_NONE;
        std::free(reply);
        return atom;
    }

    xcb_connection_t* connection_;
    xcb_window_t root_;
    xcb_atom_t selection_;
    xcb_atom_t manager_;
    std::function<void()> appeared_;
};

Tray::Tray(Dispatcher& dispatcher, const Resources& resources, QWidget* owner)
    : dispatcher_(dispatcher), resources_(resources), owner_(owner), menu_(new QMenu) {
    menu_->setObjectName(QStringLiteral("tray-menu"));
    for (const TrayMenuEntry& entry : kTrayMenu) {
        if (entry.command == Command::None) {
            menu_->addSeparator();
            continue;
        }
        QAction* action =
            menu_->addAction(resources_.Image(entry.image),
                             entry.label != nullptr ? QString::fromUtf8(entry.label) : QString());
        action->setObjectName(QStringLiteral("tray-%1").arg(static_cast<int>(entry.command)));
        const int number = static_cast<int>(entry.command);
        QObject::connect(action, &QAction::triggered, this, [this, number] {
            dispatcher_.Dispatch(WindowId::Main, EventKind::Command, number);
        });
        actions_[entry.command] = action;
    }
    // Every opening, whoever draws the menu, first shows the state of the moment.
    QObject::connect(menu_.get(), &QMenu::aboutToShow, this, [this] {
        dispatcher_.Dispatch(WindowId::Main, EventKind::TrayRightPress,
                             static_cast<int>(ControlId::TrayIcon));
    });
}

Tray::~Tray() {
    StopWatching();
    if (icon_ != nullptr) icon_->hide();
    delete icon_;
    // Qt 6.4 frees the entries it exported over dbusmenu when actions are
    // removed, not when the menu goes: removed first, they are freed too.
    menu_->clear();
}

void Tray::Start(std::optional<bool> assumeTray) {
    if (started_) return;
    started_ = true;
    if (assumeTray.has_value()) {
        if (*assumeTray) CreateIcon(false);
        return;
    }
    if (StatusNotifierHostPresent()) {
        CreateIcon(true);
        return;
    }
    x11Watch_ = X11TrayWatch::ForThisDisplay();
    if (x11Watch_ && x11Watch_->TrayPresent()) {
        x11Watch_.reset();
        CreateIcon(false);
        return;
    }
    WatchForTray();
}

void Tray::WatchForTray() {
    if (x11Watch_) {
        x11Watch_->Begin([this] {
            if (icon_ == nullptr) CreateIcon(StatusNotifierHostPresent());
        });
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    // Some panels take the watcher's name before their host is up: the name
    // alone is not enough, the host must be registered too.
    watcherWatch_ = new QDBusServiceWatcher(kWatcherService, bus,
                                            QDBusServiceWatcher::WatchForRegistration, this);
    QObject::connect(watcherWatch_, &QDBusServiceWatcher::serviceRegistered, this,
                     [this] { CheckStatusNotifierHost(); });
    bus.connect(kWatcherService, kWatcherPath, kWatcherService,
                QStringLiteral("StatusNotifierHostRegistered"), this,
                SLOT(StatusNotifierHostRegistered()));
    // The panel may have come between the first look and the watch.
    CheckStatusNotifierHost();
}

void Tray::CheckStatusNotifierHost() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    auto* pending =
        new QDBusPendingCallWatcher(bus.asyncCall(HostRegisteredQuery(), kBusCallTimeoutMs), this);
    QObject::connect(
        pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
            call->deleteLater();
            const QDBusPendingReply<QDBusVariant> reply = *call;
            if (icon_ == nullptr && reply.isValid() && reply.value().variant().toBool()) {
                StatusNotifierHostRegistered();
            }
        });
}

void Tray::StatusNotifierHostRegistered() {
    if (icon_ != nullptr) return;
    CreateIcon(true);
}

void Tray::StopWatching() {
    x11Watch_.reset();
    if (watcherWatch_ != nullptr) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.disconnect(kWatcherService, kWatcherPath, kWatcherService,
                       QStringLiteral("StatusNotifierHostRegistered"), this,
                       SLOT(StatusNotifierHostRegistered()));
        delete watcherWatch_;
        watcherWatch_ = nullptr;
    }
}

void Tray::CreateIcon(bool statusNotifier) {
    StopWatching();
    statusNotifier_ = statusNotifier;
    icon_ =
        new QSystemTrayIcon(resources_.Image(picture_ == TrayPicture::Normal ? ImageId::TrayNormal
                                                                             : ImageId::TrayError),
                            owner_);
    icon_->setObjectName(QStringLiteral("tray-icon"));
    icon_->setContextMenu(menu_.get());
    QObject::connect(icon_, &QSystemTrayIcon::activated, this,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         // The menu shows by itself; a left click brings the window.
                         if (reason == QSystemTrayIcon::Trigger) {
                             dispatcher_.Dispatch(WindowId::Main, EventKind::TrayLeftPress,
                                                  static_cast<int>(ControlId::TrayIcon));
                         }
                     });
    SetTooltip(tooltip_);
    icon_->show();
}

void Tray::UpdateMenu(const AppState& state, bool autostartActive, bool enabled) {
    for (const TrayMenuEntry& entry : kTrayMenu) {
        if (entry.command == Command::None) continue;
        QAction* action = actions_.at(entry.command);
        action->setEnabled(enabled);
        ImageId image = entry.image;
        QString label = entry.label != nullptr ? QString::fromUtf8(entry.label) : QString();
        switch (entry.kind) {
            case TrayLabel::Fixed:
                break;
            case TrayLabel::LogOfHost:
                label = state.config.host.empty() ? QStringLiteral("Keine Konfiguration")
                                                  : Q(state.config.host + " (Log)");
                break;
            case TrayLabel::Autostart:
                label = autostartActive ? QStringLiteral("Autostart aktiv")
                                        : QStringLiteral("Autostart inaktiv");
                image = autostartActive ? ImageId::Active : ImageId::Inactive;
                break;
            case TrayLabel::Timer:
                if (state.config.timer) {
                    label = Q("Timer aktiv (" + state.nextRunTime + ")");
                    image = ImageId::Active;
                } else {
                    label = QStringLiteral("Timer inaktiv");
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

}  // namespace pelorus::ui
