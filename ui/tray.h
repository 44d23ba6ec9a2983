#pragma once

#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/app_state.h"
#include "core/frontend.h"
#include "ui/dispatch.h"
#include "ui/resources.h"

class QAction;
class QDBusServiceWatcher;
class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace pelorus::ui {

/// Tray icon 4 with its menu. The menu is built once and handed to the icon,
/// so that the tray draws it (an XEmbed tray through Qt, a StatusNotifierItem
/// panel from what it reads over dbusmenu); before it shows, the dispatcher
/// hears of it and brings the labels up to date.
///
/// Qt looks for a tray once per process. When there is none at start (autostart
/// entries often run before the panel), the icon is made only once a tray
/// appears: an XEmbed tray manager on X11, or a StatusNotifierWatcher on the
/// session bus with its host registered.
class Tray final : public QObject {
    Q_OBJECT

public:
    Tray(Dispatcher& dispatcher, const Resources& resources, QWidget* owner);
    ~Tray() override;
    Tray(const Tray&) = delete;
    Tray& operator=(const Tray&) = delete;

    /// Shows the icon when a tray is there now, else watches for one. With
    /// `assumeTray` set, takes it for whether a tray is there (tests).
    void Start(std::optional<bool> assumeTray = std::nullopt);
    /// Whether the icon sits in a tray, so that a hidden window can come back.
    bool Available() const { return icon_ != nullptr; }
    /// Whether the icon went to a StatusNotifierItem panel.
    bool OnStatusNotifierPanel() const { return statusNotifier_; }

    /// Brings labels and pictures of the menu up to date; `enabled` false
    /// greys every entry out (while a modal box waits).
    void UpdateMenu(const AppState& state, bool autostartActive, bool enabled);
    void SetPicture(TrayPicture picture);
    /// Sets the tooltip, a plain text of one or two lines.
    void SetTooltip(const QString& text);

    QSystemTrayIcon* Icon() const { return icon_; }
    QMenu* Menu() const { return menu_.get(); }

private slots:
    void StatusNotifierHostRegistered();

private:
    class X11TrayWatch;

    void CreateIcon(bool statusNotifier);
    void WatchForTray();
    void StopWatching();
    void CheckStatusNotifierHost();

    Dispatcher& dispatcher_;
    const Resources& resources_;
    QWidget* owner_;
    std::unique_ptr<QMenu> menu_;
    std::map<Command, QAction*> actions_;
    QSystemTrayIcon* icon_ = nullptr;
    bool started_ = false;
    bool statusNotifier_ = false;
    TrayPicture picture_ = TrayPicture::Normal;
    QString tooltip_;
    QDBusServiceWatcher* watcherWatch_ = nullptr;
    std::unique_ptr<X11TrayWatch> x11Watch_;
};

}  // namespace pelorus::ui
