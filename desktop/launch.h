#pragma once

#include <string>

#include "core/app_state.h"

namespace pelorus {

/// Hands `target` to the user's programs by `kind`: "Internet" (a web
/// address), "Texteditor" (a file, which must exist, else a message says so),
/// "Explorer" (a folder). Any other kind does nothing. Failures are silent.
void LaunchExternal(AppState& state, const std::string& kind, const std::string& target);

/// Opens today's log of the configuration named in the form.
void OpenLogFile(AppState& state);

/// Starts `target` when it is an executable file, else opens it with the
/// desktop's opener (xdg-open); detached, never through a shell.
bool OpenTarget(const std::string& target);

}  // namespace pelorus
