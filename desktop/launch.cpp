#include "desktop/launch.h"

#include "core/marked_text.h"
#include "core/work_files.h"
#include "platform/platform.h"

namespace pelorus {
namespace {

std::string FileName(const std::string& path) { return path.substr(path.find_last_of("/\\") + 1); }

std::string NoOpenerText(const std::string& file) {
    return FillText(
        QT_TRANSLATE_NOOP("Pelorus", "Kein Programm zum Öffnen von <%1> gefunden (xdg-open)!"),
        {file});
}

}  // namespace

bool OpenTarget(const std::string& target) {
    // Never run the target itself: a web address is a relative path here, and
    // whoever can write the current folder could put a program at it.
    const std::string opener = platform::FindProgram("xdg-open");
    return !opener.empty() && platform::StartDetached({opener, target});
}

CommandReply LaunchExternal(const std::string& kind, const std::string& target) {
    if (kind == "Internet" || kind == "Explorer") return {OpenTarget(target), {}, {}};
    if (kind == "Texteditor") {
        if (!platform::PathExists(target)) {
            return {
                false,
                {},
                FillText(QT_TRANSLATE_NOOP("Pelorus",
                                           "Die Datei <%1> existiert nicht! (Es wurde heute "
                                           "noch kein Update an den DynDNS Server übermittelt)"),
                         {FileName(target)})};
        }
        return {OpenTarget(target), {}, {}};
    }
    return {false, {}, {}};
}

LogOpening OpenLogFile(const std::string& appDir, const Config& config) {
    if (config.name.empty()) {
        return {std::nullopt,
                {false,
                 {},
                 QT_TRANSLATE_NOOP(
                     "Pelorus", "Fülle zuerst die Felder aus, oder lade eine Konfiguration :-)")}};
    }
    const std::string logFile = WorkPathsFor(appDir, config).logFile;
    if (!platform::PathExists(logFile)) {
        return {std::nullopt, LaunchExternal("Texteditor", logFile)};  // says that it is missing
    }
    // Watched: without a word, a key that does nothing at all is all the user
    // would get when no program takes the file.
    const std::string opener = platform::FindProgram("xdg-open");
    std::optional<platform::WatchedProgram> started =
        opener.empty() ? std::nullopt : platform::StartWatched({opener, logFile});
    if (!started) return {std::nullopt, {false, NoOpenerText(FileName(logFile)), {}}};
    return {OpenerWatch{std::move(*started), FileName(logFile)}, {}};
}

std::string OpenerEndedText(OpenerWatch& watch) {
    const std::optional<int> code = watch.opener.EndedStatus();
    if (!code || *code == 0) return {};
    // xdg-open's 3: no program for the file's type, nor a fallback.
    if (*code == 3) return NoOpenerText(watch.file);
    return FillText(
        QT_TRANSLATE_NOOP("Pelorus", "Die Datei <%1> konnte nicht geöffnet werden (xdg-open: %2)!"),
        {watch.file, std::to_string(*code)});
}

}  // namespace pelorus
