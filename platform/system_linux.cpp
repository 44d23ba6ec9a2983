#include <ctime>
#include <sys/utsname.h>

#include "platform/system.h"

namespace pelorus::platform {

std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::string OsVersion() {
    struct utsname names {};
    if (::uname(&names) != 0) return "Linux";
    // The release up to its first "-" ("6.1.0-21-amd64"): a user agent keeps
    // "-" between the system's version and the program's.
    std::string release = names.release;
    release = release.substr(0, release.find('-'));
    std::string system = names.sysname;
    std::string token = system + "_" + release;
    for (char& c : token) {
        if (c == ' ' || c == '/') c = '_';
    }
    return token;
}

}  // namespace pelorus::platform
