#include "desktop/launch.h"

#include "core/frontend.h"
#include "core/status.h"
#include "core/work_files.h"
#include "platform/platform.h"

namespace pelorus {
namespace {

std::string FileName(const std::string& path) { return path.substr(path.find_last_of("/\\") + 1); }

std::string NoOpenerText(const std::string& file) {
    return "Kein Programm zum Öffnen von <" + file + "> gefunden (xdg-open)!";
}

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

std::optional<OpenerWatch> OpenLogFile(AppState& state) {
    if (state.config.name.empty()) {
        Ui(state).ShowMessage("Pelorus",
                              "Fülle zuerst die Felder aus, oder lade eine Konfiguration :-)",
                              MessageIcon::Warning, MessageButtons::Ok);
        return std::nullopt;
    }
    const std::string logFile = WorkPathsFor(state.appDir, state.config).logFile;
    if (!platform::PathExists(logFile)) {
        LaunchExternal(state, "Texteditor", logFile);  // says that it is missing
        return std::nullopt;
    }
    // Watched: without a word, a key that does nothing at all is all the user
    // would get when no program takes the file.
    const std::string opener = platform::FindProgram("xdg-open");
    std::optional<platform::WatchedProgram> started =
        opener.empty() ? std::nullopt : platform::StartWatched({opener, logFile});
    if (!started) {
        SetStatus(state, NoOpenerText(FileName(logFile)));
        return std::nullopt;
    }
    return OpenerWatch{std::move(*started), FileName(logFile)};
}

std::string OpenerEndedText(OpenerWatch& watch) {
    const std::optional<int> code = watch.opener.EndedStatus();
    if (!code || *code == 0) return {};
    // xdg-open's 3: no program for the file's type, nor a fallback.
    if (*code == 3) return NoOpenerText(watch.file);
    return "Die Datei <" + watch.file +
           "> konnte nicht geöffnet werden (xdg-open: " + std::to_string(*code) + ")!";
}

}  // namespace pelorus
