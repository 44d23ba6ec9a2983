// Linux implementation of the platform layer.
#include <dirent.h>
#include <fcntl.h>
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <pwd.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <linux/close_range.h>
#include <memory>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <thread>
#include <utility>

#include "platform/descriptor.h"
#include "platform/platform.h"

namespace pelorus::platform {

namespace {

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

// ---- Protected secrets -------------------------------------------------

constexpr const char* kSealMarker = "pelorus-sealed:1:";
constexpr std::size_t kKeyBytes = 32;

std::string UserConfigFolder() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
        return xdg;
    }
    std::string home;
    if (const char* env = std::getenv("HOME"); env != nullptr && env[0] != '\0') {
        home = env;
    } else if (const passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_dir != nullptr) {
        home = pw->pw_dir;
    }
    if (home.empty()) return {};
    return home + "/.config";
}

std::string KeyFilePath() {
    const std::string folder = UserConfigFolder();
    return folder.empty() ? std::string() : folder + "/pelorus/secret.key";
}

// The machine's identity; the key file alone opens nothing on another machine.
std::string MachineId() {
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        if (auto text = ReadWholeFile(path)) {
            while (!text->empty() && (text->back() == '\n' || text->back() == ' '))
                text->pop_back();
            if (!text->empty()) return *text;
        }
    }
    return {};
}

// Reads the user's key file; refuses one that others could read or that
// belongs to someone else, as a leaked key would open every stored password.
bool ReadKeyFile(const std::string& path, unsigned char key[kKeyBytes]) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid()) return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 077) != 0 || st.st_size != static_cast<off_t>(kKeyBytes)) {
        return false;
    }
    std::size_t got = 0;
    while (got < kKeyBytes) {
        const ssize_t n = ::read(fd.get(), key + got, kKeyBytes - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool MakeFolder(const std::string& path, mode_t mode) {
    if (::mkdir(path.c_str(), mode) == 0) return true;
    struct stat st {};
    return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates the key file without ever exposing a partial one: the key is written
// to a private temporary file that is then linked into place, so two processes
// racing here agree on whichever key was linked first.
bool CreateKeyFile(const std::string& path, unsigned char key[kKeyBytes]) {
    const std::string folder = ParentFolder(path);
    if (!MakeFolder(ParentFolder(folder), 0700) || !MakeFolder(folder, 0700)) return false;
    std::string temp = folder + "/.secret.key.XXXXXX";
    Fd fd(::mkstemp(temp.data()));
    if (!fd.valid()) return false;
    randombytes_buf(key, kKeyBytes);
    bool ok = ::fchmod(fd.get(), 0600) == 0 &&
              WriteAll(fd.get(), reinterpret_cast<const char*>(key), kKeyBytes) &&
              ::fsync(fd.get()) == 0 && fd.close();
    if (ok && ::link(temp.c_str(), path.c_str()) != 0) ok = false;
    ::unlink(temp.c_str());
    return ReadKeyFile(path, key);
}

// The sealing key: the user's random key mixed with the machine id.
bool SealingKey(bool create, unsigned char out[crypto_aead_xchacha20poly1305_ietf_KEYBYTES]) {
    const std::string path = KeyFilePath();
    if (path.empty() || !EnsureSodium()) return false;
    unsigned char fileKey[kKeyBytes];
    bool ok = ReadKeyFile(path, fileKey) || (create && CreateKeyFile(path, fileKey));
    if (ok) {
        const std::string machine = "pelorus machine " + MachineId();
        ok = crypto_generichash(out, crypto_aead_xchacha20poly1305_ietf_KEYBYTES,
                                reinterpret_cast<const unsigned char*>(machine.data()),
                                machine.size(), fileKey, sizeof fileKey) == 0;
    }
    sodium_memzero(fileKey, sizeof fileKey);
    return ok;
}

// ---- Single instance ----------------------------------------------------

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

std::optional<std::string> ProtectSecret(const std::string& secret) {
    unsigned char key[crypto_aead_xchacha20poly1305_ietf_KEYBYTES];
    if (!SealingKey(true, key)) return std::nullopt;
    std::string sealed(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + secret.size() +
                           crypto_aead_xchacha20poly1305_ietf_ABYTES,
                       '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    randombytes_buf(nonce, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
    unsigned long long cipherLength = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        nonce + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, &cipherLength,
        reinterpret_cast<const unsigned char*>(secret.data()), secret.size(),
        reinterpret_cast<const unsigned char*>(kSealMarker), std::strlen(kSealMarker), nullptr,
        nonce, key);
    sodium_memzero(key, sizeof key);

    std::string text(sodium_base64_encoded_len(sealed.size(), sodium_base64_VARIANT_ORIGINAL),
                     '\0');
    sodium_bin2base64(text.data(), text.size(),
                      reinterpret_cast<const unsigned char*>(sealed.data()), sealed.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.resize(std::strlen(text.c_str()));
    return kSealMarker + text;
}

std::optional<std::string> UnprotectSecret(const std::string& stored) {
    if (!IsProtectedSecret(stored) || !EnsureSodium()) return std::nullopt;
    const std::string encoded = stored.substr(std::strlen(kSealMarker));
    std::string sealed(encoded.size(), '\0');
    std::size_t sealedLength = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(sealed.data()), sealed.size(),
                          encoded.c_str(), encoded.size(), nullptr, &sealedLength, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        sealedLength < crypto_aead_xchacha20poly1305_ietf_NPUBBYTES +
                           crypto_aead_xchacha20poly1305_ietf_ABYTES) {
        return std::nullopt;
    }
    unsigned char key[crypto_aead_xchacha20poly1305_ietf_KEYBYTES];
    if (!SealingKey(false, key)) return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.data());
    const std::size_t cipherLength = sealedLength - crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
    std::string secret(cipherLength, '\0');
    unsigned long long secretLength = 0;
    const int rc = crypto_aead_xchacha20poly1305_ietf_decrypt(
        reinterpret_cast<unsigned char*>(secret.data()), &secretLength, nullptr,
        nonce + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, cipherLength,
        reinterpret_cast<const unsigned char*>(kSealMarker), std::strlen(kSealMarker), nonce, key);
    sodium_memzero(key, sizeof key);
    if (rc != 0) return std::nullopt;
    secret.resize(static_cast<std::size_t>(secretLength));
    return secret;
}

std::string SecretKeyFile() { return KeyFilePath(); }

void KeepOutOfCoreDumps() {
    // Once is enough; the setting outlives every later exec of nothing.
    static const bool done = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    (void)done;
}

void WipeText(std::string& text) {
    // The whole buffer: a shorter value may stand where a longer one stood.
    text.resize(text.capacity());
    sodium_memzero(text.data(), text.size());
    text.clear();
}

std::string SecretFingerprint(const std::string& secret, std::string& saltHex) {
    if (!EnsureSodium()) return {};
    unsigned char salt[crypto_pwhash_SALTBYTES];
    if (saltHex.empty()) {
        randombytes_buf(salt, sizeof salt);
        char hex[sizeof salt * 2 + 1];
        sodium_bin2hex(hex, sizeof hex, salt, sizeof salt);
        saltHex = hex;
    } else {
        std::size_t length = 0;
        if (sodium_hex2bin(salt, sizeof salt, saltHex.c_str(), saltHex.size(), nullptr, &length,
                           nullptr) != 0 ||
            length != sizeof salt) {
            return {};
        }
    }
    unsigned char digest[32];
    // The interactive limits: a tenth of a second here, and as much for every
    // guess of someone who reads the file.
    if (crypto_pwhash(digest, sizeof digest, secret.data(), secret.size(), salt,
                      crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                      crypto_pwhash_ALG_ARGON2ID13) != 0) {
        return {};
    }
    char hex[sizeof digest * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

bool IsProtectedSecret(const std::string& stored) {
    return stored.compare(0, std::strlen(kSealMarker), kSealMarker) == 0;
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

}  // namespace

namespace {

// A folder for working files: this user's own (root's will do, as root could
// change anything anyway), and no one else may write it. Opened without
// following a link, so what is checked is what the files are opened in.
Fd OpenPrivateFolder(std::string folder) {
    // A trailing "/" would make the open follow a link after all.
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        (st.st_uid != ::geteuid() && st.st_uid != 0) || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return Fd();
    }
    // Nor may others write a folder above it (but for a sticky one, as /tmp):
    // they could rename the folder away, and with it a refusal or a hold the
    // program remembers, or put one of their own in its place. The chain is
    // walked where the opened folder is now, and must lead to the same folder.
    const std::string real = OpenFilePath(fd.get());
    struct stat there {};
    const Fd chain = real.empty() || real.front() != '/' ? Fd() : OpenCheckedFolderChain(real);
    if (!chain.valid() || ::fstat(chain.get(), &there) != 0 || there.st_dev != st.st_dev ||
        there.st_ino != st.st_ino) {
        return Fd();
    }
    return fd;
}

// Opens a working file inside its checked folder, never through a link; a
// new file only its owner may read (it holds addresses and run records).
// Non-blocking: a pipe in the file's place must not hang the run.
Fd OpenWorkFile(const std::string& path, int flags) {
    const Fd folder = OpenPrivateFolder(ParentFolder(path));
    const std::string name = BaseName(path);
    if (!folder.valid() || name.empty() || name == "." || name == "..") return Fd();
    Fd fd(::openat(folder.get(), name.c_str(),
                   flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0600));
    if (!fd.valid() || !IsRegularFile(fd.get())) return Fd();
    return fd;
}

}  // namespace

bool IsPrivateFolder(const std::string& folder) { return OpenPrivateFolder(folder).valid(); }

bool CreatePrivateFolder(const std::string& folder, std::string* error) {
    const int made = ::mkdir(folder.c_str(), 0700) == 0 ? 0 : errno;
    if (made != 0 && (made != EEXIST || !IsDirectory(folder))) {
        if (error != nullptr) *error = std::strerror(made);
        return false;
    }
    if (IsPrivateFolder(folder)) return true;
    if (error != nullptr) {
        *error =
            "it belongs to another user, is a link, or others may write it or a folder above it";
    }
    return false;
}

bool AppendWorkFile(const std::string& path, const std::function<std::string()>& makeRecord,
                    int maxWaitMs) {
    Fd fd = OpenWorkFile(path, O_WRONLY | O_APPEND | O_CREAT);
    if (!fd.valid() || !OwnerMayWrite(fd.get())) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxWaitMs);
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One write per record, so a reader never sees half of it.
    const std::string record = makeRecord();
    const bool ok = WriteAll(fd.get(), record.data(), record.size());
    return fd.close() && ok;
}

bool WriteWorkFile(const std::string& path, const std::string& data) {
    // Not truncated on open: a read-only file must keep its content.
    Fd fd = OpenWorkFile(path, O_WRONLY | O_CREAT);
    if (!fd.valid() || !OwnerMayWrite(fd.get())) return false;
    if (::ftruncate(fd.get(), 0) != 0) return false;
    const bool ok = WriteAll(fd.get(), data.data(), data.size());
    return fd.close() && ok;
}

std::optional<std::string> ReadWorkFile(const std::string& path, std::size_t maxBytes) {
    Fd fd = OpenWorkFile(path, O_RDONLY);
    if (!fd.valid()) return std::nullopt;
    std::string content;
    char buffer[4096];
    while (content.size() < maxBytes) {
        const ssize_t n =
            ::read(fd.get(), buffer, std::min(sizeof buffer, maxBytes - content.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    return content;
}

bool DeleteWorkFile(const std::string& path) {
    // Removing a name needs no write bit on the file: a read-only one goes too.
    const Fd folder = OpenPrivateFolder(ParentFolder(path));
    const std::string name = BaseName(path);
    return folder.valid() && !name.empty() && ::unlinkat(folder.get(), name.c_str(), 0) == 0;
}

namespace {

bool ReplaceFile(const std::string& path, const std::string& data, mode_t newFileMode);

}  // namespace

bool ReplaceFileAtomically(const std::string& path, const std::string& data) {
    return ReplaceFile(path, data, 0600);  // a new configuration holds credentials
}

bool ReplaceFileAtomicallyShared(const std::string& path, const std::string& data) {
    return ReplaceFile(path, data, 0644);
}

namespace {

bool ReplaceFile(const std::string& path, const std::string& data, mode_t newFileMode) {
    // Write through a symbolic link to the file it names, not over the link.
    std::string target = path;
    if (std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr),
                                                         &std::free);
        real) {
        target = real.get();
    }
    mode_t mode = newFileMode;
    if (struct stat st{}; ::stat(target.c_str(), &st) == 0) {
        // The rename would get past the file's own write bit; honour it.
        if ((st.st_mode & S_IWUSR) == 0) return false;
        mode = st.st_mode & 07777;
    }

    // A short fixed stem: a name near the length limit must still get a temporary file.
    std::string temp = ParentFolder(target) + "/.pelorus-XXXXXX";
    Fd fd(::mkstemp(temp.data()));
    if (!fd.valid()) return false;
    const bool ok = ::fchmod(fd.get(), mode) == 0 && WriteAll(fd.get(), data.data(), data.size()) &&
                    ::fsync(fd.get()) == 0 && fd.close() &&
                    ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // The new name is durable only once the folder itself is on disk.
    if (Fd folder(::open(ParentFolder(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        folder.valid()) {
        ::fsync(folder.get());
    }
    return true;
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& path, std::string* error) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid() && error != nullptr) *error = std::strerror(errno);
    if (!fd.valid() || !IsRegularFile(fd.get())) return std::nullopt;
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (error != nullptr) *error = std::strerror(errno);
            return std::nullopt;
        }
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    return content;
}

bool PathExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateDirectory(const std::string& path, std::string* error) {
    if (::mkdir(path.c_str(), 0700) == 0) return true;
    if (error != nullptr) *error = std::strerror(errno);
    return false;
}

bool IsReadOnly(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

void ClearReadOnly(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR);
    }
}

bool DeleteFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

std::vector<DirectoryEntry> ListDirectory(const std::string& directory) {
    std::vector<DirectoryEntry> entries;
    struct DirCloser {
        void operator()(DIR* d) const { ::closedir(d); }
    };
    std::unique_ptr<DIR, DirCloser> dir(::opendir(directory.c_str()));
    if (!dir) return entries;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        entries.push_back({name, S_ISDIR(st.st_mode), static_cast<std::int64_t>(st.st_mtime)});
    }
    return entries;
}

bool WildcardMatch(const std::string& pattern, const std::string& name) {
    // Translated to a regular expression so that letter case is folded for
    // every letter, not only ASCII: "BÜRO_*.txt" matches "Büro_1.txt". Only "*"
    // and "?" are wildcards; everything else is quoted.
    std::string expression;
    for (char c : pattern) {
        if (c == '*') {
            expression += ".*";
        } else if (c == '?') {
            expression += '.';
        } else {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x80 && !std::isalnum(byte)) expression += '\\';
            expression += c;
        }
    }
    struct CodeFree {
        void operator()(pcre2_code* code) const { pcre2_code_free(code); }
    };
    struct MatchFree {
        void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
    };
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    std::unique_ptr<pcre2_code, CodeFree> code(
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression.data()), expression.size(),
                      PCRE2_UTF | PCRE2_CASELESS | PCRE2_DOTALL | PCRE2_ANCHORED |
                          PCRE2_ENDANCHORED | PCRE2_MATCH_INVALID_UTF,
                      &errorCode, &errorOffset, nullptr));
    if (!code) return false;  // a pattern that is not UTF-8 names no file we wrote
    std::unique_ptr<pcre2_match_data, MatchFree> match(
        pcre2_match_data_create_from_pattern(code.get(), nullptr));
    return match && pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(name.data()), name.size(),
                                0, 0, match.get(), nullptr) >= 0;
}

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

int OpenPrivateCodeFile(const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st {};
    // Group and others' write bits also reflect an access list's mask.
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        (st.st_uid != 0 && st.st_uid != ::geteuid()) || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return -1;
    }
    // The folders are checked where the opened file is now, not where the path
    // led: a folder swapped in for the open and back before this shows up
    // here as the other user's, or the file is not found in the checked chain.
    const std::string real = OpenFilePath(fd.get());
    if (real.empty() || real.front() != '/') return -1;
    const Fd folder = OpenCheckedFolderChain(ParentFolder(real));
    struct stat there {};
    if (!folder.valid() ||
        ::fstatat(folder.get(), BaseName(real).c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
        there.st_dev != st.st_dev || there.st_ino != st.st_ino) {
        return -1;
    }
    return fd.release();
}

bool IsUnsharedFolder(const std::string& folder) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(folder.c_str(), nullptr),
                                                     &std::free);
    if (!real) return false;
    const Fd fd = OpenCheckedFolderChain(real.get());
    struct stat st {};
    // Unlike a folder above it, the working folder itself is shared when others
    // may write it, sticky bit or not: they could plant "Logs" or "IP" there.
    return fd.valid() && ::fstat(fd.get(), &st) == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::string FindProgram(const std::string& name) {
    const char* env = std::getenv("PATH");
    const std::string list = env != nullptr ? env : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(':', start), list.size());
        std::string folder = list.substr(start, end - start);
        if (folder.empty()) folder = ".";
        const std::string candidate = folder + "/" + name;
        if (IsExecutableFile(candidate)) return candidate;
        start = end + 1;
    }
    return {};
}

namespace {

// The program's side of a start, in a child of a threaded process: only
// async-signal-safe calls from here on.
[[noreturn]] void ExecProgram(char* const* args, int report) {
    ::setsid();  // not in our session: closing a terminal does not end it
    // Our connections (libcurl keeps them open) are none of its business.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    ::execve(args[0], args, environ);
    const int error = errno;
    [[maybe_unused]] auto n = ::write(report, &error, sizeof error);
    ::_exit(127);
}

std::vector<char*> ArgumentVector(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    return args;
}

// Whether the exec reported on `report` (our read end) went through: the pipe
// closes on a successful exec, an error number arrives otherwise.
bool ExecWentThrough(int report) {
    int error = 0;
    ssize_t got;
    while ((got = ::read(report, &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(report);
    return got == 0;
}

void Reap(pid_t pid, int* status) {
    while (::waitpid(pid, status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

bool StartDetached(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    // Everything the children need is made before forking: between fork and
    // exec only async-signal-safe calls are allowed (the GUI has threads).
    std::vector<char*> args = ArgumentVector(argv);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return false;

    // The middle child ends at once and is reaped here; its child, the program,
    // is then adopted by init, so nothing is left to wait for and no zombie stays.
    const pid_t middle = ::fork();
    if (middle < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (middle == 0) {
        ::close(report[0]);
        // _Fork: no fork handlers in a child of a threaded process.
        const pid_t program = ::_Fork();
        if (program == 0) ExecProgram(args.data(), report[1]);
        ::_exit(program < 0 ? 1 : 0);
    }
    ::close(report[1]);
    int status = 0;
    Reap(middle, &status);
    return ExecWentThrough(report[0]) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

WatchedProgram::WatchedProgram(Fd ended, int pid) : ended_(std::move(ended)), pid_(pid) {}

WatchedProgram::WatchedProgram(WatchedProgram&& other) noexcept
    : ended_(std::move(other.ended_)), pid_(std::exchange(other.pid_, 0)) {}

WatchedProgram& WatchedProgram::operator=(WatchedProgram&& other) noexcept {
    if (this != &other) {
        EndedStatus();
        ended_ = std::move(other.ended_);
        pid_ = std::exchange(other.pid_, 0);
    }
    return *this;
}

WatchedProgram::~WatchedProgram() { EndedStatus(); }

std::optional<int> WatchedProgram::EndedStatus() {
    if (pid_ <= 0) return std::nullopt;
    int status = 0;
    const pid_t reaped = ::waitpid(pid_, &status, WNOHANG);
    if (reaped != pid_) return std::nullopt;  // still running, or not ours
    pid_ = 0;
    ended_.close();
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::optional<WatchedProgram> StartWatched(const std::vector<std::string>& argv) {
    if (argv.empty()) return std::nullopt;
    std::vector<char*> args = ArgumentVector(argv);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return std::nullopt;
    // Our own child, so that its end can be learnt: it is a zombie only from
    // its end until the caller, told by the pidfd, reaps it.
    const pid_t program = ::_Fork();
    if (program == 0) ExecProgram(args.data(), report[1]);
    ::close(report[1]);
    if (program < 0) {
        ::close(report[0]);
        return std::nullopt;
    }
    const bool started = ExecWentThrough(report[0]);
    // The system call itself: the C library's header of this release lacks its C linkage.
    Fd ended(static_cast<int>(::syscall(SYS_pidfd_open, program, 0)));
    if (!started || !ended.valid()) {
        if (started) ::kill(program, SIGTERM);  // its end could not be learnt
        int status = 0;
        Reap(program, &status);
        return std::nullopt;
    }
    return WatchedProgram(std::move(ended), program);
}

}  // namespace pelorus::platform
