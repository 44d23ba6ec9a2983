#pragma once

#include <string>
#include <vector>

#include "core/command_reply.h"

namespace pelorus {

/// The special folder of the current user's programs started at log-on.
inline constexpr int CSIDL_STARTUP = 7;

/// The folder for a special-folder id, ending with "/"; "" when it cannot be
/// determined. Only CSIDL_STARTUP is known: the XDG autostart folder.
std::string GetSpecialFolder(int folderId);

/// The autostart entry for a configuration name: the autostart folder, the
/// executable's file name without extension, "_" and the name unless it is
/// empty, ".desktop" ("pelorus_Home.desktop").
std::string AutostartLinkPath(const std::string& name);

/// Whether an entry exists for the configuration name `name`.
bool IsAutostartActive(const std::string& name);

/// Creates the entry for the configuration name `name`, or deletes it when
/// there is one; the status text says which, a warning that there is no name.
CommandReply ToggleAutostart(const std::string& name);

/// Writes a desktop entry that starts `target` with `arguments` in
/// `workingDirectory`. 0 when it was saved, else the error number.
int CreateShortcut(const std::string& target, const std::string& linkFile,
                   const std::vector<std::string>& arguments, const std::string& description,
                   const std::string& workingDirectory, const std::string& iconFile, int iconIndex);

/// The text of a desktop entry (exposed for tests).
std::string DesktopEntryText(const std::string& target, const std::vector<std::string>& arguments,
                             const std::string& description, const std::string& workingDirectory,
                             const std::string& icon);

}  // namespace pelorus
