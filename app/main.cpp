#include "app/gui_module.h"
#include "app/run_application.h"

int main(int argc, char** argv) {
    // Batch mode runs here and needs no Qt; the windows live in a module
    // loaded only for GUI mode.
    if (!pelorus::IsBatchRun(argc, argv)) return pelorus::RunGuiModule(argc, argv);
    static pelorus::AppState state;
    pelorus::RunApplication(state, argc, argv, {});
}
