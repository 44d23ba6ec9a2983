#pragma once

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/run_application.h"
#include "core/app_state.h"
#include "ui/dialogs.h"
#include "ui/gui.h"
#include "ui/main_window.h"
#include "ui/resources.h"
#include "ui/session.h"

namespace pelorus::test {

// Shortcuts go to the active window. The offscreen platform does not always
// follow activateWindow for a window just shown, so tests say it outright.
inline bool Activate(QWidget* window) {
    window->activateWindow();
    QApplication::setActiveWindow(window);
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; });
}

// Stands in for the user at message boxes and the file dialog: the queued
// answers and files come first, then the default answer; with neither, the
// real box opens.
class ScriptedDialogs final : public ui::QtDialogs {
public:
    struct Shown {
        std::string title, text;
        MessageIcon icon;
        MessageButtons buttons;
    };

    MessageAnswer Ask(const std::string& title, const std::string& text, MessageIcon icon,
                      MessageButtons buttons) override {
        shown.push_back({title, text, icon, buttons});
        if (!answers.empty()) {
            const MessageAnswer answer = answers.front();
            answers.pop_front();
            return answer;
        }
        if (defaultAnswer) return *defaultAnswer;
        return QtDialogs::Ask(title, text, icon, buttons);
    }
    std::optional<std::string> ChooseFile(const std::string& title,
                                          const std::string& startFolder) override {
        fileDialogs.emplace_back(title, startFolder);
        if (files.empty()) return QtDialogs::ChooseFile(title, startFolder);
        auto chosen = files.front();
        files.pop_front();
        return chosen;
    }

    std::deque<MessageAnswer> answers;
    // No message box may wait for a click unless a test asks for one.
    std::optional<MessageAnswer> defaultAnswer = MessageAnswer::Ok;
    std::deque<std::optional<std::string>> files;
    std::vector<Shown> shown;
    std::vector<std::pair<std::string, std::string>> fileDialogs;  // title, start folder
};

// A top-level widget of the program by its object name (the information
// window and the tray menu have no owner), else nullptr; with `shown`, only
// one that is visible.
template <class T = QWidget>
T* TopLevel(const char* name, bool shown = false) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* found = qobject_cast<T*>(widget);
        if (found != nullptr && widget->objectName() == QLatin1String(name) &&
            (!shown || widget->isVisible())) {
            return found;
        }
    }
    return nullptr;
}

// The windows as GUI start-up builds them, on a state of the test's own.
struct GuiUnderTest {
    // The offscreen platform has no tray: `trayAvailable` stands for one.
    explicit GuiUnderTest(const std::string& appDir, const std::string& configPath = "",
                          bool trayAvailable = true)
        : gui(options, dialogs, trayAvailable) {
        InitOptions(options);
        options.appDir = appDir;
        options.configPath = configPath;
        gui.LoadImagesAndFonts();
        images.Load();
        QApplication::setFont(gui.Font(ui::FontId::Normal));
        gui.CreateMainWindow();
        gui.CreateUrlEditorWindow(0, 0, ui::kEditorWidth, ui::kEditorHeight);
        gui.RegisterShortcuts();
    }

    QWidget* Main() const { return TopLevel("mainWindow"); }
    QWidget* Editor() const { return Find<QWidget>("urlEditorWindow"); }
    /// The information window while it is open, else nullptr.
    QWidget* Info() const { return TopLevel("infoWindow", true); }
    QMenu* TrayMenu() const { return TopLevel<QMenu>("trayMenu"); }
    /// A widget, action or timer of the main window or the editor by its name.
    template <class T = QWidget>
    T* Find(const char* name) const {
        return Main()->findChild<T*>(QLatin1String(name));
    }
    /// A control of the information window while it is open.
    QWidget* InfoControl(const char* name) const {
        return Info() != nullptr ? Info()->findChild<QWidget*>(QLatin1String(name)) : nullptr;
    }
    QTimer* Timer() const { return Find<QTimer>("updateTimer"); }
    /// Triggers a command's action and waits for the update runs it may have started.
    void Trigger(const char* action) {
        Find<QAction>(action)->trigger();
        WaitForRuns();
    }
    /// Runs go on off the GUI thread; their results come with the event loop.
    bool WaitForRuns() {
        return QTest::qWaitFor([this] { return !Session().RunBusy(); }, 60000);
    }
    std::string Status() const { return Find<QLabel>("statusField")->text().toStdString(); }
    void ShowTrayMenu() { emit TrayMenu()->aboutToShow(); }
    /// The model the windows and the tray show.
    ui::Session& Session() const { return *Main()->findChild<ui::Session*>("session"); }
    /// Puts a value into the configuration and the form, as loading does.
    template <class T, class V>
    void Set(T Config::*field, V&& value) {
        Config config = Session().config();
        config.*field = std::forward<V>(value);
        Session().ShowConfig(config);
    }
    /// Puts a value into what runs remember, as a run leaves it.
    template <class T, class V>
    void Remember(T RunMemory::*field, V&& value) {
        RunMemory memory = Session().memory();
        memory.*field = std::forward<V>(value);
        Session().Remember(memory);
    }
    /// An embedded image, decoded as the program decodes it.
    const QIcon& Image(ui::ImageId id) const { return images.Image(id); }

    // The options start-up would have parsed; a test may change them before
    // it makes the windows act.
    Options options;
    ScriptedDialogs dialogs;
    ui::Resources images;
    ui::Gui gui;
};

}  // namespace pelorus::test
