#pragma once

#include <QApplication>
#include <QTest>
#include <memory>
#include <string>

#include "app/run_application.h"
#include "core/app_state.h"
#include "ui/gui.h"
#include "ui/main_window.h"

namespace pelorus::test {

// Shortcuts go to the active window. The offscreen platform does not always
// follow activateWindow for a window just shown, so tests say it outright.
inline bool Activate(QWidget* window) {
    window->activateWindow();
    QApplication::setActiveWindow(window);
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; });
}

// The windows as GUI start-up builds them, on a state of the test's own.
struct GuiUnderTest {
    explicit GuiUnderTest(const std::string& appDir, const std::string& configPath = "",
                          bool trayAvailable = true) {
        InitAppState(state);
        state.appDir = appDir;
        state.configPath = configPath;
        state.frontend = &gui;
        gui.defaultAnswer = MessageAnswer::Ok;      // no message box may wait for a click
        gui.trayAvailableOverride = trayAvailable;  // the offscreen platform has no tray
        gui.LoadImagesAndFonts();
        QApplication::setFont(gui.Font(ui::FontId::Normal));
        gui.CreateMainWindow();
        gui.CreateUrlEditorWindow(0, 0, 655, 65);
        gui.RegisterShortcuts();
    }

    QWidget* Main() const { return gui.Window(ui::WindowId::Main); }
    QWidget* Editor() const { return gui.Window(ui::WindowId::UrlEditor); }
    /// Sends a command and waits for the update runs it may have started.
    void Command(ui::Command command, ui::WindowId window = ui::WindowId::Main) {
        gui.Dispatch(window, ui::EventKind::Command, static_cast<int>(command));
        WaitForRuns();
    }
    /// Runs go on off the GUI thread; their results come with the event loop.
    bool WaitForRuns() {
        return QTest::qWaitFor([this] { return !gui.RunBusy(); }, 60000);
    }
    std::string Status() const { return gui.StatusField()->text().toStdString(); }
    /// Puts a value into the configuration and the form, as loading does.
    void Set(std::string Config::*field, const std::string& value) {
        Config config = state.config;
        config.*field = value;
        gui.ShowConfig(config);
    }

    AppState state;
    ui::Gui gui{state};
};

}  // namespace pelorus::test
