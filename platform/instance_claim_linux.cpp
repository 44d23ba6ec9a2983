#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sys/file.h>
#include <sys/stat.h>

#include "platform/descriptor.h"
#include "platform/folders.h"
#include "platform/instance_claim.h"
#include "platform/shared_linux.h"

namespace pelorus::platform {

using detail::EnsureSodium;
using detail::IsRegularFile;

namespace {

std::string HexDigest(const std::string& text) {
    unsigned char digest[32];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(text.data()),
                       text.size(), nullptr, 0);
    char hex[sizeof digest * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

// A folder only this user can write, so no other user can create or hold a
// lock in it: $XDG_RUNTIME_DIR, or a folder of our own in the temporary folder.
std::string InstanceLockFolderPath() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime != nullptr && runtime[0] == '/') {
        return std::string(runtime) + "/pelorus";
    }
    return TempFolder() + "pelorus-" + std::to_string(::geteuid());
}

// InstanceLockFolderPath, made when missing; "" when it exists but is not ours alone.
std::string InstanceLockFolder() {
    const std::string folder = InstanceLockFolderPath();
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 077) != 0) {
        return {};
    }
    return folder;
}

// The digest keeps any text within a file name's length; the lock, not the
// file, is the claim, so a crashed instance leaves nothing stale behind.
std::string InstanceLockName(const std::string& text) { return HexDigest(text) + ".lock"; }

}  // namespace

std::string InstanceLockFile(const std::string& text) {
    if (text.empty() || !EnsureSodium()) return {};
    return InstanceLockFolderPath() + "/" + InstanceLockName(text);
}

std::string FileIdentity(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return {};
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

bool ClaimInstance(const std::string& text) {
    if (text.empty()) return true;
    if (!EnsureSodium()) return true;
    // Cannot check safely (no private folder): start anyway, as when a name is refused.
    const std::string folder = InstanceLockFolder();
    if (folder.empty()) return true;
    const std::string path = folder + "/" + InstanceLockName(text);
    Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK,
                 0600));
    if (!fd.valid() || !IsRegularFile(fd.get())) return true;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return errno != EWOULDBLOCK;
    fd.release();  // held until the process ends
    return true;
}

}  // namespace pelorus::platform
