#pragma once

#include <string>

namespace pelorus {

/// What a command of the windows comes to, for the caller to show: a status
/// text, a warning for a message box, either or neither.
struct [[nodiscard]] CommandReply {
    bool done = true;     // false: nothing was handed over or changed
    std::string status;   // "" : the status bar stays as it is
    std::string warning;  // "" : no message box
};

}  // namespace pelorus
