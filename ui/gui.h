#pragma once

#include <QFont>
#include <QPointer>
#include <memory>
#include <optional>
#include <string>

#include "core/app_state.h"
#include "ui/resources.h"

namespace pelorus::ui {

class Actions;
class Dialogs;
class InfoWindow;
class MainWindow;
class Notices;
class Session;
class Tray;
class UrlEditorWindow;

/// Builds GUI mode and wires it: the session, the windows, the tray icon and
/// the commands' actions. The windows and the tray then work with the session
/// alone.
class Gui final {
public:
    /// With `assumeTray` set, takes it for whether a tray is there instead of
    /// looking for one.
    Gui(const Options& options, Dialogs& dialogs, std::optional<bool> assumeTray = std::nullopt);
    ~Gui();
    Gui(const Gui&) = delete;
    Gui& operator=(const Gui&) = delete;

    /// Decodes every embedded image once, into the table keyed by its number,
    /// and loads the fonts.
    void LoadImagesAndFonts();
    const QFont& Font(FontId id) const;
    /// The session, the main window with its actions, and the tray icon.
    void CreateMainWindow();
    void CreateUrlEditorWindow(int x, int y, int width, int height);
    /// Gives the main window and the editor their keys, each its own.
    void RegisterShortcuts();
    /// Loads the configuration `path` names and shows it; a file that cannot
    /// be loaded leaves the configuration as it is.
    void LoadAndShow(const std::string& path);
    /// Serves events until the program quits.
    void RunEventLoop();
    /// Ends the runs, removes the tray icon and destroys the windows.
    void Shutdown();

private:
    void ConnectActions();
    /// Builds the information window anew (closing an open one), centred on
    /// the active window, or on the screen when none is active.
    void OpenInfoWindow();

    const Options& options_;
    Dialogs& dialogs_;
    std::optional<bool> assumeTray_;
    Resources resources_;
    // The session, the actions, the editor and the timer are the main window's.
    Session* session_ = nullptr;
    MainWindow* main_ = nullptr;
    Actions* actions_ = nullptr;
    UrlEditorWindow* editor_ = nullptr;
    QPointer<InfoWindow> info_;
    std::unique_ptr<Tray> tray_;
    std::unique_ptr<Notices> notices_;
};

}  // namespace pelorus::ui
