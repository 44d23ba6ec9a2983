#include "desktop/launch.h"

#include "core/frontend.h"
#include "core/status.h"
#include "core/work_files.h"
#include "platform/platform.h"

namespace pelorus {
namespace {

std::string FileName(const std::string& path) { return path.substr(path.find_last_of("/\\") + 1); }

}  // namespace

bool OpenTarget(const std::string& target) {
    // Never run the target itself: a web address is a relative path here, and
    // whoever can write the current folder could put a program at it.
    const std::string opener = platform::FindProgram("xdg-open");
    return !opener.empty() && platform::StartDetached({opener, target});
}

bool LaunchExternal(AppState& state, const std::string& kind, const std::string& target) {
    if (kind == "Internet" || kind == "Explorer") return OpenTarget(target);
    if (kind == "Texteditor") {
        if (!platform::PathExists(target)) {
            Ui(state).ShowMessage("Pelorus",
                                  "Die Datei <" + FileName(target) +
                                      "> existiert nicht! (Es wurde heute noch kein Update an "
                                      "den DynDNS Server übermittelt)",
                                  MessageIcon::Warning, MessageButtons::Ok);
            return false;
        }
        return OpenTarget(target);
    }
    return false;
}

void OpenLogFile(AppState& state) {
    if (state.config.name.empty()) {
        Ui(state).ShowMessage("Pelorus",
                              "Fülle zuerst die Felder aus, oder lade eine Konfiguration :-)",
                              MessageIcon::Warning, MessageButtons::Ok);
        return;
    }
    const std::string logFile = WorkPathsFor(state.appDir, state.config).logFile;
    const bool exists = platform::PathExists(logFile);
    if (!LaunchExternal(state, "Texteditor", logFile) && exists) {
        // Else a key that does nothing at all is all the user gets.
        SetStatus(state,
                  "Kein Programm zum Öffnen von <" + FileName(logFile) + "> gefunden (xdg-open)!");
    }
}

}  // namespace pelorus
