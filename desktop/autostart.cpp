#include "desktop/autostart.h"

#include <cerrno>

#include "core/marked_text.h"
#include "core/work_files.h"
#include "platform/platform.h"

namespace pelorus {
namespace {

// A value of type string: backslashes and line-breaking characters escaped.
std::string StringValue(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    if (!out.empty() && out.front() == ' ') out.replace(0, 1, "\\s");
    return out;
}

// One word of an Exec line: quoted when it holds a reserved character, with
// a backslash before " ` $ and \ inside the quotes; % doubled as it would
// otherwise start a field code.
std::string ExecWord(const std::string& word) {
    static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string quoted;
    if (word.empty() || word.find_first_of(kReserved) != std::string::npos) {
        quoted = "\"";
        for (char c : word) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
            quoted += c;
        }
        quoted += '"';
    } else {
        quoted = word;
    }
    std::string out;
    for (char c : quoted) {
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}

std::string ExecutableStem() {
    const std::string path = platform::ExecutablePath();
    std::string file = path.substr(path.find_last_of('/') + 1);
    const auto dot = file.find_last_of('.');
    return dot == std::string::npos ? file : file.substr(0, dot);
}

}  // namespace

std::string GetSpecialFolder(int folderId) {
    return folderId == CSIDL_STARTUP ? platform::AutostartFolder() : std::string();
}

std::string AutostartLinkPath(const std::string& name) {
    // The name is part of a file name: a "/" in it must not lead elsewhere.
    return GetSpecialFolder(CSIDL_STARTUP) + ExecutableStem() +
           (name.empty() ? std::string() : "_" + SafeFileStem(name)) + ".desktop";
}

bool IsAutostartActive(const std::string& name) {
    return platform::PathExists(AutostartLinkPath(name));
}

std::string DesktopEntryText(const std::string& target, const std::vector<std::string>& arguments,
                             const std::string& description, const std::string& workingDirectory,
                             const std::string& icon) {
    // Exec is itself a string value, so its backslashes are escaped once more
    // on top of the quoting.
    std::string exec = ExecWord(target);
    for (const std::string& argument : arguments) exec += " " + ExecWord(argument);
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.0\n"
           "Name=" +
           StringValue(description) + "\n" + "Comment=" + StringValue(description) + "\n" +
           // A session skips the entry once the program is gone (removed package).
           "TryExec=" + StringValue(target) + "\n" + "Exec=" + StringValue(exec) + "\n" +
           "Path=" + StringValue(workingDirectory) + "\n" + "Icon=" + StringValue(icon) + "\n" +
           "Terminal=false\n";
}

int CreateShortcut(const std::string& target, const std::string& linkFile,
                   const std::vector<std::string>& arguments, const std::string& description,
                   const std::string& workingDirectory, const std::string& iconFile,
                   int /*iconIndex*/) {
    const auto slash = linkFile.find_last_of('/');
    if (slash != std::string::npos && !platform::CreateFolders(linkFile.substr(0, slash + 1))) {
        return errno != 0 ? errno : EIO;
    }
    // Another user could swap the entry for one that starts their program.
    if (slash != std::string::npos && !platform::IsUnsharedFolder(linkFile.substr(0, slash + 1))) {
        return EACCES;
    }
    errno = 0;
    const bool saved = platform::ReplaceFileAtomicallyShared(
        linkFile, DesktopEntryText(target, arguments, description, workingDirectory, iconFile));
    return saved ? 0 : (errno != 0 ? errno : EIO);
}

CommandReply ToggleAutostart(const std::string& name) {
    if (name.empty())
        return {false, {}, QT_TRANSLATE_NOOP("Pelorus", "Erstelle zuerst eine Konfiguration.")};
    const std::string executable = platform::ExecutablePath();
    const std::string link = AutostartLinkPath(name);
    if (!platform::PathExists(link)) {
        // "-c NAME" is resolved against the current directory, where saving put
        // NAME.cfg: the executable's folder when started from there, the data
        // folder of an installed program.
        std::string folder = platform::CurrentDirectory();
        if (folder.empty() || folder.back() != '/') folder += '/';
        if (CreateShortcut(executable, link, {"-c", name}, "Pelorus (" + name + ")", folder,
                           "pelorus", 0) == EACCES &&
            !platform::IsUnsharedFolder(GetSpecialFolder(CSIDL_STARTUP))) {
            return {
                false,
                FillText(QT_TRANSLATE_NOOP(
                             "Pelorus",
                             "%1 ist für andere Benutzer beschreibbar, Autostart nicht aktiviert!"),
                         {GetSpecialFolder(CSIDL_STARTUP)}),
                {}};
        }
        return {true, QT_TRANSLATE_NOOP("Pelorus", "Autostart aktiviert"), {}};
    }
    platform::DeleteFile(link);
    return {true, QT_TRANSLATE_NOOP("Pelorus", "Autostart deaktiviert"), {}};
}

}  // namespace pelorus
