#pragma once

#include <QIcon>
#include <QPointer>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/frontend.h"
#include "ui/dispatch.h"
#include "ui/resources.h"
#include "ui/tables.h"
#include "update/update_cycle.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QStatusBar;
class QSystemTrayIcon;
class QTimer;
class QToolBar;
class QWidget;

namespace pelorus::ui {

/// How the GUI ends: thrown by Gui::EndProcess, caught by the module's entry.
struct ProgramEnd {
    int status;
};

class InfoWindow;
class MainWindow;
class RunQueue;
class StatusLabel;
class Tray;
class UrlEditorWindow;

/// The GUI: the windows, the tray icon and the update timer, one dispatcher
/// for all their events, and the frontend the logic talks to.
class Gui final : public Frontend, public Dispatcher {
public:
    explicit Gui(AppState& state);
    ~Gui() override;
    Gui(const Gui&) = delete;
    Gui& operator=(const Gui&) = delete;

    // Frontend.
    bool HasMainWindow() const override;
    void ShowStatusText(const std::string& text) override;
    void ShowTrayPicture(TrayPicture picture) override;
    void StopUpdateTimer() override;
    MessageAnswer ShowMessage(const std::string& title, const std::string& text, MessageIcon icon,
                              MessageButtons buttons) override;
    void Shutdown() override;
    /// Throws ProgramEnd, which the module's entry catches: the windows, then
    /// the application object go before the process ends.
    [[noreturn]] void EndProcess(int status) override;

    /// Decodes every embedded image once, into the table keyed by its number,
    /// and loads the fonts.
    void LoadImagesAndFonts();
    void CreateMainWindow();
    void LayoutMainWindow();
    void CreateUrlEditorWindow(int x, int y, int width, int height);
    void LayoutUrlEditorWindow();
    /// Binds the keyboard shortcuts of windows 0 and 1, each to its own window.
    void RegisterShortcuts();
    /// Creates the tray icon when missing, refreshes its tooltip while the timer
    /// is off and builds the popup menu anew (without showing it).
    void RebuildTrayMenu(WindowId window);
    /// Builds the information window anew (closing an open one), centred on
    /// the active window, or on the screen when none is active.
    void OpenInfoWindow(int x, int y, int width, int height);
    /// The one entry of every event: the window's handler, then what the event
    /// loop itself does for close requests and commands 5 and 1009.
    void Dispatch(WindowId window, EventKind kind, int number) override;
    /// Loads the configuration `path` names and shows it; a file that cannot
    /// be loaded leaves the form as it is.
    void LoadAndShow(const std::string& path);
    /// Makes `config` the configuration and puts it into the form; raises no edit.
    void ShowConfig(const Config& config);
    /// Shows the tooltip for the status part `text` of the configuration.
    void SetTrayTooltip(const std::string& text);
    /// Serves events until command 5.
    void RunEventLoop();

    const QIcon& Image(ImageId id) const;
    const QFont& Font(FontId id) const;

    // Read access for tests and the tray.
    QWidget* Window(WindowId window) const;
    QLineEdit* Field(ControlId id) const;
    QLabel* Label(ControlId id) const;
    /// A control of the information window while it is open.
    QWidget* InfoControl(ControlId id) const;
    QGroupBox* Frame() const;
    QCheckBox* SslBox() const;
    QToolBar* ToolBar() const;
    QAction* ToolbarAction(Command command) const;
    StatusLabel* StatusField() const;
    /// The icon once it sits in a tray, else nullptr.
    QSystemTrayIcon* TrayIcon() const;
    QMenu* TrayMenu() const;
    QTimer* UpdateTimer() const;
    /// Whether a tray holds the icon now, so that a hidden window can come back.
    bool TrayAvailable() const;
    const std::string& TrayTooltip() const { return trayTooltip_; }
    /// The whole tooltip for the status part `text` of a run of `config` that
    /// found `onlineIp`.
    std::string TooltipText(const Config& config, const std::string& onlineIp,
                            const std::string& text) const;
    /// Shows a tooltip made by TooltipText.
    void ShowTrayTooltip(const std::string& tooltip);
    /// Whether an update run is going on or waiting for its turn.
    bool RunBusy() const;
    TrayPicture CurrentTrayPicture() const { return trayPicture_; }
    bool QuitRequested() const { return quitRequested_; }

    // Test hooks: queued answers stand in for the user at message boxes and at
    // the file dialog, which then do not open.
    std::deque<MessageAnswer> queuedAnswers;
    /// When set, answers every message box the queue does not.
    std::optional<MessageAnswer> defaultAnswer;
    /// When set before CreateMainWindow, stands for whether a tray is there;
    /// unset, the tray is looked for and, when missing, watched for.
    std::optional<bool> trayAvailableOverride;
    std::deque<std::optional<std::string>> queuedFiles;
    struct ShownMessage {
        std::string title, text;
        MessageIcon icon;
        MessageButtons buttons;
    };
    std::vector<ShownMessage> shownMessages;

private:
    void HandleMainWindowEvent(EventKind kind, int number);
    void HandleUrlEditorEvent(EventKind kind, int number);
    void HandleInfoWindowEvent(EventKind kind, int number);
    void CloseInfoWindow();
    void Perform(Action action);
    void ShowMainWindow();
    void AddShortcut(const ShortcutEntry& entry);
    void FieldEdited(ControlId id);
    void SslBoxClicked();
    /// Starts the timer and a run when the configuration says so, else stops it.
    void ApplyTimerState();
    void ToggleTimer();
    void ShowRunOutcome(const RunInput& input, const RunOutcome& outcome);
    std::optional<std::string> ChooseFile(const std::string& title, const std::string& startFolder);

    AppState& state_;
    Resources resources_;
    MainWindow* main_ = nullptr;
    UrlEditorWindow* editor_ = nullptr;
    QPointer<InfoWindow> info_;
    std::unique_ptr<Tray> tray_;
    std::unique_ptr<RunQueue> runs_;
    std::string trayTooltip_;
    TrayPicture trayPicture_ = TrayPicture::Normal;
    bool quitRequested_ = false;
};

}  // namespace pelorus::ui
