// The GUI module's entry: the whole GUI-mode program runs in here, with the
// module's own copy of the logic and its own C++ runtime.
#include <QApplication>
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

}  // namespace
}  // namespace pelorus::ui

extern "C" __attribute__((visibility("default"))) int PelorusGuiMain(int argc, char** argv) {
    // Plugins come from Qt's own folder only: by default Qt also searches the
    // executable's folder, which may be one that others can write.
    QCoreApplication::setLibraryPaths({QLibraryInfo::path(QLibraryInfo::PluginsPath)});
    QApplication application(argc, argv);
    static pelorus::AppState state;
    pelorus::ui::Gui gui(state);
    gui.LoadImagesAndFonts();
    pelorus::RunApplication(state, argc, argv, {&gui, &pelorus::ui::RunGuiBranch});
}
