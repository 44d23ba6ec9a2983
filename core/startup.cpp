#include "core/startup.h"

#include <cstdio>
#include <cstdlib>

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
        } else if (word == "-loglevel") {
            state.logLevel = valueAfter(i);
        }
    }
}

void CheckRetentionOption(const AppState& state) {
    if (state.logRetentionDays.empty() || ParseRetentionDays(state.logRetentionDays)) return;
    const std::string text = "-del " + state.logRetentionDays +
                             ": not a number of days (0 or more; $1F hexadecimal and %101 binary "
                             "count too); no log is deleted";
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
    if (!besideExecutable) return;
    // Installed in /usr/bin or the like: the working files go where this user
    // keeps the program's data. Root may write there too, and so may a user
    // who installed under ~/.local: what the install put beside the program
    // tells them from a portable copy.
    const bool installLayout = platform::PathExists(state.appDir + PELORUS_INSTALL_MARKER);
    if (platform::IsWritableFolder(state.appDir) && !installLayout) return;
    const std::string data = platform::UserDataFolder();
    if (data.empty()) return;
    platform::CreateFolders(data);
    state.appDir = data;
    state.installed = true;
}

void EnsureWorkDirectories(AppState& state) {
    const std::string logs = state.appDir + "Logs";
    if (!platform::IsDirectory(logs) && !platform::CreateDirectory(logs)) {
        Ui(state).ShowMessage("Pelorus", state.appDir + "  ist schreibgeschützt!",
                              MessageIcon::Error, MessageButtons::Ok);
        Terminate(state);
    }
    const std::string ip = state.appDir + "IP";
    if (!platform::IsDirectory(ip)) platform::CreateDirectory(ip);
}

void EnsureBatchWorkDirectories(const AppState& state) {
    for (const char* name : {"Logs", "IP"}) {
        const std::string folder = state.appDir + name;
        std::string why;
        if (platform::IsDirectory(folder) || platform::CreateDirectory(folder, &why)) continue;
        TellBatchUser(state, "cannot create the folder " + folder + ": " + why);
    }
}

void EnsureSingleInstance(AppState& state, const std::string& path) {
    if (platform::ClaimInstance(path)) return;
    // A loaded TIMER = 1 started the timer; it must not send while the message waits.
    Ui(state).StopUpdateTimer();
    Ui(state).ShowMessage("Pelorus", "Konfiguration <" + path + "> läuft schon aktiv !",
                          MessageIcon::Warning, MessageButtons::Ok);
    Terminate(state);
}

void Terminate(AppState& state) {
    Ui(state).Shutdown();
    if (state.hooks.shutdownNetwork) state.hooks.shutdownNetwork();
    std::fflush(nullptr);
    // A scheduler sees a failed batch run by its status (systemd's OnFailure=,
    // monitoring); the window shows GUI mode's failures, so it ends with 0.
    std::exit(state.runMode == RunMode::Batch && BatchTroubleTold() ? 1 : 0);
}

}  // namespace pelorus
