#include "platform/shared_linux.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fstream>
#include <sys/stat.h>
#include <utility>

namespace pelorus::platform::detail {

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool IsRegularFile(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// The read-only attribute is the owner's write bit. The kernel ignores it for
// root, so it is tested here as well.
bool OwnerMayWrite(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && (st.st_mode & S_IWUSR) != 0;
}

std::string ParentFolder(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

bool EnsureSodium() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

namespace {

// In a user namespace that maps no root (a user unit with PrivateUsers=yes),
// root's folders ("/", "/home") show as the overflow user, as every unmapped
// user's do, and no process inside can act as that user: it stands for root
// there. Elsewhere (root mapped, or no map to read) no user stands for root.
uid_t UnmappedRootStandIn() {
    static const uid_t standIn = [] {
        constexpr auto kNone = static_cast<uid_t>(-1);
        std::ifstream map("/proc/self/uid_map");
        unsigned long inside = 0, outside = 0, count = 0;
        bool read = false;
        while (map >> inside >> outside >> count) {
            read = true;
            if (inside == 0 && count > 0) return kNone;
        }
        if (!read) return kNone;
        unsigned long overflow = 65534;
        std::ifstream("/proc/sys/kernel/overflowuid") >> overflow;
        return static_cast<uid_t>(overflow);
    }();
    return standIn;
}

// Whether others could have put or changed what is inside a folder: it
// belongs to root or this user, and no one else may write it unless the
// sticky bit keeps them from renaming or removing what is not theirs.
bool OthersCannotChange(const struct stat& st) {
    const bool rootOrOwn =
        st.st_uid == 0 || st.st_uid == ::geteuid() || st.st_uid == UnmappedRootStandIn();
    return S_ISDIR(st.st_mode) && rootOrOwn &&
           ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0);
}

}  // namespace

// Opens the absolute folder `path` one name at a time from "/" down, following
// no link, and checks every folder met on the way. The walk holds each folder
// open while it looks into it, so no rename can slip another folder in.
Fd OpenCheckedFolderChain(const std::string& path) {
    Fd current(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (!current.valid() || ::fstat(current.get(), &st) != 0 || !OthersCannotChange(st)) {
        return Fd();
    }
    std::size_t pos = 0;
    while (pos < path.size()) {
        const std::size_t slash = std::min(path.find('/', pos), path.size());
        const std::string name = path.substr(pos, slash - pos);
        pos = slash + 1;
        if (name.empty() || name == ".") continue;
        if (name == "..") return Fd();  // a resolved path has none
        Fd next(
            ::openat(current.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid() || ::fstat(next.get(), &st) != 0 || !OthersCannotChange(st)) {
            return Fd();
        }
        current = std::move(next);
    }
    return current;
}

// The path the kernel knows an open file by now, wherever renames have moved it.
std::string OpenFilePath(int fd) {
    std::string buffer(PATH_MAX, '\0');
    const ssize_t n =
        ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buffer.data(), buffer.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return {};
    buffer.resize(static_cast<std::size_t>(n));
    return buffer;
}

}  // namespace pelorus::platform::detail
