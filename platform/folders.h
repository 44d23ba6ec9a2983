#pragma once

#include <string>

// Where things are: the program, the temporary, current and user folders.
namespace pelorus::platform {

/// Full path of the running executable.
std::string ExecutablePath();
/// The temporary folder, ending with the path separator.
std::string TempFolder();
/// The current directory, without a trailing separator.
std::string CurrentDirectory();
/// Makes `folder` the current directory.
bool ChangeDirectory(const std::string& folder);
/// Whether this user may create files in `folder`.
bool IsWritableFolder(const std::string& folder);
/// The user's data folder for the program ($XDG_DATA_HOME/pelorus/, by
/// default ~/.local/share/pelorus/), ending with "/"; "" without a home.
std::string UserDataFolder();
/// The user's autostart folder ($XDG_CONFIG_HOME/autostart/, by default
/// ~/.config/autostart/), ending with "/"; "" without a home.
std::string AutostartFolder();
/// Creates `folder` and every missing folder above it, each new one 0700
/// whatever the umask.
bool CreateFolders(const std::string& folder);

}  // namespace pelorus::platform
