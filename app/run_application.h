#pragma once

#include <optional>
#include <string>

#include "core/app_state.h"

namespace pelorus {

class Frontend;

/// What GUI mode brings to start-up: its frontend (ready for message boxes
/// before any window exists) and its branch (windows, configuration, event loop).
struct GuiMode {
    Frontend* frontend = nullptr;
    void (*run)(AppState& state) = nullptr;
};

/// Connects the core's hooks to the update engine (SSL scheme and timer after
/// a GUI load, the network's release at the end).
void WireEngine(AppState& state);

/// The process entry: start-up, then batch mode or `gui`. Never returns: ends
/// through Terminate.
[[noreturn]] void RunApplication(AppState& state, int argc, char** argv, const GuiMode& gui);

/// What "-h", "--help" or "--version" (the first of them given) print on
/// stdout before the program ends with 0; nothing when none is given.
std::optional<std::string> HelpOrVersionText(int argc, char** argv);

/// Whether these arguments select batch mode.
bool IsBatchRun(int argc, char** argv);

}  // namespace pelorus
