#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace pelorus {

class Frontend;
struct AppState;

enum class RunMode { Gui, Batch };

// Engine operations that steps of the core set off. The core knows nothing of
// the engine: the layer above wires these, and an empty hook does nothing.
struct EngineHooks {
    void (*applySslScheme)(AppState&) = nullptr;   // LoadConfig, GUI mode
    void (*applyTimerState)(AppState&) = nullptr;  // LoadConfig, GUI mode
    void (*shutdownNetwork)() = nullptr;           // Terminate
    // ApplyTimerState's first run, GUI mode: the GUI runs it in turn, off its
    // own thread. Without it the run is made at once.
    void (*queueRun)(AppState&) = nullptr;
};

// The one process-wide state record. A default-constructed record is the
// cleared state (empty texts, zeros, false); InitAppState gives the start values.
struct AppState {
    RunMode runMode = RunMode::Gui;
    bool forceRequested = false;
    bool nsLookupMode = false;
    std::string configPath;
    std::string logRetentionDays;
    std::string logLevel;

    std::string version;
    std::string buildLabel;
    std::string buildStamp;
    std::string noticeLine;
    std::string userAgent;
    int timerMinutes = 0;
    std::string appDir;  // always ends with "/"
    // An installed program (its folder is not the user's to write): appDir is
    // then the user's data folder for the program.
    bool installed = false;

    // The persisted configuration.
    std::string configName;
    std::string hostName;
    std::string updateUrlTemplate;
    std::string userName;
    std::string password;
    int sslEnabled = 0;
    int timerEnabled = 0;

    std::string logFilePath;
    std::string logsDir;
    std::string lastIpFilePath;
    std::string lastIp;
    std::string onlineIp;
    // The IPv6 counterparts, used only by templates with the IPv6 placeholder.
    std::string lastIp6FilePath;
    std::string lastIp6;
    std::string onlineIp6;
    // The provider's last word beside the last-IP file: a request to wait,
    // and a refused configuration.
    std::string holdFilePath;
    std::string refusalFilePath;
    std::string serverReply;
    std::string updateUrl;
    std::string nextRunTime;
    int nsLookupCounter = 0;
    std::vector<std::string> ipServices;

    // Windows, tray and message boxes; never null once RunApplication has
    // started. Batch mode and tests install their own implementations.
    Frontend* frontend = nullptr;
    EngineHooks hooks;
    // Set on the copy a GUI run works on: once it reads true the user has quit,
    // and the run writes neither log record nor last address.
    const std::atomic<bool>* cancelled = nullptr;
};

// The state's frontend, or a do-nothing batch one when none is installed.
Frontend& Ui(const AppState& state);

inline bool RunCancelled(const AppState& state) {
    return state.cancelled != nullptr && state.cancelled->load();
}

// Start-up step 2: build texts, user agent, log level and timer interval.
void InitAppState(AppState& state);

}  // namespace pelorus
