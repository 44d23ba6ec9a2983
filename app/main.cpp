#include <cstdio>

#include "app/gui_module.h"
#include "app/run_application.h"

int main(int argc, char** argv) {
    if (const auto text = pelorus::HelpOrVersionText(argc, argv)) {
        std::fputs(text->c_str(), stdout);
        return 0;
    }
    // Batch mode runs here and needs no Qt; the windows live in a module
    // loaded only for GUI mode.
    if (!pelorus::IsBatchRun(argc, argv)) return pelorus::RunGuiModule(argc, argv);
    return pelorus::RunApplication(argc, argv, {});
}
