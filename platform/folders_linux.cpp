#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>

#include "platform/files.h"
#include "platform/folders.h"

namespace pelorus::platform {

std::string ExecutablePath() {
    std::string buffer(PATH_MAX, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string TempFolder() {
    std::string folder = "/tmp";
    if (const char* env = std::getenv("TMPDIR"); env != nullptr && env[0] != '\0') folder = env;
    if (folder.back() != '/') folder += '/';
    return folder;
}

bool ChangeDirectory(const std::string& folder) { return ::chdir(folder.c_str()) == 0; }

bool IsWritableFolder(const std::string& folder) {
    return IsDirectory(folder) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

namespace {

std::string HomeFolder() {
    if (const char* env = std::getenv("HOME"); env != nullptr && env[0] == '/') return env;
    if (const passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_dir != nullptr) {
        return pw->pw_dir;
    }
    return {};
}

// An XDG base folder: the variable when it holds an absolute path, else the
// default below the home folder; "" without either.
std::string XdgFolder(const char* variable, const char* underHome) {
    if (const char* env = std::getenv(variable); env != nullptr && env[0] == '/') {
        std::string folder = env;
        if (folder.back() != '/') folder += '/';
        return folder;
    }
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/" + underHome + "/";
}

}  // namespace

std::string UserDataFolder() {
    const std::string base = XdgFolder("XDG_DATA_HOME", ".local/share");
    return base.empty() ? std::string() : base + "pelorus/";
}

std::string AutostartFolder() {
    const std::string base = XdgFolder("XDG_CONFIG_HOME", ".config");
    return base.empty() ? std::string() : base + "autostart/";
}

bool CreateFolders(const std::string& folder) {
    std::string path;
    std::size_t pos = 0;
    while (pos <= folder.size()) {
        const std::size_t slash = folder.find('/', pos);
        const std::size_t end = slash == std::string::npos ? folder.size() : slash;
        path = folder.substr(0, end);
        // Private whatever the umask: others must not rename or plant what is inside.
        if (!path.empty() && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
        pos = slash + 1;
    }
    return IsDirectory(folder);
}

std::string CurrentDirectory() {
    std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
    return cwd ? std::string(cwd.get()) : std::string();
}

}  // namespace pelorus::platform
