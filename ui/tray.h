#pragma once

#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <optional>

#include "core/app_state.h"
#include "ui/resources.h"
#include "ui/tray_picture.h"
#include "update/update_cycle.h"

class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace pelorus::ui {

class Actions;
class Session;
class TrayHostWatch;

/// The tray icon with its menu. The menu is built once and handed to the icon,
/// so that the tray draws it (an XEmbed tray through Qt, a StatusNotifierItem
/// panel from what it reads over dbusmenu); before it shows, the labels are
/// brought up to date from the session, whose picture and tooltip it shows.
///
/// An entry of a command on the toolbar shows its own small picture and short
/// label, so it is an action of its own that triggers the command's action;
/// the commands found only here are their actions themselves.
class Tray final : public QObject {
    Q_OBJECT

public:
    /// With `assumeTray` set, takes it for whether a tray is there instead of
    /// looking for one.
    Tray(const Actions& actions, const Resources& resources, Session& session, QWidget* owner,
         std::optional<bool> assumeTray = std::nullopt);
    ~Tray() override;
    Tray(const Tray&) = delete;
    Tray& operator=(const Tray&) = delete;

    /// Shows the icon when a tray is there now (else watches for one), and
    /// brings the menu up to date.
    void Refresh();
    /// Whether the icon sits in a tray, so that a hidden window can come back.
    bool Available() const { return icon_ != nullptr; }

    /// Brings labels and pictures of the menu up to date; `enabled` false
    /// greys every entry out (while a modal box waits).
    void UpdateMenu(bool enabled);
    void SetPicture(TrayPicture picture);
    /// Sets the tooltip, a plain text of one or two lines.
    void SetTooltip(const QString& text);
    /// A message beside an XEmbed icon, for a desktop without a notification
    /// server; nothing without one.
    void ShowBalloon(const QString& title, const QString& text, bool failure);

private:
    void Start();
    void CreateIcon(bool statusNotifier);
    void MenuAboutToShow();

    const Resources& resources_;
    Session& session_;
    QWidget* owner_;
    std::optional<bool> assumeTray_;
    std::unique_ptr<QMenu> menu_;
    std::map<Command, QAction*> entries_;
    QSystemTrayIcon* icon_ = nullptr;
    bool started_ = false;
    bool statusNotifier_ = false;
    TrayPicture picture_ = TrayPicture::Normal;
    QString tooltip_;
    TrayHostWatch* watch_;
};

}  // namespace pelorus::ui
