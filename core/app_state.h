#pragma once

#include <string>
#include <vector>

#include "core/config.h"

namespace pelorus {

enum class RunMode { Gui, Batch };

// What the command line and start-up fix: built once, then only read. A
// default-constructed value is the cleared one (empty texts, zeros, false);
// InitOptions gives the start values.
struct Options {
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
    std::vector<std::string> ipServices;
};

// What the last run left for the next one and for the tray.
struct RunMemory {
    std::string onlineIp;
    std::string nextRunTime;
    int nsLookupCounter = 0;
};

/// Start-up step 2: build texts, user agent, log level and timer interval.
void InitOptions(Options& options);

}  // namespace pelorus
