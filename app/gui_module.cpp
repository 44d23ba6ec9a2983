#include "app/gui_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/platform.h"

namespace pelorus {
namespace {

std::string ExecutableFolder() {
    const std::string path = platform::ExecutablePath();
    return path.substr(0, path.find_last_of('/') + 1);
}

}  // namespace

int RunGuiModule(int argc, char** argv) {
    // Next to the executable first: a build tree or a portable copy carries its
    // own; an installed one finds it in the library folder of its prefix.
    const std::string installed = ExecutableFolder() + PELORUS_MODULE_DIR + "/" + kGuiModuleFile;
    const std::string candidates[] = {ExecutableFolder() + kGuiModuleFile, installed};
    std::string why;
    std::string refused;
    for (const std::string& path : candidates) {
        if (!platform::PathExists(path)) continue;
        // Code from a folder others may write (an unpacked download in /tmp)
        // could be anyone's: such a module is passed over. The file is opened
        // once and loaded through that descriptor, so the file checked is the
        // file loaded, whatever happens to the path meanwhile.
        const int fd = platform::OpenPrivateCodeFile(path);
        if (fd < 0) {
            refused +=
                "; " + path + " is passed over: it or a folder above it may be written by others";
            continue;
        }
        // Never closed: the process ends soon after, and unloading Qt's
        // libraries while their static data is alive only invites trouble.
        void* module =
            dlopen(("/proc/self/fd/" + std::to_string(fd)).c_str(), RTLD_NOW | RTLD_LOCAL);
        ::close(fd);  // the mapping keeps the file
        if (module == nullptr) {
            // dlerror names what is missing, Qt's own libraries included.
            const char* error = dlerror();
            why = error != nullptr ? error : path;
            break;
        }
        auto entry = reinterpret_cast<GuiEntry>(dlsym(module, kGuiEntry));
        if (entry == nullptr) {
            why = path + ": no entry " + kGuiEntry;
            break;
        }
        // Qt ends a process it cannot show windows for with an abort; say so instead.
        if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr &&
            std::getenv("QT_QPA_PLATFORM") == nullptr) {
            why = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
            break;
        }
        return entry(argc, argv);
    }
    if (why.empty())
        why = std::string(kGuiModuleFile) + " not found next to the executable or in " +
              PELORUS_MODULE_DIR + refused;
    std::fprintf(stderr,
                 "pelorus: the graphical interface cannot be started: %s; use -b for batch mode\n",
                 why.c_str());
    // A crontab line without -b (or with a word such as --batch, which is no
    // option) starts GUI mode: its status must show that nothing ran.
    return 1;
}

}  // namespace pelorus
