#include "core/app_state.h"

#include "core/frontend.h"

namespace pelorus {

Frontend& Ui(const AppState& state) {
    static BatchFrontend noWindows;
    return state.frontend != nullptr ? *state.frontend : noWindows;
}

void InitAppState(AppState& state) {
    state.version = "18.5";
    state.buildLabel = "Build: 2600";
    state.buildStamp = "201805260000";
    state.noticeLine =
        "Pelorus wird ohne jede Gewähr bereitgestellt; die Nutzung erfolgt auf eigene "
        "Verantwortung.";
    state.userAgent = "Pelorus/" + state.version;
    state.logLevel = "1";
    state.timerMinutes = 3;
}

}  // namespace pelorus
