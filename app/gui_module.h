#pragma once

namespace pelorus {

/// File name of the module that holds the windows.
inline constexpr const char* kGuiModuleFile = "pelorus-gui.so";
/// Its one entry, a plain C function: the module runs the whole GUI-mode
/// program with a C++ runtime of its own, so nothing C++ crosses between the
/// executable and the module.
inline constexpr const char* kGuiEntry = "PelorusGuiMain";
using GuiEntry = int (*)(int argc, char** argv);

/// Loads the module (next to the executable, else in the installed library
/// folder; either only where no one else may write it) and hands the process
/// to it. When it or Qt cannot be loaded, says
/// so on stderr in one line and returns 0.
int RunGuiModule(int argc, char** argv);

}  // namespace pelorus
