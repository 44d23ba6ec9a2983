#pragma once

#include <optional>
#include <string>

#include "core/app_state.h"
#include "update/update_cycle.h"

namespace pelorus {

class Frontend;

/// What GUI mode brings to start-up: its frontend (ready for message boxes
/// before any window exists) and its branch (windows, configuration, event loop).
struct GuiMode {
    Frontend* frontend = nullptr;
    void (*run)(AppState& state) = nullptr;
};

/// The process entry: start-up, then batch mode or `gui`. Never returns: ends
/// through Terminate.
[[noreturn]] void RunApplication(AppState& state, int argc, char** argv, const GuiMode& gui);

/// What "-h", "--help" or "--version" (the first of them given) print on
/// stdout before the program ends with 0; nothing when none is given.
std::optional<std::string> HelpOrVersionText(int argc, char** argv);

/// Batch mode's way with a recorded run: the failure or refusal told on stderr
/// (where cron mails it), and a record that could not be written; nothing shown.
void ReportBatchRun(AppState& state, const RecordedRun& run);

/// Whether these arguments select batch mode.
bool IsBatchRun(int argc, char** argv);

}  // namespace pelorus
