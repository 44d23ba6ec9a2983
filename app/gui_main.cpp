// The GUI module's entry: the whole GUI-mode program runs in here, with the
// module's own copy of the logic and its own C++ runtime.
#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/run_application.h"
#include "core/startup.h"
#include "platform/platform.h"
#include "ui/dialogs.h"
#include "ui/gui.h"
#include "ui/settle_frames.h"
#include "ui/translation.h"

namespace pelorus::ui {
namespace {

// The one orderly end of GUI mode: runs and the tray icon go, every file is
// written, and the windows go too unless the display server is left to drop them.
int EndGui(Gui& gui, const Options& options) {
    gui.Shutdown();
    std::fflush(nullptr);
    const int status = ExitStatus(options);
    if (LeaveWindowsAtExit()) std::_Exit(status);
    return status;
}

// Start-up's GUI branch, after the common steps: the status the process ends with.
int RunGuiBranch(const Options& options, bool networkReady) {
    QtDialogs dialogs;
    Gui gui(options, dialogs);
    gui.LoadImagesAndFonts();
    if (!networkReady) {
        dialogs.Ask(
            "Error",
            Localized(
                QT_TRANSLATE_NOOP(
                    "Pelorus", "Das Netzwerk kann nicht initialisiert werden, Anwendung beendet!"))
                .toStdString(),
            MessageIcon::Warning, MessageButtons::Ok);
        return EndGui(gui, options);
    }
    QApplication::setFont(gui.Font(FontId::Normal));
    // Before anything could start a run: a refused start sends and logs nothing.
    if (const auto refused = EnsureSingleInstance(options, options.configPath)) {
        dialogs.Ask("Pelorus", Localized(*refused).toStdString(), MessageIcon::Warning,
                    MessageButtons::Ok);
        return EndGui(gui, options);
    }
    if (const auto refused = EnsureWorkDirectories(options)) {
        dialogs.Ask("Pelorus", Localized(*refused).toStdString(), MessageIcon::Error,
                    MessageButtons::Ok);
        return EndGui(gui, options);
    }
    gui.CreateMainWindow();
    gui.CreateUrlEditorWindow(0, 0, kEditorWidth, kEditorHeight);
    gui.LoadAndShow(options.configPath);
    // An installed program works in its data folder from here on, as a portable
    // copy started from its own folder does, so that saving, the file dialog and
    // the autostart entry agree; -c was taken where it was typed, as given.
    if (options.installed) platform::ChangeDirectory(options.appDir);
    gui.RegisterShortcuts();
    gui.RunEventLoop();
    return EndGui(gui, options);
}

// What Qt says while it connects to the display: held back, because a display
// that cannot be reached makes Qt print several lines and abort. Printed as
// they came once the connection stands.
struct HeldMessage {
    QtMsgType type;
    QByteArray file, function, category;
    int line;
    QString text;
};
std::vector<HeldMessage> heldMessages;
QtMessageHandler previousHandler = nullptr;

std::string Env(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

// The display Qt could not use, named as the user set it.
std::string WhatCouldNotBeReached() {
    static const QRegularExpression failed(
        QStringLiteral("Could not (load|find) the Qt platform plugin \"([^\"]+)\""));
    QString plugin;
    bool found = true;
    for (const HeldMessage& message : heldMessages) {
        const QRegularExpressionMatch match = failed.match(message.text);
        if (match.hasMatch()) {
            plugin = match.captured(2);
            found = match.captured(1) == QLatin1String("load");
        }
    }
    if (!found) return "Qt's platform plugin \"" + plugin.toStdString() + "\" is not installed";
    if (plugin.startsWith(QLatin1String("wayland"))) {
        const std::string socket = Env("WAYLAND_DISPLAY", "wayland-0");
        const std::string path =
            socket.front() == '/' ? socket : Env("XDG_RUNTIME_DIR", "") + "/" + socket;
        return "cannot connect to the Wayland display \"" + socket + "\" (" + path + ")";
    }
    if (plugin == QLatin1String("xcb")) {
        return "cannot connect to the X display \"" + Env("DISPLAY", "") + "\"";
    }
    return "Qt's platform plugin \"" + plugin.toStdString() + "\" cannot be started";
}

void HoldBackStartupMessage(QtMsgType type, const QMessageLogContext& context,
                            const QString& text) {
    if (type != QtFatalMsg) {
        heldMessages.push_back(
            {type, context.file, context.function, context.category, context.line, text});
        return;
    }
    std::fprintf(stderr,
                 "pelorus: the graphical interface cannot be started: %s; use -b for batch mode\n",
                 WhatCouldNotBeReached().c_str());
    std::fflush(stderr);
    // Nothing has been claimed or written yet: there is nothing to shut down.
    // Nothing ran either, which the status says, as for a missing module.
    std::_Exit(1);
}

void ReleaseHeldMessages() {
    qInstallMessageHandler(previousHandler);
    for (const HeldMessage& message : heldMessages) {
        const QMessageLogContext context(message.file.constData(), message.line,
                                         message.function.constData(),
                                         message.category.constData());
        qt_message_output(message.type, context, message.text);
    }
    heldMessages.clear();
}

// Plugins come from Qt's own folder only: by default Qt also searches the
// executable's folder, which may be one that others can write. Qt adds that
// folder while the application is constructed and keeps it through a list set
// before, unless the list it replaces named the folder already; so the folder
// is named once (through QT_PLUGIN_PATH, restored at once) and then dropped.
void KeepPluginsInQtsOwnFolder() {
    const QByteArray saved = qgetenv("QT_PLUGIN_PATH");
    const bool wasSet = qEnvironmentVariableIsSet("QT_PLUGIN_PATH");
    QString exe = QFile::decodeName(QByteArray(pelorus::platform::ExecutablePath().c_str()));
    qputenv("QT_PLUGIN_PATH", QFile::encodeName(exe.left(exe.lastIndexOf(u'/'))));
    QCoreApplication::libraryPaths();
    QCoreApplication::setLibraryPaths({QLibraryInfo::path(QLibraryInfo::PluginsPath)});
    if (wasSet) {
        qputenv("QT_PLUGIN_PATH", saved);
    } else {
        qunsetenv("QT_PLUGIN_PATH");
    }
}

// Ends the process with `status` if what it guards has not ended within
// `limit`: a program the user told to end must end, even if the toolkit hangs
// while it disconnects from the display.
class ExitDeadline {
public:
    ExitDeadline(std::chrono::seconds limit, int status)
        : thread_([this, limit, status] {
              std::unique_lock lock(mutex_);
              if (!done_.wait_for(lock, limit, [this] { return ended_; })) {
                  std::fflush(nullptr);
                  std::_Exit(status);
              }
          }) {}
    ~ExitDeadline() {
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
        }
        done_.notify_one();
        thread_.join();
    }
    ExitDeadline(const ExitDeadline&) = delete;
    ExitDeadline& operator=(const ExitDeadline&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool ended_ = false;  // guarded by mutex_
    std::thread thread_;  // last: it uses the members above
};

}  // namespace
}  // namespace pelorus::ui

extern "C" __attribute__((visibility("default"))) int PelorusGuiMain(int argc, char** argv) {
    pelorus::ui::KeepPluginsInQtsOwnFolder();
    pelorus::ui::previousHandler = qInstallMessageHandler(pelorus::ui::HoldBackStartupMessage);
    auto application = std::make_unique<QApplication>(argc, argv);
    pelorus::ui::ReleaseHeldMessages();
    // Every window, menu and the tray icon go with the Gui in the GUI branch,
    // before the application object and its display connection.
    const int status = pelorus::RunApplication(argc, argv, {&pelorus::ui::RunGuiBranch});
    {
        const pelorus::ui::ExitDeadline deadline(std::chrono::seconds(5), status);
        application.reset();
    }
    return status;
}
