#include "core/app_state.h"

#include "core/marked_text.h"

namespace pelorus {

void InitOptions(Options& options) {
    options.version = "18.5";
    options.buildLabel = "Build: 2600";
    options.buildStamp = "201805260000";
    options.noticeLine = QT_TRANSLATE_NOOP(
        "Pelorus",
        "Pelorus wird ohne jede Gewähr bereitgestellt; die Nutzung erfolgt auf eigene "
        "Verantwortung.");
    options.userAgent = "Pelorus/" + options.version;
    options.logLevel = "1";
    options.timerMinutes = 3;
}

}  // namespace pelorus
