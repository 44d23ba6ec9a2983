#include "core/startup.h"

#include <cstdio>
#include <cstdlib>

#include "core/config_file.h"
#include "core/frontend.h"
#include "core/status.h"
#include "core/text.h"
#include "platform/platform.h"

namespace pelorus {

void ParseCommandLine(AppState& state, const std::vector<std::string>& parameters) {
    const auto valueAfter = [&](std::size_t i) {
        return i + 1 < parameters.size() ? parameters[i + 1] : std::string();
    };
    // Every word is examined, values included: "-c -b" names the file "-b"
    // and also selects batch mode.
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const std::string word = AsciiLower(parameters[i]);
        if (word == "-b") {
            state.runMode = RunMode::Batch;
        } else if (word == "-f") {
            state.forceRequested = true;
        } else if (word == "-dns") {
            state.nsLookupMode = true;
        } else if (word == "-c") {
            state.configPath = valueAfter(i);
        } else if (word == "-del") {
            state.logRetentionDays = valueAfter(i);
            state.logRetentionGiven = true;
        } else if (word == "-w") {
            state.watchMode = true;
        } else if (word == "-interval") {
            state.watchMinutes = valueAfter(i);
        } else if (word == "-loglevel") {
            state.logLevel = valueAfter(i);
        }
    }
}

void CheckRetentionOption(const AppState& state) {
    if (!state.logRetentionGiven || ParseRetentionDays(state.logRetentionDays)) return;
    const std::string text = "-del \"" + state.logRetentionDays +
                             "\": not a number of days (a whole number in decimal digits, 0 or "
                             "more); no log is deleted";
    if (state.runMode == RunMode::Batch) {
        TellBatchUser(state, text);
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

void LocateAppDir(AppState& state) {
    const std::string executable = platform::ExecutablePath();
    state.appDir =
        DetermineAppDir(executable, platform::TempFolder(), platform::CurrentDirectory());
    state.installed = false;
    const bool besideExecutable =
        state.appDir == executable.substr(0, executable.find_last_of('/') + 1);
    // Installed in /usr/bin or the like: the working files go where this user
    // keeps the program's data. Root may write there too, and so may a user
    // who installed under ~/.local: what the install put beside the program
    // tells them from a portable copy.
    const bool installLayout =
        besideExecutable && platform::PathExists(state.appDir + PELORUS_INSTALL_MARKER);
    const bool ownFolder = !besideExecutable || platform::IsWritableFolder(state.appDir);
    // A folder others may write (the temporary folder, a shared one) would let
    // them plant links or folders of their own where this user's files go.
    const bool shared = !installLayout && ownFolder && !platform::IsUnsharedFolder(state.appDir);
    if (ownFolder && !installLayout && !shared) return;
    const std::string data = platform::UserDataFolder();
    if (data.empty()) return;
    platform::CreateFolders(data);
    if (shared) {
        std::fprintf(stderr,
                     "pelorus: %s may be written by other users; the working files go to %s "
                     "instead\n",
                     state.appDir.c_str(), data.c_str());
    }
    state.appDir = data;
    state.installed = true;
}

namespace {

// Says why a working folder is not used; the run goes on without its files.
std::string FolderRefusal(const std::string& folder, const std::string& why) {
    return "the folder " + folder + " is not used: " + why;
}

}  // namespace

void EnsureWorkDirectories(AppState& state) {
    // Another user could rename "IP" away there, or plant a NAME.cfg link
    // for Ctrl+S to write through.
    if (platform::IsDirectory(state.appDir) && !platform::IsUnsharedFolder(state.appDir)) {
        Ui(state).ShowMessage("Pelorus", state.appDir + "  ist für andere Benutzer beschreibbar!",
                              MessageIcon::Error, MessageButtons::Ok);
        Terminate(state);
    }
    const std::string logs = state.appDir + "Logs";
    std::string why;
    const bool made = platform::CreatePrivateFolder(logs, &why);
    if (!made && !platform::IsDirectory(logs)) {
        Ui(state).ShowMessage("Pelorus", state.appDir + "  ist schreibgeschützt!",
                              MessageIcon::Error, MessageButtons::Ok);
        Terminate(state);
    }
    if (!made) std::fprintf(stderr, "pelorus: %s\n", FolderRefusal(logs, why).c_str());
    const std::string ip = state.appDir + "IP";
    if (!platform::CreatePrivateFolder(ip, &why) && platform::IsDirectory(ip)) {
        std::fprintf(stderr, "pelorus: %s\n", FolderRefusal(ip, why).c_str());
    }
}

void EnsureBatchWorkDirectories(const AppState& state) {
    // Said once for the folder; its "Logs" and "IP" are then refused as well.
    if (platform::IsDirectory(state.appDir) && !platform::IsUnsharedFolder(state.appDir)) {
        TellBatchUser(state, "the folder " + state.appDir +
                                 " may be written by other users and is not used: the run keeps "
                                 "no log and no last address");
        return;
    }
    for (const char* name : {"Logs", "IP"}) {
        const std::string folder = state.appDir + name;
        std::string why;
        if (platform::CreatePrivateFolder(folder, &why)) continue;
        TellBatchUser(state, platform::IsDirectory(folder)
                                 ? FolderRefusal(folder, why)
                                 : "cannot create the folder " + folder + ": " + why);
    }
}

std::string InstanceClaimKey(const AppState& state, const std::string& path) {
    if (path.empty()) return {};
    // The file, not the text given: "-c g" and "-c ./g.cfg" would otherwise
    // run two timers on one configuration, two requests for every change.
    const std::string file = ConfigFilePath(state, path);
    if (const std::string identity = platform::FileIdentity(file); !identity.empty()) {
        return "file " + identity;
    }
    // No such file (yet): the path it would have.
    std::string absolute = file;
    if (absolute.front() != '/') absolute = platform::CurrentDirectory() + "/" + absolute;
    return "path " + absolute;
}

void EnsureSingleInstance(AppState& state, const std::string& path) {
    if (platform::ClaimInstance(InstanceClaimKey(state, path))) return;
    // A loaded TIMER = 1 started the timer; it must not send while the message waits.
    Ui(state).StopUpdateTimer();
    Ui(state).ShowMessage("Pelorus", "Konfiguration <" + path + "> läuft schon aktiv !",
                          MessageIcon::Warning, MessageButtons::Ok);
    Terminate(state);
}

void Terminate(AppState& state) {
    Ui(state).Shutdown();
    std::fflush(nullptr);
    // A scheduler sees a failed batch run by its status (systemd's OnFailure=,
    // monitoring); the window shows GUI mode's failures, so it ends with 0.
    Ui(state).EndProcess(state.runMode == RunMode::Batch && BatchTroubleTold() ? 1 : 0);
    std::abort();  // not reached: no frontend returns from EndProcess
}

}  // namespace pelorus
