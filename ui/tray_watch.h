#pragma once

#include <QObject>
#include <memory>

class QDBusServiceWatcher;

namespace pelorus::ui {

/// Looks for a tray host, and watches for one when there is none.
///
/// Qt looks for a tray once per process. When there is none at start (autostart
/// entries often run before the panel), the icon can be made only once a tray
/// appears: an XEmbed tray manager on X11, or a StatusNotifierWatcher on the
/// session bus with its host registered.
class TrayHostWatch final : public QObject {
    Q_OBJECT

public:
    enum class Host { None, XEmbed, StatusNotifier };

    explicit TrayHostWatch(QObject* parent = nullptr);
    ~TrayHostWatch() override;
    TrayHostWatch(const TrayHostWatch&) = delete;
    TrayHostWatch& operator=(const TrayHostWatch&) = delete;

    /// The host there now; with none, watches until one comes, and `appeared`
    /// tells of it (later, from the event loop).
    Host LookAndWatch();
    /// Stops watching.
    void Stop();

signals:
    void appeared(bool statusNotifier);

private slots:
    void StatusNotifierHostRegistered();

private:
    class X11Watch;

    void CheckStatusNotifierHost();

    QDBusServiceWatcher* watcherWatch_ = nullptr;
    std::unique_ptr<X11Watch> x11Watch_;
};

}  // namespace pelorus::ui
