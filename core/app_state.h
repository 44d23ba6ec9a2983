#pragma once

#include <string>
#include <vector>

#include "core/config.h"

namespace pelorus {

class Frontend;

enum class RunMode { Gui, Batch };

// The one process-wide state record. A default-constructed record is the
// cleared state (empty texts, zeros, false); InitAppState gives the start values.
struct AppState {
    RunMode runMode = RunMode::Gui;
    bool forceRequested = false;
    bool nsLookupMode = false;
    bool watchMode = false;    // -w: batch mode stays and runs on network changes
    std::string watchMinutes;  // -interval: the safety net's period in watch mode
    std::string configPath;
    std::string logRetentionDays;
    bool logRetentionGiven = false;  // "-del" was there, even with an empty value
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

    // The configuration loaded, and in GUI mode as the user has edited it since.
    Config config;

    // What the last run left for the next one and for the tray.
    std::string onlineIp;
    std::string nextRunTime;
    int nsLookupCounter = 0;
    std::vector<std::string> ipServices;

    // Windows, tray and message boxes; never null once RunApplication has
    // started. Batch mode and tests install their own implementations.
    Frontend* frontend = nullptr;
};

// The state's frontend, or a do-nothing batch one when none is installed.
Frontend& Ui(const AppState& state);

// Start-up step 2: build texts, user agent, log level and timer interval.
void InitAppState(AppState& state);

}  // namespace pelorus
