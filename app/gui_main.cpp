// The GUI module's entry: the whole GUI-mode program runs in here, with the
// module's own copy of the logic and its own C++ runtime.
#include <QApplication>
#include <QFile>
#include <QLibraryInfo>

#include "app/run_application.h"
#include "core/config_file.h"
#include "core/startup.h"
#include "core/work_files.h"
#include "platform/platform.h"
#include "ui/gui.h"

namespace pelorus::ui {
namespace {

// Start-up's GUI branch, after the common steps.
void RunGuiBranch(AppState& state) {
    auto& gui = static_cast<Gui&>(*state.frontend);
    EnsureWorkDirectories(state);
    QApplication::setFont(gui.Font(FontId::Normal));
    gui.CreateMainWindow();
    gui.CreateUrlEditorWindow(0, 0, 655, 65);
    LoadConfig(state, state.configPath);
    EnsureSingleInstance(state, state.configPath);
    // An installed program works in its data folder from here on, as a portable
    // copy started from its own folder does, so that saving, the file dialog and
    // the autostart entry agree; -c was taken where it was typed, as given.
    if (state.installed) platform::ChangeDirectory(state.appDir);
    ComputeWorkPaths(state);
    gui.RegisterShortcuts();
    gui.RunEventLoop();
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

}  // namespace
}  // namespace pelorus::ui

extern "C" __attribute__((visibility("default"))) int PelorusGuiMain(int argc, char** argv) {
    pelorus::ui::KeepPluginsInQtsOwnFolder();
    QApplication application(argc, argv);
    static pelorus::AppState state;
    pelorus::ui::Gui gui(state);
    gui.LoadImagesAndFonts();
    pelorus::RunApplication(state, argc, argv, {&gui, &pelorus::ui::RunGuiBranch});
}
