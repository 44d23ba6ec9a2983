#pragma once

#include <string>

#include "core/app_state.h"

namespace pelorus {

/// Hands `target` to the user's programs by `kind`: "Internet" (a web
/// address), "Texteditor" (a file, which must exist, else a message says so),
/// "Explorer" (a folder). Any other kind does nothing. Failures are silent;
/// the result says whether the target was handed over.
bool LaunchExternal(AppState& state, const std::string& kind, const std::string& target);

/// Opens today's log of the state's configuration (as the form shows it); the
/// status says so when there is no program to open it with.
void OpenLogFile(AppState& state);

/// Hands `target` (a web address, file or folder) to the desktop's opener
/// (xdg-open) as one argument, detached and never through a shell. The target
/// itself is never executed, even when it is an executable file.
bool OpenTarget(const std::string& target);

}  // namespace pelorus
