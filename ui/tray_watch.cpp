#include "ui/tray_watch.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <functional>
#include <string>
#include <xcb/xcb.h>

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
class TrayHostWatch::X11Watch final : public QAbstractNativeEventFilter {
public:
    /// The watch for this display, or nullptr when the program does not run on X11.
    static std::unique_ptr<X11Watch> ForThisDisplay() {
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
        return std::unique_ptr<X11Watch>(new X11Watch(connection, screens.data->root,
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

    ~X11Watch() override {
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
    X11Watch(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t selection,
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

TrayHostWatch::TrayHostWatch(QObject* parent) : QObject(parent) {}

TrayHostWatch::~TrayHostWatch() { Stop(); }

TrayHostWatch::Host TrayHostWatch::LookAndWatch() {
    if (StatusNotifierHostPresent()) return Host::StatusNotifier;
    x11Watch_ = X11Watch::ForThisDisplay();
    if (x11Watch_ && x11Watch_->TrayPresent()) {
        x11Watch_.reset();
        return Host::XEmbed;
    }
    if (x11Watch_) {
        x11Watch_->Begin([this] { emit appeared(StatusNotifierHostPresent()); });
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return Host::None;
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
    return Host::None;
}

void TrayHostWatch::CheckStatusNotifierHost() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    auto* pending =
        new QDBusPendingCallWatcher(bus.asyncCall(HostRegisteredQuery(), kBusCallTimeoutMs), this);
    QObject::connect(pending, &QDBusPendingCallWatcher::finished, this,
                     [this](QDBusPendingCallWatcher* call) {
                         call->deleteLater();
                         const QDBusPendingReply<QDBusVariant> reply = *call;
                         if (reply.isValid() && reply.value().variant().toBool()) {
                             StatusNotifierHostRegistered();
                         }
                     });
}

void TrayHostWatch::StatusNotifierHostRegistered() { emit appeared(true); }

void TrayHostWatch::Stop() {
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

}  // namespace pelorus::ui
