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
#include "ui/tables.h"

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

enum class EventKind {
    Command,         // toolbar button, shortcut or tray menu entry
    Timer,           // the update timer's tick
    TrayLeftPress,   // on the tray icon
    TrayRightPress,  // on the tray icon
    CloseRequest,    // close box, system menu, Alt+F4
    Resize,
    FieldEdited,  // the user's own edit of a text field
    BoxClicked,   // a click of a check box, by mouse or keyboard
    LinkClicked,  // a click on a hyperlink of the information window
};

class NumberedWindow;

/// The GUI: windows 0 and 1, the tray icon and the update timer, one
/// dispatcher for all their events, and the frontend the logic talks to.
class Gui final : public Frontend {
public:
    explicit Gui(AppState& state);
    ~Gui() override;
    Gui(const Gui&) = delete;
    Gui& operator=(const Gui&) = delete;

    // Frontend.
    bool HasMainWindow() const override;
    void ShowStatusText(const std::string& text) override;
    void ShowTrayPicture(TrayPicture picture) override;
    void SetTrayTooltip(const std::string& text) override;
    std::string FieldText(FormField field) const override;
    void SetFieldText(FormField field, const std::string& text) override;
    bool SslChecked() const override;
    void SetSslChecked(bool checked) override;
    bool TimerToggleDown() const override;
    void SetTimerToggle(bool down) override;
    void StartUpdateTimer(int intervalMs) override;
    void StopUpdateTimer() override;
    MessageAnswer ShowMessage(const std::string& title, const std::string& text, MessageIcon icon,
                              MessageButtons buttons) override;
    std::optional<std::string> ChooseFile(const std::string& title,
                                          const std::string& startFolder) override;
    void Shutdown() override;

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
    void Dispatch(WindowId window, EventKind kind, int number);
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
    QGroupBox* Frame() const { return frame_; }
    QCheckBox* SslBox() const { return sslBox_; }
    QToolBar* ToolBar() const { return toolBar_; }
    QAction* ToolbarAction(Command command) const;
    QLabel* StatusField() const { return statusField_; }
    QSystemTrayIcon* TrayIcon() const { return tray_; }
    QMenu* TrayMenu() const { return trayMenu_.get(); }
    QTimer* UpdateTimer() const { return timer_; }
    const std::string& TrayTooltip() const { return trayTooltip_; }
    TrayPicture CurrentTrayPicture() const { return trayPicture_; }
    bool QuitRequested() const { return quitRequested_; }

    // Test hooks: queued answers stand in for the user at message boxes and at
    // the file dialog, which then do not open.
    std::deque<MessageAnswer> queuedAnswers;
    /// When set, answers every message box the queue does not.
    std::optional<MessageAnswer> defaultAnswer;
    /// When set before CreateMainWindow, stands for whether a tray is there.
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

    AppState& state_;
    std::map<ImageId, QIcon> images_;
    std::map<FontId, QFont> fonts_;
    NumberedWindow* main_ = nullptr;
    NumberedWindow* editor_ = nullptr;
    QPointer<QWidget> info_;
    std::map<ControlId, QWidget*> infoControls_;
    QToolBar* toolBar_ = nullptr;
    std::map<Command, QAction*> toolbarActions_;
    std::map<ControlId, QLineEdit*> fields_;
    std::map<ControlId, QLabel*> labels_;
    QGroupBox* frame_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    QLabel* statusField_ = nullptr;
    QCheckBox* sslBox_ = nullptr;
    QTimer* timer_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    std::unique_ptr<QMenu> trayMenu_;
    std::string trayTooltip_;
    TrayPicture trayPicture_ = TrayPicture::Normal;
    bool quitRequested_ = false;
    // Without a tray (GNOME without an extension) the window is the program's
    // only handle: it never hides, and closing it ends the program.
    bool trayAvailable_ = true;
};

}  // namespace pelorus::ui
