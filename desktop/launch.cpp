#include "desktop/launch.h"

#include "core/frontend.h"
#include "core/work_files.h"
#include "platform/platform.h"

namespace pelorus {

bool OpenTarget(const std::string& target) {
    // Never run the target itself: a web address is a relative path here, and
    // whoever can write the current folder could put a program at it.
    const std::string opener = platform::FindProgram("xdg-open");
    return !opener.empty() && platform::StartDetached({opener, target});
}

void LaunchExternal(AppState& state, const std::string& kind, const std::string& target) {
    if (kind == "Internet" || kind == "Explorer") {
        OpenTarget(target);
    } else if (kind == "Texteditor") {
        if (!platform::PathExists(target)) {
            const std::string file = target.substr(target.find_last_of("/\\") + 1);
            Ui(state).ShowMessage("Pelorus",
                                  "Die Datei <" + file +
                                      "> existiert nicht! (Es wurde heute noch kein Update an "
                                      "den DynDNS Server übermittelt)",
                                  MessageIcon::Warning, MessageButtons::Ok);
            return;
        }
        OpenTarget(target);
    }
}

void OpenLogFile(AppState& state) {
    if (state.config.name.empty()) {
        Ui(state).ShowMessage("Pelorus",
                              "Fülle zuerst die Felder aus, oder lade eine Konfiguration :-)",
                              MessageIcon::Warning, MessageButtons::Ok);
        return;
    }
    LaunchExternal(state, "Texteditor", WorkPathsFor(state.appDir, state.config).logFile);
}

}  // namespace pelorus
