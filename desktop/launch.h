#pragma once

#include <optional>
#include <string>

#include "core/command_reply.h"
#include "core/config.h"
#include "platform/platform.h"

namespace pelorus {

/// Hands `target` to the user's programs by `kind`: "Internet" (a web
/// address), "Texteditor" (a file, which must exist, else a message says so),
/// "Explorer" (a folder). Any other kind does nothing. Failures are silent;
/// the reply says whether the target was handed over, and warns of a
/// missing file.
CommandReply LaunchExternal(const std::string& kind, const std::string& target);

/// The desktop's opener at work on a file, watched without waiting for it.
struct OpenerWatch {
    platform::WatchedProgram opener;
    std::string file;  // the file part of what it was given
};
/// What OpenLogFile came to: the watch on the opener, for OpenerEndedText once
/// it has ended (none when none was started), and what to tell the user.
struct LogOpening {
    std::optional<OpenerWatch> watch;
    CommandReply reply;
};
/// Opens today's log of `config` (as the form shows it) under `appDir`; the
/// status says so when there is no program to open it with.
[[nodiscard]] LogOpening OpenLogFile(const std::string& appDir, const Config& config);
/// The status text once the opener has ended (it is reaped then): "" when it
/// opened the file, or how it ended cannot be known.
std::string OpenerEndedText(OpenerWatch& watch);

/// Hands `target` (a web address, file or folder) to the desktop's opener
/// (xdg-open) as one argument, detached and never through a shell. The target
/// itself is never executed, even when it is an executable file.
bool OpenTarget(const std::string& target);

}  // namespace pelorus
