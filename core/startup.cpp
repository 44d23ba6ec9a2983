#include "core/startup.h"

#include <cstdio>

#include "core/config_file.h"
#include "core/marked_text.h"
#include "core/status.h"
#include "core/text.h"
#include "core/user_language.h"
#include "platform/platform.h"

namespace pelorus {

void ParseCommandLine(Options& options, const std::vector<std::string>& parameters) {
    const auto valueAfter = [&](std::size_t i) {
        return i + 1 < parameters.size() ? parameters[i + 1] : std::string();
    };
    // Every word is examined, values included: "-c -b" names the file "-b"
    // and also selects batch mode.
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const std::string word = AsciiLower(parameters[i]);
        if (word == "-b") {
            options.runMode = RunMode::Batch;
        } else if (word == "-f") {
            options.forceRequested = true;
        } else if (word == "-dns") {
            options.nsLookupMode = true;
        } else if (word == "-c") {
            options.configPath = valueAfter(i);
        } else if (word == "-del") {
            options.logRetentionDays = valueAfter(i);
            options.logRetentionGiven = true;
        } else if (word == "-w") {
            options.watchMode = true;
        } else if (word == "-interval") {
            options.watchMinutes = valueAfter(i);
        } else if (word == "-loglevel") {
            options.logLevel = valueAfter(i);
        }
    }
}

void CheckRetentionOption(const Options& options) {
    if (!options.logRetentionGiven || ParseRetentionDays(options.logRetentionDays)) return;
    const std::string text =
        UserLanguageIsGerman()
            ? "-del \"" + options.logRetentionDays +
                  "\": keine Zahl von Tagen (eine ganze Zahl aus Dezimalziffern, 0 oder mehr); "
                  "es wird kein Log gelöscht"
            : "-del \"" + options.logRetentionDays +
                  "\": not a number of days (a whole number in decimal digits, 0 or "
                  "more); no log is deleted";
    if (options.runMode == RunMode::Batch) {
        TellBatchUser(options, text);
    } else {
        std::fprintf(stderr, "pelorus: %s\n", text.c_str());
    }
}

std::string DetermineAppDir(const std::string& executablePath, const std::string& tempFolder,
                            const std::string& currentDirectory) {
    std::string appDir = executablePath.substr(0, executablePath.find_last_of('/') + 1);
    // A program started from the temporary folder (an unpacked download) keeps
    // its working files where the user started it, not among temporary files.
    if (appDir == tempFolder) {
        appDir = currentDirectory;
        if (appDir.empty() || appDir.back() != '/') appDir += '/';
    }
    return appDir;
}

void LocateAppDir(Options& options) {
    const std::string executable = platform::ExecutablePath();
    options.appDir =
        DetermineAppDir(executable, platform::TempFolder(), platform::CurrentDirectory());
    options.installed = false;
    const bool besideExecutable =
        options.appDir == executable.substr(0, executable.find_last_of('/') + 1);
    // Installed in /usr/bin or the like: the working files go where this user
    // keeps the program's data. Root may write there too, and so may a user
    // who installed under ~/.local: what the install put beside the program
    // tells them from a portable copy.
    const bool installLayout =
        besideExecutable && platform::PathExists(options.appDir + PELORUS_INSTALL_MARKER);
    const bool ownFolder = !besideExecutable || platform::IsWritableFolder(options.appDir);
    // A folder others may write (the temporary folder, a shared one) would let
    // them plant links or folders of their own where this user's files go.
    const bool shared = !installLayout && ownFolder && !platform::IsUnsharedFolder(options.appDir);
    if (ownFolder && !installLayout && !shared) return;
    const std::string data = platform::UserDataFolder();
    if (data.empty()) return;
    platform::CreateFolders(data);
    if (shared) {
        std::fprintf(stderr,
                     "pelorus: %s may be written by other users; the working files go to %s "
                     "instead\n",
                     options.appDir.c_str(), data.c_str());
    }
    options.appDir = data;
    options.installed = true;
}

namespace {

// Says why a working folder is not used; the run goes on without its files.
std::string FolderRefusal(const std::string& folder, const std::string& why) {
    return "the folder " + folder + " is not used: " + why;
}

}  // namespace

std::optional<std::string> EnsureWorkDirectories(const Options& options) {
    // Another user could rename "IP" away there, or plant a NAME.cfg link
    // for Ctrl+S to write through.
    if (platform::IsDirectory(options.appDir) && !platform::IsUnsharedFolder(options.appDir)) {
        return FillText(QT_TRANSLATE_NOOP("Pelorus", "%1  ist für andere Benutzer beschreibbar!"),
                        {options.appDir});
    }
    const std::string logs = options.appDir + "Logs";
    std::string why;
    const bool made = platform::CreatePrivateFolder(logs, &why);
    if (!made && !platform::IsDirectory(logs)) {
        return FillText(QT_TRANSLATE_NOOP("Pelorus", "%1  ist schreibgeschützt!"),
                        {options.appDir});
    }
    if (!made) std::fprintf(stderr, "pelorus: %s\n", FolderRefusal(logs, why).c_str());
    const std::string ip = options.appDir + "IP";
    if (!platform::CreatePrivateFolder(ip, &why) && platform::IsDirectory(ip)) {
        std::fprintf(stderr, "pelorus: %s\n", FolderRefusal(ip, why).c_str());
    }
    return std::nullopt;
}

void EnsureBatchWorkDirectories(const Options& options) {
    // Said once for the folder; its "Logs" and "IP" are then refused as well.
    if (platform::IsDirectory(options.appDir) && !platform::IsUnsharedFolder(options.appDir)) {
        TellBatchUser(options, "the folder " + options.appDir +
                                   " may be written by other users and is not used: the run keeps "
                                   "no log and no last address");
        return;
    }
    for (const char* name : {"Logs", "IP"}) {
        const std::string folder = options.appDir + name;
        std::string why;
        if (platform::CreatePrivateFolder(folder, &why)) continue;
        TellBatchUser(options, platform::IsDirectory(folder)
                                   ? FolderRefusal(folder, why)
                                   : "cannot create the folder " + folder + ": " + why);
    }
}

std::string InstanceClaimKey(const Options& options, const std::string& path) {
    if (path.empty()) return {};
    // The file, not the text given: "-c g" and "-c ./g.cfg" would otherwise
    // run two timers on one configuration, two requests for every change.
    const std::string file = ConfigFilePath(options, path);
    if (const std::string identity = platform::FileIdentity(file); !identity.empty()) {
        return "file " + identity;
    }
    // No such file (yet): the path it would have.
    std::string absolute = file;
    if (absolute.front() != '/') absolute = platform::CurrentDirectory() + "/" + absolute;
    return "path " + absolute;
}

std::optional<std::string> EnsureSingleInstance(const Options& options, const std::string& path) {
    if (platform::ClaimInstance(InstanceClaimKey(options, path))) return std::nullopt;
    return FillText(QT_TRANSLATE_NOOP("Pelorus", "Konfiguration <%1> läuft schon aktiv !"), {path});
}

int ExitStatus(const Options& options) {
    // A scheduler sees a failed batch run by its status (systemd's OnFailure=,
    // monitoring); the window shows GUI mode's failures, so it ends with 0.
    return options.runMode == RunMode::Batch && BatchTroubleTold() ? 1 : 0;
}

}  // namespace pelorus
