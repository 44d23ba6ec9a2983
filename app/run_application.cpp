#include "app/run_application.h"

#include <string>
#include <vector>

#include "core/config_file.h"
#include "core/frontend.h"
#include "core/startup.h"
#include "update/fetch_url.h"
#include "update/ip_detection.h"
#include "update/update_cycle.h"
#include "update/update_request.h"

namespace pelorus {
namespace {

std::vector<std::string> Parameters(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

}  // namespace

void WireEngine(AppState& state) {
    state.hooks.applySslScheme = &ApplySslScheme;
    state.hooks.applyTimerState = &ApplyTimerState;
    state.hooks.shutdownNetwork = &ShutdownNetwork;
}

bool IsBatchRun(int argc, char** argv) {
    AppState scratch;
    ParseCommandLine(scratch, Parameters(argc, argv));
    return scratch.runMode == RunMode::Batch;
}

void RunApplication(AppState& state, int argc, char** argv, const GuiMode& gui) {
    state = AppState{};
    static BatchFrontend batchFrontend;
    state.frontend = &batchFrontend;
    WireEngine(state);
    InitAppState(state);
    LocateAppDir(state);
    state.ipServices = IpServiceList();
    ParseCommandLine(state, Parameters(argc, argv));
    if (state.runMode == RunMode::Gui && gui.frontend != nullptr) state.frontend = gui.frontend;
    const bool networkReady = InitNetwork();
    if (state.runMode == RunMode::Batch) {
        EnsureBatchWorkDirectories(state);
        // Without a network layer the run simply finds no online address.
        LoadConfig(state, state.configPath);
        if (state.forceRequested) {
            ForceUpdate(state);
        } else {
            RunUpdateCycle(state);
        }
        Terminate(state);
    }

    if (!networkReady) {
        Ui(state).ShowMessage("Error",
                              "Das Netzwerk kann nicht initialisiert werden, Anwendung beendet!",
                              MessageIcon::Warning, MessageButtons::Ok);
        Terminate(state);
    }
    if (gui.run != nullptr) gui.run(state);
    Terminate(state);
}

}  // namespace pelorus
