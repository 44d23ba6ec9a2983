// The GUI module's entry: the whole GUI-mode program runs in here, with the
// module's own copy of the logic and its own C++ runtime.
#include <QApplication>

#include "app/run_application.h"
#include "core/config_file.h"
#include "core/startup.h"
#include "core/work_files.h"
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
    ComputeWorkPaths(state);
    gui.RegisterShortcuts();
    gui.RunEventLoop();
}

}  // namespace
}  // namespace pelorus::ui

extern "C" __attribute__((visibility("default"))) int PelorusGuiMain(int argc, char** argv) {
    QApplication application(argc, argv);
    static pelorus::AppState state;
    pelorus::ui::Gui gui(state);
    gui.LoadImagesAndFonts();
    pelorus::RunApplication(state, argc, argv, {&gui, &pelorus::ui::RunGuiBranch});
}
