#pragma once

#include <string>

#include "core/app_state.h"

namespace pelorus {

/// Batch mode's way with a failure before any run (no configuration): logs
/// the text when `config` is known, prunes the logs as a finished run does
/// ("-del") and says it on stderr, so that the run ends with status 1.
void ReportBatchFailure(const Options& options, const Config& config, const std::string& text);
/// Batch mode only: one line "pelorus: " + `text` on stderr, where cron mails
/// it and the journal keeps it. Does nothing in GUI mode. Every line told
/// makes the batch run end with status 1.
void TellBatchUser(const Options& options, const std::string& text);
/// Whether TellBatchUser has written a line in this process.
bool BatchTroubleTold();
/// A record that could not be written to `logFile`, as stderr tells it.
std::string NotLogged(const std::string& logFile, const std::string& text);
/// `text` cut or blank-filled to `width` UTF-16 code units; never splits a
/// character (a cut through a surrogate pair pads with a blank instead).
std::string PadRight(const std::string& text, int width);

}  // namespace pelorus
