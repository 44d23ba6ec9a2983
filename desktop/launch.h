#pragma once

#include <optional>
#include <string>

#include "core/app_state.h"
#include "platform/platform.h"

namespace pelorus {

/// Hands `target` to the user's programs by `kind`: "Internet" (a web
/// address), "Texteditor" (a file, which must exist, else a message says so),
/// "Explorer" (a folder). Any other kind does nothing. Failures are silent;
/// the result says whether the target was handed over.
bool LaunchExternal(AppState& state, const std::string& kind, const std::string& target);

/// The desktop's opener at work on a file, watched without waiting for it.
struct OpenerWatch {
    platform::WatchedProgram opener;
    std::string file;  // the file part of what it was given
};
/// Opens today's log of the state's configuration (as the form shows it); the
/// status says so when there is no program to open it with. The watch on the
/// opener, for OpenerEndedText once it has ended; none when none was started.
[[nodiscard]] std::optional<OpenerWatch> OpenLogFile(AppState& state);
/// The status text once the opener has ended (it is reaped then): "" when it
/// opened the file, or how it ended cannot be known.
std::string OpenerEndedText(OpenerWatch& watch);

/// Hands `target` (a web address, file or folder) to the desktop's opener
/// (xdg-open) as one argument, detached and never through a shell. The target
/// itself is never executed, even when it is an executable file.
bool OpenTarget(const std::string& target);

}  // namespace pelorus
