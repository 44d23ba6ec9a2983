#pragma once

#include <string>

#include "core/app_state.h"

namespace pelorus {

void SetStatus(AppState& state, const std::string& text);
/// GUI: status text and the tray's error picture, then returns. Batch: logs
/// the text when a configuration is known, prunes the logs as a finished run
/// does ("-del"), says it on stderr and ends the process with status 1.
void ReportFailure(AppState& state, const std::string& text);
/// Batch mode only: one line "pelorus: " + `text` on stderr, where cron mails
/// it and the journal keeps it. Does nothing in GUI mode. Every line told
/// makes the batch run end with status 1.
void TellBatchUser(const AppState& state, const std::string& text);
/// Whether TellBatchUser has written a line in this process.
bool BatchTroubleTold();
/// A record that could not be written to `logFile`, as stderr tells it.
std::string NotLogged(const std::string& logFile, const std::string& text);
/// `text` cut or blank-filled to `width` UTF-16 code units; never splits a
/// character (a cut through a surrogate pair pads with a blank instead).
std::string PadRight(const std::string& text, int width);

}  // namespace pelorus
