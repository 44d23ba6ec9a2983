#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/app_state.h"
#include "core/config.h"
#include "support/temp_dir.h"
#include "update/update_cycle.h"

namespace pelorus::test {

// What a run is made from, set up as one value: the options, the
// configuration, and what the runs before left.
struct RunSetUp : Options, RunMemory {
    Config config;

    RunInput Input(bool forced = false) const { return RunInputFor(*this, config, *this, forced); }
};

// A working folder with "Logs" and "IP", and the start options pointed at it
// and at the echo services `ipServices`.
struct RunFolder {
    explicit RunFolder(std::vector<std::string> ipServices = {"http://127.0.0.1"}) {
        std::filesystem::create_directory(app / "Logs");
        std::filesystem::create_directory(app / "IP");
        InitOptions(state);
        state.appDir = app.dir();
        state.ipServices = std::move(ipServices);
    }

    /// One run with its files written, as the GUI's run thread makes it.
    RunOutcome RunOnce() const { return RunAndRecord(state.Input()).outcome; }

    TempDir app;
    RunSetUp state;
};

}  // namespace pelorus::test
