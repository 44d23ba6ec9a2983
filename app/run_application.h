#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/app_state.h"
#include "update/update_cycle.h"

namespace pelorus {

/// What GUI mode brings to start-up: its branch (windows, configuration,
/// event loop), given the options and whether the network layer started; it
/// returns the status the process ends with.
struct GuiMode {
    std::function<int(const Options& options, bool networkReady)> run;
};

/// The process entry: start-up, then batch mode or `gui`. The status the
/// process ends with, once everything is written and the network released.
int RunApplication(int argc, char** argv, const GuiMode& gui);

/// What "-h", "--help" or "--version" (the first of them given) print on
/// stdout before the program ends with 0; nothing when none is given.
std::optional<std::string> HelpOrVersionText(int argc, char** argv);

/// Batch mode's way with a recorded run: the failure or refusal told on stderr
/// (where cron mails it), and a record that could not be written; nothing shown.
void ReportBatchRun(const Options& options, const RecordedRun& run);

/// Whether these arguments select batch mode.
bool IsBatchRun(int argc, char** argv);

}  // namespace pelorus
