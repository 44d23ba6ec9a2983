#pragma once

#include <string>

#include "core/app_state.h"

namespace pelorus {

void SetStatus(AppState& state, const std::string& text);
/// GUI: status text and the tray's error picture, then returns. Batch: logs
/// the text when a configuration is known and ends the process.
void ReportFailure(AppState& state, const std::string& text);
/// `text` cut or blank-filled to `width` UTF-16 code units; never splits a
/// character (a cut through a surrogate pair pads with a blank instead).
std::string PadRight(const std::string& text, int width);

}  // namespace pelorus
