#pragma once

#include <QFont>
#include <QIcon>
#include <QPointer>
#include <memory>
#include <optional>
#include <string>

#include "core/app_state.h"
#include "core/command_reply.h"
#include "desktop/launch.h"
#include "ui/dialogs.h"
#include "ui/resources.h"
#include "ui/tables.h"
#include "ui/tray_picture.h"
#include "update/update_cycle.h"
#include "update/update_request.h"

class QTimer;

namespace pelorus::ui {

class Actions;
class InfoWindow;
class MainWindow;
class NetworkWatch;
class Notices;
class RunQueue;
enum class RunKind;
class Tray;
class UrlEditorWindow;

/// The controller of GUI mode: it owns the windows, the tray icon, the update
/// timer and the run queue, connects the commands' actions and the windows'
/// requests to the logic, and shows what the commands return.
class Gui final {
public:
    /// Works with the configuration `config` and what runs remember,
    /// `memory`, both the caller's. With `assumeTray` set, takes it for whether
    /// a tray is there instead of looking for one.
    Gui(const Options& options, Config& config, RunMemory& memory, Dialogs& dialogs,
        std::optional<bool> assumeTray = std::nullopt);
    ~Gui();
    Gui(const Gui&) = delete;
    Gui& operator=(const Gui&) = delete;

    /// Replaces the text of the status bar's only field.
    void ShowStatusText(const std::string& text);
    /// Switches the tray icon's picture.
    void ShowTrayPicture(TrayPicture picture);
    /// Modal message box owned by the active window.
    MessageAnswer ShowMessage(const std::string& title, const std::string& text, MessageIcon icon,
                              MessageButtons buttons);
    /// Ends the runs, removes the tray icon and destroys the windows.
    void Shutdown();

    /// Decodes every embedded image once, into the table keyed by its number,
    /// and loads the fonts.
    void LoadImagesAndFonts();
    void CreateMainWindow();
    void CreateUrlEditorWindow(int x, int y, int width, int height);
    /// Gives the main window and the editor their keys, each its own.
    void RegisterShortcuts();
    /// Loads the configuration `path` names and shows it; a file that cannot
    /// be loaded leaves the configuration as it is.
    void LoadAndShow(const std::string& path);
    /// Makes `config` the configuration and shows it; raises no edit.
    void ShowConfig(const Config& config);
    /// Serves events until the program quits.
    void RunEventLoop();

    const QIcon& Image(ImageId id) const;
    const QFont& Font(FontId id) const;

    /// The tray tooltip as plain text.
    const std::string& TrayTooltip() const { return trayTooltip_; }
    /// Shows the tooltip for the status part `text` of the configuration.
    void SetTrayTooltip(const std::string& text);
    /// Whether an update run is going on or waiting for its turn.
    bool RunBusy() const;
    TrayPicture CurrentTrayPicture() const { return trayPicture_; }
    bool QuitRequested() const { return quitRequested_; }

private:
    /// The status bar's text `text`, once the main window is there.
    void ShowStatus(const std::string& text);
    /// Shows what a command came to: its warning in a message box, its status.
    void Tell(const CommandReply& reply);
    /// Stops the update timer and the network watch.
    void StopUpdateTimer();
    void ConnectActions();
    /// The user changed the form: the configuration takes what it shows.
    void FormEdited();
    void HostNameEdited();
    void SslClicked();
    /// Remembers the form's template as the user's own.
    void KeepUserTemplate();
    /// Says in the status bar when the opener ends without having opened its file.
    void WatchOpener(std::optional<OpenerWatch> watch);
    /// Starts the timer and a run when the configuration says so, else stops it.
    void ApplyTimerState();
    void ShowRunOutcome(RunKind kind, const RunInput& input, const RunOutcome& outcome);
    /// The whole tooltip for the status part `text` of a run of `config` that
    /// found `onlineIp`.
    std::string TooltipText(const Config& config, const std::string& onlineIp,
                            const std::string& text) const;
    void ShowTrayTooltip(const std::string& tooltip);
    /// A close request, or Esc in the main window: hides the window. A main
    /// window no tray could bring back is minimised instead, or, asked by its
    /// close box, ends the program.
    void HideWindow(WindowId window, bool closeBox);
    void Quit();
    void ShowMainWindow();
    void TrayMenuAboutToShow();
    void RebuildTrayMenu();
    /// Builds the information window anew (closing an open one), centred on
    /// the active window, or on the screen when none is active.
    void OpenInfoWindow();
    void CloseInfoWindow();
    bool TrayAvailable() const;

    const Options& options_;
    Config& config_;
    RunMemory& memory_;
    Dialogs& dialogs_;
    std::optional<bool> assumeTray_;
    Resources resources_;
    MainWindow* main_ = nullptr;  // owns the actions, the editor, the timer and the tray icon
    Actions* actions_ = nullptr;
    UrlEditorWindow* editor_ = nullptr;
    QTimer* timer_ = nullptr;
    NetworkWatch* networkWatch_ = nullptr;  // while the timer is on; owned by the main window
    QPointer<InfoWindow> info_;
    std::unique_ptr<Tray> tray_;
    std::unique_ptr<RunQueue> runs_;
    std::unique_ptr<Notices> notices_;
    std::string trayTooltip_;
    TrayPicture trayPicture_ = TrayPicture::Normal;
    bool quitRequested_ = false;
    // The template the user last typed, chose from a list, clicked the box of
    // or loaded: what a host name of no provider gives back.
    std::optional<OwnTemplate> userTemplate_;
};

}  // namespace pelorus::ui
